/*
 * Finds where a song's music ends on worker threads so the window never waits. FindMusicEndUnless
 * reads the MP3 through StoppableBytes, which checks a stop flag before every read, then plans and
 * searches the song's end. MusicEndSearch runs each search as a Job on its own QThread. m_current
 * marks the one search whose result is told, and superseded searches stay in m_threads until they
 * finish.
 */
#include "preview/musicendsearch.h"

#include "core/canceller.h"
#include "mp3/mp3stream.h"
#include "mp3/songend.h"

#include <QThread>

namespace {

// The file's bytes, until someone asks to stop: every read of the walk and
// of the decoder comes through here, so a stop ends either within a frame.
class StoppableBytes : public Mp3Bytes
{
public:
    StoppableBytes(Mp3Source &source, const std::atomic<bool> &stop) : m_source(source), m_stop(stop)
    {
        m_size = source.Size();
        m_error = source.Error();
    }

    const uchar *At(qint64 at, qint64 bytes) override
    {
        // Either this search's own flag or the global stop-all ends the read. The null result and
        // the "stopped" error make the walk or decoder give up at the next frame.
        if (m_stop.load(std::memory_order_relaxed) || Canceller::StopAllRequested()) {
            m_error = QStringLiteral("stopped");
            return nullptr;
        }
        const uchar *data = m_source.At(at, bytes);
        // The error is refreshed after every read, so it always matches the latest read's outcome.
        m_error = m_source.Error();
        return data;
    }

private:
    Mp3Source &m_source;
    const std::atomic<bool> &m_stop;
};

} // namespace

MusicEnd FindMusicEndUnless(const QString &path, double floorDb, const std::atomic<bool> &stop)
{
    Mp3Source source(path);
    if (!source.IsOpen()) {
        MusicEnd result;
        result.error = source.Error();
        return result;
    }
    StoppableBytes bytes(source, stop);
    const Mp3Stream stream = ReadMp3Stream(bytes);
    // A stop during the walk leaves a stream read only partly. It is reported as stopped rather
    // than planned and searched.
    if (stop.load()) {
        MusicEnd result;
        result.error = QStringLiteral("stopped");
        return result;
    }
    return FindMusicEnd(stream, bytes, PlanSongEnd(stream), floorDb);
}

struct MusicEndSearch::Job
{
    QString path;
    double floorDb = DefaultSilenceFloorDb;
    std::atomic<bool> stop{false};
    MusicEnd result;
};

MusicEndSearch::MusicEndSearch(QObject *parent) : QObject(parent) {}

MusicEndSearch::~MusicEndSearch()
{
    // All flags are set before any wait, so the threads wind down together instead of one after
    // another.
    for (const auto &[thread, job] : std::as_const(m_threads))
        job->stop = true;
    for (const auto &[thread, job] : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

void MusicEndSearch::Start(const QString &path, double floorDb)
{
    Cancel();
    // The Job is shared by the worker and the finished handler, so it lives until both are done
    // with it.
    auto job = std::make_shared<Job>();
    job->path = path;
    job->floorDb = floorDb;
    QThread *thread = QThread::create([job] {
        job->result = FindMusicEndUnless(job->path, job->floorDb, job->stop);
    });
    thread->setObjectName(QStringLiteral("MusicEndSearch"));
    m_current = job;
    m_threads.append({thread, job});
    connect(thread, &QThread::finished, this, [this, thread, job] {
        // The thread leaves m_threads before it is deleted, so the destructor never waits on a
        // deleted thread.
        m_threads.removeIf([thread](const auto &entry) { return entry.first == thread; });
        thread->deleteLater();
        // A cancelled or superseded search finishes silently.
        if (job != m_current)
            return;
        m_current.reset();
        emit Found(job->path, job->result);
    });
    thread->start();
}

void MusicEndSearch::Cancel()
{
    if (!m_current)
        return;
    // The thread keeps running until its next read sees the flag. It stays in m_threads until
    // then.
    m_current->stop = true;
    m_current.reset();
}

QString MusicEndSearch::Path() const { return m_current ? m_current->path : QString(); }
