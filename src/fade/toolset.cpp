/*
 * Finds the sox and ffmpeg programs and says, in one message, what keeps them from being used.
 * Resolve looks for each one in the program's folder first and then on PATH. MissingMessage then
 * checks the paths it found, running sox once to see whether it can handle MP3.
 */
#include "toolset.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Returns an absolute path, or an empty string when the name is neither an executable file in
// programFolder nor found on PATH.
QString Find(const QString &programFolder, const QString &name)
{
    if (!programFolder.isEmpty()) {
        const QFileInfo beside(QDir(programFolder).filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? QString() : QFileInfo(onPath).absoluteFilePath();
}

// SoX reads and writes MP3 only through an optional format module; without it
// every file of a run would fail the same way.
bool SoxHandlesMp3(const QString &sox)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sox, {QStringLiteral("--help")});
    // A sox that runs longer than ten seconds is killed and counted as unable to handle MP3.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    const QStringList lines = QString::fromLocal8Bit(process.readAll()).split(QLatin1Char('\n'));
    // Only the format list line counts, and "mp3" must stand there as a whole space-separated
    // word.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("AUDIO FILE FORMATS:")))
            return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("mp3"));
    }
    return false;
}

} // namespace

ToolSet ToolSet::Resolve(const QString &programFolder)
{
    ToolSet tools;
    tools.sox = Find(programFolder, QStringLiteral("sox"));
    tools.ffmpeg = Find(programFolder, QStringLiteral("ffmpeg"));
    return tools;
}

QString ToolSet::MissingMessage() const
{
    QStringList problems;
    // The MP3 check runs only for a sox that was found, so one missing tool gives one sentence.
    if (sox.isEmpty())
        problems << QStringLiteral("The audio tool SoX was not found. Please install the packages \"sox\" and \"libsox-fmt-mp3\".");
    else if (!SoxHandlesMp3(sox))
        problems << QStringLiteral("The audio tool SoX cannot read or write MP3 files. Please install the package \"libsox-fmt-mp3\".");
    if (ffmpeg.isEmpty())
        problems << QStringLiteral("The probe tool FFmpeg was not found. Please install the package \"ffmpeg\".");
    // Empty when nothing is missing.
    return problems.join(QLatin1Char(' '));
}
