/*
 * Keeps a process-wide stop flag beside each canceller's own; the lock-free flag lets a signal
 * handler set it.
 */
#include "canceller.h"

namespace {

std::atomic<bool> g_stopAll{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop flag");

} // namespace

void Canceller::Cancel()
{
    m_cancelled.store(true);
    emit Cancelled();
}

void Canceller::StopAll()
{
    g_stopAll.store(true);
}

bool Canceller::StopAllRequested()
{
    return g_stopAll.load();
}
