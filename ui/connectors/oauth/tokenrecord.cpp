#include "ui/connectors/oauth/tokenrecord.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/store/rowmapping.h"

#include <stdexcept>

namespace tideloom::ui {

namespace {
constexpr qint64 kDefaultLifetimeSecs = 3600;

// Built outside the coroutines: g++ 12 cannot compile a braced JSON initializer inside one.
Json entryArgs(const QString &service) {
    return Json{{"service", service.toStdString()}, {"account", kTokenAccount.toStdString()}};
}
} // namespace

QCoro::Task<std::optional<TokenRecord>> readTokenRecord(QString service) {
    const Json stored = co_await invokeCommand("keychain_get", entryArgs(service));
    if (!stored.is_string() || stored.get<std::string>().empty())
        co_return std::nullopt;
    try {
        co_return TokenRecord::parse(stored.get<std::string>());
    } catch (const nlohmann::json::exception &e) {
        throw std::runtime_error(e.what());
    }
}

QCoro::Task<void> storeTokenRecord(QString service, TokenRecord record) {
    Json args = entryArgs(service);
    args["secret"] = record.dump();
    co_await invokeCommand("keychain_set", std::move(args));
}

QCoro::Task<void> deleteTokenRecord(QString service) {
    co_await invokeCommand("keychain_delete", entryArgs(service));
}

QString expiresAtFrom(const nlohmann::json &tokenAnswer) {
    qint64 lifetime = kDefaultLifetimeSecs;
    if (tokenAnswer.is_object()) {
        auto it = tokenAnswer.find("expires_in");
        if (it != tokenAnswer.end() && it->is_number())
            lifetime = it->get<qint64>();
    }
    return isoTimestamp(clock().nowUtc().addSecs(lifetime));
}

} // namespace tideloom::ui
