#pragma once

#include <QString>
#include <functional>

class QSystemTrayIcon;

namespace tideloom::services {

// One notification as the UI layer asked for it.
struct DesktopNotification {
    QString title;
    QString body;
    // Notifications with the same tag are one notification: a new one replaces the one shown.
    // It is also what a click on the notification reports. Empty: no tag.
    QString tag;
    // The desktop's category for it ("im.received", "email.arrived"), or empty.
    QString category;
};

// Hands one notification to the desktop without waiting for it to be shown. May be called
// from any thread; failures are dropped. One implementation per platform.
void postDesktopNotification(const DesktopNotification &notification);

// Withdraws the notification shown under `tag`, if any. Any thread.
void closeDesktopNotification(const QString &tag);

// The server's id of the notification shown under `tag`, once the server has answered; 0 when
// none is shown.
unsigned shownNotificationId(const QString &tag);

// Runs on the main thread with the tag of a notification the user clicked (null: nobody).
void setNotificationClickHandler(std::function<void(const QString &tag)> handler);

// Platforms that show notifications as tray messages use this icon; others ignore it.
void setNotificationTray(QSystemTrayIcon *tray);

} // namespace tideloom::services
