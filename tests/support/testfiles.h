#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
};

CliResult RunProgram(const QString &program, const QStringList &arguments, const CliCall &call = {});
CliResult RunCli(const QStringList &arguments, const CliCall &call = {});

// The file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString &path);
// Writes bytes as the whole file; false when that failed.
bool WriteAll(const QString &path, const QByteArray &bytes);

// SHA-256 of the file's bytes; empty when it is no regular file or cannot be read.
QByteArray Digest(const QString &path);

// The file names in folder, hidden ones too (a working file left behind must show), sorted.
QStringList FileNames(const QString &folder);

} // namespace TestFiles
