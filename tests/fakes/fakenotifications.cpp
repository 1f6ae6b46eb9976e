#include "tests/fakes/fakenotifications.h"

#include "tests/support/testsupport.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <atomic>

namespace tideloom::fakes {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("tideloom-fake-notifications-%1").arg(++counter);
}
} // namespace

FakeNotifications::FakeNotifications()
    : connectionName_(nextConnectionName()),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)) {}

FakeNotifications::~FakeNotifications() {
    stop();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeNotifications::start() {
    if (started_)
        return true;
    if (!connection_.isConnected()) {
        lastError_ = connection_.lastError().message();
        return false;
    }
    if (!connection_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        lastError_ = QStringLiteral("cannot register the object");
        return false;
    }
    if (!connection_.registerService(kService)) {
        lastError_ = connection_.lastError().message();
        connection_.unregisterObject(kPath);
        return false;
    }
    started_ = true;
    return true;
}

void FakeNotifications::stop() {
    if (!started_)
        return;
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
    started_ = false;
}

bool FakeNotifications::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) {
    return test::waitUntil([&] { return received_.size() >= count; }, timeout);
}

uint FakeNotifications::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                               const QString &summary, const QString &body,
                               const QStringList &actions, const QVariantMap &hints,
                               int expire_timeout, const QDBusMessage &message) {
    if (refuseNotify_) {
        ++refused_;
        message.setDelayedReply(true);
        connection_.send(message.createErrorReply(QDBusError::Failed,
                                                  QStringLiteral("notifications are refused")));
        return 0;
    }
    // Replacing keeps the id; an id that is not shown (closed, or never given) is a new one.
    const uint id = open_.count(replaces_id) ? replaces_id : nextId_++;
    open_.insert(id);
    actionsById_[id] = actions;
    received_.push_back(
        {id, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    Q_EMIT notified();
    return id;
}

bool FakeNotifications::invokeAction(uint id, const QString &key) {
    // Actions come in pairs: identifier, then the text shown for it.
    const QStringList actions = actionsById_[id];
    bool offered = false;
    for (qsizetype i = 0; i + 1 < actions.size(); i += 2)
        offered = offered || actions[i] == key;
    if (!open_.count(id) || !offered)
        return false;
    emitOnBus(QStringLiteral("ActionInvoked"), {id, key});
    closeWith(id, 2); // dismissed by the user
    return true;
}

void FakeNotifications::emitOnBus(const QString &name, const QVariantList &arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
    signal.setArguments(arguments);
    connection_.send(signal);
}

void FakeNotifications::closeWith(uint id, uint reason) {
    if (!open_.erase(id))
        return;
    emitOnBus(QStringLiteral("NotificationClosed"), {id, reason});
}

QStringList FakeNotifications::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void FakeNotifications::CloseNotification(uint id) {
    closeRequests_.push_back(id);
    closeWith(id, 3); // closed by a call to CloseNotification
}

QString FakeNotifications::GetServerInformation(QString &vendor, QString &version,
                                                QString &spec_version) {
    vendor = QStringLiteral("Tideloom tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace tideloom::fakes
