#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

// Real audio for tests, made and measured with the installed sox, ffmpeg and
// ffprobe. Makers return false and measurers NaN/0 on failure; none throws.
namespace TestMedia {

enum class Signal { Tone, Noise };

struct AudioInfo
{
    double seconds = std::numeric_limits<double>::quiet_NaN();
    int rate = 0;       // Hz
    int channels = 0;
    int kbps = 0;       // stream bitrate as ffprobe states it, rounded
    bool IsValid() const { return rate > 0 && channels > 0; }
};

// Absolute path of an installed tool; empty when it is not on PATH.
QString ToolPath(const QString &name);

// An installed tool run to its end (at most a minute) with nothing on standard
// input; ok only after a normal exit with code 0.
struct ToolResult
{
    bool ok = false;
    QByteArray out;
    QByteArray err;
};
ToolResult RunTool(const QString &tool, const QStringList &arguments);

// Constant-bitrate MP3 of the given length: a 440 Hz tone at half scale, or white noise.
bool MakeCbrMp3(const QString &path, double seconds, int kbps = 128, int rate = 44100,
                int channels = 2, Signal signal = Signal::Tone);
// Variable-bitrate MP3 (LAME quality 4) of noise, whose bitrate moves from frame to frame.
bool MakeVbrMp3(const QString &path, double seconds, int rate = 44100, int channels = 2);
// CBR MP3 with an embedded front-cover PNG whose stream title is coverTitle.
bool MakeMp3WithCover(const QString &path, double seconds, int kbps = 128,
                      const QString &coverTitle = QString());
// Audio from ffmpeg's own sources (tone: 440 Hz at half scale; noise: white at
// half scale), encoded with outputOptions, which choose the codec and the format.
bool MakeWithFfmpeg(const QString &path, double seconds, const QStringList &outputOptions,
                    int rate = 44100, int channels = 2, Signal signal = Signal::Tone);
// The same tone or noise encoded by the lame command-line encoder with lameOptions.
bool MakeWithLame(const QString &path, double seconds, const QStringList &lameOptions,
                  int rate = 44100, int channels = 2, Signal signal = Signal::Tone);
// A small file of plain text with an .mp3-looking name if the caller wants one.
bool MakeNonAudioFile(const QString &path);


// Samples as ffmpeg decodes the whole file: floats, channels interleaved.
struct Pcm
{
    int rate = 0;
    int channels = 0;
    QVector<float> samples;
    qint64 Frames() const { return channels > 0 ? samples.size() / channels : 0; }
};
// Empty Pcm on failure; decodeOptions go before -i (e.g. -err_detect), and
// errors, if given, receives what ffmpeg printed at level "error".
Pcm DecodePcm(const QString &path, const QStringList &decodeOptions = {},
              QString *errors = nullptr);

// Where each audio packet (for MP3: each audio frame) lies in the file, as ffprobe lists them.
struct Packet
{
    qint64 pos = 0;
    int size = 0;
};
QVector<Packet> Packets(const QString &path);

// Duration, rate, channels and bitrate of the first audio stream (ffprobe).
AudioInfo Probe(const QString &path);
// RMS amplitude (0..1, all channels mixed) of [start, start + length) seconds (sox stat).
double RmsLevel(const QString &path, double start, double length);

} // namespace TestMedia
