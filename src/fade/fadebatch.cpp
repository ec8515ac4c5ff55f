/*
 * Runs a list's fades on a thread pool while the calling thread spins a local event loop. Dispatch
 * starts files in list order, up to the job count, asking Prepare for each. A file whose output is
 * being written by a running file waits in m_held and holds back every later file. Each worker
 * posts its result back to the batch's thread, which frees the output, emits FileFinished and
 * dispatches again; the loop quits once nothing is active. OutputClaims, used apart from the
 * batch, gives each output to the first index that claims it.
 */
#include "fadebatch.h"

#include "core/fileidentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>

bool OutputClaims::Claim(int index, const QString &output, const QString &key)
{
    // A file without an output claims nothing and is never refused.
    if (output.isEmpty())
        return true;
    const auto holder = m_holders.constFind(key);
    // Asking again for the same key with the same index succeeds, so a repeated claim is harmless.
    if (holder != m_holders.cend())
        return *holder == index;
    m_holders.insert(key, index);
    return true;
}

QString OutputClaims::TakenReason(const QString &output)
{
    return QCoreApplication::translate("FadeBatch", "another file of this run is written as %1")
        .arg(QDir::toNativeSeparators(output));
}

FadeBatch::FadeBatch(QObject *parent) : QObject(parent)
{
    // Tools outlive a worker's idle time easily; threads are cheap to keep.
    m_pool.setExpiryTimeout(-1);
}

FadeBatch::~FadeBatch()
{
    Stop();
    m_pool.waitForDone();
}

int FadeBatch::DefaultJobs()
{
    return qMax(1, QThread::idealThreadCount());
}

void FadeBatch::Run(int count, int jobs, const Prepare &prepare)
{
    if (m_running)
        return;
    m_running = true;
    m_stopping = false;
    m_canceller.Reset();
    m_prepare = prepare;
    m_count = count;
    // A jobs value of zero or less still runs one file at a time.
    m_jobs = qMax(1, jobs);
    m_pool.setMaxThreadCount(m_jobs);
    m_next = 0;
    m_active = 0;
    m_held.reset();
    m_busyOutputs.clear();

    QEventLoop loop;
    m_loop = &loop;
    Dispatch();
    // A quit from Dispatch comes before exec and would not end it, so the loop is entered only
    // while files are active.
    if (m_active > 0)
        loop.exec();
    m_loop = nullptr;
    // The loop also ends when the application quits (the window closed); the
    // workers are stopping then, and their files must be seen out.
    if (m_active > 0)
        Stop();
    // Their results arrive as queued calls, which only this loop delivers.
    while (m_active > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_held.reset();
    m_prepare = nullptr;
    m_running = false;
}

void FadeBatch::Stop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_canceller.Cancel();
    if (m_active == 0 && m_loop)
        m_loop->quit();
}

void FadeBatch::Dispatch()
{
    while (m_active < m_jobs && !m_stopping && !Canceller::StopAllRequested()) {
        if (!m_held) {
            if (m_next >= m_count)
                break;
            const int index = m_next++;
            std::optional<Task> task = m_prepare(index);
            // No task: the file is skipped and the next index is tried.
            if (!task)
                continue;
            m_held.emplace(index, std::move(*task));
        }
        const Task &held = m_held->second;
        const QString output = held.context.outputKnown ? held.context.output
                                                        : OutputFor(held.source, held.settings);
        const QString key = output.isEmpty()          ? QString()
            : held.context.outputKnown ? held.context.outputKey
                                       : FileKey(output);
        // Waiting keeps list order. Example: if files 0 and 2 share an output and 0 is running, 2
        // is held and file 3 does not start until 0 finishes and Dispatch runs again.
        if (!key.isEmpty() && m_busyOutputs.contains(key))
            break;
        const auto [index, task] = std::move(*m_held);
        m_held.reset();
        Start(index, task, key);
    }
    if (m_active == 0 && m_loop)
        m_loop->quit();
}

void FadeBatch::Start(int index, const Task &task, const QString &outputKey)
{
    ++m_active;
    if (!outputKey.isEmpty())
        m_busyOutputs.insert(outputKey, index);
    emit FileStarted(index);

    // The worker gets its own copy, with the batch's canceller, so Stop reaches it.
    Task work = task;
    work.context.canceller = &m_canceller;
    m_pool.start([this, index, work, outputKey] {
        const FileFadeResult result = FadeOneFile(work.source, work.settings, work.context);
        // The result is handed back to the batch's thread, so m_active and m_busyOutputs are only
        // touched there.
        QMetaObject::invokeMethod(
            this,
            [this, index, result, outputKey] {
                --m_active;
                if (!outputKey.isEmpty())
                    m_busyOutputs.remove(outputKey, index);
                emit FileFinished(index, result);
                Dispatch();
            },
            Qt::QueuedConnection);
    });
}
