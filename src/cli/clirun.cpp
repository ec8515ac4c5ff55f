/*
 * Runs a batch of fades for the command line and reports them. Exec turns each source into a
 * CliFile whose output is worked out and claimed before anything runs, then gives FadeBatch the
 * Prepare callback, which either ends a file at once or returns a task. Every outcome, whether
 * from Prepare or from the batch's FileFinished signal, passes through Finish: it is stored,
 * written as a JSON line at once when asked, and handed to ReportInOrder, which prints human lines
 * in source order. On a terminal, a one-second ticker redraws a progress line. After the batch,
 * files it never reached get stopped records, and a summary line and an exit code close the run.
 */
#include "clirun.h"

#include "cliformat.h"
#include "console.h"

#include "core/canceller.h"
#include "core/convert.h"
#include "core/fileidentity.h"
#include "core/pathhelpers.h"
#include "core/reporter.h"
#include "fade/faderecord.h"
#include "fade/fadeengines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace {

// Formats a duration as m:ss, or as h:mm:ss once it reaches an hour. For example, 3725000 ms gives
// 3725 s and 1 hour, so minutes are (3725/60)%60 = 2, padded to "02", and the result is "1:02:05".
// 65000 ms gives "1:05", with a minute field one digit wide.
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

// "1 file" is a string of its own; every other count goes through the %n plural form.
QString Files(int count)
{
    return count == 1 ? QCoreApplication::translate("cli", "1 file")
                      : QCoreApplication::translate("cli", "%n files", nullptr, count);
}

// The folder of source below root, "" for root itself; empty optional when the
// source lies outside. Paths are compared as written first, as a split list
// names them; only when that fails do links count.
std::optional<QString> FolderBelow(const QString &root, const QString &source)
{
    // Returns an empty string when the folder is the top itself. Otherwise the prefix gets a
    // trailing slash, so root "/m" matches "/m/rock" (giving "rock") but not "/music".
    const auto below = [](const QString &top, const QString &folder) -> std::optional<QString> {
        if (folder == top)
            return QString();
        const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
        if (folder.startsWith(prefix))
            return folder.mid(prefix.size());
        return std::nullopt;
    };
    // The source's containing folder is compared, not the file, so a file directly in the root
    // gives "".
    const QString folder = QDir::cleanPath(QFileInfo(source).absolutePath());
    if (const auto relative = below(QDir::cleanPath(root), folder))
        return relative;
    // canonicalFilePath is empty for a path that does not exist, and then the source counts as
    // outside.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalFolder.isEmpty())
        return std::nullopt;
    return below(canonicalRoot, canonicalFolder);
}

} // namespace

// A tool path is mapped to its bare name only when a PATH lookup of that name leads back to the
// same file. m_shortNames is then given to ShellLine for printed commands.
CliRun::CliRun(const CliOptions &options, const ToolSet &tools, Console &console, IReporter &reporter)
    : m_options(options), m_tools(tools), m_console(console), m_reporter(reporter)
{
    for (const QString &tool : {tools.sox, tools.ffmpeg}) {
        const QString name = FileNameOf(tool);
        if (!tool.isEmpty() && QFileInfo(QStandardPaths::findExecutable(name)).absoluteFilePath() == tool)
            m_shortNames.insert(tool, name);
    }
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &CliRun::ShowProgress);
    // The file's own timer starts here; OnFinished reads it for the JSON seconds. The file also
    // becomes the name on the progress line.
    connect(&m_batch, &FadeBatch::FileStarted, this, [this](int index) {
        m_started[index].start();
        m_current = Printable(FileNameOf(m_files.at(index).source));
        ShowProgress();
    });
    connect(&m_batch, &FadeBatch::FileFinished, this, &CliRun::OnFinished);
}

