/*
 * Wraps the operating-system calls the program needs: stop signals that wake an event loop through
 * a pipe, process and permission checks, working files named after host and process, file
 * replacement, in-kernel copying and notes kept as extended attributes. On POSIX systems
 * InstallStopSignals stores the pipe's write end and the stop-all flag in file-scope state that
 * the signal handler reads; the caller watches the read end it returns and empties it with
 * DrainStopPipe after each wake-up. WorkingFileOwnerOf parses the names CreateWorkingFile builds.
 * On other platforms the calls answer with a failure value, a fixed answer or a Qt equivalent.
 */
#include "platform.h"

#include "canceller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/xattr.h>
#endif
#else
#include <QFileInfo>
#include <QProcess>
#endif

namespace Platform {

namespace {

// Write end of the wake-up pipe, -1 until InstallStopSignals succeeds; it is set before any
// handler is installed, because the handler reads it.
int g_wakeWriteEnd = -1;
// Whether a stop signal also calls Canceller::StopAll; set together with the pipe.
bool g_stopAll = false;
// Atomic because the handler sets it while normal code reads it through BrokenPipeSeen.
std::atomic<bool> g_brokenPipe{false};

#ifdef Q_OS_UNIX
// Runs in signal context, so it only sets a flag, optionally stops everything, writes one byte and
// restores errno, which write() may change under the interrupted code.
void OnStopSignal(int number)
{
    const int savedErrno = errno;
    if (number == SIGPIPE)
        g_brokenPipe.store(true);
    if (g_stopAll)
        Canceller::StopAll();
    if (g_wakeWriteEnd >= 0) {
        const char byte = 's';
        // Non-blocking: a full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = write(g_wakeWriteEnd, &byte, 1);
    }
    errno = savedErrno;
}

// False if either fcntl call fails; O_NONBLOCK is added to the existing status flags rather than
// replacing them.
bool CloseOnExecNonBlocking(int fd)
{
    return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0
        && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}
#endif

} // namespace

// For each of descriptors 0, 1 and 2 that is closed (fcntl reports EBADF), opens /dev/null in its
// place, read-only for standard input and write-only for the others, so files opened later cannot
// take those numbers.
void OpenClosedStandardDescriptors()
{
#ifdef Q_OS_UNIX
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // If open() returned some other number, that descriptor is closed so it does not leak; a
        // failed open leaves the slot closed.
        if (opened != fd && opened >= 0)
            close(opened);
    }
#endif
}

// Returns the pipe's read end, which becomes readable when a handled signal arrives, or -1 on any
// failure and off POSIX.
int InstallStopSignals(StopSignals which, bool stopAll)
{
#ifdef Q_OS_UNIX
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    // The tools are started while the pipe is open; they must not inherit it.
    if (!CloseOnExecNonBlocking(ends[0]) || !CloseOnExecNonBlocking(ends[1])) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    g_wakeWriteEnd = ends[1];
    g_stopAll = stopAll;

    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes slow system calls interrupted by these signals restart instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    // The window mode handles only the first three; the other mode adds SIGQUIT and SIGPIPE, so a
    // broken pipe is recorded for BrokenPipeSeen instead of ending the process.
    int numbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    const int count = which == StopSignals::Window ? 3 : 5;
    for (int i = 0; i < count; ++i) {
        if (sigaction(numbers[i], &action, nullptr) != 0)
            return -1;
    }
    return ends[0];
#else
    Q_UNUSED(which);
    Q_UNUSED(stopAll);
    return -1;
#endif
}

// Reads until the non-blocking pipe is empty and read() stops returning data, so any number of
// queued signals leaves one wake-up.
void DrainStopPipe(int readEnd)
{
#ifdef Q_OS_UNIX
    char buffer[64];
    while (read(readEnd, buffer, sizeof buffer) > 0) {
    }
#else
    Q_UNUSED(readEnd);
#endif
}

bool BrokenPipeSeen()
{
    return g_brokenPipe.load();
}

