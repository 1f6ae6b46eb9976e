#include "src/services/desktopnotifier.h"

#include "tideloom_config.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace tideloom::services {

void postDesktopNotification(const QString &title, const QString &body) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf8(config::kAppId));
    call << QString::fromUtf8(config::kAppName) // app_name
         << 0u                                  // replaces_id: always a new notification
         << QString()                           // app_icon
         << title << body << QStringList()      // summary, body, actions
         << hints << -1;                        // expire_timeout: the server's default
    // Sent without waiting for the answer: whether the desktop showed it is not reported, and
    // an error reply (no notification server, a refusal) is dropped by the connection.
    QDBusConnection::sessionBus().send(call);
}

void setNotificationTray(QSystemTrayIcon *) {}

} // namespace tideloom::services
