/*
 * Drives one fade run over the window's file list, one file after another on the calling thread.
 * Run refuses to start when the list is empty, the output folder is missing or tools are missing.
 * Otherwise it reads the fade settings and hands each listed entry to FadeEntry. FadeEntry probes
 * the bitrate, names the output, removes the old output, builds and runs the SoX command, and
 * records failures and warnings for the final message. Each step runs inside an ErrorTrap under
 * its step number. m_busy stops a second Run from starting while events are processed between
 * files, and Abort ends the run through m_canceller and m_aborted.
 */
#include "batchrun.h"

#include "core/convert.h"
#include "core/errorreport.h"
#include "core/idialogs.h"
#include "fade/fadecommand.h"
#include "fade/fadefile.h"
#include "fade/fadeplan.h"
#include "fade/fadesteps.h"
#include "fade/getbitrate.h"
#include "fade/pathhelpers.h"
#include "fade/progress.h"
#include "fade/toolset.h"
#include "filelist/filelist.h"

#include <QCoreApplication>
#include <QPersistentModelIndex>

#include <cmath>

BatchRun::BatchRun(IBatchWindow &window, IDialogs &dialogs, QString programFolder)
    : m_window(window), m_dialogs(dialogs), m_programFolder(std::move(programFolder))
{
}

