// The real executable against a running copy on the test's private session bus: the command
// line, the second start that shows the first copy's window, and a start with no bus at all.

#include "src/lib.h"
#include "src/window/tray.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tideloom;

namespace {

const QString kExecutable = QStringLiteral(TIDELOOM_EXECUTABLE);

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// Starts the executable and waits, with the event loop running, until it ends.
Finished runExecutable(const QStringList &arguments, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kExecutable, arguments);
    Finished finished;
    const bool ended = test::waitUntil([&] { return process.state() == QProcess::NotRunning; },
                                       std::chrono::seconds(30));
    EXPECT_TRUE(ended) << "tideloom " << arguments.join(' ').toStdString() << " did not end";
    if (!ended) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    finished.status = process.exitCode();
    finished.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    finished.err = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

struct CommandLineCase {
    QStringList arguments;
    int status;
    QString out; // contained in standard output
    QString err; // contained in standard error
};

TEST(CommandLine, AnswersWithoutADisplayAndRefusesWhatItDoesNotKnow) {
    // No platform at all: a start that reached the window system would abort.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const std::vector<CommandLineCase> cases = {
        {{"--version"}, 0, "Tideloom 0.0.1\n", ""},
        {{"-v"}, 0, "Tideloom 0.0.1\n", ""},
        {{"--help"}, 0, "Usage: tideloom [options]", ""},
        {{"-h"}, 0, "--hidden", ""},
        {{"--bogus"}, 2, "", "Unknown option 'bogus'."},
        {{"--hidden", "--help-all"}, 2, "", "Unknown option 'help-all'."},
        {{"-platform", "offscreen"}, 2, "", "Unknown option"},
        {{"inbox"}, 2, "", "unexpected argument 'inbox'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Finished finished = runExecutable(c.arguments, environment);
        EXPECT_EQ(finished.status, c.status);
        if (c.status == 0) {
            EXPECT_TRUE(finished.out.contains(c.out)) << finished.out.toStdString();
            EXPECT_TRUE(finished.err.isEmpty()) << finished.err.toStdString();
        } else {
            EXPECT_TRUE(finished.err.contains(c.err)) << finished.err.toStdString();
            // The usage follows the complaint, so the person sees what is accepted.
            EXPECT_TRUE(finished.err.contains("Usage: tideloom [options]"));
            EXPECT_TRUE(finished.out.isEmpty()) << finished.out.toStdString();
        }
    }
    const Finished version = runExecutable({"--version"}, environment);
    EXPECT_EQ(version.out, "Tideloom 0.0.1\n");
}

// The running copy is this test's own run(), started hidden as the login autostart starts it;
// the second copy is the executable as a launcher starts it.
TEST(SingleInstance, ASecondStartShowsTheRunningWindowAndEnds) {
    host::RunOptions options;
    bool checked = false;
    options.onStarted = [&checked](host::Host &, QQuickWindow &window) {
        QTimer::singleShot(0, &window, [&checked, &window] {
            EXPECT_FALSE(window.isVisible()) << "--hidden showed the window";

            const Finished second = runExecutable({}, QProcessEnvironment::systemEnvironment());
            EXPECT_EQ(second.status, 0) << second.err.toStdString();
            EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
            EXPECT_TRUE(test::waitUntil([&] { return window.isVisible(); }))
                << "the running copy's window was not shown";
            EXPECT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == &window; }))
                << "the running copy's window did not take the focus";

            // Once more while it is already shown, now minimized.
            window.showMinimized();
            const Finished third = runExecutable({}, QProcessEnvironment::systemEnvironment());
            EXPECT_EQ(third.status, 0);
            EXPECT_TRUE(
                test::waitUntil([&] { return !(window.windowStates() & Qt::WindowMinimized); }));
            checked = true;
            host::Tray::onMenuItem(QStringLiteral("quit"));
        });
    };
    char name[] = "tideloom";
    char hidden[] = "--hidden";
    char *argv[] = {name, hidden, nullptr};
    EXPECT_EQ(host::run(2, argv, options), 0);
    EXPECT_TRUE(checked);

    // The name went with the copy that held it: the next start runs and is the one copy.
    bool ranAgain = false;
    host::RunOptions again;
    again.onStarted = [&ranAgain](host::Host &, QQuickWindow &window) {
        EXPECT_TRUE(window.isVisible());
        ranAgain = true;
        QTimer::singleShot(0, [] { host::Tray::onMenuItem(QStringLiteral("quit")); });
    };
    char *plain[] = {name, nullptr};
    EXPECT_EQ(host::run(1, plain, again), 0);
    EXPECT_TRUE(ranAgain);
}

// Without a session bus nobody can be asked, so each start runs as the only one.
TEST(SingleInstance, WithoutASessionBusTheStartRuns) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + data.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kExecutable, {QStringLiteral("--hidden")});
    // Running means the UI layer opened its database.
    const QString database =
        QDir(data.path()).filePath(QStringLiteral("app.tideloom.desktop/tideloom.db"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return QFileInfo::exists(database) || process.state() == QProcess::NotRunning; },
        std::chrono::seconds(30)));
    EXPECT_EQ(process.state(), QProcess::Running) << "ended with " << process.exitCode() << ": "
                                                  << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(database));
    process.terminate();
    process.waitForFinished();
}

} // namespace

namespace {

// Where the desktop offers no tray (as here), a hidden window could never come back: closing
// it ends the application instead, with status 0.
TEST(NoTray, ClosingTheWindowQuits) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    host::RunOptions options;
    bool closed = false;
    options.onStarted = [&closed](host::Host &, QQuickWindow &window) {
        QTimer::singleShot(0, &window, [&closed, &window] {
            closed = true;
            window.close();
        });
        // Had closing only hidden the window, the loop would run on: end it, with another
        // status, so the test fails instead of hanging.
        QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(7); });
    };
    char name[] = "tideloom";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(host::run(1, argv, options), 0);
    EXPECT_TRUE(closed);
}

} // namespace
