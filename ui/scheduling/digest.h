#pragma once

#include "ui/bridge/clock.h"
#include "ui/store/records.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The timing rules of the background poll: when it runs, when a digest falls due, when the
// user does not want to be disturbed, and what the one notification says.
//
// "Local" time is always the time zone of the QDateTime handed in: the poll passes
// ui::clock().nowLocal(), tests pass an instant in whatever zone they stand in.
namespace tideloom::ui {

// The period of the background poll: five minutes.
inline constexpr int POLL_INTERVAL_MS = 300000;

// The local times of day at which a digest falls due, per cadence. "realtime" has no slots.
inline const QMap<QString, QStringList> DIGEST_SLOTS{
    {DigestCadence::TwiceDaily, {QStringLiteral("09:00"), QStringLiteral("16:00")}},
    {DigestCadence::OnceDaily, {QStringLiteral("09:00")}},
};

// The lower bound of a digest that never ran: the start of the Unix epoch, as a timestamp text.
inline const QString EPOCH_TIMESTAMP = QStringLiteral("1970-01-01T00:00:00.000Z");

// A cadence that is neither "realtime" nor a key of DIGEST_SLOTS.
class UnknownCadenceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Minutes after midnight of a "HH:MM" text. A missing or empty part counts as 0 (so "" is
// midnight and "9" is 09:00). A part that is not a number makes the text unreadable: none.
std::optional<double> minutesOfDay(const QString &timeOfDay);

// Whether `now` (read in its own time zone, seconds ignored) falls inside the user's quiet
// hours. The start minute is quiet, the end minute is not; a window whose start is after its
// end runs past midnight; equal bounds or an unreadable bound are never quiet.
bool isQuietHours(const Preferences &preferences, const QDateTime &now = clock().nowLocal());

// The latest digest slot of `now`'s own calendar day that is at or before `now` and strictly
// after the last handled slot (or the epoch when none was handled). None for "realtime", when
// no such slot exists, or when `lastDigestSentAt` names no readable time. Throws
// UnknownCadenceError for a cadence without slots.
std::optional<QDateTime> latestDueDigestSlot(const QString &cadence,
                                             const std::optional<QString> &lastDigestSentAt,
                                             const QDateTime &now);

// The title and body of the one notification about `items` (at least one item).
struct NotificationText {
    QString title;
    QString body;
    // One item: "mention:" + its id, so a click opens it and its handling withdraws it. More:
    // "digest", so each digest replaces the one before.
    QString tag;
    // The desktop's category when every item is of one kind: "im.received" for Slack,
    // "email.arrived" for Outlook; else empty.
    QString category;

    bool operator==(const NotificationText &) const = default;
};
NotificationText notificationTextFor(const QList<Mention> &items);
// The tag of the notification about one mention.
QString mentionNotificationTag(const QString &mentionId);
inline constexpr const char *kDigestNotificationTag = "digest";

// A time as the UI layer writes it: UTC, milliseconds, trailing "Z".
QString utcTimestampText(const QDateTime &time);

} // namespace tideloom::ui
