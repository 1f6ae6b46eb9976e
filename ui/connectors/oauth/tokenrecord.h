#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tideloom::ui {

// A connector's tokens, kept only in the keychain as one JSON object whose fields keep the
// order they were written in.
using TokenRecord = nlohmann::ordered_json;

// The keychain account every token record lives under.
inline const QString kTokenAccount = QStringLiteral("oauth-token");

// The record stored under `service`, or none when there is no entry or it is empty. A stored
// text that is not a JSON object fails with a fixed text that quotes nothing of it.
QCoro::Task<std::optional<TokenRecord>> readTokenRecord(QString service);
// Replaces the record stored under `service`.
QCoro::Task<void> storeTokenRecord(QString service, TokenRecord record);
// Removes the record under `service`; a missing one counts as removed.
QCoro::Task<void> deleteTokenRecord(QString service);
// How many removals of the record under `service` this process has asked for. Work that read
// the record and then waited (a token refresh, a fetch) compares it with the count it started
// from to learn that the source was disconnected meanwhile.
quint64 tokenRecordRemovals(const QString &service);

// When a token answer's access token runs out: now (ui::clock()) plus its `expires_in`
// seconds, 3600 when it carries none, as a timestamp text.
QString expiresAtFrom(const nlohmann::json &tokenAnswer);

} // namespace tideloom::ui
