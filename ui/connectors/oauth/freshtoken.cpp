#include "ui/connectors/oauth/freshtoken.h"

#include "ui/bridge/clock.h"
#include "ui/connectors/jsonfields.h"

#include <QDateTime>

namespace tideloom::ui {

namespace {
constexpr qint64 kRefreshMarginMs = 60000;
}

bool tokenExpiresSoon(const TokenRecord &record) {
    const auto expiresAt = textField(record, "expiresAt");
    if (!expiresAt)
        return true;
    const QDateTime expiry = QDateTime::fromString(*expiresAt, Qt::ISODateWithMs);
    if (!expiry.isValid())
        return true;
    return clock().nowUtc().msecsTo(expiry) <= kRefreshMarginMs;
}

QCoro::Task<TokenRecord> ensureFreshToken(TokenRecord record, TokenRefresher refresh) {
    if (!tokenExpiresSoon(record))
        co_return record;
    const auto refreshToken = nonEmptyTextField(record, "refreshToken");
    if (!refreshToken)
        co_return record;
    co_return co_await refresh(*refreshToken);
}

} // namespace tideloom::ui
