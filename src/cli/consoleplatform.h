#pragma once

// What the command line asks of the terminal.
namespace ConsolePlatform {

bool StandardErrorIsTerminal();

// Columns of the terminal on standard error; 0 when unknown.
int TerminalColumns();

} // namespace ConsolePlatform
