#include "batchrun.h"

#include "core/convert.h"
#include "core/errorreport.h"
#include "core/fileidentity.h"
#include "core/pathhelpers.h"
#include "core/reporter.h"
#include "fade/sox/fadecommand.h"
#include "tools/progress.h"
#include "tools/toolset.h"
#include "filelist/filelist.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <cmath>
#include <memory>

namespace {

// The window's bar as one file's worker sees it: reads give what the bar
// showed when the file started; writes reach the bar on the window's thread,
// and only while this file is the one most recently started, so the caption
// names that file as in a run of one file at a time.
class WorkerProgressBar : public IProgressBar
{
public:
    WorkerProgressBar(IProgressBar &bar, QObject *windowThread, const int &latest, int index)
        : m_bar(bar), m_windowThread(windowThread), m_latest(latest), m_index(index),
          m_value(bar.Value()), m_caption(bar.Caption())
    {
    }

    int Value() const override { return m_value; }
    QString Caption() const override { return m_caption; }
    void SetValue(int value) override
    {
        Post([value](IProgressBar &bar) { bar.SetValue(value); });
    }
    void SetCaption(const QString &caption) override
    {
        Post([caption](IProgressBar &bar) { bar.SetCaption(caption); });
    }

private:
    template<typename Change>
    void Post(Change change)
    {
        IProgressBar *bar = &m_bar;
        const int *latest = &m_latest;
        const int index = m_index;
        QMetaObject::invokeMethod(
            m_windowThread,
            [bar, latest, index, change] {
                if (*latest == index)
                    change(*bar);
            },
            Qt::QueuedConnection);
    }

    IProgressBar &m_bar;
    QPointer<QObject> m_windowThread;
    const int &m_latest;
    const int m_index;
    const int m_value;
    const QString m_caption;
};

} // namespace

BatchRun::BatchRun(IBatchWindow &window, IReporter &reporter, QString programFolder)
    : m_window(window), m_reporter(reporter), m_programFolder(std::move(programFolder))
{
}

namespace {

QString FailuresAndWarnings(QString message, const QList<BatchRun::Failed> &failures,
                            const QList<BatchRun::Failed> &warnings)
{
    using Failed = BatchRun::Failed;
    if (!failures.isEmpty()) {
        message += failures.size() == 1
            ? QStringLiteral("\r\n\r\n1 file failed:")
            : QStringLiteral("\r\n\r\n%1 files failed:").arg(failures.size());
        for (const Failed &failed : failures)
            message += QStringLiteral("\r\n") + failed.name + QStringLiteral(": ") + failed.reason;
    }
    if (!warnings.isEmpty()) {
        message += QStringLiteral("\r\n\r\nWarnings:");
        for (const Failed &warning : warnings)
            message += QStringLiteral("\r\n") + warning.name + QStringLiteral(": ") + warning.reason;
    }
    return message;
}

} // namespace

QString BatchRun::DoneMessage(const QList<Failed> &failures, const QList<Failed> &warnings)
{
    return FailuresAndWarnings(QStringLiteral("Done."), failures, warnings);
}

