// SPDX-License-Identifier: GPL-3.0-or-later
#include "fade/ffmpegkeep/ffmpegprobe.h"

#include "core/canceller.h"
#include "core/pathhelpers.h"
#include "tools/runandwait.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace {

// ffmpeg names layouts, not counts: its standard layouts, by name.
int ChannelsOfLayout(const QString &layout)
{
    // Maps each layout name ffmpeg prints to its channel count, so the reader can report channels
    // when the stream line names only a layout.
    static const QHash<QString, int> known = {
        {QStringLiteral("mono"), 1},       {QStringLiteral("stereo"), 2},     {QStringLiteral("downmix"), 2},
        {QStringLiteral("2.1"), 3},        {QStringLiteral("3.0"), 3},        {QStringLiteral("3.0(back)"), 3},
        {QStringLiteral("4.0"), 4},        {QStringLiteral("quad"), 4},       {QStringLiteral("quad(side)"), 4},
        {QStringLiteral("3.1"), 4},        {QStringLiteral("5.0"), 5},        {QStringLiteral("5.0(side)"), 5},
        {QStringLiteral("4.1"), 5},        {QStringLiteral("5.1"), 6},        {QStringLiteral("5.1(side)"), 6},
        {QStringLiteral("6.0"), 6},        {QStringLiteral("6.0(front)"), 6}, {QStringLiteral("hexagonal"), 6},
        {QStringLiteral("6.1"), 7},        {QStringLiteral("6.1(back)"), 7},  {QStringLiteral("6.1(front)"), 7},
        {QStringLiteral("7.0"), 7},        {QStringLiteral("7.0(front)"), 7}, {QStringLiteral("7.1"), 8},
        {QStringLiteral("7.1(wide)"), 8},  {QStringLiteral("7.1(wide-side)"), 8},
        {QStringLiteral("octagonal"), 8},
    };
    // A known name wins. Any other text falls through to the counted form below.
    if (const auto it = known.constFind(layout); it != known.constEnd())
        return it.value();
    // ffmpeg prints a layout it has no name for as "N channels", so "3 channels" gives 3. Any
    // other text gives 0, which the callers here treat as an unknown layout.
    static const QRegularExpression counted(QStringLiteral("^([0-9]+) channels"));
    const QRegularExpressionMatch match = counted.match(layout);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Runs ffmpeg once and collects its standard output and standard error into the given buffers; it
// returns RunAndWait's exit code.
int RunFfmpeg(const QString &ffmpeg, const QStringList &arguments, QByteArray *out, QByteArray *err,
              Canceller *canceller)
{
    RunRequest request;
    request.program = ffmpeg;
    request.arguments = arguments;
    request.standardOutput = out;
    request.standardError = err;
    request.canceller = canceller;
    // 600000 ms is ten minutes; a run over a long file has to fit inside it.
    request.timeoutMilliseconds = 600000;
    return RunAndWait(request);
}

QString Stopped()
{
    return QCoreApplication::translate("FfmpegKeep", "cancelled");
}

} // namespace

