#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <map>
#include <set>
#include <vector>

namespace tideloom::fakes {

// One Notify call as the daemon received it.
struct ReceivedNotification {
    // The id the daemon answered with (the replaced one's when it replaced one).
    uint id = 0;
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A notification daemon on the session bus (the private bus the test runner provides). It
// owns "org.freedesktop.Notifications" on a connection of its own, so calls from the code
// under test travel through the bus daemon like real ones, and records every Notify call.
// Like a real server it keeps the notifications it shows: a Notify whose replaces_id names
// one of them replaces it and answers the same id; CloseNotification closes one and signals
// NotificationClosed (reason 3); a person clicking is `invokeAction`, which signals
// ActionInvoked and then, as servers do for a click, closes the notification (reason 2).
// Lives on the thread that made it; calls arrive there while that thread's event loop runs.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    FakeNotifications();
    ~FakeNotifications() override;
    FakeNotifications(const FakeNotifications &) = delete;
    FakeNotifications &operator=(const FakeNotifications &) = delete;

    // Takes the well-known name; false (with the reason in lastError()) when it cannot.
    bool start();
    // Gives the name up; later calls find no daemon.
    void stop();
    QString lastError() const { return lastError_; }

    // Fault switch: answer Notify with an org.freedesktop.DBus.Error.Failed error reply.
    void setRefuseNotify(bool refuse) { refuseNotify_ = refuse; }

    const std::vector<ReceivedNotification> &received() const { return received_; }
    // The ids shown and not closed.
    const std::set<uint> &open() const { return open_; }
    // The ids the client asked to close, in order.
    const std::vector<uint> &closeRequests() const { return closeRequests_; }
    // A click on the notification `id`'s action `key` ("default": the notification itself).
    // False when no such notification is open or it offered no such action.
    bool invokeAction(uint id, const QString &key);
    // Notify calls answered with an error while refusing.
    std::size_t refusedCount() const { return refused_; }
    void clear() {
        received_.clear();
        closeRequests_.clear();
    }
    // Runs the event loop until `count` Notify calls have arrived or the timeout passes.
    bool waitForReceived(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

  public Q_SLOTS:
    // The D-Bus interface.
    Q_SCRIPTABLE uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                             const QString &summary, const QString &body,
                             const QStringList &actions, const QVariantMap &hints,
                             int expire_timeout, const QDBusMessage &message);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version,
                                              QString &spec_version);

  Q_SIGNALS:
    void notified();

  private:
    QString connectionName_;
    QDBusConnection connection_;
    bool started_ = false;
    bool refuseNotify_ = false;
    uint nextId_ = 1;
    std::size_t refused_ = 0;
    QString lastError_;
    std::vector<ReceivedNotification> received_;
    std::set<uint> open_;
    std::map<uint, QStringList> actionsById_;
    std::vector<uint> closeRequests_;

    void emitOnBus(const QString &name, const QVariantList &arguments);
    void closeWith(uint id, uint reason);
};

} // namespace tideloom::fakes
