/*
 * Runs the built command-line program, or any other, with QProcess under a changed PATH,
 * environment, working folder and standard input, and collects its exit code and UTF-8 output.
 * Small helpers read, write, list and hash files, and Junk makes repeatable bytes. ChangeWhen
 * polls a condition on its own thread and performs a change once, so a test can alter a file while
 * a run is under way.
 */
#include "support/testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>

namespace TestFiles {

QString CliProgram()
{
    return QStringLiteral(BRINDLEMARK_RUNTIME_DIR "/brindlemark-cli");
}

CliResult RunProgram(const QString &program, const QStringList &arguments, const CliCall &call)
{
    CliResult result;
    QProcess process;
    // Without input, standard input is the null device, so a program that reads it gets end of
    // input instead of waiting.
    if (call.input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    if (!call.pathFirst.isEmpty() || !call.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The ':' separator is the Unix form of PATH.
        if (!call.pathFirst.isEmpty())
            environment.insert(QStringLiteral("PATH"),
                               call.pathOnly ? call.pathFirst
                                             : call.pathFirst + QLatin1Char(':')
                                       + environment.value(QStringLiteral("PATH")));
        for (auto it = call.environment.begin(); it != call.environment.end(); ++it) {
            if (it.value().isEmpty())
                environment.remove(it.key());
            else
                environment.insert(it.key(), it.value());
        }
        process.setProcessEnvironment(environment);
    }
    if (!call.workingDirectory.isEmpty())
        process.setWorkingDirectory(call.workingDirectory);
    process.start(program, arguments);
    if (!call.input.isEmpty()) {
        process.write(call.input);
        // Closing the write channel signals end of input; a program that reads to the end would
        // otherwise wait until the timeout.
        process.closeWriteChannel();
    }
    // 300000 ms is five minutes; after a timeout the process is killed and reaped, and exitCode
    // stays -1 with empty output.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult RunCli(const QStringList &arguments, const CliCall &call)
{
    return RunProgram(CliProgram(), arguments, call);
}

QStringList Lines(const QString &text, const QString &prefix)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

QByteArray Junk(int size, quint32 seed)
{
    QByteArray junk(size, Qt::Uninitialized);
    for (char &c : junk) {
        // A linear congruential step that wraps mod 2^32; the top byte is kept because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return junk;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write also returns false, and the file may then hold only part of the bytes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray Digest(const QString &path)
{
    // Opening a named pipe would wait for a writer.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList FileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool FileStarted(const QString &folder, const QString &prefix)
{
    const QDir dir(folder);
    for (const QString &name : FileNames(folder)) {
        // A file that exists but is still empty does not count as started.
        if (name.startsWith(prefix) && QFileInfo(dir.filePath(name)).size() > 0)
            return true;
    }
    return false;
}

ChangeWhen::ChangeWhen(std::function<bool()> ready, std::function<void()> change, int timeoutMs)
{
    m_thread = std::thread([this, ready = std::move(ready), change = std::move(change), timeoutMs] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_quit && std::chrono::steady_clock::now() < until) {
            if (ready()) {
                change();
                // Set only after change has returned, so Changed() being true means the change is
                // complete.
                m_changed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

// m_quit stops the polling at its next check, within about 2 ms; join also waits for a change()
// already running, so whatever it captured must outlive this object.
ChangeWhen::~ChangeWhen()
{
    m_quit = true;
    m_thread.join();
}

} // namespace TestFiles
