#include "batchrun.h"

#include "core/convert.h"
#include "core/errorreport.h"
#include "core/fileidentity.h"
#include "core/pathhelpers.h"
#include "core/reporter.h"
#include "fade/fadeengines.h"
#include "tools/progress.h"
#include "tools/toolset.h"
#include "filelist/filelist.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <cmath>
#include <memory>

// The bar during a run. With one file at a time it reads as it always has,
// "Processing: NAME" at the file's share of the list; with several at once it
// names every running file and how far the run has got. Its value only
// grows: a file's share is added when the file ends, and the runners' slow
// advance never reaches the next share. The wait counter is the one of the
// longest-running file, so it counts on while any file runs.
class RunProgress
{
public:
    RunProgress(IProgressBar &bar, int count, bool severalAtOnce)
        : m_bar(bar), m_count(qMax(1, count)), m_severalAtOnce(severalAtOnce), m_shown(bar.Value())
    {
    }

    // The bar as a starting file's runner is to count from.
    int StartValue() const { return qMax(m_shown, ShareDone()); }
    static QString FileCaption(const QString &name)
    {
        return BatchRun::tr("Processing: ") + name;
    }

    void Started(int index, const QString &name)
    {
        if (m_frozen)
            return;
        m_running.append(Running{index, name, FileCaption(name), QString()});
        m_highest = qMax(m_highest, index + 1);
        Show();
    }

    void Finished(int index)
    {
        if (Forget(index))
            ++m_finished;
        Show();
    }

    void WorkerValue(int index, int value)
    {
        if (Find(index) >= 0)
            Raise(value);
    }

    void WorkerCaption(int index, const QString &caption)
    {
        const int at = Find(index);
        if (at < 0)
            return;
        Running &running = m_running[at];
        const QString prefix = running.given + QStringLiteral(", ");
        running.wait = caption.startsWith(prefix) ? caption.mid(prefix.size()) : QString();
        Show();
    }

    // The run is being stopped: the caption says so and stays.
    void Freeze(const QString &caption)
    {
        Close();
        m_bar.SetCaption(caption);
    }
    // Nothing reaches the bar from here on.
    void Close() { m_frozen = true; }

private:
    struct Running
    {
        int index;
        QString name;
        QString given; // the caption the file's runner was given
        QString wait;  // "Please wait.. N" while its runner counts
    };

    int ShareDone() const
    {
        return qMin(100, static_cast<int>(std::lrint((m_finished + 1) * 100.0 / m_count)));
    }

    int Find(int index) const
    {
        for (int i = 0; i < m_running.size(); ++i)
            if (m_running.at(i).index == index)
                return i;
        return -1;
    }

    bool Forget(int index)
    {
        const int at = Find(index);
        if (at < 0)
            return false;
        m_running.removeAt(at);
        return true;
    }

    void Raise(int value)
    {
        if (m_frozen || value <= m_shown)
            return;
        m_shown = value;
        m_bar.SetValue(value);
    }

    void Show()
    {
        if (m_frozen)
            return;
        Raise(ShareDone());
        if (m_running.isEmpty()) {
            // Nothing runs now: a finished file is never shown as processing.
            m_bar.SetCaption(BatchRun::tr("Progress Bar"));
            return;
        }
        QString caption;
        if (m_severalAtOnce) {
            QStringList names;
            for (const Running &running : m_running)
                names << running.name;
            caption = BatchRun::tr("Processing %1 of %2: %3")
                          .arg(m_highest).arg(m_count).arg(names.join(QStringLiteral(", ")));
        } else {
            caption = m_running.first().given;
        }
        for (const Running &running : m_running) {
            if (!running.wait.isEmpty()) {
                caption += QStringLiteral(", ") + running.wait;
                break;
            }
        }
        if (caption != m_bar.Caption())
            m_bar.SetCaption(caption);
    }

    IProgressBar &m_bar;
    const int m_count;
    const bool m_severalAtOnce;
    int m_shown;
    int m_finished = 0;
    int m_highest = 0;
    bool m_frozen = false;
    QList<Running> m_running; // in start order
};