int CliRun::Exec(const QList<CliSource> &sources, int leftOut, const QString &walkNote)
{
    m_clock.start();
    m_leftOut = leftOut;
    m_walkNote = walkNote;
    FadeSettings settings;
    settings.fadeLength = m_options.fadeLength;
    settings.style = m_options.style;
    settings.save = m_options.save;
    settings.outputFolder = m_options.outputFolder;
    settings.lossless = m_options.lossless;
    settings.dryRun = m_options.dryRun;
    settings.musicEnd = m_options.musicEnd;
    settings.silenceFloorDb = m_options.silenceFloorDb;
    settings.keepFormat = m_options.keepFormat;

    // Holds a key for every source, so that IsUpToDate and the fade context can tell when an
    // output is itself one of the inputs.
    auto listedKeys = std::make_shared<QSet<QString>>();
    OutputClaims claims;
    for (const CliSource &source : sources) {
        CliFile file;
        file.source = source.path;
        file.settings = settings;
        // A list entry must name a file. A folder named in a list fails here instead of being
        // walked.
        if (source.listed && QFileInfo(source.path).isDir())
            file.failure = QCoreApplication::translate("cli", "a folder: a list names files, one a line");
        if (file.failure.isEmpty() && m_options.keepTree && !source.root.isEmpty()) {
            const std::optional<QString> below = FolderBelow(source.root, source.path);
            if (!below) {
                file.failure = QCoreApplication::translate("cli", "outside the tree root %1")
                                   .arg(QDir::toNativeSeparators(source.root));
            } else if (!below->isEmpty()) {
                // The tree below the root is rebuilt under the output folder. For example, root
                // "/m", source "/m/rock/a.mp3" and folder "/out" give "/out/rock", which Prepare
                // makes later.
                file.settings.outputFolder = QDir(settings.outputFolder).filePath(*below);
                file.folderToMake = file.settings.outputFolder;
            }
        }
        // A file that has already failed gets no output, so it claims no name.
        if (file.failure.isEmpty())
            file.output = OutputFor(file.source, file.settings);
        if (!file.output.isEmpty())
            file.outputKey = FileKey(file.output);
        // Decided before anything runs, so that a skipped or failing first file
        // still keeps its name, and a re-run fails the same file again.
        if (!claims.Claim(static_cast<int>(m_files.size()), file.output, file.outputKey)) {
            file.failure = OutputClaims::TakenReason(file.output);
            // Only a flat output folder can make two sources from different folders collide by
            // name, so only then is the hint added.
            if (m_options.save == SaveOption::ToFolder && !m_options.keepTree)
                file.failure += QCoreApplication::translate("cli", " (--keep-tree keeps their folders apart)");
        }
        m_files << file;
        listedKeys->insert(FileKey(source.path));
    }
    m_listedKeys = listedKeys;
    const int count = static_cast<int>(m_files.size());
    // One empty slot per file. A slot stays empty until Finish fills it, and ReportInOrder waits
    // on the empty ones.
    m_outcomes = QList<std::optional<CliOutcome>>(count);
    m_started = QList<QElapsedTimer>(count);
    // With no files, or a stop asked before the start, every file gets a stopped record and the
    // summary is printed. An empty run still exits as all faded.
    if (count == 0 || Canceller::StopAllRequested()) {
        RecordUnstarted();
        m_console.Line(Summary());
        return Canceller::StopAllRequested() ? ExitStopped : ExitAllFaded;
    }

    m_context.tools = m_tools;
    m_context.reporter = &m_reporter;
    m_context.listedKeys = m_listedKeys;
    m_context.count = count;
    if (m_options.verbose) {
        // The shown command is the program and its arguments as shell words when a program is set;
        // otherwise it is the engine's own command line.
        m_context.writeStarting = [this](const PreparedFade &prepared) {
            const QString command = prepared.command.program.isEmpty()
                ? prepared.commandLine
                : ShellLine(QStringList{prepared.command.program} + prepared.command.arguments,
                            m_shortNames);
            m_console.Line(QCoreApplication::translate("cli", "Running: ") + Printable(command));
        };
    }
    // The ticker runs only where a progress line can be redrawn, and never under --quiet.
    if (m_console.IsTerminal() && !m_options.quiet)
        m_ticker.start();
    m_batch.Run(count, m_options.jobs, [this](int index) { return Prepare(index); });
    m_ticker.stop();
    // Files the batch did not reach get their records before the last report, and that report
    // skips any gaps left.
    RecordUnstarted();
    ReportInOrder(true);
    m_console.EndProgress();
    m_console.Line(Summary());
    // Exit codes take precedence in this order: a stop, then missing tools, then any failure.
    if (m_stopping || Canceller::StopAllRequested())
        return ExitStopped;
    if (!m_toolsMissing.isEmpty())
        return ExitToolMissing;
    return m_failed > 0 ? ExitSomeFailed : ExitAllFaded;
}

void CliRun::RecordUnstarted()
{
    // A stop leaves files the batch never reached; a record for each lets a
    // script tell them from files it never listed.
    for (int index = 0; index < m_outcomes.size(); ++index) {
        if (m_outcomes.at(index))
            continue;
        CliOutcome outcome;
        // WriteJson dereferences the engine for its name, so even a file that never started needs
        // one.
        outcome.result.engine = &FadeEngineFor(m_files.at(index).settings.lossless);
        outcome.result.status = FileFadeResult::Status::Stopped;
        outcome.result.reason = QCoreApplication::translate("cli", "the run was stopped before this file started");
        Finish(index, outcome);
    }
}

