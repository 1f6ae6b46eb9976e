#include "ui/app/uilayer.h"

#include "ui/app/approot.h"
#include "ui/bridge/notificationfacade.h"
#include "ui/connectors/appconnectors.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/servicesettings.h"
#include "ui/scheduling/attentionscheduler.h"
#include "ui/scheduling/digest.h"
#include "ui/theme/theme.h"
#include "ui/theme/fontsizes.h"
#include "ui/views/mentionpanel.h"

#include <QPointer>
#include <QQmlEngine>
#include <mutex>

namespace tideloom::ui {

namespace {

constexpr const char *kRootProperty = "tideloomAppRoot";
QPointer<AppRoot> g_root;

QObject *rootOfEngine(QQmlEngine *engine, QJSEngine *) {
    auto *root = engine->property(kRootProperty).value<QObject *>();
    if (root)
        QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
    return root;
}

void registerAppTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char *uri = "Tideloom.App";
        qmlRegisterSingletonType<AppRoot>(uri, 1, 0, "App", rootOfEngine);
        qmlRegisterSingletonType<FontSizes>(
            uri, 1, 0, "FontSizes", [](QQmlEngine *, QJSEngine *) -> QObject * {
                static FontSizes sizes;
                QJSEngine::setObjectOwnership(&sizes, QJSEngine::CppOwnership);
                return &sizes;
            });
        qmlRegisterAnonymousType<TriageModel>(uri, 1);
        qmlRegisterAnonymousType<MapModel>(uri, 1);
        qmlRegisterAnonymousType<OnboardingForm>(uri, 1);
        qmlRegisterAnonymousType<MentionPanel>(uri, 1);
        qmlRegisterAnonymousType<SettingsController>(uri, 1);
        qmlRegisterAnonymousType<SourceRow>(uri, 1);
        qmlRegisterAnonymousType<CadenceModel>(uri, 1);
        qmlRegisterAnonymousType<QuietTimeField>(uri, 1);
        qmlRegisterAnonymousType<ConnectedSourcesModel>(uri, 1);
        qmlRegisterAnonymousType<SyncStatus>(uri, 1);
    });
}

// The five-minute poll, started with the root and stopped with it.
class SchedulerPoll : public BackgroundPoll {
  public:
    explicit SchedulerPoll(std::unique_ptr<AttentionScheduler> scheduler)
        : scheduler_(std::move(scheduler)) {}
    void start() override { scheduler_->start(); }
    void stop() override { scheduler_->stop(); }

  private:
    std::unique_ptr<AttentionScheduler> scheduler_;
};

QList<SettingsController::Source> settingsSources(const ConnectorRegistry &registry) {
    // Settings lists every registered source, in registration order, under its own name.
    QList<SettingsController::Source> sources;
    for (const auto &connector : registry.listConnectors())
        sources.append({connector, connector->name()});
    return sources;
}

} // namespace

void exposeRoot(QQmlEngine *engine, AppRoot *root) {
    registerThemeTypes(engine);
    registerAppTypes();
    engine->setProperty(kRootProperty, QVariant::fromValue<QObject *>(root));
}

void installUi(QQmlEngine *engine, const ServiceSettings *settings) {
    auto registry = std::make_shared<ConnectorRegistry>();
    registerApplicationConnectors(*registry, settings ? *settings : ServiceSettings::fromBuild());
    auto *root = new AppRoot(registry, settingsSources(*registry), engine);
    // The facade lives as long as the engine, longer than any poll it serves.
    auto *notifications = new NotificationFacade(engine);
    QPointer<AppRoot> guard(root);
    root->setBackgroundPoll(std::make_unique<SchedulerPoll>(std::make_unique<AttentionScheduler>(
        root->sharedRegistry(), *notifications,
        [guard](QList<Mention> mentions, QList<Connection> connections) {
            if (guard)
                guard->replaceLists(std::move(mentions), std::move(connections));
        })));
    // A handled mention's notification is of no more use.
    QObject::connect(root, &AppRoot::mentionHandled, notifications,
                     [notifications](const QString &mentionId) {
                         notifications->close(mentionNotificationTag(mentionId));
                     });
    exposeRoot(engine, root);
    g_root = root;
}

void shutdownUi() {
    if (g_root)
        g_root->teardown();
}

AppRoot *appRoot() {
    return g_root;
}

QUrl rootUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Tideloom/Views/qml/Main.qml"));
}

} // namespace tideloom::ui
