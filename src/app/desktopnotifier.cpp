/*
 * Sends one Notify call to the session bus's notification service, with the desktop-entry hint set
 * to the icon name. When the bus is down or no such service is registered, it returns without
 * sending.
 */
#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

void ShowDesktopNotification(const QString &summary, const QString &body, const QString &iconName)
{
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: server's choice)
    call << QStringLiteral("Brindlemark") << 0u << iconName << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), iconName}} << -1;
    // The reply, with the notification's id or an error, is neither awaited nor read.
    bus.asyncCall(call);
}