void CliRun::Stop()
{
    // A second stop request does nothing, so the batch is stopped only once.
    if (m_stopping)
        return;
    m_stopping = true;
    m_batch.Stop();
}

std::optional<FadeBatch::Task> CliRun::Prepare(int index)
{
    const CliFile &file = m_files.at(index);
    CliOutcome outcome;
    outcome.result.output = file.output;
    outcome.result.engine = &FadeEngineFor(file.settings.lossless);
    // A failure decided in Exec ends the file here with that reason, before any other check.
    if (!file.failure.isEmpty()) {
        outcome.result.reason = file.failure;
        Finish(index, outcome);
        return std::nullopt;
    }
    // Asked just before the file would start, so that a run over a split list
    // sees what the other runs have finished meanwhile.
    if (m_options.skipExisting && IsUpToDate(file, &outcome.result.format)) {
        outcome.skipped = true;
        outcome.result.reason = QCoreApplication::translate("cli", "its output is complete and was made from it with these settings");
        Finish(index, outcome);
        return std::nullopt;
    }
    // The tools are checked once, by the first file that gets this far. The message is printed
    // once, and every later file fails with the same reason.
    if (m_lateTools) {
        m_toolsMissing = m_tools.MissingMessage(m_lateTools->sox, m_lateTools->ffmpeg);
        m_lateTools.reset();
        if (!m_toolsMissing.isEmpty())
            m_console.Line(QStringLiteral("brindlemark-cli: ") + m_toolsMissing);
    }
    if (!m_toolsMissing.isEmpty()) {
        outcome.result.reason = m_toolsMissing;
        Finish(index, outcome);
        return std::nullopt;
    }
    // A dry run makes no folders. PrintDryRun shows the mkdir instead.
    if (!file.folderToMake.isEmpty() && !m_options.dryRun && !QDir().mkpath(file.folderToMake)) {
        outcome.result.reason = QCoreApplication::translate("cli", "the folder %1 could not be made")
                                    .arg(QDir::toNativeSeparators(file.folderToMake));
        Finish(index, outcome);
        return std::nullopt;
    }
    FadeBatch::Task task{file.source, file.settings, m_context};
    // The output was already decided and claimed, so the task carries it rather than deriving its
    // own.
    task.context.outputKnown = true;
    task.context.output = file.output;
    task.context.outputKey = file.outputKey;
    return task;
}

bool CliRun::IsUpToDate(const CliFile &file, QString *format) const
{
    // An output that is a listed source is no result of this run: the fade
    // must refuse it with its reason, not skip it.
    if (file.output.isEmpty() || m_listedKeys->contains(file.outputKey))
        return false;
    // On success this also fills format, which the skipped file's JSON record reports.
    return IsFinishedOutput(file.source, file.output, file.settings, format);
}

void CliRun::OnFinished(int index, const FileFadeResult &result)
{
    CliOutcome outcome;
    outcome.result = result;
    // A file whose FileStarted never arrived has an invalid timer and reports 0 seconds.
    outcome.seconds = m_started.at(index).isValid() ? m_started.at(index).elapsed() / 1000.0 : 0;
    Finish(index, outcome);
    // The signal's wake-up may still be queued behind this result.
    if (Canceller::StopAllRequested())
        Stop();
    // The progress line is redrawn at once on each finish, not only on the ticker.
    if (!m_stopping && m_console.IsTerminal() && !m_options.quiet)
        ShowProgress();
}

void CliRun::Finish(int index, const CliOutcome &outcome)
{
    // m_finished counts every outcome, including files ended in Prepare, so progress reaches count
    // even when files are skipped or fail early.
    m_outcomes[index] = outcome;
    ++m_finished;
    // JSON lines come out in finishing order. Only the human lines are put back in source order.
    if (m_options.json)
        WriteJson(index);
    ReportInOrder(false);
}