namespace {

// The bar as one file's worker sees it: reads give what the run gave the file
// when it started; writes reach the run's progress on the window's thread.
class WorkerProgressBar : public IProgressBar
{
public:
    WorkerProgressBar(std::shared_ptr<RunProgress> progress, QObject *windowThread, int index,
                      int value, QString caption)
        : m_progress(std::move(progress)), m_windowThread(windowThread), m_index(index),
          m_value(value), m_caption(std::move(caption))
    {
    }

    int Value() const override { return m_value; }
    QString Caption() const override { return m_caption; }
    void SetValue(int value) override
    {
        Post([index = m_index, value](RunProgress &progress) { progress.WorkerValue(index, value); });
    }
    void SetCaption(const QString &caption) override
    {
        Post([index = m_index, caption](RunProgress &progress) { progress.WorkerCaption(index, caption); });
    }

private:
    template<typename Change>
    void Post(Change change)
    {
        QMetaObject::invokeMethod(
            m_windowThread, [progress = m_progress, change] { change(*progress); },
            Qt::QueuedConnection);
    }

    std::shared_ptr<RunProgress> m_progress;
    QPointer<QObject> m_windowThread;
    const int m_index;
    const int m_value;
    const QString m_caption;
};

} // namespace

BatchRun::BatchRun(FileList &files, IProgressBar &bar, IReporter &reporter, QString programFolder,
                   OptionsReader options, QObject *parent)
    : QObject(parent), m_files(files), m_bar(bar), m_reporter(reporter),
      m_options(std::move(options)), m_programFolder(std::move(programFolder))
{
}

BatchRun::~BatchRun() = default;

namespace {

QString FailuresAndWarnings(QString message, const QList<BatchRun::Failed> &failures,
                            const QList<BatchRun::Failed> &warnings)
{
    using Failed = BatchRun::Failed;
    if (!failures.isEmpty()) {
        message += QStringLiteral("\r\n\r\n")
            + (failures.size() == 1 ? BatchRun::tr("1 file failed:")
                                    : BatchRun::tr("%n files failed:", nullptr, static_cast<int>(failures.size())));
        for (const Failed &failed : failures)
            message += QStringLiteral("\r\n") + failed.name + QStringLiteral(": ") + failed.reason;
    }
    if (!warnings.isEmpty()) {
        message += QStringLiteral("\r\n\r\n") + BatchRun::tr("Warnings:");
        for (const Failed &warning : warnings)
            message += QStringLiteral("\r\n") + warning.name + QStringLiteral(": ") + warning.reason;
    }
    return message;
}

} // namespace

QString BatchRun::DoneMessage(const QList<Failed> &failures, const QList<Failed> &warnings)
{
    return FailuresAndWarnings(tr("Done."), failures, warnings);
}

QString BatchRun::StoppedMessage(const QStringList &faded, const QList<Failed> &failures,
                                 const QList<Failed> &warnings)
{
    QString message = tr("Stopped.");
    if (faded.isEmpty()) {
        message += QStringLiteral("\r\n\r\n") + tr("No file was faded.");
    } else {
        message += QStringLiteral("\r\n\r\n")
            + (faded.size() == 1 ? tr("1 file faded:") : tr("%n files faded:", nullptr, static_cast<int>(faded.size())));
        for (const QString &name : faded)
            message += QStringLiteral("\r\n") + name;
    }
    return FailuresAndWarnings(message, failures, warnings);
}

void BatchRun::Abort()
{
    if (!m_busy)
        return;
    m_aborted = true;
    m_batch.Stop();
}

void BatchRun::Stop()
{
    if (!m_busy || m_aborted || m_stopped || m_filesOver)
        return;
    m_stopped = true;
    if (m_progress)
        m_progress->Freeze(tr("Stopping..."));
    m_batch.Stop();
}

