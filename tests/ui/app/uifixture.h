#pragma once

// What the application-root and view tests share: the real host with its database in a scratch
// directory, a command channel that can fail or hold chosen commands, connectors whose answers
// the test decides, the UI error log captured, and a clock that stands still.

#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "src/shell/dispatcher.h"
#include "tests/support/errorlog.h"
#include "tests/support/mentions.h"
#include "tests/support/scratchhost.h"
#include "tests/support/testsupport.h"
#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/bridge/errorlog.h"
#include "ui/connectors/connector.h"
#include "ui/connectors/registry.h"
#include "ui/store/database.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimeZone>
#include <coroutine>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tideloom::test {

// Passes commands on to the host, except those a rule fails (with a text of its choosing) or
// holds back until released. A rule matches a command name and, optionally, a part of the SQL
// text.
class ControlledTransport : public ui::CommandTransport {
  public:
    explicit ControlledTransport(ui::CommandTransport &inner) : inner_(inner) {}

    void invoke(const std::string &name, const ui::Json &args, Done done) override {
        sent.push_back(name);
        const std::string query = args.contains("query") && args["query"].is_string()
                                      ? args["query"].get<std::string>()
                                      : std::string();
        for (const Rule &rule : failures_) {
            if (rule.matches(name, query)) {
                done(false, nullptr, rule.text);
                return;
            }
        }
        for (const Rule &rule : holds_) {
            if (rule.matches(name, query)) {
                held_.push_back({name, args, std::move(done)});
                return;
            }
        }
        inner_.invoke(name, args, std::move(done));
    }

    void failWith(std::string name, std::string text, std::string queryPart = {}) {
        failures_.push_back({std::move(name), std::move(queryPart), std::move(text)});
    }
    void hold(std::string name, std::string queryPart = {}) {
        holds_.push_back({std::move(name), std::move(queryPart), {}});
    }
    void clearRules() {
        failures_.clear();
        holds_.clear();
    }
    std::size_t heldCount() const { return held_.size(); }
    // Lets every held command go on to the host, and stops holding.
    void releaseHeld() {
        holds_.clear();
        auto held = std::move(held_);
        held_.clear();
        for (auto &call : held)
            inner_.invoke(call.name, call.args, std::move(call.done));
    }
    std::size_t count(const std::string &name) const {
        return std::size_t(std::count(sent.begin(), sent.end(), name));
    }

    std::vector<std::string> sent;

  private:
    struct Rule {
        std::string name;
        std::string queryPart;
        std::string text;
        bool matches(const std::string &n, const std::string &query) const {
            return n == name && (queryPart.empty() || query.find(queryPart) != std::string::npos);
        }
    };
    struct Held {
        std::string name;
        ui::Json args;
        Done done;
    };
    ui::CommandTransport &inner_;
    std::vector<Rule> failures_;
    std::vector<Rule> holds_;
    std::vector<Held> held_;
};

// Something a fake connector's operation can wait on until the test opens it.
class Gate {
  public:
    bool isOpen = false;
    void open() {
        isOpen = true;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto handle : waiting)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    auto wait() {
        struct Awaiter {
            Gate &gate;
            bool await_ready() const { return gate.isOpen; }
            void await_suspend(std::coroutine_handle<> handle) { gate.waiting_.push_back(handle); }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }

  private:
    std::vector<std::coroutine_handle<>> waiting_;
};

// A connector whose items, sign-in and replies the test decides.
class FakeConnector : public ui::Connector {
  public:
    FakeConnector(QString id, QString name, bool canReply = true)
        : Connector({.id = id,
                     .name = std::move(name),
                     .icon = id + QStringLiteral(".svg"),
                     .capabilities = {.canReply = canReply, .supportsThreads = true},
                     .keychainService = QStringLiteral("tideloom-") + id}),
          canReply_(canReply) {}

    QCoro::Task<ui::ConnectResult> connect() override {
        ++connectCalls;
        if (signInGate)
            co_await signInGate->wait();
        if (connectFailure)
            std::rethrow_exception(connectFailure);
        co_return ui::ConnectResult{id(), connectedAs};
    }
    QCoro::Task<void> disconnect() override {
        ++disconnectCalls;
        if (signInGate)
            co_await signInGate->wait();
        if (disconnectFailure)
            std::rethrow_exception(disconnectFailure);
    }
    QCoro::Task<std::vector<ui::RawMention>> fetchMentions(ui::SyncCursor) override {
        ++fetchCalls;
        if (fetchGate)
            co_await fetchGate->wait();
        if (fetchFailure)
            std::rethrow_exception(fetchFailure);
        std::vector<ui::RawMention> raw;
        for (const ui::Mention &m : items)
            raw.push_back({id(), rowOf(m)});
        co_return raw;
    }
    ui::Mention normalize(const ui::RawMention &raw) const override {
        return ui::mentionFromRow(raw.payload);
    }

