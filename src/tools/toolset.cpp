/*
 * Finds the SoX and FFmpeg executables and turns whatever is missing or unusable into one message
 * for the user. Resolve fills the two paths, preferring an executable beside the program over one
 * on PATH. MissingMessage only reads those paths. For SoX it also runs a probe through RunAndWait
 * to see whether the help text lists mp3 among its audio formats. That answer is cached for the
 * life of the process, under a mutex, keyed by the file's path and modification time.
 */
#include "tools/toolset.h"

#include "tools/runandwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Returns an absolute path, or an empty string when nothing is found. A file beside the program
// wins only if it is a regular, executable file; otherwise PATH is searched. An empty
// programFolder goes straight to the PATH search.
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

// NoAnswer keeps a SoX that timed out apart from one that answered without mp3, so only real
// answers get cached.
enum class SoxMp3 { Yes, No, NoAnswer };

// SoX reads and writes MP3 only through an optional format module; without it
// every file of a run would fail the same way.
SoxMp3 SoxHandlesMp3(const QString &sox)
{
    // Both streams go into one buffer because the format list may be printed on either. The exit
    // code is ignored; a start failure or crash leaves no format line, which reads as No.
    QByteArray help;
    RunRequest request;
    request.program = sox;
    request.arguments = {QStringLiteral("--help")};
    request.standardOutput = &help;
    request.standardError = &help;
    request.timeoutMilliseconds = 10000;
    if (RunAndWait(request) == RunTimedOut)
        return SoxMp3::NoAnswer;
    const QStringList lines = QString::fromLocal8Bit(help).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The line is split on spaces, so mp3 must be a whole word: "AUDIO FILE FORMATS: wav mp3
        // flac" gives Yes.
        if (line.startsWith(QLatin1String("AUDIO FILE FORMATS:")))
            return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("mp3"))
                ? SoxMp3::Yes
                : SoxMp3::No;
    }
    return SoxMp3::No;
}

// One answer per program file for the life of the process: a run of many
// batches need not ask again.
SoxMp3 CachedSoxHandlesMp3(const QString &sox)
{
    static QMutex mutex;
    static QHash<QString, SoxMp3> answers;
    const QFileInfo info(sox);
    // The modification time is part of the key, so a SoX replaced at the same path is asked again.
    const QString key = info.absoluteFilePath() + QLatin1Char('\n')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
    {
        // The lock is released before the probe, which can take up to ten seconds. Two callers may
        // then probe the same key at once; the later insert simply overwrites the earlier one.
        const QMutexLocker lock(&mutex);
        const auto found = answers.constFind(key);
        if (found != answers.constEnd())
            return *found;
    }
    const SoxMp3 answer = SoxHandlesMp3(sox);
    // NoAnswer is not stored, so the next call probes again.
    if (answer != SoxMp3::NoAnswer) {
        const QMutexLocker lock(&mutex);
        answers.insert(key, answer);
    }
    return answer;
}

} // namespace

ToolSet ToolSet::Resolve(const QString &programFolder)
{
    ToolSet tools;
    tools.sox = Find(programFolder, QStringLiteral("sox"));
    tools.ffmpeg = Find(programFolder, QStringLiteral("ffmpeg"));
    return tools;
}

QString ToolSet::MissingMessage(bool needSox, bool needFfmpeg) const
{
    QStringList problems;
    // When SoX is not needed it is neither checked for nor probed.
    if (!needSox) {
    } else if (sox.isEmpty()) {
        problems << QCoreApplication::translate("ToolSet", "The audio tool SoX was not found. Please install the packages \"sox\" and \"libsox-fmt-mp3\".");
    } else {
        switch (CachedSoxHandlesMp3(sox)) {
        case SoxMp3::Yes:
            break;
        case SoxMp3::No:
            problems << QCoreApplication::translate("ToolSet", "The audio tool SoX cannot read or write MP3 files. Please install the package \"libsox-fmt-mp3\".");
            break;
        case SoxMp3::NoAnswer:
            problems << QCoreApplication::translate("ToolSet", "The audio tool SoX did not answer. Please check that %1 works.").arg(sox);
            break;
        }
    }
    if (needFfmpeg && ffmpeg.isEmpty())
        problems << QCoreApplication::translate("ToolSet", "The probe tool FFmpeg was not found. Please install the package \"ffmpeg\".");
    // Messages run SoX first, then FFmpeg, joined by single spaces; an empty list gives the empty
    // string that means usable.
    return problems.join(QLatin1Char(' '));
}