// A line starting "Input #0" turns inFirst on; any later "Input #" or "Output #" line turns it
// off. Only streams inside that section are read, and the first audio stream whose codec and rate
// both parse is the one described.
FfmpegAudio ParseFfmpegAudio(const QByteArray &report)
{
    // "Input #0, ogg, from '/music/a.opus':" and, below it,
    // "  Stream #0:0[0x1](und): Audio: alac (alac / 0x63616C61), 44100 Hz, stereo, s32p (24 bit), 1411 kb/s (default)"
    // A tag's value that holds a line break goes on after a colon, so no
    // line of metadata starts like a stream.
    static const QRegularExpression input(QStringLiteral("^Input #0, (.+?), from '"));
    static const QRegularExpression stream(QStringLiteral("^\\s+Stream #0:([0-9]+)[^:]*: (Audio|Video): (.*)$"));
    static const QRegularExpression codec(QStringLiteral("^([A-Za-z0-9_]+)(?: \\(([^)/]+)\\))?"));
    static const QRegularExpression rate(QStringLiteral("^([0-9]+) Hz$"));
    static const QRegularExpression format(QStringLiteral("^([a-z0-9]+)(?: \\(([0-9]+) bit\\))?$"));
    static const QRegularExpression smpb(QStringLiteral(
        "^\\s+iTunSMPB\\s*:\\s+[0-9A-Fa-f]{8} ([0-9A-Fa-f]{8}) ([0-9A-Fa-f]{8}) ([0-9A-Fa-f]{16})(?: |$)"));
    FfmpegAudio audio;
    bool inFirst = false;
    // Reports with CRLF line ends would otherwise leave a '\r' on each line and break the '$'
    // anchors.
    for (QByteArray raw : report.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("Input #"))) {
            const QRegularExpressionMatch match = input.match(line);
            // The pattern requires "#0", so a second input's header turns inFirst off.
            inFirst = match.hasMatch();
            if (inFirst)
                audio.container = match.captured(1);
            continue;
        }
        // The output section lists its own "Stream #0:" lines; without this they would be taken
        // for the input's streams.
        if (line.startsWith(QLatin1String("Output #")))
            inFirst = false;
        // "    iTunSMPB        :  00000000 00000840 000001CA 00000000003F3E76 ..."
        if (inFirst && audio.audioStream < 0) {
            const QRegularExpressionMatch gapless = smpb.match(line);
            if (gapless.hasMatch()) {
                audio.gaplessDelay = gapless.captured(1).toLongLong(nullptr, 16);
                audio.gaplessPadding = gapless.captured(2).toLongLong(nullptr, 16);
                audio.gaplessSamples = gapless.captured(3).toLongLong(nullptr, 16);
            }
        }
        const QRegularExpressionMatch match = stream.match(line);
        if (!inFirst || !match.hasMatch())
            continue;
        const int index = match.captured(1).toInt();
        const QString what = match.captured(3);
        // Video streams matter only as cover pictures; the index of each attached one is kept.
        if (match.captured(2) == QLatin1String("Video")) {
            if (what.contains(QLatin1String("(attached pic)")))
                audio.pictures << index;
            continue;
        }
        // Every audio stream is counted, including those after the chosen one and those whose line
        // does not parse.
        ++audio.audioStreams;
        if (audio.audioStream >= 0)
            continue;
        // The pieces are codec, rate, layout and sample format. "aac (LC)" gives codec aac and
        // profile LC. "alac (alac / 0x…)" leaves the profile empty, because the bracket holds a
        // '/'.
        const QStringList pieces = what.split(QStringLiteral(", "));
        const QRegularExpressionMatch name = codec.match(pieces.value(0));
        const QRegularExpressionMatch hz = rate.match(pieces.value(1));
        // A stream whose codec or rate does not parse is skipped, and a later audio stream can
        // still become the chosen one.
        if (!name.hasMatch() || !hz.hasMatch())
            continue;
        audio.audioStream = index;
        audio.codec = name.captured(1);
        audio.profile = name.captured(2);
        audio.rate = hz.captured(1).toInt();
        audio.layout = pieces.value(2);
        audio.channels = ChannelsOfLayout(audio.layout);
        // "s32p (24 bit)" gives format s32p and 24 bits. "s16p" with no bracket still gets 16.
        // "fltp" leaves bits at 0.
        const QRegularExpressionMatch sample = format.match(pieces.value(3));
        if (sample.hasMatch()) {
            audio.sampleFormat = sample.captured(1);
            audio.bits = sample.captured(2).toInt();
            if (audio.bits == 0 && audio.sampleFormat.startsWith(QLatin1String("s16")))
                audio.bits = 16;
        }
    }
    return audio;
}

// Walks the lines backwards and returns the last non-empty one that is not a progress or summary
// line.
QString FfmpegErrorLine(const QByteArray &report)
{
    const QList<QByteArray> lines = report.trimmed().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        // Progress and summary lines say nothing of what went wrong.
        if (!line.isEmpty() && !line.startsWith(QLatin1String("size=")) && !line.startsWith(QLatin1String("video:")))
            return line;
    }
    return QString();
}