// On Linux the kernel sends this process SIGKILL when its parent exits; elsewhere nothing happens.
void DieWithParent()
{
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

// True only for EACCES: stat failing with it means a folder on the way cannot be searched, access
// failing with it means the file itself cannot be read. Always false off POSIX.
bool PermissionDenied(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == EACCES;
    return access(QFile::encodeName(path).constData(), R_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(path);
    return false;
#endif
}

qint64 ProcessId()
{
    return QCoreApplication::applicationPid();
}

bool IsProcessAlive(qint64 pid)
{
#ifdef Q_OS_UNIX
    if (pid <= 0)
        return false;
    // Signal 0 only checks that the process exists; EPERM means it exists but cannot be signalled.
    // A pid of zero or below would address a process group, so it is refused first.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return true; // never guess another process dead
#endif
}

QString WorkingFilePrefix()
{
    return QStringLiteral(".brindlemark-");
}

// The host name cut to 64 characters, with everything but ASCII letters, digits, '.', '_' and '-'
// turned into '_'; it may come back empty.
QString WorkingFileHost()
{
    QString host = QSysInfo::machineHostName().left(64);
    for (QChar &c : host) {
        const char16_t code = c.unicode();
        const bool kept = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
            || (code >= u'0' && code <= u'9') || code == u'.' || code == u'_' || code == u'-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return host;
}

// Example: after the prefix, "my-host-4242-a1B2c3.tmp" splits into my, host, 4242 and a1B2c3.tmp;
// the second part from the right gives pid 4242 and the parts before it, rejoined, give host
// my-host. Any name that does not fit returns a default owner.
WorkingFileOwner WorkingFileOwnerOf(const QString &name)
{
    WorkingFileOwner owner;
    if (!name.startsWith(WorkingFilePrefix()))
        return owner;
    // Read from the right: a host name may hold '-', the id and the random
    // part never do.
    const QStringList parts = name.mid(WorkingFilePrefix().size()).split(QLatin1Char('-'));
    if (parts.size() < 2)
        return owner;
    bool numeric = false;
    const qint64 pid = parts.at(parts.size() - 2).toLongLong(&numeric);
    if (!numeric || pid <= 0)
        return owner;
    owner.pid = pid;
    owner.host = parts.mid(0, parts.size() - 2).join(QLatin1Char('-'));
    return owner;
}

// Creates an empty file named prefix, host, process id, six random characters and the suffix, and
// returns its path. Exclusive creation never reuses an existing name; only a clash retries, up to
// 100 times. Any other error fills *error when it is given and returns an empty string.
QString CreateWorkingFile(const QString &folder, const QString &suffix, QString *error)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QDir dir(folder);
    QString host = WorkingFileHost();
    // Never empty: an empty host would read as a name from before hosts were named.
    if (host.isEmpty())
        host = QStringLiteral("unnamed");
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = WorkingFilePrefix() + host + QLatin1Char('-') + QString::number(ProcessId())
            + QLatin1Char('-');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const QString path = dir.filePath(name + suffix);
#ifdef Q_OS_UNIX
        const int fd = open(QFile::encodeName(path).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno == EEXIST)
            continue;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
#else
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (QFileInfo::exists(path))
            continue;
        if (error)
            *error = file.errorString();
        return QString();
#endif
    }
    if (error)
        *error = QCoreApplication::translate("Platform", "no free working file name");
    return QString();
}

// Empty on success, otherwise the system's message. POSIX rename() replaces the target in one
// step; elsewhere the target is removed first, so it is briefly absent.
QString ReplaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    if (rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
#else
    QFile::remove(to);
    QFile file(from);
    return file.rename(to) ? QString() : file.errorString();
#endif
}

// Copies inside the kernel from offset fromOffset of from to the current position of to, looping
// over partial copies. Returns the count copied, which is short when the source ends or an error
// follows some progress; 0 when nothing was copied at all; -1 on an immediate error or off Linux.
qint64 CopyFileRange(int from, qint64 fromOffset, int to, qint64 bytes)
{
#ifdef Q_OS_LINUX
    loff_t in = fromOffset;
    qint64 copied = 0;
    while (copied < bytes) {
        const ssize_t done = copy_file_range(from, &in, to, nullptr, size_t(bytes - copied), 0);
        // An interrupted call copied nothing and is simply retried.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return copied > 0 ? copied : (done == 0 ? 0 : -1);
        copied += done;
    }
    return copied;
#else
    Q_UNUSED(from);
    Q_UNUSED(fromOffset);
    Q_UNUSED(to);
    Q_UNUSED(bytes);
    return -1;
#endif
}


#ifdef Q_OS_LINUX
namespace {
// Notes live in the user namespace, the one an ordinary process may write on its own files.
QByteArray AttributeName(const QString &name)
{
    return QByteArrayLiteral("user.") + name.toUtf8();
}
} // namespace

QString SetFileNote(const QString &path, const QString &name, const QByteArray &value)
{
    if (setxattr(QFile::encodeName(path).constData(), AttributeName(name).constData(),
                 value.constData(), static_cast<size_t>(value.size()), 0) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray FileNote(const QString &path, const QString &name)
{
    // Notes are a line or two; a longer value is none of ours.
    char buffer[1024];
    const ssize_t size = getxattr(QFile::encodeName(path).constData(), AttributeName(name).constData(),
                                  buffer, sizeof buffer);
    // A missing note, one longer than the buffer, an empty value and any other error all come back
    // as an empty array.
    return size > 0 ? QByteArray(buffer, static_cast<qsizetype>(size)) : QByteArray();
}
#else
// Off Linux a note is never set; this message takes the place of a system error.
QString SetFileNote(const QString &, const QString &, const QByteArray &)
{
    return QCoreApplication::translate("Platform", "no extended attributes on this platform");
}

QByteArray FileNote(const QString &, const QString &)
{
    return QByteArray();
}
#endif

} // namespace Platform