    bool hasSendReply() const override { return canReply_; }
    QCoro::Task<void> sendReply(ui::Mention mention, QString text) override {
        if (replyGate)
            co_await replyGate->wait();
        replies.push_back({mention.id, text});
        if (sendFailure)
            std::rethrow_exception(sendFailure);
    }

    QList<ui::Mention> items;
    QString connectedAs = QStringLiteral("Acme workspace");
    // What an operation fails with, if anything.
    std::exception_ptr connectFailure;
    std::exception_ptr disconnectFailure;
    std::exception_ptr fetchFailure;
    std::exception_ptr sendFailure;
    Gate *signInGate = nullptr;
    Gate *replyGate = nullptr;
    Gate *fetchGate = nullptr;
    int connectCalls = 0;
    int disconnectCalls = 0;
    int fetchCalls = 0;
    std::vector<std::pair<QString, QString>> replies;

  private:
    bool canReply_;
};

// A failure carrying a message, as the connectors raise them.
inline std::exception_ptr failure(const char *message) {
    return std::make_exception_ptr(std::runtime_error(message));
}
// A failure without any words of its own.
inline std::exception_ptr wordlessFailure() {
    return std::make_exception_ptr(42);
}

class UiFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        host_.start();
        transport_ = std::make_unique<ControlledTransport>(host_->bridge());
        ui::setCommandTransport(transport_.get());
        ui::resetSharedDatabase();
        ui::setClock(&clock_);
        registry_->registerConnector(slack_);
        registry_->registerConnector(outlook_);
        registry_->registerConnector(jira_);
    }

    void TearDown() override {
        // Let work still in flight reach the host, and its answers come back, before it goes.
        transport_->releaseHeld();
        settle();
        ui::setClock(nullptr);
        ui::resetSharedDatabase();
        ui::setCommandTransport(nullptr);
    }

    // Runs until no command is in flight and no answer waits to be delivered.
    void settle() {
        std::size_t sent = 0;
        do {
            sent = transport_->sent.size();
            host_->dispatcher().waitForDone(5000);
            QCoreApplication::processEvents();
        } while (transport_->sent.size() != sent);
    }

    ui::DatabaseHandle database() { return await(ui::getDatabase()); }

    void seed(const QList<ui::Mention> &mentions) {
        const ui::DatabaseHandle db = database();
        for (const ui::Mention &m : mentions)
            await(ui::upsertMention(db, m));
    }

    // The stored value of a preference, or none.
    std::optional<QString> storedPreference(const QString &key) {
        const ui::Json rows = await(database().select("SELECT value FROM preferences WHERE key = ?",
                                                      ui::Json::array({key.toStdString()})));
        if (rows.empty())
            return std::nullopt;
        return QString::fromStdString(rows[0]["value"].get<std::string>());
    }

    std::optional<QString> storedStatus(const QString &mentionId) {
        const ui::Json rows = await(database().select("SELECT status FROM mentions WHERE id = ?",
                                                      ui::Json::array({mentionId.toStdString()})));
        if (rows.empty())
            return std::nullopt;
        return QString::fromStdString(rows[0]["status"].get<std::string>());
    }

    std::vector<LogEntry> logged(const QString &text) const { return log_.logged(text); }

    std::shared_ptr<ui::ConnectorRegistry> registry_ = std::make_shared<ui::ConnectorRegistry>();
    std::shared_ptr<FakeConnector> slack_ =
        std::make_shared<FakeConnector>(QStringLiteral("slack"), QStringLiteral("Slack"));
    std::shared_ptr<FakeConnector> outlook_ =
        std::make_shared<FakeConnector>(QStringLiteral("outlook"), QStringLiteral("Outlook"));
    std::shared_ptr<FakeConnector> jira_ = std::make_shared<FakeConnector>(
        QStringLiteral("jira"), QStringLiteral("Jira & Confluence"), false);

    ScratchHost host_;
    std::unique_ptr<ControlledTransport> transport_;
    // Saturday 1 June 2024, 10:30 UTC; the local zone is UTC.
    ui::FixedClock clock_{QDateTime(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc()),
                          QTimeZone::utc()};
    ErrorLogCapture log_;
};

} // namespace tideloom::test
