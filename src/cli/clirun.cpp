#include "clirun.h"

#include "console.h"
#include "consoleplatform.h"

#include "core/convert.h"
#include "core/failure.h"
#include "core/idialogs.h"
#include "fade/fadecommand.h"
#include "fade/fadefile.h"
#include "fade/fadeplan.h"
#include "fade/fadesteps.h"
#include "fade/getbitrate.h"
#include "fade/pathhelpers.h"
#include "fade/runandwait.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <exception>
#include <optional>

namespace {

QString Clock(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    const qint64 hours = seconds / 3600;
    const QString tail = QStringLiteral("%1:%2")
                             .arg(hours > 0 ? (seconds / 60) % 60 : seconds / 60, hours > 0 ? 2 : 1,
                                  10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + tail : tail;
}

QString Files(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString ErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.Description();
    } catch (const std::exception &exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

// Lives in a thread of its own; every tool it starts waits in that thread's
// event loop, so RunAndWait and the probe work exactly as in the window.
class FadeWorker : public QObject
{
public:
    FadeWorker(const ToolSet &tools, IDialogs &dialogs, const CliOptions &options,
               QString letter, QString fadeLength, int count)
        : m_tools(tools), m_dialogs(dialogs), m_save(options.save), m_dryRun(options.dryRun),
          m_letter(std::move(letter)), m_fadeLength(std::move(fadeLength)), m_count(count),
          m_canceller(this)
    {
    }

    RunCanceller *Canceller() { return &m_canceller; }

    // The window's order for one file: probe, output, removal of the old
    // output, command, run, judgement, finish.
    CliFileResult Process(const CliFile &file)
    {
        CliFileResult result;
        result.done = true;
        std::optional<FadeJob> faded;
        try {
            faded = Fade(file, result);
        } catch (...) {
            result.ok = false;
            result.reason = ErrorText(std::current_exception());
        }
        if (!faded)
            return result;
        // The audio is written; what goes wrong from here is a warning, as in the window.
        try {
            result.warning = FinishFade(*faded);
        } catch (...) {
            result.warning = ErrorText(std::current_exception());
        }
        return result;
    }

private:
    // The job when its output was written and is to be finished.
    std::optional<FadeJob> Fade(const CliFile &file, CliFileResult &result)
    {
        const QString bitrate = GetBitrate::GetBitrateOfMP3(file.source, m_tools, m_dialogs,
                                                            nullptr, m_count, &m_canceller);
        if (Stopping()) {
            result.stopped = true;
            return std::nullopt;
        }
        if (bitrate.isEmpty())
            result.reason = NoBitrateReason(file.source);
        else if (file.output.isEmpty())
            result.reason = NoOutputReason(m_save);
        else if (!file.refusal.isEmpty())
            result.reason = file.refusal;
        if (!result.reason.isEmpty())
            return std::nullopt;

        if (!m_dryRun)
            RemoveFile(file.output);
        result.clearedOutput = true;
        const FadeJob job = MakeFadeJob(file.source, file.output, bitrate, m_letter, m_fadeLength);
        const ToolCommand command = PrepareFadeCommand(m_tools, job);
        result.commandLine = command.commandLine;
        if (m_dryRun) {
            result.ok = true;
            return std::nullopt;
        }
        if (Stopping()) {
            result.stopped = true;
            return std::nullopt;
        }

        RunRequest request;
        request.windowStyle = 0;
        request.count = m_count;
        request.canceller = &m_canceller;
        const FadeOutcome outcome = RunFadeCommand(command, file.output, request);
        if (Stopping()) {
            // A terminal's Ctrl-C reaches SoX too, and SoX then ends early but
            // cleanly: its output would look complete while being cut short.
            RemoveFile(file.output);
            result.stopped = true;
            return std::nullopt;
        }
        if (!outcome.ok) {
            result.reason = outcome.reason;
            return std::nullopt;
        }
        result.ok = true;
        return job;
    }

    bool Stopping() const { return ConsolePlatform::StopRequested() || m_canceller.IsCancelled(); }

    const ToolSet m_tools;
    IDialogs &m_dialogs;
    const SaveOption m_save;
    const bool m_dryRun;
    const QString m_letter;
    const QString m_fadeLength;
    const int m_count;
    RunCanceller m_canceller;
};

CliRun::CliRun(const CliOptions &options, const ToolSet &tools, Console &console, IDialogs &dialogs)
    : m_options(options), m_tools(tools), m_console(console), m_dialogs(dialogs)
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &CliRun::ShowProgress);
}

CliRun::~CliRun()
{
    for (QThread *thread : std::as_const(m_threads)) {
        thread->quit();
        thread->wait();
    }
    qDeleteAll(m_idle);
    qDeleteAll(m_busy);
    qDeleteAll(m_threads);
}

QList<CliFile> CliRun::Plan(const QStringList &sources, const CliOptions &options)
{
    QSet<QString> sourceKeys;
    for (const QString &source : sources)
        sourceKeys.insert(FileKey(source));

    QList<CliFile> files;
    files.reserve(sources.size());
    for (const QString &source : sources) {
        CliFile file;
        file.source = source;
        file.output = OutputPathFor(source, options.save, options.outputFolder);
        if (!file.output.isEmpty()) {
            file.outputKey = FileKey(file.output);
            // The window would delete that file before fading it; a source is never changed.
            if (sourceKeys.contains(file.outputKey))
                file.refusal = QStringLiteral("its output %1 would overwrite another file of the list")
                                   .arg(QDir::toNativeSeparators(file.output));
        }
        files << file;
    }
    return files;
}

int CliRun::Exec(const QStringList &sources)
{
    m_clock.start();
    m_files = Plan(sources, m_options);
    const int count = static_cast<int>(m_files.size());
    m_results = QList<CliFileResult>(count);
    m_started = QList<bool>(count, false);
    m_waitsFor = QList<int>(count, -1);
    QHash<QString, int> lastWithOutput;
    for (int i = 0; i < count; ++i) {
        const QString &key = m_files.at(i).outputKey;
        if (key.isEmpty())
            continue;
        m_waitsFor[i] = lastWithOutput.value(key, -1);
        lastWithOutput.insert(key, i);
    }
    if (count == 0 || ConsolePlatform::StopRequested()) {
        m_console.Line(Summary());
        return ConsolePlatform::StopRequested() ? ExitStopped : ExitAllFaded;
    }

    // Checked by the caller's validation, so this never falls back to "5".
    const QString fadeLength = Convert::RunFadeLength(m_options.fadeLength);
    const QString letter = FadeTypeLetter(m_options.fadeStyle);
    const int workers = qMin(m_options.jobs, count);
    for (int i = 0; i < workers; ++i) {
        auto *thread = new QThread;
        auto *worker = new FadeWorker(m_tools, m_dialogs, m_options, letter, fadeLength, count);
        worker->moveToThread(thread);
        thread->start();
        m_threads << thread;
        m_idle << worker;
    }

    QEventLoop loop;
    m_loop = &loop;
    if (m_console.IsTerminal())
        m_ticker.start();
    Dispatch();
    if (!m_busy.isEmpty())
        loop.exec();
    m_loop = nullptr;
    m_ticker.stop();
    ReportInOrder(true);
    m_console.EndProgress();
    m_console.Line(Summary());
    if (m_stopping || ConsolePlatform::StopRequested())
        return ExitStopped;
    return m_failed > 0 ? ExitSomeFailed : ExitAllFaded;
}

void CliRun::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // Each canceller belongs to its worker's thread; the kill runs there, in
    // the wait that RunAndWait is in.
    for (FadeWorker *worker : std::as_const(m_busy)) {
        RunCanceller *canceller = worker->Canceller();
        QMetaObject::invokeMethod(canceller, [canceller] { canceller->Cancel(); },
                                  Qt::QueuedConnection);
    }
    if (m_busy.isEmpty() && m_loop)
        m_loop->quit();
}

