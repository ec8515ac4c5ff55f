/*
 * Turns a file's raw inputs into short failure reasons and into the FadeJob handed to the tools;
 * nothing here keeps state.
 */
#include "fadesteps.h"

#include "fade/fadecommand.h"

#include <QFileInfo>

QString NoBitrateReason(const QString &source)
{
    const QFileInfo info(source);
    // Checks go from the most basic fault down, so only an existing, non-empty regular file
    // reaches the generic no-audio reason.
    if (!info.exists())
        return QStringLiteral("file not found");
    if (!info.isFile())
        return QStringLiteral("not a file");
    if (info.size() == 0)
        return QStringLiteral("the file is empty");
    return QStringLiteral("no audio found (not an MP3 file?)");
}

QString NoOutputReason(SaveOption option)
{
    return option == SaveOption::None
        ? QStringLiteral("no save option selected")
        : QStringLiteral("no output name that leaves the source untouched");
}

FadeJob MakeFadeJob(const QString &source, const QString &output, const QString &bitrate,
                    const QString &letter, const QString &fadeLength)
{
    return FadeJob{QFileInfo(source).absoluteFilePath(), QFileInfo(output).absoluteFilePath(),
                   bitrate, letter, SoxNumber(fadeLength)};
}
