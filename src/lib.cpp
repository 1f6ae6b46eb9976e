#include "src/lib.h"

#include "src/host.h"

#include "src/db/sqlcomponent.h"
#include "src/hostbridge.h"
#include "src/mainwindow.h"
#include "src/renderer.h"
#include "src/services/desktopnotifier.h"
#include "src/shell/dispatcher.h"
#include "src/tray.h"
#include "tideloom_config.h"
#include "ui/app/uilayer.h"
#include "ui/store/database.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tideloom::host {

namespace {

// Lets the commands still under way answer, and the UI layer take their answers, while the
// objects those answers resume into still exist. A sign-in wait can hold its worker for up to
// two minutes; the host's own bound keeps quitting prompt.
void settleCommands(Host &host) {
    for (int round = 0; round < 5; ++round) {
        host.dispatcher().waitForDone(5000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

int run(int argc, char **argv, const RunOptions &options) {
    std::optional<QApplication> ownApp;
    if (!QCoreApplication::instance())
        ownApp.emplace(argc, argv);
    chooseRenderer();
    QApplication::setApplicationName(QStringLiteral("Tideloom"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tideloom"));
    QApplication::setApplicationVersion(QString::fromUtf8(config::kVersion));
    QApplication::setDesktopFileName(QString::fromUtf8(config::kAppId));
    // Closing the window only hides it; the tray keeps the application alive.
    QApplication::setQuitOnLastWindowClosed(false);
    // The style can be set only before the first Controls import of the process; a second run
    // in one process keeps it.
    if (QQuickStyle::name() != QLatin1String("Basic"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));

    if (options.beforeStart)
        options.beforeStart();
    Host host({}, options.hostOptions);
    if (options.onHostBuilt)
        options.onHostBuilt(host);
    ui::setCommandTransport(&host.bridge());
    // Each run of the UI layer loads the database afresh through its own host.
    ui::resetSharedDatabase();

    int status = EXIT_FAILURE;
    {
        QQmlEngine engine;
        MainWindow window(&engine);
        std::unique_ptr<Tray> tray;
        try {
            ui::installUi(&engine, options.serviceSettings ? &*options.serviceSettings : nullptr);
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
            // Where notifications are shown as tray messages, they go through this icon.
            services::setNotificationTray(tray->icon());
            window.requestActivate();
            if (options.onStarted)
                options.onStarted(host, window);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "error while running tideloom application: %s\n", e.what());
            ui::shutdownUi();
            settleCommands(host);
            ui::setCommandTransport(nullptr);
            return EXIT_FAILURE;
        }

        status = QApplication::exec();
        services::setNotificationTray(nullptr);
        ui::shutdownUi();
        settleCommands(host);
    }
    ui::resetSharedDatabase();
    ui::setCommandTransport(nullptr);
    host.sql().closeAll();
    return status;
}

} // namespace tideloom::host
