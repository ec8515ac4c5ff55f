#include "getbitrate.h"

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

QString GetBitrateOfMP3(const QString &source, const ToolSet &tools, IReporter &dialogs,
                        IProgressBar *bar, int count, Canceller *canceller)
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
    trap.Step(102, [&] { result = ParseBitrate(report); });
    return result;
}

} // namespace GetBitrate
