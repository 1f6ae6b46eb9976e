#include "src/lib.h"

#include "src/host.h"

#include "src/db/sqlcomponent.h"
#include "src/hostbridge.h"
#include "src/mainwindow.h"
#include "src/shell/dispatcher.h"
#include "src/tray.h"
#include "tideloom_config.h"
#include "ui/app/uilayer.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <cstdio>
#include <cstdlib>

namespace tideloom::host {

int run(int argc, char **argv, const RunOptions &options)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tideloom"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tideloom"));
    QApplication::setApplicationVersion(QString::fromUtf8(config::kVersion));
    QApplication::setDesktopFileName(QString::fromUtf8(config::kAppId));
    // Closing the window only hides it; the tray keeps the application alive.
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    if (options.beforeStart)
        options.beforeStart();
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
        if (options.onStarted)
            options.onStarted(host, window);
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
