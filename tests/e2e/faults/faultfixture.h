#pragma once

// What the fault tests share: an empty data folder, sources that are already signed in, and
// one in-process run of the application driven through its window.

#include "src/db/sqlcomponent.h"
#include "src/host/host.h"
#include "src/lib.h"
#include "src/shell/dispatcher.h"
#include "src/window/tray.h"
#include "tests/e2e/driver.h"
#include "tests/fakes/fakemicrosoft.h"
#include "tests/fakes/fakeslack.h"

#include <QDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace tideloom::test {

inline constexpr const char *kSlackToken = "xoxp-fault-test";
inline constexpr const char *kGraphToken = "ms-fault-test";

// The application's data folder in the scratch home, emptied.
inline QString freshDataDir() {
    const QString dir = host::Host::defaultConfigDir();
    EXPECT_TRUE(dir.startsWith(qEnvironmentVariable("TIDELOOM_TEST_SCRATCH")))
        << "the data directory must be the scratch one: " << dir.toStdString();
    QDir(dir).removeRecursively();
    return dir;
}

// Signed in to the given sources, as a person who connected them earlier: the token records
// in the keychain, the connections and the user's name in the database.
inline void seedSignedIn(fakes::FakeSlack *slack, fakes::FakeMicrosoft *microsoft) {
    host::Host host;
    const auto ok = [](const shell::Reply &reply) { EXPECT_TRUE(reply.ok) << reply.error; };
    const auto execute = [&](const std::string &sql) {
        ok(call(host.dispatcher(), "plugin:sql|execute",
                {{"db", "sqlite:tideloom.db"}, {"query", sql}, {"values", Json::array()}}));
    };
    const auto store = [&](const std::string &service, const Json &record) {
        ok(call(host.dispatcher(), "keychain_set",
                {{"service", service}, {"account", "oauth-token"}, {"secret", record.dump()}}));
    };
    ok(call(host.dispatcher(), "plugin:sql|load", {{"db", "sqlite:tideloom.db"}}));
    execute("INSERT INTO preferences (key, value) VALUES ('userName', 'Ada')");
    if (slack) {
        slack->acceptToken(kSlackToken);
        store("tideloom-slack", {{"accessToken", kSlackToken}, {"userId", "U0SELF"}, {"teamId", "T0FAKE"}});
        execute("INSERT INTO connections (connector_id, provider, connected_as, status, "
                "connected_at) VALUES ('slack', 'slack', 'Fake Workspace', 'connected', "
                "'2024-06-01T08:00:00.000Z')");
    }
    if (microsoft) {
        microsoft->acceptAccessToken(kGraphToken);
        store("tideloom-outlook", {{"accessToken", kGraphToken},
                                   {"refreshToken", "ms-fault-refresh"},
                                   {"expiresAt", "2099-01-01T00:00:00.000Z"},
                                   {"accountEmail", "ada@example.test"}});
        execute("INSERT INTO connections (connector_id, provider, connected_as, status, "
                "connected_at) VALUES ('outlook', 'outlook', 'ada@example.test', 'connected', "
                "'2024-06-01T08:00:00.000Z')");
    }
    host.sql().closeAll();
}

// One run of the application through run(), as the executable starts it: `script` acts on
// the window from inside the event loop, then Quit is chosen in the tray menu.
inline int runApplication(std::function<void(host::Host &, WindowDriver &)> script,
                          host::RunOptions options = {}) {
    options.onStarted = [script](host::Host &host, QQuickWindow &window) {
        QTimer::singleShot(0, &window, [&host, &window, script] {
            WindowDriver driver(window);
            if (waitUntil([&] { return window.isExposed(); }))
                script(host, driver);
            else
                ADD_FAILURE() << "the window never showed";
            host::Tray::onMenuItem(QStringLiteral("quit"));
        });
    };
    char name[] = "tideloom";
    char *argv[] = {name, nullptr};
    int argc = 1;
    return host::run(argc, argv, options);
}

} // namespace tideloom::test
