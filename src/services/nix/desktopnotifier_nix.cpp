#include "src/services/desktopnotifier.h"

#include "tideloom_config.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <mutex>

namespace tideloom::services {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a server runs when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

} // namespace

// Keeps which notification id the server gave each tag, so a tag's next notification replaces
// it, a click can be traced back to its tag, and a handled mention's notification withdrawn.
// Lives on the main thread, where the server's answers and signals arrive.
class NotificationTracker : public QObject {
    Q_OBJECT
  public:
    static NotificationTracker &instance() {
        static NotificationTracker *tracker = [] {
            auto *made = new NotificationTracker;
            if (QCoreApplication::instance())
                made->moveToThread(QCoreApplication::instance()->thread());
            return made;
        }();
        return *tracker;
    }

    void post(const DesktopNotification &n) {
        listen();
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf8(config::kAppId));
        if (!n.category.isEmpty())
            hints.insert(QStringLiteral("category"), n.category);
        call << QString::fromUtf8(config::kAppName) << replacedId(n.tag)
             << QString::fromUtf8(config::kAppId) // app_icon: the icon the theme installs
             << n.title << n.body << QStringList{kDefaultAction, QStringLiteral("Open")} << hints
             << -1;
        // Sent at once from the calling thread; the id comes back on the main thread. An error
        // reply (no server, a refusal) is dropped. The tag is queued before the call goes out,
        // under a lock held until it has, so the queue is in the order the calls were sent;
        // where no bus is, the failure may be reported at once, on this thread.
        std::lock_guard lock(pendingTags_);
        sentTags_.append(n.tag);
        QDBusConnection::sessionBus().callWithCallback(call, this, SLOT(onNotified(QDBusMessage)),
                                                       SLOT(onFailed()));
    }

    void close(const QString &tag) {
        uint id = 0;
        {
            std::lock_guard lock(mutex_);
            id = idByTag_.value(tag, 0);
        }
        if (id == 0)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("CloseNotification"));
        call << id;
        QDBusConnection::sessionBus().send(call);
    }

    uint shownId(const QString &tag) {
        std::lock_guard lock(mutex_);
        return idByTag_.value(tag, 0);
    }

    void setHandler(std::function<void(const QString &)> handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

  private Q_SLOTS:
    void onNotified(const QDBusMessage &reply) {
        const QString tag = takeSentTag();
        if (reply.arguments().isEmpty() || tag.isEmpty())
            return;
        const uint id = reply.arguments().constFirst().toUInt();
        std::lock_guard lock(mutex_);
        idByTag_.insert(tag, id);
        tagById_.insert(id, tag);
    }
    void onFailed() { takeSentTag(); }

    void onActionInvoked(uint id, const QString &action) {
        std::function<void(const QString &)> handler;
        QString tag;
        {
            std::lock_guard lock(mutex_);
            if (action != kDefaultAction || !tagById_.contains(id))
                return;
            tag = tagById_.value(id);
            handler = handler_;
        }
        if (handler)
            handler(tag);
    }

    void onClosed(uint id, uint) {
        std::lock_guard lock(mutex_);
        const QString tag = tagById_.take(id);
        if (!tag.isEmpty() && idByTag_.value(tag) == id)
            idByTag_.remove(tag);
    }

  private:
    // The server answers in the order it was asked, so the answers pair with the tags sent.
    QString takeSentTag() {
        std::lock_guard lock(pendingTags_);
        return sentTags_.isEmpty() ? QString() : sentTags_.takeFirst();
    }

    uint replacedId(const QString &tag) {
        if (tag.isEmpty())
            return 0;
        std::lock_guard lock(mutex_);
        return idByTag_.value(tag, 0);
    }

    void listen() {
        std::call_once(listening_, [this] {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
            bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onClosed(uint, uint)));
        });
    }

    std::mutex mutex_;
    std::recursive_mutex pendingTags_;
    std::once_flag listening_;
    QStringList sentTags_;
    QHash<QString, uint> idByTag_;
    QHash<uint, QString> tagById_;
    std::function<void(const QString &)> handler_;
};

void postDesktopNotification(const DesktopNotification &notification) {
    NotificationTracker::instance().post(notification);
}

void closeDesktopNotification(const QString &tag) {
    NotificationTracker::instance().close(tag);
}

unsigned shownNotificationId(const QString &tag) {
    return NotificationTracker::instance().shownId(tag);
}

void setNotificationClickHandler(std::function<void(const QString &)> handler) {
    NotificationTracker::instance().setHandler(std::move(handler));
}

void setNotificationTray(QSystemTrayIcon *) {}

} // namespace tideloom::services

#include "desktopnotifier_nix.moc"
