#pragma once

#include "core/canceller.h"
#include "tools/progress.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

struct RunRequest
{
    QString program;
    QStringList arguments;
    std::optional<int> windowStyle;          // 0..6, anything else 6; means nothing on Linux
    IProgressBar *progressBar = nullptr;
    std::optional<QString> caption;          // the bar's caption at the time of the call
    std::optional<int> value;                // the bar's value at the time of the call
    std::optional<int> count;                // number of files in the batch
    int tickMilliseconds = 100;              // tests inject a fast tick
    QByteArray *standardError = nullptr;     // when given, receives all the tool's stderr
    QByteArray *standardOutput = nullptr;    // when given, receives all the tool's stdout
    int timeoutMilliseconds = -1;            // the tool is killed after this long; -1: no limit
    Canceller *canceller = nullptr;         // Cancel() kills the tool and ends the wait
};

// A tool's command as the process runner takes it, and as people read it.
struct ToolCommand
{
    QString program;
    QStringList arguments;    // one value per element, as the tool receives them
    QString commandLine;      // the same command as one quoted string, for tests and people
};

inline constexpr int RunStartErrorBase = -2147221504; // 0x80040000 as signed 32 bits
inline constexpr int RunNotFoundError = 53;
inline constexpr int RunTimedOut = -3;

// Starts the tool and waits for it while letting events run and keeping the
// progress bar alive. Returns the tool's exit code after a normal exit; -1 when
// it crashed or was killed; RunTimedOut when it did not end within the
// request's time limit (it is then killed); RunStartErrorBase + error number
// when it could not be started (53: not found), at once and without touching
// the bar. The tool dies with the thread that started it, even when this
// program is killed.
int RunAndWait(const RunRequest &request);

// The style a window would be shown with: 6 when left out or outside 0..6.
// Linux has no window styles for console tools, so RunAndWait never needs it.
int NormalisedWindowStyle(std::optional<int> windowStyle);
