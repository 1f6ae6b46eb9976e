#include "src/desktop/instanceguard.h"

#include "tideloom_config.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace tideloom::host {

namespace {

// Launchers and other programs find a running application under its id with the standard
// application interface, at the path the id spells.
const QString kInterface = QStringLiteral("org.freedesktop.Application");
constexpr int kActivateTimeoutMs = 10000;

QString busName() {
    return QString::fromUtf8(config::kAppId);
}

QString objectPath() {
    QString path = QLatin1Char('/') + busName();
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

// What the desktop hands a start so that the window it raises may take the focus.
void adoptActivationToken(const QVariantMap &platformData) {
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

} // namespace

class ApplicationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationObject(std::function<void()> onActivate)
        : onActivate_(std::move(onActivate)) {}

  public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap &platform_data) {
        adoptActivationToken(platform_data);
        if (onActivate_)
            onActivate_();
    }
    // Tideloom opens no files or addresses; being asked to is the same as being started.
    Q_SCRIPTABLE void Open(const QStringList &, const QVariantMap &platform_data) {
        Activate(platform_data);
    }
    Q_SCRIPTABLE void ActivateAction(const QString &, const QVariantList &,
                                     const QVariantMap &platform_data) {
        Activate(platform_data);
    }

  private:
    std::function<void()> onActivate_;
};

struct InstanceGuard::State {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ApplicationObject object;
    bool registered = false;
    bool ownsName = false;

    explicit State(std::function<void()> onActivate) : object(std::move(onActivate)) {}
};

InstanceGuard::InstanceGuard(std::function<void()> onActivate)
    : state_(std::make_unique<State>(std::move(onActivate))) {}

InstanceGuard::~InstanceGuard() {
    if (state_->ownsName)
        state_->bus.unregisterService(busName());
    if (state_->registered)
        state_->bus.unregisterObject(objectPath());
}

bool InstanceGuard::claim() {
    QDBusConnection &bus = state_->bus;
    if (!bus.isConnected() || !bus.interface())
        return true;
    // The object is in place before the name, so a start that finds the name can be answered.
    state_->registered =
        bus.registerObject(objectPath(), &state_->object, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return true; // the bus answers nothing useful: run rather than refuse to start
    state_->ownsName = reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return state_->ownsName;
}

bool InstanceGuard::activateRunning() {
    QDBusMessage call = QDBusMessage::createMethodCall(busName(), objectPath(), kInterface,
                                                       QStringLiteral("Activate"));
    QVariantMap platformData;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), token);
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), startupId);
    call << platformData;
    const QDBusMessage answer = state_->bus.call(call, QDBus::Block, kActivateTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

} // namespace tideloom::host

#include "instanceguard_nix.moc"