void BatchRun::Run()
{
    ErrorTrap trap(m_reporter, Location);
    if (m_busy)
        return;
    m_busy = true;
    m_aborted = false;
    m_stopped = false;
    m_filesOver = false;
    m_failures.clear();
    m_warnings.clear();
    m_commands.clear();

    FileList &files = m_files;
    bool refused = false;
    trap.Step(104, [&] {
        if (files.Count() == 0) {
            refused = true;
            m_reporter.Message(tr("No files added."));
        }
    });
    if (!refused) {
        // Only results saved to that folder need it to exist.
        trap.Step(106, [&] {
            const BatchOptions options = m_options();
            if (options.save == SaveOption::ToFolder && !CheckFolderExists(options.outputFolder)) {
                refused = true;
                m_reporter.Message(tr("Folder does not exist. Please select another folder."));
            }
        });
    }
    if (!refused) {
        // A stored or pasted length that leaving the box would have refused
        // must not turn silently into another length.
        trap.Step(106, [&] {
            const QString problem = Convert::FadeLengthMessage(m_options().fadeLength);
            if (!problem.isEmpty()) {
                refused = true;
                m_reporter.Message(problem);
                emit FadeLengthRefused();
            }
        });
    }
    ToolSet tools;
    if (!refused) {
        // Without the tools every file would fail silently and the run still say "Done.".
        trap.Step(108, [&] {
            tools = ToolSet::Resolve(m_programFolder);
            // Only the tools of the chosen engines: the fade without re-encoding runs none.
            const ToolNeeds needs = ToolsForRun(m_options().lossless, m_options().keepFormat);
            const QString missing = tools.MissingMessage(needs.sox, needs.ffmpeg);
            if (!missing.isEmpty()) {
                refused = true;
                m_reporter.Message(missing);
            }
        });
    }
    if (refused) {
        m_busy = false;
        return;
    }

    trap.Step(110, [&] { emit BusyChanged(true); });
    FadeLength fadeLength{5};
    trap.Step(144, [&] { fadeLength = Convert::RunFadeLength(m_options().fadeLength); });
    FadeStyle style = FadeStyle::Logarithmic;
    trap.Step(154, [&] { style = FadeStyleAt(m_options().fadeStyle); });
    bool lossless = false;
    bool musicEnd = false;
    bool keepFormat = false;
    trap.Step(178, [&] {
        lossless = m_options().lossless;
        musicEnd = m_options().musicEnd;
        keepFormat = m_options().keepFormat;
    });
    int count = 0;
    trap.Step(180, [&] { count = files.Count(); });

    // Entries are followed by identity: one removed while the run waits is
    // skipped instead of shifting every later file by one.
    QList<QPersistentModelIndex> entries;
    entries.reserve(count);
    for (int row = 0; row < count; ++row)
        entries << QPersistentModelIndex(files.index(row));
    auto showState = [&](int index, EntryState state, const QString &reason = QString()) {
        const QPersistentModelIndex &entry = entries.at(index);
        if (entry.isValid())
            files.SetState(entry.row() + 1, state, reason);
    };
    for (int index = 0; index < count; ++index)
        showState(index, EntryState::Waiting);
    // The listed files as single names: an output must never replace one of them.
    auto listedKeys = std::make_shared<QSet<QString>>();
    trap.Step(180, [&] {
        for (const QString &entry : files.Entries())
            listedKeys->insert(FileKey(entry));
    });

    // Workers report through the window's thread, and their error boxes carry
    // this run's location and the step that failed.
    CrossThreadReporter reporter(m_reporter);
    const StepRunner steps = [&reporter](int step, const std::function<void()> &body) {
        ErrorTrap fileTrap(reporter, Location);
        return fileTrap.Step(step, body) ? QString() : fileTrap.LastError();
    };
    IProgressBar &bar = m_bar;
    m_progress = std::make_shared<RunProgress>(bar, count, qMin(m_jobs, count) > 1);
    std::vector<std::unique_ptr<WorkerProgressBar>> workerBars;
    QList<QString> sources(count);
    QList<std::optional<FileFadeResult>> results(count);
    // Files finished or skipped; at count nothing of the run is left to stop.
    int settled = 0;
    auto settle = [&] {
        if (++settled == count) {
            m_filesOver = true;
            emit FilesOver();
        }
    };

    OutputClaims claims;
    const FadeBatch::Prepare prepare = [&](int index) -> std::optional<FadeBatch::Task> {
        const QPersistentModelIndex &entry = entries.at(index);
        if (!entry.isValid()) {
            settle();
            return std::nullopt;
        }
        FadeBatch::Task task;
        trap.Step(182, [&] { task.source = files.Item(entry.row() + 1); });
        sources[index] = task.source;
        // The bar's share and caption follow the file's start and end (RunProgress).
        const BatchOptions options = m_options();
        task.settings.style = style;
        task.settings.fadeLength = fadeLength;
        task.settings.lossless = lossless;
        task.settings.musicEnd = musicEnd;
        task.settings.keepFormat = keepFormat;
        task.settings.save = options.save;
        task.settings.outputFolder = options.outputFolder;
        // Worked out once a file: the batch and the fade take these as they are.
        const QString output = OutputFor(task.source, task.settings);
        const QString outputKey = output.isEmpty() ? QString() : FileKey(output);
        task.context.outputKnown = true;
        task.context.output = output;
        task.context.outputKey = outputKey;
        if (!claims.Claim(index, output, outputKey)) {
            FileFadeResult taken;
            taken.output = output;
            taken.reason = OutputClaims::TakenReason(output);
            results[index] = taken;
            showState(index, EntryState::Failed, taken.reason);
            settle();
            return std::nullopt;
        }
        workerBars.push_back(std::make_unique<WorkerProgressBar>(
            m_progress, &m_batch, index, m_progress->StartValue(),
            RunProgress::FileCaption(FileNameOf(task.source))));
        task.context.tools = tools;
        task.context.reporter = &reporter;
        task.context.listedKeys = listedKeys;
        task.context.bar = workerBars.back().get();
        task.context.count = count;
        task.context.tickMilliseconds = m_tickMilliseconds;
        task.context.steps = steps;
        return task;
    };
    const QMetaObject::Connection started = QObject::connect(
        &m_batch, &FadeBatch::FileStarted, this, [&](int index) {
            showState(index, EntryState::Working);
            m_progress->Started(index, FileNameOf(sources.at(index)));
        });
    const QMetaObject::Connection finished = QObject::connect(
        &m_batch, &FadeBatch::FileFinished, this, [&](int index, const FileFadeResult &result) {
            results[index] = result;
            m_progress->Finished(index);
            switch (result.status) {
            case FileFadeResult::Status::Done:
                if (result.warning.isEmpty())
                    showState(index, EntryState::Faded);
                else
                    showState(index, EntryState::Warned, result.warning);
                break;
            case FileFadeResult::Status::Failed:
                showState(index, EntryState::Failed, result.reason);
                break;
            case FileFadeResult::Status::Stopped:
                showState(index, EntryState::None);
                break;
            }
            settle();
        });
    m_batch.Run(count, m_jobs, prepare);
    QObject::disconnect(started);
    QObject::disconnect(finished);
    // Files the run never reached are not waiting any more.
    for (int index = 0; index < count; ++index) {
        const QPersistentModelIndex &entry = entries.at(index);
        if (!results.at(index) && entry.isValid()
            && files.State(entry.row() + 1) == EntryState::Waiting)
            showState(index, EntryState::None);
    }
    // Late progress posts of finished workers must not touch the bar any more.
    m_progress->Close();
    m_progress.reset();

    if (m_aborted) {
        emit BusyChanged(false);
        m_busy = false;
        return;
    }
    QStringList faded;
    for (int i = 0; i < count; ++i) {
        if (!results.at(i))
            continue;
        const FileFadeResult &result = *results.at(i);
        if (!result.commandLine.isEmpty())
            m_commands << result.commandLine;
        if (result.status == FileFadeResult::Status::Failed)
            m_failures << Failed{sources.at(i), result.reason};
        else if (!result.warning.isEmpty())
            m_warnings << Failed{sources.at(i), result.warning};
        if (result.status == FileFadeResult::Status::Done)
            faded << sources.at(i);
    }

    trap.Step(228, [&] { emit BusyChanged(false); });
    trap.Step(230, [&] { bar.SetValue(0); });
    trap.Step(232, [&] { bar.SetCaption(tr("Progress Bar")); });
    emit RunEnded(static_cast<int>(faded.size()), static_cast<int>(m_failures.size()), m_stopped);
    trap.Step(234, [&] {
        m_reporter.Message(m_stopped ? StoppedMessage(faded, m_failures, m_warnings)
                                     : DoneMessage(m_failures, m_warnings));
    });
    m_busy = false;
}
