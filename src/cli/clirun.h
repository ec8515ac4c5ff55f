#pragma once

#include "clioptions.h"
#include "fade/toolset.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>

class Console;
class FadeWorker;
class IDialogs;
class QEventLoop;
class QThread;

// One listed file on its way through a run.
struct CliFile
{
    QString source;       // as listed
    QString output;       // empty when no safe output name exists
    QString outputKey;    // the output as one file, for telling clashes apart
    QString refusal;      // a reason known before probing, e.g. it would overwrite a listed file
};

struct CliFileResult
{
    bool done = false;
    bool ok = false;
    bool stopped = false;   // cut short by a stop signal
    // The output was deleted to make room for this file's (in a dry run: would
    // be), taking with it whatever an earlier file of the list wrote there.
    bool clearedOutput = false;
    QString reason;         // why it failed
    QString warning;        // from finishing the fade
    QString commandLine;    // what SoX got (or would get, in a dry run)
};

// Exit statuses, as scripts see them.
inline constexpr int ExitAllFaded = 0;
inline constexpr int ExitSomeFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitStopped = 130;

// Fades a list of files with up to options.jobs files at once, each probed
// and then encoded in a worker thread of its own. Files whose outputs are one
// file run one after the other in list order, so the later one wins as in
// the window; the earlier one is then reported as overwritten, not as faded.
// Results are reported in list order, whatever the finishing order.
class CliRun : public QObject
{
    Q_OBJECT
public:
    CliRun(const CliOptions &options, const ToolSet &tools, Console &console, IDialogs &dialogs);
    ~CliRun() override;

    // Returns the exit status.
    int Exec(const QStringList &sources);

    // Kills the running tools (their partial outputs are removed) and ends the run.
    void Stop();

    // Plans outputs for the listed sources: names as the window forms them,
    // and a refusal for any output that would overwrite another listed source.
    static QList<CliFile> Plan(const QStringList &sources, const CliOptions &options);

private:
    void Dispatch();
    void OnFinished(FadeWorker *worker, int index, const CliFileResult &result);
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
    IDialogs &m_dialogs;
    QList<CliFile> m_files;
    QList<CliFileResult> m_results;
    QList<bool> m_started;
    QList<int> m_waitsFor;       // the earlier file with the same output, or -1
    QList<FadeWorker *> m_idle;
    QList<FadeWorker *> m_busy;
    QList<QThread *> m_threads;
    int m_nextToStart = 0;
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
    QEventLoop *m_loop = nullptr;
};
