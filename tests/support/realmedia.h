#pragma once

#include "support/testmedia.h"

#include <QString>
#include <QStringList>

#include <limits>

// MP3s as real encoders write them and as real files get damaged, joined and
// tagged, and the measures that tell a good fade from a bad one. Makers and
// edits return false on failure; measures return NaN for a window with no
// samples. Edits change the file in place.
namespace RealMedia {

enum class Encoder { Lame, Ffmpeg, Sox };
enum class Content { Tone, PinkNoise };

struct Encode
{
    Encoder encoder = Encoder::Lame;
    double seconds = 8.0;
    int rate = 44100;    // Hz; it picks the MPEG version (32-48k: 1, 16-24k: 2, 8-12k: 2.5)
    int channels = 2;
    QString mode;        // lame's -m letter: "s" stereo, "j" joint, "m" mono; "" the encoder's choice
    int kbps = 128;      // constant bitrate, unless vbrQuality is set
    int vbrQuality = -1; // 0..9 (lame -V, ffmpeg -q:a); -1 for constant bitrate
    bool crc = false;    // lame -p: every header flags a CRC
    bool infoTag = true; // false: no Xing/Info/LAME frame (lame -t, ffmpeg -write_xing 0)
    Content content = Content::Tone;
};

// Tone: 440 Hz with peaks at -12 dBFS; pink noise: at -12 dBFS peak-ish. Both
// channels carry the same level, so a lopsided copy shows. Lame does every
// option; ffmpeg (libmp3lame) no CRC; SoX neither CRC, mode nor a missing tag.
bool MakeEncode(const QString &path, const Encode &encode);

// Concatenated bytes of the parts, as `cat a.mp3 b.mp3 > to` joins them.
bool Join(const QString &to, const QStringList &parts);

// Damage.
bool CutEnd(const QString &path, qint64 bytes); // head -c -bytes
// Cut in the middle of the audio frame found at share (0..1) of the frames;
// 1 cuts the last one.
bool CutMidFrame(const QString &path, double share);
// Bytes that are no MPEG audio before the first byte (seeded, repeatable).
bool PrependJunk(const QString &path, int bytes, quint32 seed = 1);
// The file ends 6 bytes into its last frame: its 4-byte header and 2-byte CRC
// are there, nothing else. An ID3v2 tag of padding in front makes the file
// size a multiple of 4096, so a reader of a mapped file that reads one byte
// past the end meets an unmapped page. False when that frame has no CRC.
bool EndSixBytesIntoCrcFrame(const QString &path);

// Tags where taggers put them, each longer than a frame: a 6 KB cover in
// ID3v2 and APE, 3 KB of lyrics in Lyrics3v2.
bool AppendId3v2(const QString &path, bool footer); // v2.4 with footer flag, else v2.3
bool AppendId3v1(const QString &path);
bool AppendLyrics3v2(const QString &path);   // Lyrics3v2 and the ID3v1 tag it needs
bool AppendApeAndId3v1(const QString &path); // APEv2 with header and footer, then ID3v1

// Measures, on stereo floats as ffmpeg decodes the whole file at rate Hz (it
// skips the LAME tag's delay and padding and follows changes of format); mono
// plays at its full level in both channels.
TestMedia::Pcm Decode(const QString &path, int rate = 44100);
double Seconds(const TestMedia::Pcm &pcm);
// RMS of all channels over [from, to) seconds, in dBFS; -200 for digital silence.
double RmsDb(const TestMedia::Pcm &pcm, double from, double to);
// Largest sample magnitude from `from` seconds to `to`, in dBFS.
double PeakDb(const TestMedia::Pcm &pcm, double from,
              double to = std::numeric_limits<double>::infinity());
// Left channel's RMS over the right's in [from, to), in dB; 0 is balanced.
double BalanceDb(const TestMedia::Pcm &pcm, double from, double to);
// From `from` to the end in windows of `window` seconds: the most one window's
// RMS rises over the window before it, in dB. Levels below floorDb count as
// floorDb, so noise in near silence is no rise. Negative when it only falls.
double WorstRiseDb(const TestMedia::Pcm &pcm, double from, double window, double floorDb);

} // namespace RealMedia
