#include "src/services/desktopnotifier.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <mutex>

namespace tideloom::services {

namespace {
std::mutex g_mutex;
QPointer<QSystemTrayIcon> g_tray;
QMetaObject::Connection g_clicked;
std::function<void(const QString &)> g_handler;
// A tray message is one at a time: a click belongs to the last one shown.
QString g_lastTag;
} // namespace

void setNotificationTray(QSystemTrayIcon *tray) {
    std::lock_guard lock(g_mutex);
    QObject::disconnect(g_clicked);
    g_tray = tray;
    if (tray) {
        g_clicked = QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [] {
            std::function<void(const QString &)> handler;
            QString tag;
            {
                std::lock_guard lock(g_mutex);
                handler = g_handler;
                tag = g_lastTag;
            }
            if (handler)
                handler(tag);
        });
    }
}

void setNotificationClickHandler(std::function<void(const QString &)> handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

void postDesktopNotification(const DesktopNotification &notification) {
    QPointer<QSystemTrayIcon> tray;
    {
        std::lock_guard lock(g_mutex);
        tray = g_tray;
        g_lastTag = notification.tag;
    }
    if (!tray)
        return;
    // The tray lives on the main thread; the message is shown from there.
    const QString title = notification.title;
    const QString body = notification.body;
    QMetaObject::invokeMethod(
        tray,
        [tray, title, body] {
            if (tray)
                tray->showMessage(title, body, QSystemTrayIcon::NoIcon);
        },
        Qt::QueuedConnection);
}

unsigned shownNotificationId(const QString &) {
    return 0;
}

// A tray message cannot be withdrawn; the system lets it go by itself.
void closeDesktopNotification(const QString &) {}

} // namespace tideloom::services
