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
    received_.push_back(
        {app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    Q_EMIT notified();
    return nextId_++;
}

QStringList FakeNotifications::GetCapabilities() {
    return {QStringLiteral("body")};
}

void FakeNotifications::CloseNotification(uint) {}

QString FakeNotifications::GetServerInformation(QString &vendor, QString &version,
                                                QString &spec_version) {
    vendor = QStringLiteral("Tideloom tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace tideloom::fakes
