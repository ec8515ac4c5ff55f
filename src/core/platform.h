#pragma once

#include <QString>

// The few calls that differ between operating systems, in one place.
namespace Platform {

// Opens the null device on any of the standard descriptors 0-2 that is
// closed, so that no file or pipe the program opens later takes its number
// and receives what is meant for standard output or error.
void OpenClosedStandardDescriptors();

enum class StopSignals {
    Window,   // interrupt, terminate, hang-up: as closing the window
    Terminal, // those, quit, and a broken pipe: the command line stops cleanly
};

// Catches the stop signals. Each one wakes the returned read end of a pipe
// (watch it with a QSocketNotifier); with stopAll it also asks every
// canceller to stop at once (Canceller::StopAll), from inside the handler.
// Returns -1 when the handlers could not be installed.
int InstallStopSignals(StopSignals which, bool stopAll);

// Reads away the pending wake-up bytes.
void DrainStopPipe(int readEnd);

// True once a broken pipe was among the stop signals.
bool BrokenPipeSeen();

// For QProcess::setChildProcessModifier: the tool is killed when the thread
// that started it ends, even when this program is killed outright.
void DieWithParent();

// True when the path cannot be looked at because a folder on the way may not
// be entered (or the file not be read).
bool PermissionDenied(const QString &path);

qint64 ProcessId();
// False when no process of that id exists any more.
bool IsProcessAlive(qint64 pid);

// Makes a new, empty file for a result that is not complete yet: a short
// hidden name in folder carrying this machine's name and this process's id
// (PREFIX HOST-PID-RANDOM SUFFIX). Its permissions are a new file's (the
// user's umask), not a private temporary file's. Returns the path, or empty
// with *error set.
QString CreateWorkingFile(const QString &folder, const QString &suffix, QString *error);

// The prefix of every working file in a folder; the host name follows it.
QString WorkingFilePrefix();

// This machine's name as a working file's name carries it: letters, digits,
// '.', '_' and '-' only. Empty when the system gives none.
QString WorkingFileHost();

// Who made a working file, read from its name. host is empty for a name made
// before working files named their machine; pid is 0 when the name is no
// working file's.
struct WorkingFileOwner
{
    QString host;
    qint64 pid = 0;
};
WorkingFileOwner WorkingFileOwnerOf(const QString &name);

// Puts from in place of to in one step: whatever was at to (a file, a hard
// link, a symbolic link) is replaced, never written through. Returns empty on
// success, else the system's reason.
QString ReplaceFile(const QString &from, const QString &to);

// Copies bytes from descriptor from at fromOffset to the current position of
// descriptor to, inside the kernel (sharing the blocks where the file system
// can). Returns the bytes copied, which may be fewer; -1 when the kernel
// cannot do it for these files, so that the caller copies them itself.
qint64 CopyFileRange(int from, qint64 fromOffset, int to, qint64 bytes);

// A short value kept with a file by the file system, outside its contents
// (an extended attribute in the user namespace on Linux). Setting returns
// empty on success, else the system's reason; reading returns empty when the
// file has none, or the file system keeps none.
QString SetFileNote(const QString &path, const QString &name, const QByteArray &value);
QByteArray FileNote(const QString &path, const QString &name);

} // namespace Platform
