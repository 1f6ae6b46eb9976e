#include "ui/store/rowmapping.h"

#include "ui/bridge/clock.h"

namespace tideloom::ui {

namespace {

// The text of a column value: strings as they are, NULL (or an absent column) as a null
// QString; any other kind, which the UI layer never writes, as its JSON text.
QString textOf(const Json &row, const char *column) {
    const auto it = row.find(column);
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_string()) {
        const auto &text = it->get_ref<const std::string &>();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return QString::fromStdString(it->dump());
}

std::optional<QString> optionalTextOf(const Json &row, const char *column) {
    QString text = textOf(row, column);
    if (text.isNull())
        return std::nullopt;
    return text;
}

Json valueOf(const QString &text) {
    if (text.isNull())
        return nullptr;
    return text.toStdString();
}

Json valueOf(const std::optional<QString> &text) {
    return text ? valueOf(*text) : Json(nullptr);
}

} // namespace

QString isoTimestamp(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString nowTimestamp() {
    return isoTimestamp(clock().nowUtc());
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

Mention mentionFromRow(const Json &row) {
    Mention m;
    m.id = textOf(row, "id");
    m.connectorId = textOf(row, "connector_id");
    m.source = textOf(row, "source");
    m.author = textOf(row, "author");
    m.contextTitle = textOf(row, "context_title");
    m.snippet = textOf(row, "snippet");
    m.fullContext = textOf(row, "full_context");
    m.url = textOf(row, "url");
    m.dueDate = optionalTextOf(row, "due_date");
    m.urgencyBucket = textOf(row, "urgency_bucket");
    m.draftReply = optionalTextOf(row, "draft_reply");
    m.threadId = optionalTextOf(row, "thread_id");
    m.parentId = optionalTextOf(row, "parent_id");
    m.status = textOf(row, "status");
    m.createdAt = textOf(row, "created_at");
    m.updatedAt = textOf(row, "updated_at");
    return m;
}

Json mentionValues(const Mention &m) {
    return Json::array({valueOf(m.id), valueOf(m.connectorId), valueOf(m.source), valueOf(m.author),
                        valueOf(m.contextTitle), valueOf(m.snippet), valueOf(m.fullContext),
                        valueOf(m.url), valueOf(m.dueDate), valueOf(m.urgencyBucket),
                        valueOf(m.draftReply), valueOf(m.threadId), valueOf(m.parentId),
                        valueOf(m.status), valueOf(m.createdAt), valueOf(m.updatedAt)});
}

Connection connectionFromRow(const Json &row) {
    Connection c;
    c.connectorId = textOf(row, "connector_id");
    c.provider = textOf(row, "provider");
    c.connectedAs = textOf(row, "connected_as");
    c.status = textOf(row, "status");
    c.connectedAt = textOf(row, "connected_at");
    return c;
}

Json connectionValues(const Connection &c) {
    return Json::array({valueOf(c.connectorId), valueOf(c.provider), valueOf(c.connectedAs),
                        valueOf(c.status), valueOf(c.connectedAt)});
}

Preferences preferencesFromMap(const QHash<QString, QString> &stored) {
    Preferences p = DEFAULT_PREFERENCES;
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = stored.constFind(QLatin1String(key));
        if (it == stored.constEnd())
            return std::nullopt;
        return *it;
    };
    if (auto v = text("userName"))
        p.userName = *v;
    if (auto v = text("digestCadence"))
        p.digestCadence = *v;
    if (auto v = text("quietHoursEnabled"))
        p.quietHoursEnabled = (*v == QLatin1String("true"));
    if (auto v = text("quietHoursStart"))
        p.quietHoursStart = *v;
    if (auto v = text("quietHoursEnd"))
        p.quietHoursEnd = *v;
    if (auto v = text("lastDigestSentAt"))
        p.lastDigestSentAt = *v;
    return p;
}

} // namespace tideloom::ui
