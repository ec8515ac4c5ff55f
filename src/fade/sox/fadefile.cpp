#include "fade/sox/fadefile.h"

#include "core/pathhelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>


namespace {

// SoX's last message, whole even where it quotes a file name that holds a
// line break: such a name is one piece of the message, not a line of its own.
QString LastLine(const QByteArray &text, const FadeJob &job)
{
    QByteArray kept = text.trimmed();
    QList<QByteArray> names;
    for (const QString &path : {job.source, job.output}) {
        const QByteArray name = QFile::encodeName(path);
        if (name.contains('\n') && kept.contains(name)) {
            kept.replace(name, "\x01" + QByteArray::number(names.size()) + "\x01");
            names << name;
        }
    }
    const QList<QByteArray> lines = kept.split('\n');
    QByteArray last = lines.isEmpty() ? QByteArray() : lines.last();
    for (qsizetype i = 0; i < names.size(); ++i)
        last.replace("\x01" + QByteArray::number(i) + "\x01", names.at(i));
    return QString::fromLocal8Bit(last).trimmed();
}

// SoX reports some failures only in words: a write that fails half-way (a
// full disk) prints "<program> FAIL ..." and still exits with 0. The program
// part is however SoX was started, usually its full path.
QString FailLine(const QByteArray &text, const QString &program)
{
    const QByteArray started = QFile::encodeName(program) + " FAIL ";
    const QByteArray plain = QFile::encodeName(QFileInfo(program).fileName()) + " FAIL ";
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(started) || line.startsWith(plain))
            return QString::fromLocal8Bit(line.mid(line.indexOf(" FAIL ") + 1)).trimmed();
    }
    return QString();
}

FadeOutcome Failed(const QString &output, const QString &reason)
{
    RemoveFile(output);
    return {false, reason, QString()};
}

} // namespace

FadeOutcome RunFadeCommand(const ToolCommand &command, const FadeJob &job, RunRequest request)
{
    const QString &output = job.output;
    QByteArray errors;
    if (!request.standardError)
        request.standardError = &errors;
    request.program = command.program;
    request.arguments = command.arguments;

    if (!QFileInfo(job.source).isFile())
        return Failed(output, QCoreApplication::translate("FadeFile", "source file is missing"));
    // SoX would take the output name as its bitrate and fail with a puzzling message.
    if (job.bitrate.isEmpty())
        return Failed(output, QCoreApplication::translate("FadeFile", "no bitrate found (not an MP3 file?)"));

    const int exitCode = RunAndWait(request);
    if (request.canceller && request.canceller->IsCancelled())
        return Failed(output, QCoreApplication::translate("FadeFile", "cancelled"));
    if (exitCode < -1)
        return Failed(output, QCoreApplication::translate("FadeFile", "SoX could not be started"));
    if (exitCode == -1)
        return Failed(output, QCoreApplication::translate("FadeFile", "SoX stopped unexpectedly"));
    if (exitCode != 0) {
        // "sox FAIL formats: no handler for file extension `m4a'" or "... for detected file type `opus'"
        static const QRegularExpression noHandler(QStringLiteral("no handler for (?:file extension|detected file type) `([^']*)'"));
        const QRegularExpressionMatch format = noHandler.match(QString::fromLocal8Bit(*request.standardError));
        if (format.hasMatch())
            return Failed(output, QCoreApplication::translate("FadeFile", "SoX cannot read the %1 format").arg(format.captured(1)));
        const QString detail = LastLine(*request.standardError, job);
        return Failed(output, detail.isEmpty()
                                  ? QCoreApplication::translate("FadeFile", "SoX failed with exit code %1").arg(exitCode)
                                  : QCoreApplication::translate("FadeFile", "SoX failed: ") + detail);
    }
    const QString failLine = FailLine(*request.standardError, command.program);
    if (!failLine.isEmpty())
        return Failed(output, QCoreApplication::translate("FadeFile", "SoX failed: ") + failLine);
    const QFileInfo written(output);
    if (!written.isFile())
        return Failed(output, QCoreApplication::translate("FadeFile", "no output was written"));
    if (written.size() == 0)
        return Failed(output, QCoreApplication::translate("FadeFile", "output is empty"));
    return {true, QString(), QString()};
}
