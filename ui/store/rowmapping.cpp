#include "ui/store/rowmapping.h"

#include "ui/bridge/clock.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace tideloom::ui {

namespace {

// The text of a column value: strings as they are, NULL (or an absent column) as a null
// QString; any other kind, which the UI layer never writes, as its JSON text.
QString textOf(const Json *value) {
    if (!value || value->is_null())
        return {};
    if (value->is_string()) {
        const auto &text = value->get_ref<const std::string &>();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return QString::fromStdString(value->dump());
}

std::optional<QString> optionalTextOf(const Json *value) {
    QString text = textOf(value);
    if (text.isNull())
        return std::nullopt;
    return text;
}

// The values of the named columns of a row (nullptr where a column is absent), found in one
// walk: a row object keeps its keys in key order, and so does `names`.
template <std::size_t N>
std::array<const Json *, N> columnsOf(const Json &row,
                                      const std::array<std::string_view, N> &names) {
    std::array<const Json *, N> values{};
    if (!row.is_object())
        return values;
    const auto &fields = row.get_ref<const Json::object_t &>();
    auto field = fields.begin();
    for (std::size_t i = 0; i < N && field != fields.end(); ++i) {
        while (field != fields.end() && std::string_view(field->first) < names[i])
            ++field;
        if (field != fields.end() && field->first == names[i])
            values[i] = &field->second;
    }
    return values;
}

// The columns of `mentions`, in key order.
enum MentionColumn {
    Author,
    ConnectorId,
    ContextTitle,
    CreatedAt,
    DraftReply,
    DueDate,
    FullContext,
    Id,
    ParentId,
    Snippet,
    Source,
    Status,
    ThreadId,
    UpdatedAt,
    UrgencyBucketColumn,
    Url,
    MentionColumnCount
};
constexpr std::array<std::string_view, MentionColumnCount> kMentionColumns = {
    "author",       "connector_id", "context_title",  "created_at", "draft_reply", "due_date",
    "full_context", "id",           "parent_id",      "snippet",    "source",      "status",
    "thread_id",    "updated_at",   "urgency_bucket", "url"};
static_assert(std::is_sorted(kMentionColumns.begin(), kMentionColumns.end()));

enum ConnectionColumn {
    ConnectedAs,
    ConnectedAt,
    ConnectionConnectorId,
    Provider,
    ConnectionStatusColumn,
    ConnectionColumnCount
};
constexpr std::array<std::string_view, ConnectionColumnCount> kConnectionColumns = {
    "connected_as", "connected_at", "connector_id", "provider", "status"};
static_assert(std::is_sorted(kConnectionColumns.begin(), kConnectionColumns.end()));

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
    const auto c = columnsOf(row, kMentionColumns);
    Mention m;
    m.id = textOf(c[Id]);
    m.connectorId = textOf(c[ConnectorId]);
    m.source = textOf(c[Source]);
    m.author = textOf(c[Author]);
    m.contextTitle = textOf(c[ContextTitle]);
    m.snippet = textOf(c[Snippet]);
    m.fullContext = textOf(c[FullContext]);
    m.url = textOf(c[Url]);
    m.dueDate = optionalTextOf(c[DueDate]);
    m.urgencyBucket = textOf(c[UrgencyBucketColumn]);
    m.draftReply = optionalTextOf(c[DraftReply]);
    m.threadId = optionalTextOf(c[ThreadId]);
    m.parentId = optionalTextOf(c[ParentId]);
    m.status = textOf(c[Status]);
    m.createdAt = textOf(c[CreatedAt]);
    m.updatedAt = textOf(c[UpdatedAt]);
    return m;
}

namespace {

// Takes the rows text apart as nlohmann's parser reads it: the outer array, each row's array,
// and in it strings, nulls or (never written by the UI layer) other scalars.
class RowsTextReader {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    QList<Mention> mentions;

    bool null() { return value(QString()); }
    bool boolean(bool v) { return value(QString::fromLatin1(v ? "true" : "false")); }
    bool number_integer(number_integer_t v) { return value(QString::number(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(QString::number(v)); }
    bool number_float(number_float_t v, const string_t &) {
        return value(QString::fromStdString(Json(v).dump()));
    }
    bool string(string_t &v) {
        return value(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())));
    }
    bool binary(binary_t &) { return fail(); }
    bool start_object(std::size_t) { return fail(); }
    bool key(string_t &) { return fail(); }
    bool end_object() { return fail(); }
    bool start_array(std::size_t) {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ != 1)
            return fail();
        depth_ = 2;
        column_ = 0;
        current_ = Mention{};
        return true;
    }
    bool end_array() {
        if (depth_ == 2) {
            if (column_ != MentionColumnCount)
                return fail();
            mentions.push_back(std::move(current_));
            depth_ = 1;
            return true;
        }
        depth_ = 0;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) {
        return fail();
    }
    bool failed() const { return failed_; }

  private:
    bool fail() {
        failed_ = true;
        return false;
    }
    bool value(QString text) {
        if (depth_ != 2 || column_ >= MentionColumnCount)
            return fail();
        Mention &m = current_;
        const auto optional = [&]() -> std::optional<QString> {
            if (text.isNull())
                return std::nullopt;
            return std::move(text);
        };
        switch (column_++) {
        case 0: m.id = std::move(text); break;
        case 1: m.connectorId = std::move(text); break;
        case 2: m.source = std::move(text); break;
        case 3: m.author = std::move(text); break;
        case 4: m.contextTitle = std::move(text); break;
        case 5: m.snippet = std::move(text); break;
        case 6: m.fullContext = std::move(text); break;
        case 7: m.url = std::move(text); break;
        case 8: m.dueDate = optional(); break;
        case 9: m.urgencyBucket = std::move(text); break;
        case 10: m.draftReply = optional(); break;
        case 11: m.threadId = optional(); break;
        case 12: m.parentId = optional(); break;
        case 13: m.status = std::move(text); break;
        case 14: m.createdAt = std::move(text); break;
        default: m.updatedAt = std::move(text); break;
        }
        return true;
    }

    int depth_ = 0;
    int column_ = 0;
    Mention current_;
    bool failed_ = false;
};

} // namespace

QList<Mention> mentionsFromRowsText(const std::string &text) {
    RowsTextReader reader;
    const bool ok = Json::sax_parse(text, &reader);
    if (!ok || reader.failed())
        throw std::runtime_error("the stored mentions could not be read");
    return std::move(reader.mentions);
}

Json mentionValues(const Mention &m) {
    return Json::array({valueOf(m.id), valueOf(m.connectorId), valueOf(m.source), valueOf(m.author),
                        valueOf(m.contextTitle), valueOf(m.snippet), valueOf(m.fullContext),
                        valueOf(m.url), valueOf(m.dueDate), valueOf(m.urgencyBucket),
                        valueOf(m.draftReply), valueOf(m.threadId), valueOf(m.parentId),
                        valueOf(m.status), valueOf(m.createdAt), valueOf(m.updatedAt)});
}

Connection connectionFromRow(const Json &row) {
    const auto c = columnsOf(row, kConnectionColumns);
    Connection connection;
    connection.connectorId = textOf(c[ConnectionConnectorId]);
    connection.provider = textOf(c[Provider]);
    connection.connectedAs = textOf(c[ConnectedAs]);
    connection.status = textOf(c[ConnectionStatusColumn]);
    connection.connectedAt = textOf(c[ConnectedAt]);
    return connection;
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
