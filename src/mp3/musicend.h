#pragma once

#include "mp3/mp3stream.h"
#include "mp3/songend.h"

#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>

class Canceller;

// Where the audible content of a song ends: the start of the last stretch
// whose level stays under an absolute floor until the end of the file.
// Levels are the RMS over windows of MusicEndWindow seconds; a sound shorter
// than MusicEndShortestSound within that stretch (a click, a breath of noise
// after the music) does not count, and nor does any silence before the last
// sound. Only the song's tail is decoded, more of it only while it stays quiet.
struct MusicEnd
{
    bool found = false;  // false with no error: the song stays under the floor throughout
    double seconds = 0;  // on SongEnd's timeline; at most SongEnd::end
    QString error;       // the audio could not be decoded; found is then false
    double songEnd = 0;  // SongEnd::end

    // Seconds of the song after the music: what a copy leaves out.
    double LeftOut() const { return found ? std::max(0.0, songEnd - seconds) : 0.0; }
};

inline constexpr double DefaultSilenceFloorDb = -50;
inline constexpr double LowestSilenceFloorDb = -120;
inline constexpr double MusicEndWindow = 0.05;
inline constexpr double MusicEndShortestSound = 0.3;

// floorDb: dBFS of the RMS level (a full-scale sine is -3 dBFS); below 0.
// bytes hold the file the stream was read from. The search decodes no more
// than the song's frames, and ends with the error MusicEndStopped() soon
// after stop (may be null) is cancelled.
MusicEnd FindMusicEnd(const Mp3Stream &stream, Mp3Bytes &bytes, const SongEnd &song, double floorDb,
                      const Canceller *stop = nullptr);

// The same for a file.
MusicEnd FindMusicEnd(const QString &path, double floorDb, const Canceller *stop = nullptr);

// Decoded samples of a song's last part, channels interleaved, as a decoder
// other than the MP3 reader's puts them out (formats other than MP3).
struct PcmTail
{
    int rate = 0;
    int channels = 0;
    QVector<float> samples; // the last of them is the song's last sample
    bool wholeSong = false; // the first of them is the song's first sample
    QString error;          // they could not be decoded
};

// The same search on such samples. read(from) returns the song from about
// `from` seconds on; while what it returned stays quiet the search asks for
// more, further back, as FindMusicEnd does. songEnd: the song's length in
// seconds, as that decoder counts it.
MusicEnd FindMusicEndInPcm(double songEnd, const std::function<PcmTail(double from)> &read, double floorDb,
                           const Canceller *stop = nullptr);

// The same search on a decoded tail, for audio that is no MP3: samples
// (floats, channels interleaved) run from tailStart, a multiple of
// MusicEndWindow seconds, to the song's end at songEnd. needMore: the tail
// is all quiet or a short sound, and only an earlier start can tell; false
// when tailStart is 0, where a quiet song is silent throughout.
struct TailMusicEnd
{
    MusicEnd end;
    bool needMore = false;
};
TailMusicEnd FindMusicEndInTail(const float *samples, qint64 frames, int channels, int rate, double tailStart,
                                double songEnd, double floorDb);

QString MusicEndStopped();

// "the music ends at 171.35 s"; "no music above -50 dBFS"; the error.
QString DescribeMusicEnd(const MusicEnd &end, double floorDb);
