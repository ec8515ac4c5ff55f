#pragma once

#include "mp3/mp3stream.h"
#include "mp3/songend.h"

#include <QString>

#include <algorithm>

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

QString MusicEndStopped();

// "the music ends at 171.35 s"; "no music above -50 dBFS"; the error.
QString DescribeMusicEnd(const MusicEnd &end, double floorDb);
