/*
 * Asks the terminal on descriptor 2 whether it is one and its width, 0 when ioctl fails.
 */
#include "consoleplatform.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace ConsolePlatform {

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

} // namespace ConsolePlatform
