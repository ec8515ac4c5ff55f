// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mp3/musicend.h"

#include <QByteArray>
#include <QList>
#include <QString>

class Canceller;

// A file's container and first audio stream as ffmpeg's report names them.
struct FfmpegAudio
{
    QString container;    // the demuxer: "ogg", "mov,mp4,m4a,3gp,3g2,mj2"
    QString codec;        // "opus", "aac", "alac"
    QString profile;      // "LC", "HE-AAC"; empty when none is named
    int rate = 0;         // Hz
    QString layout;       // "mono", "stereo", "5.1(side)", "3 channels"
    int channels = 0;     // 0: a layout this reader does not know
    QString sampleFormat; // as the decoder puts it out: "fltp", "s16p", "s32p"
    int bits = 0;         // bits of a sample as stored; 0 when the report states none
    int audioStream = -1; // the stream's index in the file
    int audioStreams = 0; // all audio streams in the file
    QList<int> pictures;  // indices of attached cover pictures
    // iTunes's gapless field of an MP4 file: the encoder's delay, padding and
    // the song's samples; all -1 when there is none.
    qint64 gaplessDelay = -1;
    qint64 gaplessPadding = -1;
    qint64 gaplessSamples = -1;
    bool IsValid() const { return audioStream >= 0 && rate > 0; }
};

// Reads ffmpeg's report on its first input (standard error of `ffmpeg -i`).
FfmpegAudio ParseFfmpegAudio(const QByteArray &report);

// ffmpeg's last error line in a report, for a reason; empty when none.
QString FfmpegErrorLine(const QByteArray &report);

// What ffmpeg reads of a file. failure is not empty when it could not.
struct FfmpegLook
{
    FfmpegAudio audio;
    qint64 audioBytes = -1;   // the audio packets' bytes (packets asked for)
    double packetSeconds = 0; // how long those packets play
    qint64 decodedSamples = -1; // per channel, as a player hears them (decode asked for)
    QByteArray prefixMd5;       // see PrefixMd5Output (asked for with the decode)
    QString failure;
};

enum class FfmpegLookFor { Packets, DecodedLength };

// One ffmpeg run over path: the report, and the audio packets' sizes
// (no decoding) or the decoded length (the whole stream decoded), with the
// MD5 of its first hashSamples samples when that is above 0.
FfmpegLook LookWithFfmpeg(const QString &ffmpeg, const QString &path, FfmpegLookFor what,
                          Canceller *canceller, qint64 hashSamples = 0);

// The average bitrate of the packets, kbit/s, rounded; empty when unknown.
QString AverageKbps(const FfmpegLook &look);

// The file's decoded samples from about `from` seconds to its end, as
// floats; channels: the stream's channel count.
PcmTail DecodeTailWithFfmpeg(const QString &ffmpeg, const QString &path, double from, int channels,
                             Canceller *canceller);

// An ffmpeg output, after the map of an audio stream, that prints the MD5
// of its first `samples` decoded samples per channel on standard output, as
// 32-bit integers (so 16- and 24-bit streams hash what they hold).
QStringList PrefixMd5Output(qint64 samples);

// That MD5 from such a run's standard output; empty when it printed none.
QByteArray Md5Of(const QByteArray &out);
