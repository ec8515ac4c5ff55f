/*
 * Runs an external tool and waits for it in a local event loop. The wait can be cancelled,
 * time-limited, capture output and move the progress bar. RunAndWait starts the QProcess and runs
 * the loop until the process ends, a cancel comes or the limit passes; ShowWait moves the bar from
 * a tick counter; StartErrorNumber turns a failed start into an error number. The result is the
 * exit code, -1 for a cancel, crash or kill, RunTimedOut, or RunStartErrorBase plus that number.
 */
#include "tools/runandwait.h"

#include "core/convert.h"
#include "core/platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

namespace {

// Error numbers of the original platform, so callers see the same values.
constexpr int FileNotFound = RunNotFoundError;
constexpr int PermissionDenied = 70;
constexpr int FileAccessError = 75;

int RoundHalfEven(double x)
{
    return static_cast<int>(Convert::RoundHalfToEven(x));
}

// Judges a failed start from the path alone. A name without a slash is looked up on PATH. Nothing
// found gives FileNotFound, a folder or a non-executable gives PermissionDenied, and anything else
// gives FileAccessError.
int StartErrorNumber(const QString &program)
{
    if (program.isEmpty())
        return FileNotFound;
    const QString path = program.contains(QLatin1Char('/'))
        ? program
        : QStandardPaths::findExecutable(program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return FileNotFound;
    if (!info.isExecutable() || info.isDir())
        return PermissionDenied;
    return FileAccessError;
}

// Runs on every tick from the 50th on. The caption shows the ticks waited since then, and at every
// 150th of them, starting at 0, the bar moves one step, capped at limit.
void ShowWait(const RunRequest &request, int counter)
{
    IProgressBar *bar = request.progressBar;
    const QString given = request.caption.value_or(QString());
    const int waited = counter - 50;
    bar->SetCaption((given.isEmpty() ? QString() : given + QStringLiteral(", "))
                    + QCoreApplication::translate("RunAndWait", "Please wait.. ") + QString::number(waited));
    if (!request.value || waited % 150 != 0)
        return;
    const int value = *request.value;
    int step;
    int limit;
    if (request.count && *request.count > 0) {
        const double share = 100.0 / *request.count;
        // Example: count 4 and value 20 give share 25, step RoundHalfEven(2.5)=2 and limit
        // RoundHalfEven(43)=43, so the bar stays inside this file's share.
        step = RoundHalfEven(share / 10.0);
        limit = RoundHalfEven(share + value - step);
    } else {
        // No usable count: creep towards the end instead of dividing by zero.
        step = RoundHalfEven((100.0 - value) / 10.0);
        // Example: value 20 gives step 8 and limit 92.
        limit = 100 - step;
    }
    // waited/150 is the number of steps taken so far. With step 2 and value 20, waited 300 gives
    // 24, and waited 1800 gives 44, capped to 43.
    const double candidate = static_cast<double>(waited) / 150.0 * step + value;
    bar->SetValue(candidate >= limit ? limit : static_cast<int>(candidate));
}

} // namespace

int NormalisedWindowStyle(std::optional<int> windowStyle)
{
    // Any absent style or any value outside 0..6 becomes 6.
    if (!windowStyle || *windowStyle < 0 || *windowStyle > 6)
        return 6;
    return *windowStyle;
}

int RunAndWait(const RunRequest &request)
{
    // A cancel before starting runs nothing and returns -1, the same as a cancel during the run.
    if (request.canceller && request.canceller->IsCancelled())
        return -1;

    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    // The tool gets empty input, so one that reads standard input ends instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    process.setChildProcessModifier(Platform::DieWithParent);
#endif
    // Unread output would fill the pipe and stall the tool.
    if (request.standardOutput) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [&] { request.standardOutput->append(process.readAllStandardOutput()); });
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    if (request.standardError) {
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&] { request.standardError->append(process.readAllStandardError()); });
    } else {
        process.setStandardErrorFile(QProcess::nullDevice());
    }

    process.start();
    // A failed start is offset by RunStartErrorBase, which keeps it apart from the tool's own exit
    // codes.
    if (!process.waitForStarted(-1))
        return RunStartErrorBase + StartErrorNumber(request.program);

    QEventLoop loop;
    QTimer ticker;
    // Ticks only drive the progress bar; without a bar the counter never moves.
    ticker.setInterval(request.tickMilliseconds);
    int counter = 0;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (!request.progressBar)
            return;
        ++counter;
        if (counter >= 50)
            ShowWait(request, counter);
    });
    // The connection is removed after the loop, because its handler refers to this function's
    // locals while the canceller lives on.
    QMetaObject::Connection cancelConnection;
    if (request.canceller) {
        cancelConnection = QObject::connect(request.canceller, &Canceller::Cancelled, &loop,
                                            [&] {
                                                ticker.stop();
                                                process.kill();
                                                loop.quit();
                                            });
    }

    bool timedOut = false;
    QTimer limit;
    // A negative timeout means no limit. timedOut tells a timeout apart from a cancel once the
    // tool has been killed.
    if (request.timeoutMilliseconds >= 0) {
        limit.setSingleShot(true);
        limit.setInterval(request.timeoutMilliseconds);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        limit.start();
    }
    ticker.start();
    // A cancel from another thread may have come between the first look and the connection.
    const bool cancelledMeanwhile = request.canceller && request.canceller->IsCancelled();
    // The loop is entered only while the tool runs and no cancel has come; otherwise it could wait
    // for a signal that already passed.
    if (process.state() != QProcess::NotRunning && !cancelledMeanwhile)
        loop.exec();
    ticker.stop();
    QObject::disconnect(cancelConnection);

    bool killed = false;
    if (process.state() != QProcess::NotRunning) {
        // Cancelled, or the loop was ended from outside (the application is
        // quitting): never leave the tool behind.
        process.kill();
        process.waitForFinished(-1);
        killed = true;
    }
    // Bytes still buffered are read here, since the last readyRead may not have been handled
    // before the loop quit.
    if (request.standardError)
        request.standardError->append(process.readAllStandardError());
    if (request.standardOutput)
        request.standardOutput->append(process.readAllStandardOutput());

    // The caption returns to the given one, or to the default, replacing the Please wait text.
    if (request.progressBar) {
        const QString given = request.caption.value_or(QString());
        request.progressBar->SetCaption(given.isEmpty() ? QCoreApplication::translate("RunAndWait", "Progress Bar") : given);
    }

    // Example: with a 5000 ms limit on a tool that never ends, the limit quits the loop, the tool
    // is killed and RunTimedOut is returned. A cancel kills it with timedOut false, which gives
    // -1.
    if (killed && timedOut)
        return RunTimedOut;
    if (killed || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
