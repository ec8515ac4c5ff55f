#include "clirun.h"

#include "console.h"
#include "consoleplatform.h"

#include "core/canceller.h"
#include "core/convert.h"
#include "core/fileidentity.h"
#include "core/pathhelpers.h"
#include "core/reporter.h"
#include "fade/fadecommand.h"

#include <QDir>
#include <QSet>

#include <memory>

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

} // namespace

CliRun::CliRun(const CliOptions &options, const ToolSet &tools, Console &console, IReporter &reporter)
    : m_options(options), m_tools(tools), m_console(console), m_reporter(reporter)
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &CliRun::ShowProgress);
    connect(&m_batch, &FadeBatch::FileStarted, this, [this](int index) {
        m_current = Printable(FileNameOf(m_files.at(index).source));
        ShowProgress();
    });
    connect(&m_batch, &FadeBatch::FileFinished, this, &CliRun::OnFinished);
}

int CliRun::Exec(const QStringList &sources)
{
    m_clock.start();
    FadeSettings settings;
    // Checked by the caller's validation, so this never falls back to "5".
    settings.fadeLength = Convert::RunFadeLength(m_options.fadeLength);
    settings.letter = FadeTypeLetter(m_options.fadeStyle);
    settings.save = m_options.save;
    settings.outputFolder = m_options.outputFolder;
    settings.dryRun = m_options.dryRun;
    settings.engine = m_options.lossless ? FadeEngineKind::FrameGain : FadeEngineKind::Reencode;

    auto listedKeys = std::make_shared<QSet<QString>>();
    for (const QString &source : sources) {
        CliFile file;
        file.source = source;
        file.output = OutputFor(source, settings);
        if (!file.output.isEmpty())
            file.outputKey = FileKey(file.output);
        m_files << file;
        listedKeys->insert(FileKey(source));
    }
    const int count = static_cast<int>(m_files.size());
    m_results = QList<std::optional<FileFadeResult>>(count);
    if (count == 0 || Canceller::StopAllRequested()) {
        m_console.Line(Summary());
        return Canceller::StopAllRequested() ? ExitStopped : ExitAllFaded;
    }

    FadeRunContext context;
    context.tools = m_tools;
    context.reporter = &m_reporter;
    context.listedKeys = listedKeys;
    context.count = count;
    if (m_console.IsTerminal())
        m_ticker.start();
    m_batch.Run(count, m_options.jobs, [&](int index) {
        return std::optional<FadeBatch::Task>(FadeBatch::Task{m_files.at(index).source, settings, context});
    });
    m_ticker.stop();
    ReportInOrder(true);
    m_console.EndProgress();
    m_console.Line(Summary());
    if (m_stopping || Canceller::StopAllRequested())
        return ExitStopped;
    return m_failed > 0 ? ExitSomeFailed : ExitAllFaded;
}

void CliRun::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_batch.Stop();
}

void CliRun::OnFinished(int index, const FileFadeResult &result)
{
    m_results[index] = result;
    ++m_finished;
    // The signal's wake-up may still be queued behind this result.
    if (Canceller::StopAllRequested())
        Stop();
    ReportInOrder(false);
    if (!m_stopping && m_console.IsTerminal())
        ShowProgress();
}

void CliRun::ReportInOrder(bool final)
{
    const int count = static_cast<int>(m_files.size());
    for (; m_nextToReport < count; ++m_nextToReport) {
        if (!m_results.at(m_nextToReport)) {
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
    const FileFadeResult &result = *m_results.at(index);
    const QString source = Printable(file.source);
    const bool ok = result.status == FileFadeResult::Status::Done;
    if (result.status == FileFadeResult::Status::Failed) {
        ++m_failed;
        m_console.Line(QStringLiteral("Failed: ") + source + QStringLiteral(": ")
                       + Printable(result.reason));
    } else if (ok) {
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
    if (ok && !file.outputKey.isEmpty())
        m_standing.insert(file.outputKey, index);
}

void CliRun::ReportOverwritten(int index)
{
    const CliFile &file = m_files.at(index);
    const FileFadeResult &result = *m_results.at(index);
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

    // A later file that failed or stopped leaves the earlier one's copy in place.
    const QString fate = m_options.dryRun ? QStringLiteral("would be replaced by that of %1")
                                          : QStringLiteral("was replaced by that of %1");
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
    if (m_stopping || Canceller::StopAllRequested())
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