void CliRun::WriteJson(int index)
{
    const CliFile &file = m_files.at(index);
    const CliOutcome &outcome = *m_outcomes.at(index);
    const FileFadeResult &result = outcome.result;
    QString status;
    // Skipped is tested first, because a skipped outcome carries no Done status of its own.
    if (outcome.skipped)
        status = QStringLiteral("skipped");
    else if (result.status == FileFadeResult::Status::Done)
        status = QStringLiteral("done");
    else if (result.status == FileFadeResult::Status::Stopped)
        status = QStringLiteral("stopped");
    else
        status = QStringLiteral("failed");
    QStringList warnings;
    if (!result.warning.isEmpty())
        warnings << JsonString(result.warning);
    QStringList command;
    for (const QString &word : result.command)
        command << JsonString(word);
    // A failed or stopped file left nothing at its output; a skipped one's is there.
    QString output;
    if (outcome.skipped)
        output = file.output;
    else if (result.status == FileFadeResult::Status::Done)
        output = result.output.isEmpty() ? file.output : result.output;
    // A file with no output also reports no format.
    const QString format = output.isEmpty() ? QString() : result.format;
    // One object per line. A done file's reason is blanked, and the music-end fields are added
    // only under --music-end.
    m_console.Out(QStringLiteral("{\"source\":%1,\"output\":%2,\"status\":\"%3\",\"reason\":%4,"
                                 "\"warnings\":[%5],\"engine\":\"%6\",\"format\":%7,\"seconds\":%8,"
                                 "\"command\":[%9]%10}")
                      .arg(JsonString(file.source), JsonString(output), status,
                           JsonString(result.status == FileFadeResult::Status::Done && !outcome.skipped
                                          ? QString()
                                          : result.reason),
                           warnings.join(QLatin1Char(',')), QLatin1String(result.engine->name),
                           JsonString(format), QString::number(outcome.seconds, 'f', 3), command.join(QLatin1Char(',')),
                           MusicEndFields(result)));
}

