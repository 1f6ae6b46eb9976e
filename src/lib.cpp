#include "src/lib.h"

#include "src/host/host.h"

#include "src/window/appicon.h"
#include "src/db/sqlcomponent.h"
#include "src/desktop/commandline.h"
#include "src/desktop/instanceguard.h"
#include "src/host/hostbridge.h"
#include "src/window/mainwindow.h"
#include "src/window/renderer.h"
#include "src/services/desktopnotifier.h"
#include "src/shell/dispatcher.h"
#include "src/window/tray.h"
#include "tideloom_config.h"
#include "ui/app/approot.h"
#include "ui/app/uilayer.h"
#include "ui/app/waitingsummary.h"
#include "ui/store/database.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSystemTrayIcon>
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

// The tray tells how many mentions wait and marks the icon while some arrived that the user
// has not had in front of them.
void followWaiting(ui::WaitingSummary &waiting, QQuickWindow &window, Tray &tray) {
    QObject::connect(&waiting, &ui::WaitingSummary::changed, &tray,
                     [&waiting, &tray] { tray.setWaiting(waiting.count(), waiting.unseen()); });
    if (ui::AppRoot *root = ui::appRoot()) {
        QObject::connect(root, &ui::AppRoot::mentionsChanged, &waiting, [&waiting, &window, root] {
            waiting.setMentions(root->mentions(), window.isVisible() && window.isActive());
        });
    }
    QObject::connect(&window, &QWindow::activeChanged, &waiting, [&waiting, &window] {
        if (window.isVisible() && window.isActive())
            waiting.markSeen();
    });
}

} // namespace

int run(int argc, char **argv, const RunOptions &options) {
    const CommandLine command = parseCommandLine(argc, argv);
    if (command.exits())
        return finishCommandLine(command);

    std::optional<QApplication> ownApp;
    if (!QCoreApplication::instance())
        ownApp.emplace(argc, argv);
    // Before anything else is built: a second copy would poll, notify and listen for sign-ins
    // beside the first.
    InstanceGuard instance([] { showMainWindow(); });
    if (!instance.claim()) {
        if (instance.activateRunning())
            return EXIT_SUCCESS;
        std::fprintf(stderr, "tideloom: Tideloom is already running but did not answer\n");
        return EXIT_FAILURE;
    }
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
        ui::WaitingSummary waiting;
        // Without a tray a hidden window could not be brought back, so closing quits; a tray
        // that turns up later takes over again.
        window.setQuitsOnClose([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
        try {
            QApplication::setWindowIcon(appIcon());
            ui::installUi(&engine, options.serviceSettings ? &*options.serviceSettings : nullptr);
            window.setSource(ui::rootUrl());
            if (window.status() == QQuickView::Error) {
                QStringList messages;
                for (const auto &error : window.errors())
                    messages << error.toString();
                throw std::runtime_error("failed to load the window's contents: " +
                                         messages.join(QStringLiteral("; ")).toStdString());
            }
            if (!command.hidden)
                window.show();
            tray = std::make_unique<Tray>();
            // Where notifications are shown as tray messages, they go through this icon.
            services::setNotificationTray(tray->icon());
            followWaiting(waiting, window, *tray);
            services::setNotificationClickHandler([](const QString &tag) {
                showMainWindow();
                if (ui::AppRoot *root = ui::appRoot())
                    root->openFromNotification(tag);
            });
            if (!command.hidden)
                window.requestActivate();
            if (options.onStarted)
                options.onStarted(host, window);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "error while running tideloom application: %s\n", e.what());
            services::setNotificationClickHandler(nullptr);
            ui::shutdownUi();
            settleCommands(host);
            ui::setCommandTransport(nullptr);
            return EXIT_FAILURE;
        }

        status = QApplication::exec();
        services::setNotificationClickHandler(nullptr);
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
