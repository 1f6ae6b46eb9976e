#pragma once

// What the connector tests share: the real host (dispatcher, relay, listener, keychain,
// opener, SQL) in a scratch directory, the fake services, the fake browser behind the opener,
// and the UI error log captured.

#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "src/services/opener.h"
#include "tests/fakes/fakeatlassian.h"
#include "tests/fakes/fakebrowser.h"
#include "tests/fakes/fakemicrosoft.h"
#include "tests/fakes/fakeslack.h"
#include "tests/support/errorlog.h"
#include "tests/support/fakeservices.h"
#include "tests/support/scratchhost.h"
#include "tests/support/testsupport.h"
#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/connectors/servicesettings.h"
#include "ui/store/database.h"

#include <gtest/gtest.h>
#include <memory>
#include <source_location>

namespace tideloom::test {

class ConnectorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        host_.start(host::HostOptions{
            std::vector<std::string>{slack_.base(), microsoft_.base(), atlassian_.base()}});
        host_->opener().setLauncher(browser_.launcher());
        ui::setCommandTransport(&host_->bridge());
        ui::resetSharedDatabase();
        for (const char *service : {"tideloom-slack", "tideloom-outlook", "tideloom-jira"})
            deleteSecret(service);
        settings_ = fakeServiceSettings(slack_.base(), microsoft_.base(), atlassian_.base());
    }

    void TearDown() override {
        ui::setClock(nullptr);
        ui::setCommandTransport(nullptr);
    }

    // The keychain, read and written through the host's own commands.
    shell::Json secret(const std::string &service) {
        const auto reply = call(host_->dispatcher(), "keychain_get",
                                {{"service", service}, {"account", "oauth-token"}});
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.value;
    }
    void setSecret(const std::string &service, const std::string &text) {
        const auto reply =
            call(host_->dispatcher(), "keychain_set",
                 {{"service", service}, {"account", "oauth-token"}, {"secret", text}});
        ASSERT_TRUE(reply.ok) << reply.error;
    }
    void deleteSecret(const std::string &service) {
        const auto reply = call(host_->dispatcher(), "keychain_delete",
                                {{"service", service}, {"account", "oauth-token"}});
        ASSERT_TRUE(reply.ok) << reply.error;
    }

    ui::DatabaseHandle database() { return await(ui::getDatabase()); }

    // The text of a task's failure; fails the test when the task succeeds.
    template <typename T>
    std::string failureOf(QCoro::Task<T> &&task,
                          std::source_location where = std::source_location::current()) {
        try {
            await(std::move(task), kAwaitLimit, where);
        } catch (const std::exception &e) {
            return e.what();
        }
        ADD_FAILURE() << "the operation succeeded";
        return {};
    }

    std::vector<LogEntry> logged(const QString &text) const { return log_.logged(text); }

    // Fakes first, so that they outlive the host that talks to them.
    fakes::FakeSlack slack_;
    fakes::FakeMicrosoft microsoft_;
    fakes::FakeAtlassian atlassian_;
    fakes::FakeBrowser browser_;
    ScratchHost host_;
    ui::ServiceSettings settings_;
    ErrorLogCapture log_;
};

} // namespace tideloom::test