void CliRun::Dispatch()
{
    const int count = static_cast<int>(m_files.size());
    while (m_nextToStart < count && m_started.at(m_nextToStart))
        ++m_nextToStart;
    for (int i = m_nextToStart; i < count && !m_idle.isEmpty() && !m_stopping; ++i) {
        if (m_started.at(i))
            continue;
        // One output file is never written by two tools at once; the later
        // file in the list waits for the earlier and so wins, as in the window.
        const int before = m_waitsFor.at(i);
        if (before >= 0 && !m_results.at(before).done)
            continue;
        m_started[i] = true;
        FadeWorker *worker = m_idle.takeFirst();
        m_busy << worker;
        m_current = Printable(FileNameOf(m_files.at(i).source));
        ShowProgress();
        const CliFile file = m_files.at(i);
        QMetaObject::invokeMethod(
            worker,
            [this, worker, i, file] {
                const CliFileResult result = worker->Process(file);
                QMetaObject::invokeMethod(
                    this, [this, worker, i, result] { OnFinished(worker, i, result); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void CliRun::OnFinished(FadeWorker *worker, int index, const CliFileResult &result)
{
    m_busy.removeOne(worker);
    m_idle << worker;
    m_results[index] = result;
    ++m_finished;
    // The signal's wake-up may still be queued behind this result.
    if (ConsolePlatform::StopRequested())
        Stop();
    ReportInOrder(false);
    if (m_stopping) {
        if (m_busy.isEmpty() && m_loop)
            m_loop->quit();
        return;
    }
    Dispatch();
    if (m_busy.isEmpty() && m_loop)
        m_loop->quit();
    else if (m_console.IsTerminal())
        ShowProgress();
}

void CliRun::ReportInOrder(bool final)
{
    const int count = static_cast<int>(m_files.size());
    for (; m_nextToReport < count; ++m_nextToReport) {
        if (!m_results.at(m_nextToReport).done) {
            if (final)
                continue;
            break;
        }
        Report(m_nextToReport);
    }
}

void CliRun::Report(int index)
{
    const CliFile &file = m_files.at(index);
    const CliFileResult &result = m_results.at(index);
    const QString source = Printable(file.source);
    if (!result.stopped && !result.ok) {
        ++m_failed;
        m_console.Line(QStringLiteral("Failed: ") + source + QStringLiteral(": ")
                       + Printable(result.reason));
    } else if (result.ok) {
        ++m_faded;
        if (m_options.dryRun) {
            m_console.Out(Printable(file.output));
            m_console.Out(QStringLiteral("  ") + Printable(result.commandLine));
        }
        if (!result.warning.isEmpty())
            m_console.Line(QStringLiteral("Warning: ") + source + QStringLiteral(": ")
                           + Printable(result.warning));
    }
    ReportOverwritten(index);
    if (result.ok && !file.outputKey.isEmpty())
        m_standing.insert(file.outputKey, index);
}

void CliRun::ReportOverwritten(int index)
{
    const CliFile &file = m_files.at(index);
    const CliFileResult &result = m_results.at(index);
    if (!result.clearedOutput)
        return;
    // Files of one output run one after the other in list order and are
    // reported in that order, so the standing one is the last that was faded
    // before this one, whatever failed between them.
    const auto standing = m_standing.constFind(file.outputKey);
    if (standing == m_standing.cend())
        return;
    const int earlier = standing.value();
    m_standing.erase(standing);
    --m_faded;
    ++m_overwritten;

    QString fate;
    if (m_options.dryRun)
        fate = QStringLiteral("would be replaced by that of %1");
    else if (result.ok)
        fate = QStringLiteral("was replaced by that of %1");
    else if (result.stopped)
        fate = QStringLiteral("was removed for %1, which was then stopped");
    else
        fate = QStringLiteral("was removed for %1, which then failed");
    m_console.Line(QStringLiteral("Warning: %1: its output %2 ")
                       .arg(Printable(m_files.at(earlier).source),
                            Printable(QDir::toNativeSeparators(file.output)))
                   + fate.arg(Printable(file.source)));
}

void CliRun::ShowProgress()
{
    if (m_files.isEmpty())
        return;
    const qint64 elapsed = m_clock.elapsed();
    const int count = static_cast<int>(m_files.size());
    QString text = QStringLiteral("[%1/%2] Processing: %3 (%4 elapsed")
                       .arg(m_finished)
                       .arg(count)
                       .arg(m_current, Clock(elapsed));
    if (m_finished > 0 && m_finished < count) {
        const qint64 left = elapsed * (count - m_finished) / m_finished;
        text += QStringLiteral(", about %1 left").arg(Clock(left));
    }
    m_console.Progress(text + QLatin1Char(')'));
}

QString CliRun::Summary() const
{
    const int count = static_cast<int>(m_files.size());
    const QString time = Clock(m_clock.elapsed());
    if (m_stopping || ConsolePlatform::StopRequested())
        return QStringLiteral("Stopped after %1: %2 of %3 faded; unfinished files left no output.")
            .arg(time, QString::number(m_faded), Files(count));
    QString tail;
    if (m_overwritten > 0)
        tail += (m_options.dryRun ? QStringLiteral(", %1 would be overwritten by a later file")
                                  : QStringLiteral(", %1 overwritten by a later file"))
                    .arg(m_overwritten);
    if (m_failed > 0)
        tail += QStringLiteral(", %1 failed").arg(m_failed);
    if (m_options.dryRun)
        return QStringLiteral("Dry run: %1 of %2 would be faded%3; nothing was written.")
            .arg(QString::number(m_faded), Files(count), tail);
    if (tail.isEmpty())
        return QStringLiteral("Done. %1 faded in %2.").arg(Files(m_faded), time);
    return QStringLiteral("Done. %1 of %2 faded%3, in %4.")
        .arg(QString::number(m_faded), Files(count), tail, time);
}
