// The host as a connector sees it inside a fuzz target: every command is answered at once,
// the relay's answers taken in turn from the fuzz input. Header only; one per target.
//
// The input is a run of answers separated by the byte 0xFF (never part of UTF-8 text). Each
// answer's first byte picks the HTTP status the relay reports (200, 200, 200, 429, 401, 403,
// 500, 404 by its lowest three bits); the rest is the body, parsed as JSON when it is JSON and
// passed on as a JSON string otherwise (as the relay does with a body it cannot read).

#pragma once

#include "ui/bridge/commandbridge.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <QUrlQuery>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace tideloom::fuzz {

using ui::Json;

inline std::vector<std::string> splitAnswers(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    return parts;
}

class FuzzedHost : public ui::CommandTransport {
  public:
    FuzzedHost(std::vector<std::string> answers, std::string tokenRecord)
        : answers_(std::move(answers)), tokenRecord_(std::move(tokenRecord)) {}

    void invoke(const std::string &name, const Json &args, Done done) override {
        if (name == "keychain_get")
            return done(true, Json(tokenRecord_), {});
        if (name == "keychain_set") {
            stored = args.value("secret", std::string());
            return done(true, nullptr, {});
        }
        if (name == "keychain_delete")
            return done(true, nullptr, {});
        if (name == "await_oauth_callback") {
            callback_ = std::move(done);
            return;
        }
        if (name == "plugin:opener|open_url") {
            // The sign-in comes back with the state the authorize address carries.
            const QUrlQuery query(QUrl(QString::fromStdString(args.value("url", ""))));
            done(true, nullptr, {});
            if (callback_) {
                Done callback = std::move(callback_);
                callback_ = nullptr;
                callback(true,
                         Json{{"code", "fuzz-code"},
                              {"state", query.queryItemValue(QStringLiteral("state")).toStdString()}},
                         {});
            }
            return;
        }
        if (name.rfind("http_", 0) == 0) {
            if (next_ >= answers_.size())
                return done(false, nullptr, "error sending request for url (fuzz): connection refused");
            const std::string &answer = answers_[next_++];
            static const int statuses[] = {200, 200, 200, 429, 401, 403, 500, 404};
            const int status = answer.empty() ? 200 : statuses[std::uint8_t(answer[0]) & 7];
            const std::string text = answer.empty() ? std::string() : answer.substr(1);
            Json body = Json::parse(text, nullptr, false);
            if (body.is_discarded())
                body = Json(text);
            if (args.value("withStatus", false)) {
                Json envelope{{"status", status}, {"body", body}};
                if (status == 429 && !text.empty())
                    envelope["retryAfter"] = text.substr(0, 8);
                return done(true, envelope, {});
            }
            if (status != 200)
                return done(false, nullptr, "HTTP status " + std::to_string(status));
            return done(true, body, {});
        }
        done(false, nullptr, "unknown command " + name);
    }

    // The last record the connector stored in the keychain.
    std::string stored;

  private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
    std::string tokenRecord_;
    Done callback_;
};

namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> captured(QCoro::Task<T> task, std::exception_ptr *error) {
    try {
        co_return co_await task;
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}
} // namespace detail

// Runs the task to its end; none when it failed (its error in `error`).
template <typename T> std::optional<T> run(QCoro::Task<T> &&task, std::exception_ptr *error) {
    return QCoro::waitFor(detail::captured(std::move(task), error));
}

// The application object the UI layer's replies resume through, made once.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance()
                                       ? QCoreApplication::instance()
                                       : new QCoreApplication(argc, argv);
    (void)app;
}

} // namespace tideloom::fuzz
