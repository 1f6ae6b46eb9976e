#pragma once

#include <QString>

class QSystemTrayIcon;

namespace tideloom::services {

// Hands one notification to the desktop without waiting for it to be shown. May be called
// from any thread; failures are dropped. One implementation per platform.
void postDesktopNotification(const QString &title, const QString &body);

// Platforms that show notifications as tray messages use this icon; others ignore it.
void setNotificationTray(QSystemTrayIcon *tray);

} // namespace tideloom::services
