#pragma once

#include "ui/store/database.h"
#include "ui/store/records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace tideloom::ui {

// The statements the whole UI layer runs against the database. Each sends one host command
// and passes a host failure on unchanged (a CommandError carrying the host's text).

// Writes a mention as its connector normalized it. A stored row that the user finished
// ("done") stays done, and keeps its draft reply, due date and parent when the new record has
// none; every other row takes the new record whole.
QCoro::Task<void> upsertMention(DatabaseHandle db, Mention mention);
// Writes one sync's mentions of `connectorId` as upsertMention writes each, in list order,
// and, when `listingComplete`, marks done every stored mention of that connector still "new"
// that the list does not hold, stamped with the current time. One transaction: either all of
// it is stored or, on failure, none of it. Answers whether there was anything to write (no
// mentions and an incomplete listing send nothing).
QCoro::Task<bool> storeSyncedMentions(DatabaseHandle db, QString connectorId,
                                      QList<Mention> mentions, bool listingComplete);
// Sets a mention's status and stamps updated_at with the current time.
QCoro::Task<void> updateMentionStatus(DatabaseHandle db, QString id, QString status);
// Every stored mention, newest created_at first.
QCoro::Task<QList<Mention>> listMentions(DatabaseHandle db);
// The same list; a record equal to one in `known` (matched by id) is that record, sharing its
// texts, so reading an unchanged list again costs little more than the list itself.
QCoro::Task<QList<Mention>> listMentions(DatabaseHandle db, QList<Mention> known);

// The stored connection of a connector, or none.
QCoro::Task<std::optional<Connection>> getConnection(DatabaseHandle db, QString connectorId);
// Every stored connection (no particular order).
QCoro::Task<QList<Connection>> listConnections(DatabaseHandle db);
QCoro::Task<void> saveConnection(DatabaseHandle db, Connection connection);
QCoro::Task<void> deleteConnection(DatabaseHandle db, QString connectorId);

// The stored preferences, with defaults for every key not stored.
QCoro::Task<Preferences> loadPreferences(DatabaseHandle db);
// Stores one preference; `value` is its text form (boolText for booleans).
QCoro::Task<void> savePreference(DatabaseHandle db, QString key, QString value);

} // namespace tideloom::ui
