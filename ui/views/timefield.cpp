#include "ui/views/timefield.h"

namespace tideloom::ui {

namespace {
bool allDigits(const QString &text) {
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

TimeEntry checkTimeText(const QString &fieldText) {
    const qsizetype colon = fieldText.indexOf(QLatin1Char(':'));
    const QString hours = colon < 0 ? fieldText : fieldText.left(colon);
    const QString minutes = colon < 0 ? QString() : fieldText.mid(colon + 1);
    if (hours.size() > 2 || minutes.size() > 2 || !allDigits(hours) || !allDigits(minutes))
        return TimeEntry::Impossible;
    // Each place is judged as soon as it is typed: "3" can never start an hour.
    if (!hours.isEmpty() && hours.at(0) > QLatin1Char('2'))
        return TimeEntry::Impossible;
    if (hours.size() == 2 && hours.toInt() > 23)
        return TimeEntry::Impossible;
    if (!minutes.isEmpty() && minutes.at(0) > QLatin1Char('5'))
        return TimeEntry::Impossible;
    if (hours.size() == 2 && minutes.size() == 2)
        return TimeEntry::Complete;
    return TimeEntry::Unfinished;
}

QString timeEntryHint(TimeEntry entry) {
    if (entry != TimeEntry::Impossible)
        return {};
    return QStringLiteral("Not a time — use 00:00 to 23:59");
}

QuietTimeField::QuietTimeField(Stored stored, Store store, QObject *parent)
    : QObject(parent), stored_(std::move(stored)), store_(std::move(store)), text_(stored_()) {}

void QuietTimeField::edit(const QString &fieldText) {
    typedIn_ = true;
    text_ = fieldText;
    entry_ = checkTimeText(fieldText);
    emit checked();
    if (entry_ == TimeEntry::Complete && fieldText != stored_())
        store_(fieldText);
}

void QuietTimeField::finish() {
    if (entry_ != TimeEntry::Complete)
        show(stored_());
}

void QuietTimeField::storedChanged() {
    if (!typedIn_)
        show(stored_());
}

void QuietTimeField::show(const QString &text) {
    text_ = text;
    entry_ = TimeEntry::Complete;
    emit checked();
    emit textReset();
}

} // namespace tideloom::ui
