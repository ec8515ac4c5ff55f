#pragma once

#include "mp3/musicend.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Finds where a song's music ends on a thread of its own: a long quiet tail
// takes seconds to decode, and the window must not wait for it. A new Start
// or a Cancel ends the search before it, whose result is then never told.
class MusicEndSearch : public QObject
{
    Q_OBJECT
public:
    explicit MusicEndSearch(QObject *parent = nullptr);
    // Stops every search and waits for its thread, which gives up within a frame.
    ~MusicEndSearch() override;

    // floorDb as FindMusicEnd takes it. Ends in Found, on this object's thread.
    void Start(const QString &path, double floorDb);
    void Cancel();
    bool IsRunning() const { return m_current != nullptr; }
    // The song being searched; empty when none is.
    QString Path() const;

signals:
    void Found(const QString &path, const MusicEnd &end);

private:
    struct Job;
    std::shared_ptr<Job> m_current;
    // Threads still running, the cancelled ones included.
    QList<std::pair<QThread *, std::shared_ptr<Job>>> m_threads;
};

// FindMusicEnd for a file, giving up with an error as soon as stop is set.
MusicEnd FindMusicEndUnless(const QString &path, double floorDb, const std::atomic<bool> &stop);
