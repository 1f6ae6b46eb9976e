#include "src/window/appicon.h"
#include "src/window/mainwindow.h"
#include "src/window/tray.h"
#include "tests/support/testsupport.h"
#include "ui/app/uilayer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using tideloom::host::MainWindow;
using tideloom::host::Tray;

namespace {

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(&engine);
        tideloom::ui::installUi(&engine);
        window->setSource(tideloom::ui::rootUrl());
        ASSERT_EQ(window->status(), QQuickView::Ready);
        window->show();
        ASSERT_TRUE(tideloom::test::waitUntil([&] { return window->isExposed(); }));
    }
    void TearDown() override { tideloom::ui::shutdownUi(); }

    QQmlEngine engine;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Window, OpensWithItsTitleAndSizes) {
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->title(), "Tideloom");
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->minimumSize(), QSize(960, 640));
    EXPECT_EQ(window->maximumSize(), QSize((1 << 24) - 1, (1 << 24) - 1));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tideloom::host::findMainWindow(), window.get());
}

TEST_F(Window, ClosingHidesAndTheTrayShowsTheSamePageAgain) {
    QQuickItem *root = window->rootObject();
    ASSERT_NE(root, nullptr);
    root->setProperty("testMarker", 42); // dynamic state that a reload would lose

    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(window->isVisible());

    // Only a left click, reported on release, shows it.
    Tray::onActivated(QSystemTrayIcon::Context);
    Tray::onActivated(QSystemTrayIcon::DoubleClick);
    Tray::onActivated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(window->isVisible());
    Tray::onActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rootObject(), root);
    EXPECT_EQ(root->property("testMarker").toInt(), 42);
}

TEST_F(Window, ShowRestoresAMinimizedWindow) {
    window->showMinimized();
    Tray::onMenuItem(QStringLiteral("show"));
    EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
    Tray::onMenuItem(QStringLiteral("no-such-item"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Window, DrawsThePageBackground) {
    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    // Sample an area the views leave as plain page (right edge, bottom).
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3).name(), "#faf8f5");
}

TEST_F(Window, QuitEndsTheLoopWithStatusZeroEvenWhileHidden) {
    window->hide();
    QTimer::singleShot(0, [] { Tray::onMenuItem(QStringLiteral("quit")); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Window, CtrlWHidesAndCtrlQQuits) {
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->rootObject() != nullptr, true);

    window->show();
    QTimer::singleShot(0,
                       [this] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(TrayIcon, HasTheMenuTooltipAndImage) {
    Tray tray;
    EXPECT_EQ(tray.icon()->toolTip(), "Tideloom");
    const auto actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Show Tideloom");
    EXPECT_EQ(actions[1]->text(), "Quit");
    for (auto *action : actions) {
        EXPECT_FALSE(action->isSeparator());
        EXPECT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
    // The tray shows the application's own icon, the picture the icon theme installs.
    EXPECT_EQ(tray.icon()->icon().pixmap(128).toImage(),
              tideloom::host::appIcon().pixmap(128).toImage());
    const QImage image = tray.icon()->icon().pixmap(128).toImage();
    ASSERT_EQ(image.size(), QSize(128, 128));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);               // transparent corner
    EXPECT_EQ(image.pixelColor(64, 64).name(), "#ffffff");      // white centre dot
    EXPECT_EQ(image.pixelColor(20, 64).name(), "#3d7ea6");      // the square
    EXPECT_EQ(image.pixelColor(64, 64 - 36).name(), "#9ebfd3"); // the ring
    EXPECT_EQ(image.pixelColor(120, 8).alpha(), 0);             // no mark: corner clear
}

TEST(TrayIcon, SaysHowManyWaitAndMarksUnseenItems) {
    Tray tray;
    const struct {
        int count;
        bool unseen;
        QString tooltip;
    } cases[] = {
        {4, true, QStringLiteral("Tideloom \u2014 4 waiting")},
        {1, false, QStringLiteral("Tideloom \u2014 1 waiting")},
        {0, false, QStringLiteral("Tideloom")},
        {12, true, QStringLiteral("Tideloom \u2014 12 waiting")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tooltip.toStdString());
        tray.setWaiting(c.count, c.unseen);
        EXPECT_EQ(tray.icon()->toolTip(), c.tooltip);
        const QImage image = tray.icon()->icon().pixmap(128).toImage();
        // The mark covers the top-right corner of the square, which is blue without it.
        const QColor corner = image.pixelColor(108, 20);
        if (c.unseen) {
            EXPECT_EQ(corner.alpha(), 255);
            EXPECT_GT(corner.red(), corner.blue());
        } else {
            EXPECT_EQ(image, tideloom::host::appIcon().pixmap(128).toImage());
        }
        // The centre of the picture stays the same either way.
        EXPECT_EQ(image.pixelColor(64, 64).name(), "#ffffff");
    }
}

} // namespace