QString BatchRun::StoppedMessage(const QStringList &faded, const QList<Failed> &failures,
                                 const QList<Failed> &warnings)
{
    QString message = QStringLiteral("Stopped.");
    if (faded.isEmpty()) {
        message += QStringLiteral("\r\n\r\nNo file was faded.");
    } else {
        message += faded.size() == 1 ? QStringLiteral("\r\n\r\n1 file faded:")
                                     : QStringLiteral("\r\n\r\n%1 files faded:").arg(faded.size());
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
    if (!m_busy || m_aborted)
        return;
    m_stopped = true;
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
    m_failures.clear();
    m_warnings.clear();
    m_commands.clear();

    FileList &files = m_window.Files();
    bool refused = false;
    trap.Step(104, [&] {
        if (files.Count() == 0) {
            refused = true;
            m_reporter.Message(QStringLiteral("No files added."));
        }
    });
    if (!refused) {
        // Only results saved to that folder need it to exist.
        trap.Step(106, [&] {
            if (m_window.SaveChoice() == SaveOption::ToFolder
                && !CheckFolderExists(m_window.OutputFolderText())) {
                refused = true;
                m_reporter.Message(QStringLiteral("Folder does not exist. Please select another folder."));
            }
        });
    }
    if (!refused) {
        // A stored or pasted length that leaving the box would have refused
        // must not turn silently into another length.
        trap.Step(106, [&] {
            const QString problem = Convert::FadeLengthMessage(m_window.FadeLengthText());
            if (!problem.isEmpty()) {
                refused = true;
                m_reporter.Message(problem);
                m_window.FocusFadeLength();
            }
        });
    }
    ToolSet tools;
    if (!refused) {
        // Without the tools every file would fail silently and the run still say "Done.".
        trap.Step(108, [&] {
            tools = ToolSet::Resolve(m_programFolder);
            // Only the tools of the chosen engine: the fade without re-encoding runs none.
            const ToolNeeds needs = ToolsFor(m_window.Lossless() ? FadeEngineKind::FrameGain
                                                                 : FadeEngineKind::Reencode);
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

    trap.Step(110, [&] { m_window.SetBusyPointer(true); });
    QString fadeLength = QStringLiteral("5");
    trap.Step(144, [&] { fadeLength = Convert::RunFadeLength(m_window.FadeLengthText()); });
    QString letter = QStringLiteral("l");
    trap.Step(154, [&] { letter = FadeTypeLetter(m_window.FadeStyle()); });
    bool lossless = false;
    bool musicEnd = false;
    trap.Step(178, [&] {
        lossless = m_window.Lossless();
        musicEnd = m_window.MusicEnd();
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
            m_window.SetEntryState(entry.row(), state, reason);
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
    IProgressBar &bar = m_window.ProgressBar();
    int latest = -1;
    std::vector<std::unique_ptr<WorkerProgressBar>> workerBars;
    QList<QString> sources(count);
    QList<std::optional<FileFadeResult>> results(count);

    const FadeBatch::Prepare prepare = [&](int index) -> std::optional<FadeBatch::Task> {
        const QPersistentModelIndex &entry = entries.at(index);
        if (!entry.isValid())
            return std::nullopt;
        FadeBatch::Task task;
        trap.Step(182, [&] { task.source = files.Item(entry.row() + 1); });
        sources[index] = task.source;
        trap.Step(184, [&] {
            bar.SetValue(static_cast<int>(std::lrint(static_cast<double>(index + 1) / count * 100.0)));
        });
        trap.Step(186, [&] { bar.SetCaption(QStringLiteral("Processing: ") + FileNameOf(task.source)); });
        latest = index;
        task.settings.letter = letter;
        task.settings.fadeLength = fadeLength;
        task.settings.engine = lossless ? FadeEngineKind::FrameGain : FadeEngineKind::Reencode;
        task.settings.musicEnd = musicEnd;
        task.settings.save = m_window.SaveChoice();
        task.settings.outputFolder = m_window.OutputFolderText();
        workerBars.push_back(std::make_unique<WorkerProgressBar>(bar, &m_batch, latest, index));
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
        &m_batch, &FadeBatch::FileStarted, [&](int index) { showState(index, EntryState::Working); });
    const QMetaObject::Connection finished = QObject::connect(
        &m_batch, &FadeBatch::FileFinished, [&](int index, const FileFadeResult &result) {
            results[index] = result;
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
        });
    m_batch.Run(count, m_jobs, prepare);
    QObject::disconnect(started);
    QObject::disconnect(finished);
    // Files the run never reached are not waiting any more.
    for (int index = 0; index < count; ++index) {
        const QPersistentModelIndex &entry = entries.at(index);
        if (!results.at(index) && entry.isValid()
            && m_window.Files().State(entry.row() + 1) == EntryState::Waiting)
            showState(index, EntryState::None);
    }
    // Late progress posts of finished workers must not touch the bar any more.
    latest = -1;

    if (m_aborted) {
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

    trap.Step(228, [&] { m_window.SetBusyPointer(false); });
    trap.Step(230, [&] { bar.SetValue(0); });
    trap.Step(232, [&] { bar.SetCaption(QStringLiteral("Progress Bar")); });
    trap.Step(234, [&] {
        m_reporter.Message(m_stopped ? StoppedMessage(faded, m_failures, m_warnings)
                                     : DoneMessage(m_failures, m_warnings));
    });
    m_busy = false;
}