// One ffmpeg run on the file's first audio stream. It either copies the packets into a framecrc
// listing on standard output, or decodes everything into the null muxer with volumedetect. In the
// decode case an MD5 output may be added to the same run.
FfmpegLook LookWithFfmpeg(const QString &ffmpeg, const QString &path, FfmpegLookFor what, Canceller *canceller,
                          qint64 hashSamples)
{
    FfmpegLook look;
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                             QStringLiteral("-i"), AbsoluteForTool(path), QStringLiteral("-map"),
                             QStringLiteral("0:a:0")};
    if (what == FfmpegLookFor::Packets) {
        // One line a packet: stream, dts, pts, duration, size, checksum.
        arguments << QStringLiteral("-c:a") << QStringLiteral("copy") << QStringLiteral("-f")
                  << QStringLiteral("framecrc") << QStringLiteral("pipe:1");
    } else {
        // volumedetect counts every sample and costs little beside the
        // decode; astats takes as long again.
        arguments << QStringLiteral("-af") << QStringLiteral("volumedetect") << QStringLiteral("-f")
                  << QStringLiteral("null") << QStringLiteral("-");
        // The second output re-maps the same stream, so one decode gives both the length and the
        // hash; standard output then carries only the MD5 line.
        if (hashSamples > 0)
            arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << PrefixMd5Output(hashSamples);
    }
    QByteArray out;
    QByteArray err;
    const int exitCode = RunFfmpeg(ffmpeg, arguments, &out, &err, canceller);
    // Cancellation is checked first, so a cancelled run reports "cancelled" whatever its exit
    // code.
    if (canceller && canceller->IsCancelled()) {
        look.failure = Stopped();
        return look;
    }
    // The report is parsed even when the run failed, so a file that opened but had no usable audio
    // stream (container set) reads "no audio found" instead of "ffmpeg cannot read the file".
    look.audio = ParseFfmpegAudio(err);
    if (exitCode != 0 || !look.audio.IsValid()) {
        const QString detail = FfmpegErrorLine(err);
        // Exit codes below -1 are reported as ffmpeg not starting at all.
        if (exitCode < -1)
            look.failure = QCoreApplication::translate("FfmpegKeep", "ffmpeg could not be started");
        else if (!look.audio.IsValid() && !look.audio.container.isEmpty())
            look.failure = QCoreApplication::translate("FfmpegKeep", "no audio found");
        else
            look.failure = detail.isEmpty() ? QCoreApplication::translate("FfmpegKeep", "ffmpeg cannot read the file")
                                            : QCoreApplication::translate("FfmpegKeep", "ffmpeg cannot read the file: %1")
                                                  .arg(detail);
        return look;
    }
    // Durations (field 3) are summed in time-base ticks and sizes (field 4) in bytes. With "#tb 0:
    // 1/48000" and 9600000 ticks, packetSeconds is 200.
    if (what == FfmpegLookFor::Packets) {
        static const QRegularExpression timeBase(QStringLiteral("^#tb 0: ([0-9]+)/([0-9]+)$"));
        double unit = 0;
        qint64 ticks = 0;
        look.audioBytes = 0;
        for (const QByteArray &raw : out.split('\n')) {
            const QString line = QString::fromLatin1(raw).trimmed();
            if (line.startsWith(QLatin1Char('#'))) {
                const QRegularExpressionMatch match = timeBase.match(line);
                // A zero denominator leaves unit at 0, so packetSeconds stays 0 and AverageKbps
                // returns empty.
                if (match.hasMatch() && match.captured(2).toDouble() > 0)
                    unit = match.captured(1).toDouble() / match.captured(2).toDouble();
                continue;
            }
            const QStringList fields = line.split(QLatin1Char(','));
            // Blank and short lines, such as the one after the last line break, are skipped.
            if (fields.size() < 5)
                continue;
            ticks += fields.at(3).trimmed().toLongLong();
            look.audioBytes += fields.at(4).trimmed().toLongLong();
        }
        look.packetSeconds = double(ticks) * unit;
        return look;
    }
    // Samples of all channels together.
    static const QRegularExpression count(QStringLiteral("\\] n_samples: ([0-9]+)\\s*$"),
                                          QRegularExpression::MultilineOption);
    // volumedetect's n_samples counts all channels together. Stereo with 17640000 gives 8820000
    // per channel, which is 200 s at 44100 Hz.
    const QRegularExpressionMatch match = count.match(QString::fromUtf8(err));
    // Checked before the division, so an unknown layout cannot divide by zero.
    if (look.audio.channels <= 0) {
        look.failure = QCoreApplication::translate("FfmpegKeep", "the channel layout %1 is unknown").arg(look.audio.layout);
        return look;
    }
    if (!match.hasMatch()) {
        look.failure = QCoreApplication::translate("FfmpegKeep", "ffmpeg decoded nothing of the file");
        return look;
    }
    look.decodedSamples = match.captured(1).toLongLong() / look.audio.channels;
    if (hashSamples > 0)
        look.prefixMd5 = Md5Of(out);
    return look;
}

