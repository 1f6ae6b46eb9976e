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
#include "tests/support/testsupport.h"
#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/bridge/errorlog.h"
#include "ui/connectors/servicesettings.h"
#include "ui/store/database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tideloom::test {

struct LogEntry {
    QString text;
    QString error;
};

class ConnectorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        host_ = std::make_unique<host::Host>(
            dir_.path(), host::HostOptions{std::vector<std::string>{
                             slack_.base(), microsoft_.base(), atlassian_.base()}});
        host_->opener().setLauncher(browser_.launcher());
        ui::setCommandTransport(&host_->bridge());
        ui::resetSharedDatabase();
        previousSink_ = ui::setErrorLogSink([this](const QString &text, const QString &error) {
            log_.push_back({text, error});
        });
        for (const char *service : {"tideloom-slack", "tideloom-outlook", "tideloom-jira"})
            deleteSecret(service);

        settings_ = ui::ServiceSettings{
            .slackBase = QString::fromStdString(slack_.base()),
            .slackClientId = QStringLiteral("12345678901234.56789012345678"),
            .msIdentityBase = QString::fromStdString(microsoft_.base()),
            .msGraphBase = QString::fromStdString(microsoft_.base()),
            .msClientId = QStringLiteral("6731de76-14a6-49ae-97bc-6eba6914391e"),
            .atlassianAuthBase = QString::fromStdString(atlassian_.base()),
            .atlassianApiBase = QString::fromStdString(atlassian_.base()),
            .atlassianAudience = QStringLiteral("api.atlassian.test"),
            .atlassianClientId = QStringLiteral("aBcDeFgHiJkLmNoPqRsTuVwXyZ012345"),
            .relayBase = QString::fromStdString(atlassian_.base()),
        };
    }

    void TearDown() override {
        ui::setErrorLogSink(previousSink_);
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
    template <typename T> std::string failureOf(QCoro::Task<T> &&task) {
        try {
            await(std::move(task));
        } catch (const std::exception &e) {
            return e.what();
        }
        ADD_FAILURE() << "the operation succeeded";
        return {};
    }

    std::vector<LogEntry> logged(const QString &text) const {
        std::vector<LogEntry> found;
        for (const auto &entry : log_) {
            if (entry.text == text)
                found.push_back(entry);
        }
        return found;
    }

    // Fakes first, so that they outlive the host that talks to them.
    fakes::FakeSlack slack_;
    fakes::FakeMicrosoft microsoft_;
    fakes::FakeAtlassian atlassian_;
    fakes::FakeBrowser browser_;
    QTemporaryDir dir_;
    std::unique_ptr<host::Host> host_;
    ui::ServiceSettings settings_;
    std::vector<LogEntry> log_;
    ui::ErrorLogSink previousSink_;
};

} // namespace tideloom::test
