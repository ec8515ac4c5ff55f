#pragma once

#include "core/canceller.h"
#include "fade/filefader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <optional>

// The outputs of one run, each held by the first file in list order that
// names it. A later file with a held output must not be written: its copy
// would take the place of the other's, and one result would be lost.
class OutputClaims
{
public:
    // True when output is free (index now holds it) or already held by index.
    // key: the output's FileKey, which the caller works out once a file.
    bool Claim(int index, const QString &output, const QString &key);
    // The reason a file fails whose output another file of the run holds.
    static QString TakenReason(const QString &output);

private:
    QHash<QString, int> m_holders; // FileKey of the output -> index
};

// The batch over a list, for the window and the command line alike: files
// start in list order, up to a number at once, each through FadeOneFile on a
// worker thread. Two files with one output are never written at once: the
// later waits for the earlier, so the later one's copy is what stays, as in a
// run of one file at a time. Everything here happens on the thread that
// calls Run; only FadeOneFile runs on the workers.
class FadeBatch : public QObject
{
    Q_OBJECT
public:
    struct Task
    {
        QString source;
        FadeSettings settings;
        FadeRunContext context; // its canceller is the batch's own
    };
    // Called just before file index starts; no task skips the file.
    using Prepare = std::function<std::optional<Task>(int index)>;

    explicit FadeBatch(QObject *parent = nullptr);
    ~FadeBatch() override;

    // Runs files 0..count-1, at most jobs at once (at least 1), and returns
    // when every started file is over. Events keep running meanwhile.
    void Run(int count, int jobs, const Prepare &prepare);

    // Stops every running tool (their outputs are removed) and starts nothing
    // more; Run then returns. Files never started get no FileFinished.
    void Stop();
    bool IsRunning() const { return m_running; }

    // As many files at once as the machine has cores.
    static int DefaultJobs();

signals:
    void FileStarted(int index);
    void FileFinished(int index, const FileFadeResult &result);

private:
    void Dispatch();
    void Start(int index, const Task &task, const QString &outputKey);

    Canceller m_canceller;
    QThreadPool m_pool;
    Prepare m_prepare;
    int m_count = 0;
    int m_jobs = 1;
    int m_next = 0;
    int m_active = 0;
    bool m_running = false;
    bool m_stopping = false;
    std::optional<std::pair<int, Task>> m_held; // waits for an earlier file with its output
    QMultiHash<QString, int> m_busyOutputs;
    class QEventLoop *m_loop = nullptr;
};
