/*
 * Turns stop signals into a window close: the platform layer reports them by writing to a pipe,
 * and a notifier on the window's event loop drains the pipe and closes the window.
 */
#include "stopsignals.h"

#include "core/platform.h"

#include <QSocketNotifier>
#include <QWidget>

bool CloseOnStopSignals(QWidget &window)
{
    const int stopPipe = Platform::InstallStopSignals(Platform::StopSignals::Window, false);
    if (stopPipe < 0)
        return false;
    auto *notifier = new QSocketNotifier(stopPipe, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [stopPipe, &window] {
        Platform::DrainStopPipe(stopPipe);
        window.close();
    });
    return true;
}
