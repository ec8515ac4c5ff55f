#pragma once

#include <QString>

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

// Constant-bitrate MP3 of the given length: a 440 Hz tone at half scale, or white noise.
bool MakeCbrMp3(const QString &path, double seconds, int kbps = 128, int rate = 44100,
                int channels = 2, Signal signal = Signal::Tone);
// Variable-bitrate MP3 (LAME quality 4) of noise, whose bitrate moves from frame to frame.
bool MakeVbrMp3(const QString &path, double seconds, int rate = 44100, int channels = 2);
// CBR MP3 with an embedded front-cover PNG whose stream title is coverTitle.
bool MakeMp3WithCover(const QString &path, double seconds, int kbps = 128,
                      const QString &coverTitle = QString());
// A small file of plain text with an .mp3-looking name if the caller wants one.
bool MakeNonAudioFile(const QString &path);

// Duration, rate, channels and bitrate of the first audio stream (ffprobe).
AudioInfo Probe(const QString &path);
// RMS amplitude (0..1, all channels mixed) of [start, start + length) seconds (sox stat).
double RmsLevel(const QString &path, double start, double length);

} // namespace TestMedia
