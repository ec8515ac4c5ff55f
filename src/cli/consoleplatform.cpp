#include "consoleplatform.h"

#include "core/canceller.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ConsolePlatform {

namespace {

int wakeWriteEnd = -1;

void OnStopSignal(int)
{
    const int savedErrno = errno;
    Canceller::StopAll();
    if (wakeWriteEnd >= 0) {
        const char byte = 's';
        // Non-blocking: a full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = write(wakeWriteEnd, &byte, 1);
    }
    errno = savedErrno;
}

bool CloseOnExecNonBlocking(int fd)
{
    return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0
        && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

} // namespace

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns()
{
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

int InstallStopSignals()
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    // The tools are started while the pipe is open; they must not inherit it.
    if (!CloseOnExecNonBlocking(ends[0]) || !CloseOnExecNonBlocking(ends[1])) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    wakeWriteEnd = ends[1];

    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
        return -1;
    return ends[0];
}

void DrainStopPipe(int readEnd)
{
    char buffer[64];
    while (read(readEnd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace ConsolePlatform
