#include "ui/scheduling/digest.h"

#include <QRegularExpression>
#include <QTime>

namespace tideloom::ui {

namespace {

// One part of a time-of-day text: blank reads as 0, otherwise it must be a plain decimal
// number (optionally signed, with a fraction or an exponent).
std::optional<double> readPart(const QString &part) {
    const QString trimmed = part.trimmed();
    if (trimmed.isEmpty())
        return 0.0;
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed.toDouble();
}

int localMinuteOf(const QDateTime &time) {
    const QTime t = time.time();
    return t.hour() * 60 + t.minute();
}

} // namespace

std::optional<double> minutesOfDay(const QString &timeOfDay) {
    const QStringList parts = timeOfDay.split(QLatin1Char(':'));
    const auto hours = readPart(parts.value(0));
    const auto minutes = readPart(parts.value(1));
    if (!hours || !minutes)
        return std::nullopt;
    return *hours * 60 + *minutes;
}

bool isQuietHours(const Preferences &preferences, const QDateTime &now) {
    if (!preferences.quietHoursEnabled)
        return false;
    const auto start = minutesOfDay(preferences.quietHoursStart);
    const auto end = minutesOfDay(preferences.quietHoursEnd);
    if (!start || !end)
        return false;
    const double minute = localMinuteOf(now);
    if (*start > *end)
        return minute >= *start || minute < *end;
    return minute >= *start && minute < *end;
}

std::optional<QDateTime> latestDueDigestSlot(const QString &cadence,
                                             const std::optional<QString> &lastDigestSentAt,
                                             const QDateTime &now) {
    if (cadence == DigestCadence::Realtime)
        return std::nullopt;
    const auto cadenceSlots = DIGEST_SLOTS.constFind(cadence);
    if (cadenceSlots == DIGEST_SLOTS.constEnd())
        throw UnknownCadenceError(
            QStringLiteral("Unknown digest cadence \"%1\"").arg(cadence).toStdString());

    const QDateTime lowerBound =
        QDateTime::fromString(lastDigestSentAt.value_or(EPOCH_TIMESTAMP), Qt::ISODateWithMs);
    // No slot is "after" a time that cannot be read.
    if (!lowerBound.isValid())
        return std::nullopt;

    std::optional<QDateTime> latest;
    for (const QString &slotText : *cadenceSlots) {
        const QStringList parts = slotText.split(QLatin1Char(':'));
        // Same calendar day and zone as `now`, at the slot's hours and minutes.
        QDateTime slot = now;
        slot.setTime(QTime(parts.value(0).toInt(), parts.value(1).toInt()));
        if (slot <= now && slot > lowerBound && (!latest || slot > *latest))
            latest = slot;
    }
    return latest;
}

QString mentionNotificationTag(const QString &mentionId) {
    return QStringLiteral("mention:") + mentionId;
}

namespace {
QString categoryFor(const QList<Mention> &items) {
    QString connector;
    for (const Mention &item : items) {
        if (!connector.isEmpty() && item.connectorId != connector)
            return {};
        connector = item.connectorId;
    }
    if (connector == QLatin1String("slack"))
        return QStringLiteral("im.received");
    if (connector == QLatin1String("outlook"))
        return QStringLiteral("email.arrived");
    return {};
}
} // namespace

NotificationText notificationTextFor(const QList<Mention> &items) {
    if (items.size() == 1) {
        const Mention &item = items.front();
        return {QStringLiteral("1 new thing needs you"),
                item.contextTitle + QStringLiteral(" \u00B7 ") + item.author,
                mentionNotificationTag(item.id), categoryFor(items)};
    }
    return {QStringLiteral("%1 new things need you").arg(items.size()),
            QStringLiteral("Open Tideloom to see what's new."),
            QString::fromLatin1(kDigestNotificationTag), categoryFor(items)};
}

QString utcTimestampText(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace tideloom::ui