void CliRun::ReportInOrder(bool final)
{
    const int count = static_cast<int>(m_files.size());
    // Reports each file in turn until the first empty slot. For example, with outcomes for 0 and 2
    // but not 1, file 0 is reported and the loop waits; when 1 arrives, 1 and 2 follow. The final
    // pass passes over empty slots instead.
    for (; m_nextToReport < count; ++m_nextToReport) {
        if (!m_outcomes.at(m_nextToReport)) {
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
    const CliOutcome &outcome = *m_outcomes.at(index);
    const FileFadeResult &result = outcome.result;
    const QString source = Printable(file.source);
    // The counters used by Summary are raised here, so they count reported files only. A stopped
    // outcome is counted in none of them.
    if (outcome.skipped) {
        ++m_skipped;
        if (m_options.verbose)
            m_console.Line(QCoreApplication::translate("cli", "Skipped: ") + source + QStringLiteral(": ")
                           + Printable(result.reason));
    } else if (result.status == FileFadeResult::Status::Failed) {
        ++m_failed;
        // Failures are printed even under --quiet. Only warnings and skips are held back.
        m_console.Line(QCoreApplication::translate("cli", "Failed: ") + source + QStringLiteral(": ")
                       + Printable(result.reason));
    } else if (result.status == FileFadeResult::Status::Done) {
        ++m_faded;
        if (m_options.dryRun && !m_options.json)
            PrintDryRun(index);
        if (!result.warning.isEmpty() && !m_options.quiet)
            m_console.Line(QCoreApplication::translate("cli", "Warning: ") + source + QStringLiteral(": ")
                           + Printable(result.warning));
    }
}

void CliRun::PrintDryRun(int index)
{
    // Standard output is a shell script that does what the real run does:
    // the output as a comment, the folder it needs, then the command. Names
    // in commands are exact shell words; comments are for people and show
    // names as the progress lines do. An engine that runs no tool has no
    // command to give: its plan, and the folder, are comments.
    const CliFile &file = m_files.at(index);
    const FileFadeResult &result = m_outcomes.at(index)->result;
    const bool runsTool = !result.command.isEmpty();
    m_console.Out(QStringLiteral("# ") + Printable(file.output));
    // Each folder's mkdir is shown once, and only when the folder does not exist yet.
    if (!file.folderToMake.isEmpty() && !m_foldersShown.contains(file.folderToMake)
        && !QFileInfo(file.folderToMake).isDir()) {
        m_foldersShown.insert(file.folderToMake);
        const QString mkdir = ShellLine({QStringLiteral("mkdir"), QStringLiteral("-p"),
                                         QStringLiteral("--"), file.folderToMake});
        // Without a tool command the script would run nothing for this file, so the mkdir becomes
        // a comment as well.
        m_console.Out(runsTool ? mkdir : QStringLiteral("# ") + Printable(mkdir));
    }
    if (m_options.musicEnd)
        m_console.Out(QStringLiteral("# ") + MusicEndText(result));
    m_console.Out(runsTool ? ShellLine(result.command, m_shortNames)
                           : QStringLiteral("# ") + Printable(result.commandLine));
}

QString CliRun::MusicEndFields(const FileFadeResult &result) const
{
    if (!m_options.musicEnd)
        return QString();
    return QStringLiteral(",\"music_end\":%1,\"tail_left_out\":%2")
        .arg(result.musicEnd >= 0 ? QString::number(result.musicEnd, 'f', 3) : QStringLiteral("null"),
             result.tailLeftOut ? QStringLiteral("true") : QStringLiteral("false"));
}

QString CliRun::MusicEndText(const FileFadeResult &result)
{
    if (result.musicEnd < 0)
        return QCoreApplication::translate("cli", "no music end found; faded at the end of the file");
    return QCoreApplication::translate("cli", "the music ends at %1 s; %2")
        .arg(QString::number(result.musicEnd, 'f', 3),
             result.tailLeftOut ? QCoreApplication::translate("cli", "the tail after it is left out")
                                : QCoreApplication::translate("cli", "nothing follows it"));
}

void CliRun::ShowProgress()
{
    if (m_files.isEmpty() || m_options.quiet)
        return;
    const qint64 elapsed = m_clock.elapsed();
    const int count = static_cast<int>(m_files.size());
    QString text = QCoreApplication::translate("cli", "[%1/%2] Processing: %3 (%4 elapsed")
                       .arg(m_finished)
                       .arg(count)
                       .arg(m_current, Clock(elapsed));
    if (m_finished > 0 && m_finished < count) {
        // The time left is estimated from the average so far. For example, 60 s with 3 of 10
        // finished gives 60*7/3 = 140 s, shown as "2:20". There is no estimate before the first
        // finish or after the last.
        const qint64 left = elapsed * (count - m_finished) / m_finished;
        text += QCoreApplication::translate("cli", ", about %1 left").arg(Clock(left));
    }
    m_console.Progress(text + QLatin1Char(')'));
}

QString CliRun::Summary() const
{
    const int count = static_cast<int>(m_files.size());
    const QString time = Clock(m_clock.elapsed());
    // The note about earlier results left out is added only when some were left out. The walk note
    // always follows it.
    const QString leftOut = (m_leftOut == 0
        ? QString()
        : (m_options.keepFormat
               ? QCoreApplication::translate("cli", " Left out %1 of an earlier run (NAME_Faded.EXT beside NAME.EXT).")
               : QCoreApplication::translate("cli", " Left out %1 of an earlier run (NAME_Faded.mp3 beside NAME.mp3)."))
              .arg(m_leftOut == 1 ? QCoreApplication::translate("cli", "1 result")
                                   : QCoreApplication::translate("cli", "%n results", nullptr, m_leftOut)))
        + m_walkNote;
    // A stopped run reports what was done against the whole count; a dry run words it as printed,
    // not faded.
    if (m_stopping || Canceller::StopAllRequested()) {
        const QString skipped = m_skipped > 0 ? QCoreApplication::translate("cli", ", %1 skipped").arg(m_skipped) : QString();
        // A dry run fades nothing: what it did was print the commands.
        if (m_options.dryRun)
            return QCoreApplication::translate("cli", "Stopped after %1: %2 of %3 printed%4; nothing was written.")
                       .arg(time, QString::number(m_faded), Files(count), skipped)
                + leftOut;
        return QCoreApplication::translate("cli", "Stopped after %1: %2 of %3 faded%4; unfinished files left no output.")
                   .arg(time, QString::number(m_faded), Files(count), skipped)
            + leftOut;
    }
    QString tail;
    // Under a dry run, skips are worded as "would be skipped".
    if (m_skipped > 0)
        tail += m_options.dryRun
            ? QCoreApplication::translate("cli", ", %n would be skipped (output up to date)", nullptr, m_skipped)
            : QCoreApplication::translate("cli", ", %n skipped (output up to date)", nullptr, m_skipped);
    if (m_failed > 0)
        tail += QCoreApplication::translate("cli", ", %1 failed").arg(m_failed);
    if (m_options.dryRun)
        return QCoreApplication::translate("cli", "Dry run: %n of %1 would be faded%2; nothing was written.", nullptr,
                                           m_faded)
                   .arg(Files(count), tail)
            + leftOut;
    // A run with no skips or failures gives the short form, counting faded files only.
    if (tail.isEmpty())
        return QCoreApplication::translate("cli", "Done. %1 faded in %2.").arg(Files(m_faded), time) + leftOut;
    return QCoreApplication::translate("cli", "Done. %1 of %2 faded%3, in %4.")
               .arg(QString::number(m_faded), Files(count), tail, time)
        + leftOut;
}
