#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tideloom::ui {

// Enumerations are stored and passed as their lower-case texts.
namespace UrgencyBucket {
inline const QString Overdue = QStringLiteral("overdue");
inline const QString Today = QStringLiteral("today");
inline const QString Week = QStringLiteral("week");
inline const QString Someday = QStringLiteral("someday");
} // namespace UrgencyBucket

namespace MentionStatus {
inline const QString New = QStringLiteral("new");
inline const QString DraftReady = QStringLiteral("draft_ready");
inline const QString Snoozed = QStringLiteral("snoozed");
inline const QString Done = QStringLiteral("done");
} // namespace MentionStatus

namespace ConnectionStatus {
inline const QString Connected = QStringLiteral("connected");
inline const QString Disconnected = QStringLiteral("disconnected");
inline const QString Error = QStringLiteral("error");
} // namespace ConnectionStatus

namespace DigestCadence {
inline const QString Realtime = QStringLiteral("realtime");
inline const QString TwiceDaily = QStringLiteral("twice_daily");
inline const QString OnceDaily = QStringLiteral("once_daily");
} // namespace DigestCadence

// One item from a source that needs the user; one row of `mentions`.
struct Mention {
    QString id;
    QString connectorId;
    QString source;
    QString author;
    QString contextTitle;
    QString snippet;
    QString fullContext;
    QString url;
    std::optional<QString> dueDate;
    QString urgencyBucket;
    std::optional<QString> draftReply;
    std::optional<QString> threadId;
    std::optional<QString> parentId;
    QString status;
    QString createdAt;
    QString updatedAt;

    bool operator==(const Mention &) const = default;
};

// One connected source; one row of `connections`.
struct Connection {
    QString connectorId;
    QString provider;
    QString connectedAs;
    QString status;
    QString connectedAt;

    bool operator==(const Connection &) const = default;
};

// The user's settings and the scheduler's bookkeeping (key/value rows of `preferences`).
struct Preferences {
    std::optional<QString> userName;
    QString digestCadence = DigestCadence::TwiceDaily;
    bool quietHoursEnabled = true;
    QString quietHoursStart = QStringLiteral("21:00");
    QString quietHoursEnd = QStringLiteral("08:00");
    std::optional<QString> lastDigestSentAt;

    bool operator==(const Preferences &) const = default;
};

inline const Preferences DEFAULT_PREFERENCES{};

} // namespace tideloom::ui