// Built with "\r\n" breaks. Example: two failures and no warnings give "Done.", a blank line, "2
// files failed:", then one "name: reason" line for each.
QString BatchRun::DoneMessage(const QList<Failed> &failures, const QList<Failed> &warnings)
{
    QString message = QStringLiteral("Done.");
    if (!failures.isEmpty()) {
        // Exactly one failure takes the singular wording.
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

// Outside a run this does nothing. m_canceller reaches the bitrate probe and the fade command, and
// m_aborted makes Run and FadeEntry stop after their current step.
void BatchRun::Abort()
{
    if (!m_busy)
        return;
    m_aborted = true;
    m_canceller.Cancel();
}

void BatchRun::Run()
{
    ErrorTrap trap(m_dialogs, Location);
    // A Run reached again from processEvents between files returns here and leaves the busy run
    // alone.
    if (m_busy)
        return;
    m_busy = true;
    m_aborted = false;
    // Each run starts with an unset canceller and with no failures, warnings or commands left from
    // the previous one.
    m_canceller.Reset();
    m_failures.clear();
    m_warnings.clear();
    m_commands.clear();

    FileList &files = m_window.Files();
    bool refused = false;
    trap.Step(104, [&] {
        if (files.Count() == 0) {
            refused = true;
            m_dialogs.Message(QStringLiteral("No files added."));
        }
    });
    if (!refused) {
        // Asked whichever save option is chosen, as users have always known it.
        trap.Step(106, [&] {
            if (!CheckFolderExists(m_window.OutputFolderText())) {
                refused = true;
                m_dialogs.Message(QStringLiteral("Folder does not exist. Please select another folder."));
            }
        });
    }
    ToolSet tools;
    if (!refused) {
        // Without the tools every file would fail silently and the run still say "Done.".
        trap.Step(108, [&] {
            tools = ToolSet::Resolve(m_programFolder);
            const QString missing = tools.MissingMessage();
            if (!missing.isEmpty()) {
                refused = true;
                m_dialogs.Message(missing);
            }
        });
    }
    // Refusals happen before the busy pointer is set, so clearing m_busy is all there is to undo.
    if (refused) {
        m_busy = false;
        return;
    }

    trap.Step(110, [&] { m_window.SetBusyPointer(true); });
    // Each of these defaults stays in use if its step ends without assigning.
    QString fadeLength = QStringLiteral("5");
    trap.Step(144, [&] { fadeLength = Convert::RunFadeLength(m_window.FadeLengthText()); });
    QString letter = QStringLiteral("l");
    trap.Step(154, [&] { letter = FadeTypeLetter(m_window.FadeStyle()); });
    int count = 0;
    trap.Step(180, [&] { count = files.Count(); });

    // Entries are followed by identity: one removed while the run waits is
    // skipped instead of shifting every later file by one.
    QList<QPersistentModelIndex> entries;
    entries.reserve(count);
    // Persistent indexes follow their rows; a row removed meanwhile becomes invalid.
    for (int row = 0; row < count; ++row)
        entries << QPersistentModelIndex(files.index(row));
    // The listed files as single names: an output must never replace one of them.
    m_listedKeys.clear();
    trap.Step(180, [&] {
        for (const QString &entry : files.Entries())
            m_listedKeys.insert(FileKey(entry));
    });

    for (int i = 1; i <= count && !m_aborted; ++i) {
        const QPersistentModelIndex &entry = entries.at(i - 1);
        // A skipped entry keeps its number i, so the progress bar still counts over the original
        // count.
        if (!entry.isValid())
            continue;
        QString source;
        // Item counts from 1, and model rows count from 0.
        trap.Step(182, [&] { source = files.Item(entry.row() + 1); });
        FadeEntry(i, count, source, tools, letter, fadeLength);
        if (m_aborted)
            break;
        // Lets the window handle input between files, including Abort and removal of entries.
        trap.Step(212, [] { QCoreApplication::processEvents(); });
    }
    // An aborted run ends without the Done message.
    if (m_aborted) {
        m_busy = false;
        return;
    }

    IProgressBar &bar = m_window.ProgressBar();
    trap.Step(228, [&] { m_window.SetBusyPointer(false); });
    trap.Step(230, [&] { bar.SetValue(0); });
    trap.Step(232, [&] { bar.SetCaption(QStringLiteral("Progress Bar")); });
    trap.Step(234, [&] { m_dialogs.Message(DoneMessage(m_failures, m_warnings)); });
    m_busy = false;
}

void BatchRun::FadeEntry(int i, int count, const QString &source, const ToolSet &tools,
                         const QString &letter, const QString &fadeLength)
{
    ErrorTrap trap(m_dialogs, Location);
    IProgressBar &bar = m_window.ProgressBar();
    auto fail = [&](const QString &reason) { m_failures << Failed{source, reason}; };

    trap.Step(184, [&] {
        // Share of files reached, including this one. Example: i=3 of count=8 gives 37.5, which
        // lrint rounds to 38; the last file shows 100.
        bar.SetValue(static_cast<int>(std::lrint(static_cast<double>(i) / count * 100.0)));
    });
    trap.Step(186, [&] { bar.SetCaption(QStringLiteral("Processing: ") + FileNameOf(source)); });

    QString bitrate;
    trap.Step(188, [&] {
        // The probe may take long; it is given the bar and the canceller, so an Abort can end it,
        // and m_aborted is checked right after.
        bitrate = GetBitrate::GetBitrateOfMP3(source, tools, m_dialogs, &bar, count, &m_canceller);
    });
    if (m_aborted)
        return;
    // Without a bitrate SoX cannot encode; nothing is started and nothing deleted.
    if (bitrate.isEmpty()) {
        fail(NoBitrateReason(source));
        return;
    }

    QString output;
    SaveOption option = SaveOption::None;
    trap.Step(190, [&] {
        option = m_window.SaveChoice();
        output = OutputPathFor(source, option, m_window.OutputFolderText());
    });
    if (output.isEmpty()) {
        fail(NoOutputReason(option));
        return;
    }
    // Deleting the old output would delete a file the user still wants faded.
    if (m_listedKeys.contains(FileKey(output))) {
        fail(QStringLiteral("its output %1 would replace another file of the list").arg(output));
        return;
    }

    // The old output is removed before the tool is run.
    trap.Step(204, [&] { RemoveFile(output); });

    const FadeJob job = MakeFadeJob(source, output, bitrate, letter, fadeLength);
    ToolCommand command;
    trap.Step(206, [&] {
        command = PrepareFadeCommand(tools, job);
        m_commands << command.commandLine;
    });
    if (command.program.isEmpty())
        return;

    trap.Step(210, [&] {
        RunRequest request;
        request.windowStyle = 0;
        request.progressBar = &bar;
        request.caption = bar.Caption();
        request.value = bar.Value();
        request.count = count;
        request.tickMilliseconds = m_tickMilliseconds;
        request.canceller = &m_canceller;
        const FadeOutcome outcome = RunFadeCommand(command, output, request);
        // A fade ended by Abort is not listed as failed.
        if (!outcome.ok && !m_aborted)
            fail(outcome.reason);
        if (outcome.ok) {
            // Only a fade that succeeded is finished; a warning from it lands under "Warnings:",
            // not among failures.
            const QString warning = FinishFade(job);
            if (!warning.isEmpty())
                m_warnings << Failed{source, warning};
        }
    });
}
