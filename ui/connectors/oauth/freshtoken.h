#pragma once

#include "ui/connectors/oauth/tokenrecord.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace tideloom::ui {

// Exchanges a refresh token for a new record, stores it and answers it.
using TokenRefresher = std::function<QCoro::Task<TokenRecord>(QString refreshToken)>;

// Whether the record's access token is to be refreshed before use: 60 seconds or less remain
// until its `expiresAt` (by ui::clock()), or that does not read as a time. Whether a refresh
// token exists is not looked at.
bool tokenExpiresSoon(const TokenRecord &record);

// The record to use: unchanged while more than 60 seconds remain, unchanged without a refresh
// token (expired or not), otherwise the refreshed one.
QCoro::Task<TokenRecord> ensureFreshToken(TokenRecord record, TokenRefresher refresh);

} // namespace tideloom::ui
