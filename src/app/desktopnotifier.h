#pragma once

#include <QString>

// Shows a notification through the desktop's freedesktop notification
// service (org.freedesktop.Notifications on the session bus). Without a bus
// or a service nothing is shown and nothing is reported. Never waits for
// the service's answer.
void ShowDesktopNotification(const QString &summary, const QString &body, const QString &iconName);
