#pragma once

#include "clioptions.h"
#include "clisources.h"
#include "fade/fadebatch.h"
#include "tools/toolset.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class Console;
class IReporter;

// One listed file on its way through a run.
struct CliFile
{
    QString source;       // as listed
    QString output;       // empty when no safe output name exists
    QString outputKey;    // the output as one file, for telling clashes apart
    FadeSettings settings;
    QString folderToMake; // --keep-tree: the output's folder, made just before the file starts
    QString failure;      // known before the start: the file fails with this reason
};

// How one file ended, as the command line reports it.
struct CliOutcome
{
    FileFadeResult result;
    bool skipped = false; // its output was already there and up to date
    double seconds = 0;   // from its start to its end
};

// Exit statuses, as scripts see them.
inline constexpr int ExitAllFaded = 0;
inline constexpr int ExitSomeFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitToolMissing = 3;
inline constexpr int ExitStopped = 130;
inline constexpr int ExitBrokenPipe = 141;

// Fades a list of files with up to options.jobs files at once, through the
// same batch as the window. Of files whose outputs would be one file, only
// the first in list order is faded; the others fail. Lines on
// standard error come in list order, whatever the finishing order; --json
// records come as each file ends.
class CliRun : public QObject
{
    Q_OBJECT
public:
    CliRun(const CliOptions &options, const ToolSet &tools, Console &console, IReporter &reporter);

    // leftOut: earlier results the list was built without, for the summary;
    // walkNote: the summary's sentence on what the folder walks left out.
    // Returns the exit status.
    int Exec(const QList<CliSource> &sources, int leftOut = 0, const QString &walkNote = QString());

    // The tools are checked only when the first file is about to be faded,
    // not before the run: a re-run over finished outputs starts none.
    void CheckToolsAtFirstFade(const ToolNeeds &needs) { m_lateTools = needs; }

    // Kills the running tools (their partial outputs are removed) and ends the run.
    void Stop();

private:
    std::optional<FadeBatch::Task> Prepare(int index);
    // format receives the finished output's recorded format.
    bool IsUpToDate(const CliFile &file, QString *format) const;
    // Gives each file the batch never started a stopped outcome.
    void RecordUnstarted();
    void Finish(int index, const CliOutcome &outcome);
    void OnFinished(int index, const FileFadeResult &result);
    void WriteJson(int index);
    // Reports finished files up to the first unfinished one; past it too when final.
    void ReportInOrder(bool final);
    void Report(int index);
    void PrintDryRun(int index);
    // The JSON fields and the dry run's comment on the music end; empty/unused without --music-end.
    QString MusicEndFields(const FileFadeResult &result) const;
    static QString MusicEndText(const FileFadeResult &result);
    void ShowProgress();
    QString Summary() const;

    const CliOptions m_options;
    const ToolSet m_tools;
    QHash<QString, QString> m_shortNames; // tool path -> name, where the shell's PATH finds that tool
    Console &m_console;
    IReporter &m_reporter;
    FadeBatch m_batch;
    QList<CliFile> m_files;
    std::shared_ptr<const QSet<QString>> m_listedKeys;
    FadeRunContext m_context;
    QList<std::optional<CliOutcome>> m_outcomes;
    QList<QElapsedTimer> m_started;
    int m_nextToReport = 0;
    int m_finished = 0;
    int m_faded = 0;
    int m_failed = 0;
    int m_skipped = 0;
    int m_leftOut = 0;
    QString m_walkNote;
    QSet<QString> m_foldersShown;    // dry run: folders whose mkdir line was printed
    bool m_stopping = false;
    std::optional<ToolNeeds> m_lateTools;
    QString m_toolsMissing;          // every file left fails with this
    QString m_current;
    QElapsedTimer m_clock;
    QTimer m_ticker;
};
