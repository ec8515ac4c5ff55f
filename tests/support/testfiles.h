#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

// What the command-line tests share: the built program, how it is run, and
// how its results are compared.
namespace TestFiles {

// The brindlemark-cli of this build.
QString CliProgram();

struct CliResult
{
    int exitCode = -1; // -1 when it crashed or did not end in time
    QString out;
    QString err;
};

struct CliCall
{
    QString pathFirst;        // put before PATH
    bool pathOnly = false;    // PATH is pathFirst alone
    QByteArray input;         // standard input; none when empty
    QString workingDirectory;
    QMap<QString, QString> environment; // changes to it; an empty value removes the variable
};

CliResult RunProgram(const QString &program, const QStringList &arguments, const CliCall &call = {});
CliResult RunCli(const QStringList &arguments, const CliCall &call = {});

// The file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString &path);
// Writes bytes as the whole file; false when that failed.
bool WriteAll(const QString &path, const QByteArray &bytes);

// The lines of text that start with prefix, in order.
QStringList Lines(const QString &text, const QString &prefix);

// Reproducible junk: the same bytes for the same seed on every run.
QByteArray Junk(int size, quint32 seed);

// SHA-256 of the file's bytes; empty when it is no regular file or cannot be read.
QByteArray Digest(const QString &path);

// The file names in folder, hidden ones too (a working file left behind must show), sorted.
QStringList FileNames(const QString &folder);

// True once a file in folder whose name starts with prefix holds data: a
// tool has started writing it.
bool FileStarted(const QString &folder, const QString &prefix);

// Changes a file at a chosen moment of a run: runs change once, on a thread
// of its own, as soon as ready() holds (asked every 2 ms), or never when it
// does not hold within timeoutMs. The destructor stops asking and waits.
class ChangeWhen
{
public:
    ChangeWhen(std::function<bool()> ready, std::function<void()> change, int timeoutMs = 60000);
    ~ChangeWhen();
    ChangeWhen(const ChangeWhen &) = delete;
    ChangeWhen &operator=(const ChangeWhen &) = delete;

    bool Changed() const { return m_changed; }

private:
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_changed{false};
    std::thread m_thread;
};

} // namespace TestFiles
