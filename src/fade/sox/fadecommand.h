#pragma once

#include "core/fadelength.h"
#include "core/fadestyles.h"
#include "tools/runandwait.h"

#include <QString>
#include <QStringList>

// SoX's fade type letter for the style (q t h p l).
QString SoxFadeType(FadeStyle style);

// The fade length as SoX reads it: digits and a point, as many of each as
// it was typed with; otherwise as few as the number needs, at most six
// after the point.
QString SoxNumber(const FadeLength &length);

// How SoX encodes the MP3 copy. The default is the plain command's stereo
// 48 kHz at the bitrate; keepSound keeps the source's rate and channels, and
// then vbrQuality, when set, asks for VBR at LAME's quality (0 best .. 9)
// instead of the bitrate.
struct Mp3Encoding
{
    bool keepSound = false;
    int vbrQuality = -1;
};

// SoX re-encodes source into output: an MP3 (-t mp3), stereo, 48 kHz, at bitrate kbit/s.
ToolCommand BuildFadeCommand(const QString &soxPath, const QString &source,
                             const QString &bitrate, const QString &output,
                             FadeStyle style, const FadeLength &fadeLength,
                             const Mp3Encoding &encoding = {});

// The same command with SoX told to read the whole file whatever its header
// says (--ignore-length), the fade ending at stopSamples; wholeSong: the
// fade runs over all of it.
ToolCommand BuildWholeFileFadeCommand(const QString &soxPath, const QString &source,
                                      const QString &bitrate, const QString &output,
                                      FadeStyle style, qint64 stopSamples,
                                      const FadeLength &fadeLength, bool wholeSong,
                                      const Mp3Encoding &encoding = {});

// The fade to the music's end: SoX reads the whole file, keeps [start, end)
// seconds of what its decoder puts out, adds pad seconds of silence (> 0 only
// for what it cannot decode), so that the copy is always end - start + pad
// seconds long, and the fade of fadeLength ends at the end.
ToolCommand BuildMusicEndFadeCommand(const QString &soxPath, const QString &source,
                                     const QString &bitrate, const QString &output,
                                     FadeStyle style, double start, double end, double pad,
                                     const FadeLength &fadeLength, const Mp3Encoding &encoding = {});

// A copy that keeps its source's format, in the program's terms.
struct KeptFormat
{
    QString codec;          // the source's audio as ffmpeg names it ("pcm_s16le", "flac", "vorbis")
    QString soxType;        // the file type SoX found the source to be ("wav", "aiff", "flac", "vorbis", "wv")
    int bits = 0;           // per sample; 0 for a codec without a sample size (Vorbis)
    int flacLevel = 5;      // FLAC's compression level, 0..8
    int vorbisKbps = 0;     // the source's nominal bitrate; 0: unknown
    int channels = 2;       // the source's: Vorbis quality depends on them
    int rate = 44100;       // Hz
};

// SoX keeps the source's container, codec, rate, channels and sample size,
// dithers nothing (so every sample before the fade stays as it was), and
// fades out over the last fadeLength seconds.
// copySamples (per channel; -1 unknown): how long the copy is; SoX cuts
// the song there when that is shorter than songSamples. A fade as long as
// the copy or longer runs over all of it.
ToolCommand BuildKeptFormatFadeCommand(const QString &soxPath, const QString &source,
                                       const QString &output, const KeptFormat &format,
                                       FadeStyle style, const FadeLength &fadeLength,
                                       qint64 songSamples = -1, qint64 copySamples = -1);

// Decodes source (of SoX's file type soxType) from sample `from` (per
// channel) to its end into 32-bit floats, channels interleaved.
ToolCommand BuildTailDecodeCommand(const QString &soxPath, const QString &source, const QString &soxType,
                                   qint64 from);

// The Vorbis quality (-1..10) whose nominal bitrate is nearest kbps for this
// many channels at this rate.
double VorbisQualityFor(int kbps, int channels, int rate);
