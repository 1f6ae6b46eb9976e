#include "ui/store/store.h"

#include "ui/store/rowmapping.h"

#include <QHash>
#include <stdexcept>

namespace tideloom::ui {

namespace {

// One statement per mention. A conflicting id updates the stored row in place: whatever the
// source says now is written, but a row the user already finished keeps "done" (a later sync
// must not bring a dismissed or answered item back), along with the draft reply, due date and
// parent it had when the new record brings none. Every right-hand side reads the row as it was
// before this statement, so the CASEs see the stored status.
#define TIDELOOM_MENTION_COLUMNS                                                              \
    "INSERT INTO mentions\n"                                                                  \
    "        (id, connector_id, source, author, context_title, snippet, full_context, url,\n"  \
    "         due_date, urgency_bucket, draft_reply, thread_id, parent_id, status, created_at, " \
    "updated_at)\n"
#define TIDELOOM_MENTION_ON_CONFLICT                                                          \
    "       ON CONFLICT(id) DO UPDATE SET\n"                                                  \
    "         connector_id = excluded.connector_id,\n"                                        \
    "         source = excluded.source,\n"                                                    \
    "         author = excluded.author,\n"                                                    \
    "         context_title = excluded.context_title,\n"                                      \
    "         snippet = excluded.snippet,\n"                                                  \
    "         full_context = excluded.full_context,\n"                                        \
    "         url = excluded.url,\n"                                                          \
    "         due_date = CASE WHEN mentions.status = 'done'\n"                                \
    "           THEN coalesce(excluded.due_date, mentions.due_date) ELSE excluded.due_date END,\n" \
    "         urgency_bucket = excluded.urgency_bucket,\n"                                    \
    "         draft_reply = CASE WHEN mentions.status = 'done'\n"                             \
    "           THEN coalesce(excluded.draft_reply, mentions.draft_reply) ELSE "              \
    "excluded.draft_reply END,\n"                                                            \
    "         thread_id = excluded.thread_id,\n"                                              \
    "         parent_id = CASE WHEN mentions.status = 'done'\n"                               \
    "           THEN coalesce(excluded.parent_id, mentions.parent_id) ELSE excluded.parent_id " \
    "END,\n"                                                                                 \
    "         status = CASE WHEN mentions.status = 'done' THEN 'done' ELSE excluded.status END,\n" \
    "         created_at = excluded.created_at,\n"                                            \
    "         updated_at = excluded.updated_at"

constexpr const char *kUpsertMention =
    TIDELOOM_MENTION_COLUMNS
    "       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    TIDELOOM_MENTION_ON_CONFLICT;

// One sync's rows travel as one JSON text, an array of each mention's sixteen values in column
// order, and are written by the upsert above reading them from json_each in array order (the
// WHERE true lets SQLite tell the upsert clause from a join).
constexpr const char *kUpsertSyncedRows =
    TIDELOOM_MENTION_COLUMNS
    "       SELECT value ->> 0, value ->> 1, value ->> 2, value ->> 3, value ->> 4, "
    "value ->> 5,\n"
    "              value ->> 6, value ->> 7, value ->> 8, value ->> 9, value ->> 10, "
    "value ->> 11,\n"
    "              value ->> 12, value ->> 13, value ->> 14, value ->> 15\n"
    "         FROM json_each(?) WHERE true\n"
    TIDELOOM_MENTION_ON_CONFLICT ";\n";

#undef TIDELOOM_MENTION_COLUMNS
#undef TIDELOOM_MENTION_ON_CONFLICT

// A stored item still "new" that a complete listing no longer holds was dealt with at the
// source (mail read in another client).
constexpr const char *kRetireUnlisted =
    "UPDATE mentions SET status = 'done', updated_at = ?\n"
    " WHERE connector_id = ? AND status = 'new'\n"
    "   AND id NOT IN (SELECT value ->> 0 FROM json_each(?));\n";

constexpr const char *kUpdateMentionStatus =
    "UPDATE mentions SET status = ?, updated_at = ? WHERE id = ?";
// The whole list comes back as one row holding one JSON text, an array of each mention's
// sixteen values in column order, newest first: SQLite writes it far faster than the row
// objects would be built, and it is read into records without building JSON values.
constexpr const char *kListMentions =
    "SELECT json_group_array(json_array(id, connector_id, source, author, context_title, "
    "snippet,\n"
    "         full_context, url, due_date, urgency_bucket, draft_reply, thread_id, parent_id, "
    "status,\n"
    "         created_at, updated_at)) AS rows\n"
    "  FROM (SELECT * FROM mentions ORDER BY created_at DESC)";
constexpr const char *kGetConnection = "SELECT * FROM connections WHERE connector_id = ?";
constexpr const char *kListConnections = "SELECT * FROM connections";
constexpr const char *kSaveConnection =
    "INSERT OR REPLACE INTO connections (connector_id, provider, connected_as, status, "
    "connected_at)\n"
    "     VALUES (?, ?, ?, ?, ?)";
constexpr const char *kDeleteConnection = "DELETE FROM connections WHERE connector_id = ?";
constexpr const char *kLoadPreferences = "SELECT key, value FROM preferences";
constexpr const char *kSavePreference =
    "INSERT OR REPLACE INTO preferences (key, value) VALUES (?, ?)";

Json text(const QString &value) {
    return value.isNull() ? Json(nullptr) : Json(value.toStdString());
}

} // namespace

QCoro::Task<void> upsertMention(DatabaseHandle db, Mention mention) {
    co_await db.execute(kUpsertMention, mentionValues(mention));
}

QCoro::Task<bool> storeSyncedMentions(DatabaseHandle db, QString connectorId,
                                      QList<Mention> mentions, bool listingComplete) {
    Json rows = Json::array();
    for (const Mention &mention : mentions)
        rows.push_back(mentionValues(mention));
    const std::string rowsText = rows.dump();
    std::string query = "BEGIN IMMEDIATE;\n";
    Json values = Json::array();
    if (!mentions.isEmpty()) {
        query += kUpsertSyncedRows;
        values.push_back(rowsText);
    }
    if (listingComplete) {
        query += kRetireUnlisted;
        values.push_back(text(nowTimestamp()));
        values.push_back(text(connectorId));
        values.push_back(rowsText);
    }
    if (values.empty())
        co_return false;
    query += "COMMIT";
    co_await db.execute(std::move(query), std::move(values));
    co_return true;
}

QCoro::Task<void> updateMentionStatus(DatabaseHandle db, QString id, QString status) {
    Json values = Json::array();
    values.push_back(text(status));
    values.push_back(text(nowTimestamp()));
    values.push_back(text(id));
    co_await db.execute(kUpdateMentionStatus, std::move(values));
}

QCoro::Task<QList<Mention>> listMentions(DatabaseHandle db) {
    return listMentions(std::move(db), {});
}

QCoro::Task<QList<Mention>> listMentions(DatabaseHandle db, QList<Mention> known) {
    QList<Mention> mentions;
    {
        const Json rows = co_await db.select(kListMentions);
        const Json *text = nullptr;
        if (rows.size() == 1 && rows.front().is_object()) {
            const auto found = rows.front().find("rows");
            if (found != rows.front().end() && found->is_string())
                text = &*found;
        }
        if (!text)
            throw std::runtime_error("the stored mentions could not be read");
        mentions = mentionsFromRowsText(text->get_ref<const std::string &>());
    }
    QHash<QString, qsizetype> knownAt;
    knownAt.reserve(known.size());
    for (qsizetype i = 0; i < known.size(); ++i)
        knownAt.insert(known.at(i).id, i);
    for (Mention &mention : mentions) {
        const auto found = knownAt.constFind(mention.id);
        if (found != knownAt.constEnd() && known.at(*found) == mention)
            mention = known.at(*found);
    }
    co_return mentions;
}

QCoro::Task<std::optional<Connection>> getConnection(DatabaseHandle db, QString connectorId) {
    Json values = Json::array();
    values.push_back(text(connectorId));
    const Json rows = co_await db.select(kGetConnection, std::move(values));
    if (rows.empty())
        co_return std::nullopt;
    co_return connectionFromRow(rows.front());
}

QCoro::Task<QList<Connection>> listConnections(DatabaseHandle db) {
    const Json rows = co_await db.select(kListConnections);
    QList<Connection> connections;
    connections.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto &row : rows)
        connections.push_back(connectionFromRow(row));
    co_return connections;
}

QCoro::Task<void> saveConnection(DatabaseHandle db, Connection connection) {
    co_await db.execute(kSaveConnection, connectionValues(connection));
}

QCoro::Task<void> deleteConnection(DatabaseHandle db, QString connectorId) {
    Json values = Json::array();
    values.push_back(text(connectorId));
    co_await db.execute(kDeleteConnection, std::move(values));
}

QCoro::Task<Preferences> loadPreferences(DatabaseHandle db) {
    const Json rows = co_await db.select(kLoadPreferences);
    QHash<QString, QString> stored;
    for (const auto &row : rows) {
        const auto key = row.find("key");
        const auto value = row.find("value");
        if (key == row.end() || !key->is_string() || value == row.end() || !value->is_string())
            continue;
        stored.insert(QString::fromStdString(key->get<std::string>()),
                      QString::fromStdString(value->get<std::string>()));
    }
    co_return preferencesFromMap(stored);
}

QCoro::Task<void> savePreference(DatabaseHandle db, QString key, QString value) {
    Json values = Json::array();
    values.push_back(text(key));
    values.push_back(text(value));
    co_await db.execute(kSavePreference, std::move(values));
}

} // namespace tideloom::ui
