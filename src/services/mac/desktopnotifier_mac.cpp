#include "src/services/desktopnotifier.h"

#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <mutex>

namespace tideloom::services {

namespace {
std::mutex g_trayMutex;
QPointer<QSystemTrayIcon> g_tray;
} // namespace

void setNotificationTray(QSystemTrayIcon *tray) {
    std::lock_guard lock(g_trayMutex);
    g_tray = tray;
}

void postDesktopNotification(const QString &title, const QString &body) {
    QPointer<QSystemTrayIcon> tray;
    {
        std::lock_guard lock(g_trayMutex);
        tray = g_tray;
    }
    if (!tray)
        return;
    // The tray lives on the main thread; the message is shown from there.
    QMetaObject::invokeMethod(
        tray,
        [tray, title, body] {
            if (tray)
                tray->showMessage(title, body, QSystemTrayIcon::NoIcon);
        },
        Qt::QueuedConnection);
}

} // namespace tideloom::services
