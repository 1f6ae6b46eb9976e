// The application on an X display whose tray turns up only after the start: a real tray host
// (trayer) is started while the application runs, and from then on closing the window hides it.

#include "src/lib.h"
#include "src/window/tray.h"
#include "tests/support/testsupport.h"

#include <QProcess>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tideloom;

namespace {

TEST(LateTray, ATrayThatAppearsAfterTheStartIsUsed) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the display already has a tray";
    QProcess trayHost;
    bool stillRunning = false;
    host::RunOptions options;
    options.onStarted = [&](host::Host &, QQuickWindow &window) {
        QTimer::singleShot(0, &window, [&] {
            trayHost.start(QStringLiteral("trayer"), {});
            ASSERT_TRUE(trayHost.waitForStarted());
            ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                                        std::chrono::seconds(20)));
            ASSERT_TRUE(window.isVisible());
            window.close();
            EXPECT_FALSE(window.isVisible());
            // Had closing quit, the loop would end before this runs.
            QTimer::singleShot(0, [&] {
                stillRunning = true;
                host::Tray::onMenuItem(QStringLiteral("quit"));
            });
        });
        QTimer::singleShot(60000, [] { QCoreApplication::exit(7); });
    };
    char name[] = "tideloom";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(host::run(1, argv, options), 0);
    EXPECT_TRUE(stillRunning) << "closing the window quit although a tray had appeared";
    trayHost.terminate();
    trayHost.waitForFinished();
}

} // namespace
