#pragma once

#include "clioptions.h"
#include "fade/fadebatch.h"
#include "fade/toolset.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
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
};

// Exit statuses, as scripts see them.
inline constexpr int ExitAllFaded = 0;
inline constexpr int ExitSomeFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitStopped = 130;
inline constexpr int ExitBrokenPipe = 141;

// Fades a list of files with up to options.jobs files at once, through the
// same batch as the window. Files whose outputs are one file run one after
// the other in list order, so the later one wins as in the window; the
// earlier one is then reported as overwritten, not as faded. Results are
// reported in list order, whatever the finishing order.
class CliRun : public QObject
{
    Q_OBJECT
public:
    CliRun(const CliOptions &options, const ToolSet &tools, Console &console, IReporter &reporter);

    // Returns the exit status.
    int Exec(const QStringList &sources);

    // Kills the running tools (their partial outputs are removed) and ends the run.
    void Stop();

private:
    void OnFinished(int index, const FileFadeResult &result);
    // Reports finished files up to the first unfinished one; past it too when final.
    void ReportInOrder(bool final);
    void Report(int index);
    // Warns about the earlier file whose output the file at index took away.
    void ReportOverwritten(int index);
    void ShowProgress();
    QString Summary() const;

    const CliOptions m_options;
    const ToolSet m_tools;
    Console &m_console;
    IReporter &m_reporter;
    FadeBatch m_batch;
    QList<CliFile> m_files;
    QList<std::optional<FileFadeResult>> m_results;
    int m_nextToReport = 0;
    int m_finished = 0;
    int m_faded = 0;
    int m_failed = 0;
    int m_overwritten = 0;       // faded, but a later file's output replaced (or removed) theirs
    QHash<QString, int> m_standing;  // output key -> the reported file whose output is there now
    bool m_stopping = false;
    QString m_current;
    QElapsedTimer m_clock;
    QTimer m_ticker;
};
