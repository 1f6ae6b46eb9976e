/*
 * Turns raw values into short display texts: elapsed time, initials, 12-hour times and failure
 * messages. The free functions do the work, and the TextHelpers methods at the end forward to them
 * for QML. Relative times depend on the shared clock for both the current moment and the zone of
 * texts without an offset.
 */
#include "ui/theme/texthelpers.h"

#include "ui/bridge/clock.h"

#include <QStringList>

namespace tideloom::ui {

namespace {

// Division rounding towards negative infinity, so "halves up" holds for negative spans too.
qint64 floorDiv(qint64 a, qint64 b) {
    // C++ division truncates towards zero, so a remainder with differing signs means one step
    // further down: -90000 / 60000 gives -1, corrected to -2.
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A moment as a script engine reads ISO 8601 text: a date alone is midnight UTC, a date and
// time without an offset is local time (the clock's zone).
QDateTime parseMoment(const QString &text) {
    const QString trimmed = text.trimmed();
    QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!moment.isValid())
        return {};
    // Without this case a bare date would count as midnight in a local zone and shift by that
    // zone's offset.
    if (!trimmed.contains(u'T'))
        return QDateTime(moment.date(), QTime(0, 0), QTimeZone::utc());
    // Local time here means the text named no offset. The same wall time is placed in the clock's
    // zone, which may differ from the machine's.
    if (moment.timeSpec() == Qt::LocalTime)
        return QDateTime(moment.date(), moment.time(), clock().zone());
    return moment;
}

// A part of "HH:MM": empty counts as 0, digits as their number, anything else as not a time.
std::optional<int> timePart(const QString &part) {
    const QString digits = part.trimmed();
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const int value = digits.toInt(&ok);
    // toInt accepts a leading plus sign, so it is refused separately. The empty check above
    // guarantees that front() has a character to read.
    if (!ok || value < 0 || digits.front() == u'+')
        return std::nullopt;
    return value;
}

} // namespace

QString relativeTime(const QString &isoMoment) {
    return relativeTime(parseMoment(isoMoment));
}

QString relativeTime(const QDateTime &moment) {
    if (!moment.isValid())
        return {};
    // Each step rounds the previous, already whole, number: 59m30s is 60 minutes, so "1h ago".
    const qint64 elapsedMs = moment.msecsTo(clock().nowUtc());
    // Adding half a minute before the floor rounds halves up: 89,999 ms is 1 minute, 90,000 ms is
    // 2. A future moment gives 0 or less and ends at the next test.
    const qint64 minutes = floorDiv(elapsedMs + 30'000, 60'000);
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    // Rounds minutes / 60 in whole numbers by doubling both sides: 89 gives 238 / 120 = 1, 90
    // gives 240 / 120 = 2. Days below work alike, turning over to 2 at 36 hours.
    const qint64 hours = floorDiv(2 * minutes + 60, 120);
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = floorDiv(2 * hours + 24, 48);
    return QStringLiteral("%1d ago").arg(days);
}

QString initials(const QString &name) {
    const QStringList pieces = name.simplified().split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    // Characters are code points, so a name starting with an emoji is not cut in half.
    const auto firstChars = [](const QString &piece, int count) {
        const QList<uint> points = piece.toUcs4();
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()),
                                 std::min<qsizetype>(count, points.size()));
    };
    if (pieces.size() == 1)
        return firstChars(pieces.front(), 2).toUpper();
    // Words after the second are ignored.
    return (firstChars(pieces.at(0), 1) + firstChars(pieces.at(1), 1)).toUpper();
}

QString formatTime12h(const QString &time) {
    const QStringList parts = time.split(u':');
    // value() yields an empty string where a part is absent, so "14" becomes "2:00 PM". Parts
    // after the minute are not read.
    const std::optional<int> hour = timePart(parts.value(0));
    const std::optional<int> minute = timePart(parts.value(1));
    if (!hour || !minute)
        return time;
    // Hours 0 and 12 both show as 12, while 21 shows as 9.
    const int shownHour = *hour % 12 == 0 ? 12 : *hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(shownHour)
        .arg(*minute, 2, 10, QLatin1Char('0'))
        .arg(*hour >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

QString errorText(std::exception_ptr failure, const QString &fallback) {
    if (!failure)
        return fallback;
    // An exception_ptr can't be inspected directly; rethrowing lets the handlers sort it by type.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (const std::string &text) {
        return QString::fromStdString(text);
    } catch (const char *text) {
        return text ? QString::fromUtf8(text) : fallback;
    } catch (...) {
        return fallback;
    }
}

QString errorText(const std::exception &failure, const QString &) {
    return QString::fromUtf8(failure.what());
}

QString errorText(const QVariant &failure, const QString &fallback) {
    // Requires the exact type, because toString() would also convert a number such as 42 to text.
    if (failure.metaType() == QMetaType::fromType<QString>())
        return failure.toString();
    return fallback;
}

QString errorTextOfScriptValue(const QJSValue &failure, const QString &fallback) {
    if (failure.isError())
        return failure.property(QStringLiteral("message")).toString();
    if (failure.isString())
        return failure.toString();
    // A C++ value wrapped for script is unwrapped and judged by the QVariant overload.
    if (failure.isVariant())
        return errorText(failure.toVariant(), fallback);
    return fallback;
}

QString TextHelpers::relativeTime(const QString &isoMoment) const {
    // The ui:: prefix is required: inside the class the plain name finds this method, which would
    // call itself.
    return ui::relativeTime(isoMoment);
}

QString TextHelpers::initials(const QString &name) const {
    return ui::initials(name);
}

QString TextHelpers::formatTime12h(const QString &time) const {
    return ui::formatTime12h(time);
}

QString TextHelpers::errorText(const QJSValue &failure) const {
    return errorTextOfScriptValue(failure);
}

QString TextHelpers::errorText(const QJSValue &failure, const QString &fallback) const {
    return errorTextOfScriptValue(failure, fallback);
}

} // namespace tideloom::ui
