#pragma once

// The few POSIX calls the command line needs: terminal detection and the stop
// signals. A signal handler may only do async-signal-safe work, so it sets a
// flag and writes one byte to a pipe that the event loop watches.
namespace ConsolePlatform {

bool StandardErrorIsTerminal();

// Columns of the terminal on standard error; 0 when unknown.
int TerminalColumns();

// Catches SIGINT and SIGTERM as a process-wide stop (Canceller::StopAll). Returns the read end of the wake-up pipe, or -1
// when the handlers could not be installed.
int InstallStopSignals();

// Reads away the pending wake-up bytes.
void DrainStopPipe(int readEnd);

} // namespace ConsolePlatform
