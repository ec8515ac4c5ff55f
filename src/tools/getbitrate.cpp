#include "tools/getbitrate.h"

#include "core/errorreport.h"
#include "core/pathhelpers.h"

#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

namespace GetBitrate {

QString ParseBitrate(const QByteArray &report)
{
    // Only a stream line counts: metadata such as a cover picture's title may
    // contain "Audio:" and a kb/s figure of its own.
    static const QRegularExpression streamLine(QStringLiteral("^\\s*Stream #\\S*: Audio:"));
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]+$"));
    QString result;
    bool inInput = true;
    const QList<QByteArray> lines = report.split('\n');
    for (const QByteArray &raw : lines) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("Input #")))
            inInput = true;
        else if (line.startsWith(QLatin1String("Output #")))
            inInput = false;
        if (!inInput || !line.contains(QLatin1String("Audio:")) || !streamLine.match(line).hasMatch())
            continue;
        const QStringList pieces = line.split(QLatin1Char(' '));
        if (pieces.size() < 2)
            continue;
        const QString piece = pieces.at(pieces.size() - 2).trimmed();
        // A stream without a bitrate ("..., stereo, s16") would hand SoX a word as its bitrate.
        if (wholeNumber.match(piece).hasMatch())
            result = piece;
    }
    return result;
}

AudioStream ParseAudioStream(const QByteArray &report)
{
    // "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 127 kb/s (default)"
    static const QRegularExpression streamLine(
        QStringLiteral("^\\s*Stream #\\S*: Audio: ([A-Za-z0-9_]+)([^\\n]*)$"));
    static const QRegularExpression kbps(QStringLiteral(",\\s*([0-9]+)\\s*kb/s"));
    AudioStream stream;
    bool inInput = true;
    for (const QByteArray &raw : report.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed().prepend(QLatin1Char(' '));
        if (line.startsWith(QLatin1String(" Input #")))
            inInput = true;
        else if (line.startsWith(QLatin1String(" Output #")))
            inInput = false;
        const QRegularExpressionMatch match = streamLine.match(line);
        if (!inInput || !match.hasMatch())
            continue;
        stream.codec = match.captured(1);
        const QRegularExpressionMatch rate = kbps.match(match.captured(2));
        stream.kbps = rate.hasMatch() ? rate.captured(1) : QString();
    }
    return stream;
}

QString BitrateForOtherCodec(const AudioStream &stream, int highestKbps)
{
    // Re-encoding a lossy source above its own rate only makes the file
    // bigger; a lossless one gets a rate that keeps it sounding right.
    static const QStringList lossy = {
        QStringLiteral("vorbis"), QStringLiteral("opus"),  QStringLiteral("aac"),
        QStringLiteral("mp2"),    QStringLiteral("mp1"),   QStringLiteral("wmav1"),
        QStringLiteral("wmav2"),  QStringLiteral("ac3"),   QStringLiteral("eac3"),
        QStringLiteral("speex"),  QStringLiteral("amr_nb"), QStringLiteral("amr_wb"),
        QStringLiteral("gsm"),    QStringLiteral("adpcm_ima_wav"), QStringLiteral("adpcm_ms")};
    bool number = false;
    const int kbps = stream.kbps.toInt(&number);
    if (lossy.contains(stream.codec) && number && kbps > 0 && kbps <= highestKbps)
        return QString::number(kbps);
    return QStringLiteral("192");
}

QString GetBitrateOfMP3(const QString &source, const ToolSet &tools, IReporter &dialogs,
                        IProgressBar *bar, int count, Canceller *canceller, AudioStream *stream,
                        const QString &format)
{
    ErrorTrap trap(dialogs, QString::fromLatin1(Location));
    QByteArray report;
    QString result;
    trap.Step(100, [&] {
        // A pipe or a device would keep ffmpeg, and the whole run, waiting for ever.
        if (tools.ffmpeg.isEmpty() || !QFileInfo(source).isFile())
            return;
        RunRequest request;
        request.program = tools.ffmpeg;
        // Absolute, so a name such as "-n" cannot read as an option.
        request.arguments = {QStringLiteral("-i"), AbsoluteForTool(source)};
        if (!format.isEmpty())
            request.arguments = QStringList{QStringLiteral("-f"), format} + request.arguments;
        request.windowStyle = 0;
        request.progressBar = bar;
        if (bar) {
            request.caption = bar->Caption();
            request.value = bar->Value();
        }
        request.count = count;
        request.standardError = &report;
        request.canceller = canceller;
        RunAndWait(request);
    });
    trap.Step(102, [&] {
        result = ParseBitrate(report);
        if (stream)
            *stream = ParseAudioStream(report);
    });
    return result;
}

} // namespace GetBitrate
