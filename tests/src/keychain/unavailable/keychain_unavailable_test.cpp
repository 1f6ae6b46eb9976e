/*
 * Checks how the keychain commands fail when there is no store to talk to: well-formed calls
 * report an access failure, while calls with an empty name get the same name error as usual. The
 * table of calls is run twice against one host, so a failure that left the command queue stuck or
 * changed a later answer would show.
 */
#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

// This program runs on a session bus where nothing serves the Secret Service.

using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::call;

namespace {

TEST(KeychainWithoutSecretService, EveryCommandAnswersAnAccessFailure) {
    tideloom::host::Host host(QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config"));
    // The part after the prefix is the D-Bus error message passed through unchanged, so this text
    // depends on the bus's own wording.
    const std::string unavailable =
        "Couldn't access platform secure storage: The name org.freedesktop.secrets was not "
        "provided by any .service files";
    struct Case {
        const char *command;
        Json args;
        std::string error;
    };
    // The last two rows would yield the access failure if the store were contacted before the
    // names were checked.
    const std::vector<Case> cases = {
        {"keychain_get", {{"service", "tideloom-slack"}, {"account", "oauth-token"}}, unavailable},
        {"keychain_set",
         {{"service", "tideloom-slack"}, {"account", "oauth-token"}, {"secret", "{}"}},
         unavailable},
        {"keychain_delete",
         {{"service", "tideloom-slack"}, {"account", "oauth-token"}},
         unavailable},
        // The name checks still come first.
        {"keychain_get",
         {{"service", ""}, {"account", "oauth-token"}},
         "Attribute service is invalid: cannot be empty"},
        {"keychain_set",
         {{"service", "tideloom-slack"}, {"account", ""}, {"secret", ""}},
         "Attribute user is invalid: cannot be empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const Reply reply = call(host.dispatcher(), c.command, c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    // Each failure leaves the host answering: a second round gives the same texts.
    for (const auto &c : cases)
        EXPECT_EQ(call(host.dispatcher(), c.command, c.args).error, c.error);
}

} // namespace
