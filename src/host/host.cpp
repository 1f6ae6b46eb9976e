#include "src/host/host.h"

#include "src/db/sqlcomponent.h"
#include "src/desktop/autostart.h"
#include "src/host/hostbridge.h"
#include "src/host/hostcommands.h"
#include "src/keychain/keychain.h"
#include "src/oauth_callback/listener.h"
#include "src/services/notifications.h"
#include "src/services/opener.h"
#include "src/shell/dispatcher.h"
#include "tideloom_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tideloom::host {

QString Host::defaultConfigDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QString::fromUtf8(config::kAppId));
}

namespace {
// The sign-in pages and the services' own web addresses ("Open in …").
std::vector<std::string> defaultOpenerBases() {
    std::vector<std::string> bases{config::kSlackBase, config::kMsIdentityBase,
                                   config::kAtlassianAuthBase};
    const QStringList web =
        QString::fromUtf8(config::kSourceWebBases).split(u' ', Qt::SkipEmptyParts);
    for (const QString &base : web)
        bases.push_back(base.toStdString());
    return bases;
}
} // namespace

Host::Host(QString configDir, HostOptions options) {
    if (configDir.isEmpty())
        configDir = defaultConfigDir();
    sql_ = std::make_unique<db::SqlComponent>(configDir);
    sql_->addMigrations("sqlite:tideloom.db", db::tideloomMigrations());

    opener_ = std::make_unique<services::Opener>(
        options.openerBases.value_or(defaultOpenerBases()),
        services::systemLauncher());
    notifications_ = std::make_unique<services::NotificationService>();
    listener_ = std::make_shared<OAuthCallbackListener>();
    autostart_ = std::make_unique<Autostart>(QCoreApplication::applicationFilePath());
    keychain_ = std::make_unique<KeychainQueue>();

    dispatcher_ = std::make_unique<shell::Dispatcher>();
    dispatcher_->addCommands(sql_->commands());
    dispatcher_->addCommands(opener_->commands());
    dispatcher_->addCommands(notifications_->commands());
    dispatcher_->addCommands(keychain_->commands());
    dispatcher_->addCommands(hostCommands(listener_, options.httpTimeouts));
    dispatcher_->addCommands(autostart_->commands());
    bridge_ = std::make_unique<HostBridge>(*dispatcher_);
}

Host::~Host() {
    if (sql_)
        sql_->closeAll();
}

} // namespace tideloom::host
