#include "ui/connectors/ratelimit.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace tideloom::ui {

namespace {

constexpr std::chrono::seconds kUnreadable{60};
constexpr std::chrono::seconds kLongest{24 * 60 * 60};

QString displayText(const QString &service, std::chrono::seconds wait) {
    return QStringLiteral("%1 asked to wait %2 s before the next request")
        .arg(service)
        .arg(wait.count());
}

// The three forms a recipient must accept: IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"),
// the obsolete RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime's
// ("Sun Nov  6 08:49:37 1994"). All are UTC.
std::optional<QDateTime> readHttpDate(const QString &text, const QDateTime &now) {
    const QLocale c = QLocale::c();
    const QString simplified = text.simplified();
    for (const QString &format : {QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"),
                                  QStringLiteral("ddd MMM d hh:mm:ss yyyy")}) {
        QDateTime moment = c.toDateTime(simplified, format);
        if (moment.isValid()) {
            moment.setTimeZone(QTimeZone::utc());
            return moment;
        }
    }
    // The weekday is left out of the reading: Qt checks it against the date, and the date's
    // century is known only below.
    static const QRegularExpression weekday(QStringLiteral("^[A-Za-z]+, "));
    QString rest = simplified;
    if (!rest.contains(weekday))
        return std::nullopt;
    rest.remove(weekday);
    QDateTime moment = c.toDateTime(rest, QStringLiteral("dd-MMM-yy hh:mm:ss 'GMT'"));
    if (!moment.isValid())
        return std::nullopt;
    moment.setTimeZone(QTimeZone::utc());
    // A two-digit year is this century's, unless that lies more than fifty years ahead: then
    // it is the last century's.
    const int thisYear = now.toUTC().date().year();
    int year = thisYear / 100 * 100 + moment.date().year() % 100;
    if (year > thisYear + 50)
        year -= 100;
    return moment.addYears(year - moment.date().year());
}

} // namespace

RateLimitedError::RateLimitedError(QString service, std::chrono::seconds retryAfter)
    : std::runtime_error(displayText(service, retryAfter).toStdString()), retryAfter_(retryAfter) {}

std::chrono::seconds retryAfterSeconds(const std::optional<QString> &value, const QDateTime &now) {
    if (!value)
        return kUnreadable;
    const QString text = value->trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(text).hasMatch()) {
        // Too many digits for a number is still a long wait, not an unreadable one.
        bool ok = false;
        const qulonglong seconds = text.toULongLong(&ok);
        if (!ok || seconds > static_cast<qulonglong>(kLongest.count()))
            return kLongest;
        return std::chrono::seconds(static_cast<qint64>(seconds));
    }
    const auto moment = readHttpDate(text, now);
    if (!moment)
        return kUnreadable;
    const qint64 seconds = now.secsTo(*moment);
    return std::chrono::seconds(std::clamp<qint64>(seconds, 0, kLongest.count()));
}

} // namespace tideloom::ui
