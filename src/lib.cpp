#include "src/lib.h"

#include "src/db/sqlcomponent.h"
#include "src/hostbridge.h"
#include "src/hostcommands.h"
#include "src/mainwindow.h"
#include "src/oauth_callback.h"
#include "src/services/notifications.h"
#include "src/services/opener.h"
#include "src/shell/dispatcher.h"
#include "src/tray.h"
#include "tideloom_config.h"
#include "ui/app/uilayer.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace tideloom::host {

QString Host::defaultConfigDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QString::fromUtf8(config::kAppId));
}

Host::Host(QString configDir)
{
    if (configDir.isEmpty())
        configDir = defaultConfigDir();
    sql_ = std::make_unique<db::SqlComponent>(configDir);
    sql_->addMigrations("sqlite:tideloom.db", db::tideloomMigrations());

    opener_ = std::make_unique<services::Opener>(
        std::vector<std::string>{config::kSlackBase, config::kMsIdentityBase,
                                 config::kAtlassianAuthBase},
        services::systemLauncher());
    notifications_ = std::make_unique<services::NotificationService>();
    listener_ = std::make_shared<OAuthCallbackListener>();

    dispatcher_ = std::make_unique<shell::Dispatcher>();
    dispatcher_->addCommands(sql_->commands());
    dispatcher_->addCommands(opener_->commands());
    dispatcher_->addCommands(notifications_->commands());
    dispatcher_->addCommands(hostCommands(listener_));
    bridge_ = std::make_unique<HostBridge>(*dispatcher_);
}

Host::~Host()
{
    if (sql_)
        sql_->closeAll();
}

int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tideloom"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tideloom"));
    QApplication::setApplicationVersion(QString::fromUtf8(config::kVersion));
    QApplication::setDesktopFileName(QString::fromUtf8(config::kAppId));
    // Closing the window only hides it; the tray keeps the application alive.
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    Host host;
    ui::setCommandTransport(&host.bridge());

    QQmlEngine engine;
    MainWindow window(&engine);
    std::unique_ptr<Tray> tray;
    try {
        ui::installUi(&engine);
        window.setSource(ui::rootUrl());
        if (window.status() == QQuickView::Error) {
            QStringList messages;
            for (const auto &error : window.errors())
                messages << error.toString();
            throw std::runtime_error("failed to load the window's contents: " +
                                     messages.join(QStringLiteral("; ")).toStdString());
        }
        window.show();
        tray = std::make_unique<Tray>();
        window.requestActivate();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error while running tideloom application: %s\n", e.what());
        return EXIT_FAILURE;
    }

    const int status = QApplication::exec();
    ui::shutdownUi();
    host.dispatcher().waitForDone(5000);
    host.sql().closeAll();
    return status;
}

} // namespace tideloom::host
