#pragma once

#include <QObject>

#include <atomic>

// The one way to stop work in progress: tool waits, folder walks and whole
// runs. Cancel() kills every tool waiting on this canceller, from any thread.
// StopAll() is the process-wide stop (the window closing, a stop signal to the
// command line); every canceller reads as cancelled once it has been asked.
class Canceller : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void Cancel();
    bool IsCancelled() const { return m_cancelled.load() || StopAllRequested(); }
    // Back to not cancelled, for the next run; a process-wide stop stays.
    void Reset() { m_cancelled.store(false); }

    // Async-signal-safe: a signal handler may call it.
    static void StopAll();
    static bool StopAllRequested();

signals:
    // Emitted by Cancel(); tool waits connect to it from their own threads.
    void Cancelled();

private:
    std::atomic<bool> m_cancelled{false};
};