// 3200000 bytes over 200 s gives 3200000·8/200/1000 = 128.
QString AverageKbps(const FfmpegLook &look)
{
    if (look.audioBytes <= 0 || !(look.packetSeconds > 0))
        return QString();
    return QString::number(std::llround(double(look.audioBytes) * 8.0 / look.packetSeconds / 1000.0));
}

// With from above 0, -ss comes before -i, so ffmpeg seeks in the input and decoding starts only
// about there. Output is raw interleaved little-endian floats on standard output.
PcmTail DecodeTailWithFfmpeg(const QString &ffmpeg, const QString &path, double from, int channels,
                             Canceller *canceller)
{
    PcmTail tail;
    tail.channels = channels;
    if (channels <= 0) {
        tail.error = QCoreApplication::translate("FfmpegKeep", "the channel layout is unknown");
        return tail;
    }
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats")};
    if (from > 0)
        arguments << QStringLiteral("-ss") << QString::number(from, 'f', 6);
    arguments << QStringLiteral("-i") << AbsoluteForTool(path) << QStringLiteral("-map") << QStringLiteral("0:a:0")
              << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le") << QStringLiteral("-f")
              << QStringLiteral("f32le") << QStringLiteral("pipe:1");
    QByteArray out;
    QByteArray err;
    const int exitCode = RunFfmpeg(ffmpeg, arguments, &out, &err, canceller);
    if (canceller && canceller->IsCancelled()) {
        // Cancellation uses the music-end text, not Stopped, since this feeds a PcmTail.
        tail.error = MusicEndStopped();
        return tail;
    }
    // The rate comes from the report, because the raw float output carries no header.
    tail.rate = ParseFfmpegAudio(err).rate;
    if (exitCode != 0 || tail.rate <= 0) {
        tail.error = FfmpegErrorLine(err);
        if (tail.error.isEmpty())
            tail.error = QCoreApplication::translate("FfmpegKeep", "ffmpeg failed with exit code %1").arg(exitCode);
        return tail;
    }
    // A frame is one float per channel: 8 bytes for stereo. A trailing partial frame is dropped by
    // the integer division.
    const qsizetype frameBytes = qsizetype(sizeof(float)) * channels;
    const qsizetype frames = out.size() / frameBytes;
    tail.samples.resize(frames * channels);
    std::memcpy(tail.samples.data(), out.constData(), size_t(frames * frameBytes));
    // Only a decode from the start covers the whole song.
    tail.wholeSong = from <= 0;
    return tail;
}

// ffmpeg's md5 muxer prints "MD5=<32 hex digits>". The samples are counted
// from the first one a player hears, whatever the stream's timestamps say.
QStringList PrefixMd5Output(qint64 samples)
{
    // asetpts renumbers timestamps by sample count, so atrim's end_sample counts from the first
    // decoded sample even when the stream starts at another timestamp. pcm_s32le makes every bit
    // depth hash as 32-bit integers.
    return {QStringLiteral("-af"), QStringLiteral("asetpts=N/SR/TB,atrim=end_sample=%1").arg(samples),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s32le"), QStringLiteral("-f"), QStringLiteral("md5"),
            QStringLiteral("pipe:1")};
}

QByteArray Md5Of(const QByteArray &out)
{
    const QByteArray line = out.trimmed();
    // 36 is "MD5=" (4) plus 32 hex digits; any other output gives an empty result.
    return line.startsWith("MD5=") && line.size() == 36 ? line.mid(4) : QByteArray();
}
