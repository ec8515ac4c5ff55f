#include "fade/sox/trueend.h"

#include "core/pathhelpers.h"
#include "tools/runandwait.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>


QString FreeFormatBitrate(const Mp3Frames &frames)
{
    const int average = frames.ok && frames.freeFormat ? frames.AverageKbps() : 0;
    return average > 0 ? QString::number(average) : QString();
}

FadeEnd PlanFadeEnd(const Mp3Frames &frames, qint64 assumedSamples, const QString &bitrate,
                    double fadeSeconds)
{
    FadeEnd end;
    end.bitrate = bitrate.isEmpty() ? FreeFormatBitrate(frames) : bitrate;
    if (!frames.ok || frames.decodedSamples <= 0)
        return end;

    // Without a VBR header ffmpeg states the first frame's bitrate, which for a
    // quiet start is far below the song's.
    if (frames.vbr && !frames.vbrHeader) {
        const int average = frames.AverageKbps();
        if (average > 0)
            end.bitrate = QString::number(average);
    }

    end.wholeSong = fadeSeconds * frames.rate >= double(frames.decodedSamples);

    // On sound files SoX's estimate differs from the frame count by up to one
    // frame either way: it may or may not count a VBR header frame, rounds to
    // milliseconds, and its decoder drops the last frame when nothing follows it.
    // Anything beyond that is a header that does not describe the song.
    const qint64 frame = frames.samplesPerFrame;
    const bool agree = assumedSamples < 0
        || (assumedSamples >= frames.decodedSamples - frame
            && assumedSamples <= frames.FrameSamples() + frame);

    // Past a zero-filled or junk tail SoX would go on after the audio, and a
    // header that counts the tail puts the fade into it.
    end.warning = DamageWarning(frames);
    // A last frame cut short is not decoded, while the header counts it.
    end.exact = end.wholeSong || !agree || frames.Damaged() || frames.cutShort;
    if (end.exact)
        end.stopSamples = frames.decodedSamples;
    return end;
}

qint64 SoxAssumedSamples(const QString &soxPath, const QString &source)
{
    if (soxPath.isEmpty() || source.isEmpty())
        return -1;
    QByteArray answer;
    RunRequest request;
    request.program = soxPath;
    request.arguments = {QStringLiteral("--info"), QStringLiteral("-s"), AbsoluteForTool(source)};
    request.standardOutput = &answer;
    // It reads headers only, of a file the frame scan has just read: tens of
    // milliseconds. A tool that hangs must not hold the run for long.
    request.timeoutMilliseconds = 5000;
    if (RunAndWait(request) != 0)
        return -1;
    bool ok = false;
    const qint64 samples = QString::fromLatin1(answer).trimmed().toLongLong(&ok);
    return ok && samples >= 0 ? samples : -1;
}

qint64 SoxDecodedSamples(const QString &soxPath, const QString &source, const Mp3Frames &frames)
{
    if (soxPath.isEmpty() || source.isEmpty() || !frames.ok || frames.channels <= 0
        || frames.rate <= 0)
        return -1;
    QByteArray report;
    RunRequest request;
    request.program = soxPath;
    request.arguments = {QStringLiteral("--ignore-length"), AbsoluteForTool(source),
                         QStringLiteral("-n"), QStringLiteral("stat")};
    request.standardError = &report;
    // SoX decodes several hundred times faster than the audio plays; the
    // margin is for a busy machine.
    const double seconds = double(frames.FrameSamples()) / frames.rate;
    request.timeoutMilliseconds = int(std::min(600000.0, 20000.0 + seconds * 50.0));
    if (RunAndWait(request) != 0)
        return -1;
    // stat reports on stderr and counts the samples of every channel.
    static const QRegularExpression read(QStringLiteral("^Samples read:\\s+(\\d+)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = read.match(QString::fromLatin1(report));
    bool ok = false;
    const qint64 samples = match.hasMatch() ? match.captured(1).toLongLong(&ok) : -1;
    return ok && samples % frames.channels == 0 ? samples / frames.channels : -1;
}

double SoxRmsLevel(const QString &soxPath, const QString &path, double from, double length,
                   bool wholeFile, Canceller *canceller)
{
    if (soxPath.isEmpty() || path.isEmpty() || !(length > 0))
        return -1;
    const auto seconds = [](double value) { return QString::number(value, 'f', 6); };
    QByteArray report;
    RunRequest request;
    request.program = soxPath;
    if (wholeFile)
        request.arguments << QStringLiteral("--ignore-length");
    // SoX's MP3 seek can land frames off its own decoded timeline (a mono
    // LAME encode lands two frames late), at or past the end of the song;
    // an effect before trim makes it decode up to the spot instead, about a
    // second per ten minutes of audio.
    request.arguments << AbsoluteForTool(path) << QStringLiteral("-n") << QStringLiteral("gain")
                      << QStringLiteral("0") << QStringLiteral("trim") << seconds(from) << seconds(length)
                      << QStringLiteral("stat");
    request.standardError = &report;
    request.timeoutMilliseconds = 600000;
    request.canceller = canceller;
    if (RunAndWait(request) != 0)
        return -1;
    static const QRegularExpression rms(QStringLiteral("^RMS\\s+amplitude:\\s+([0-9.eE+-]+)\\s*$"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rms.match(QString::fromLatin1(report));
    bool ok = false;
    const double level = match.hasMatch() ? match.captured(1).toDouble(&ok) : -1;
    return ok && level >= 0 ? level : -1;
}

Mp3Frames ScanMp3FramesAsSoxDecodes(const QString &soxPath, const QString &source)
{
    return FramesAsSoxDecodes(soxPath, source, ScanMp3Frames(source));
}

Mp3Frames FramesAsSoxDecodes(const QString &soxPath, const QString &source, Mp3Frames frames)
{
    if (frames.ok && frames.uncertainFrames > 0) {
        const qint64 decoded = SoxDecodedSamples(soxPath, source, frames);
        if (decoded >= 0)
            frames.decodedSamples = decoded;
    }
    return frames;
}

ToolCommand BuildTrueEndFadeCommand(const QString &soxPath, const QString &source,
                                    const QString &output, FadeStyle style,
                                    const FadeLength &fadeLength, const FadeEnd &end,
                                    const Mp3Encoding &encoding)
{
    if (!end.exact)
        return BuildFadeCommand(soxPath, source, end.bitrate, output, style, fadeLength, encoding);

    // SoX then reads to the last frame instead of stopping where the header
    // says the song ends; the stop position names the true end.
    return BuildWholeFileFadeCommand(soxPath, source, end.bitrate, output, style, end.stopSamples,
                                     fadeLength, end.wholeSong, encoding);
}
