#include "ui/connectors/oauth/tokenrecord.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/store/rowmapping.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace tideloom::ui {

namespace {
constexpr qint64 kDefaultLifetimeSecs = 3600;
// Tokens live for minutes or hours. A lifetime outside [0, one year] is bounded, so a wild
// answer (a huge or fractional number) still gives a representable expiry time.
constexpr qint64 kLongestLifetimeSecs = 365LL * 24 * 60 * 60;

// The record is all secrets, so no part of it goes into the failure, which is logged and may
// be shown: not the JSON reader's message either, which quotes the text it stopped at.
constexpr const char *kUnreadableRecord =
    "The stored sign-in is unreadable; connect the source again";

QHash<QString, quint64> &removalCounts() {
    static QHash<QString, quint64> counts;
    return counts;
}

// Built outside the coroutines: g++ 12 cannot compile a braced JSON initializer inside one.
Json entryArgs(const QString &service) {
    return Json{{"service", service.toStdString()}, {"account", kTokenAccount.toStdString()}};
}
} // namespace

QCoro::Task<std::optional<TokenRecord>> readTokenRecord(QString service) {
    const Json stored = co_await invokeCommand("keychain_get", entryArgs(service));
    if (!stored.is_string() || stored.get<std::string>().empty())
        co_return std::nullopt;
    TokenRecord record = TokenRecord::parse(stored.get<std::string>(), nullptr, false);
    if (!record.is_object())
        throw std::runtime_error(kUnreadableRecord);
    co_return record;
}

QCoro::Task<void> storeTokenRecord(QString service, TokenRecord record) {
    Json args = entryArgs(service);
    args["secret"] = record.dump();
    co_await invokeCommand("keychain_set", std::move(args));
}

QCoro::Task<void> deleteTokenRecord(QString service) {
    // Counted when asked, not when done: a refresh answered after this point must not store.
    ++removalCounts()[service];
    co_await invokeCommand("keychain_delete", entryArgs(service));
}

quint64 tokenRecordRemovals(const QString &service) {
    return removalCounts().value(service);
}

QString expiresAtFrom(const nlohmann::json &tokenAnswer) {
    qint64 lifetime = kDefaultLifetimeSecs;
    if (tokenAnswer.is_object()) {
        auto it = tokenAnswer.find("expires_in");
        if (it != tokenAnswer.end() && it->is_number_unsigned())
            lifetime = qint64(std::min<std::uint64_t>(it->get<std::uint64_t>(),
                                                      kLongestLifetimeSecs));
        else if (it != tokenAnswer.end() && it->is_number_integer())
            lifetime = it->get<qint64>();
        else if (it != tokenAnswer.end() && it->is_number_float())
            lifetime = qint64(std::clamp(it->get<double>(), 0.0, double(kLongestLifetimeSecs)));
    }
    lifetime = std::clamp<qint64>(lifetime, 0, kLongestLifetimeSecs);
    return isoTimestamp(clock().nowUtc().addSecs(lifetime));
}

} // namespace tideloom::ui
