#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tideloom::ui {

// What a 24-hour time field holds as the user types into it ("HH:MM" with some places still
// blank, as a masked field reports it: "2:", "22:3", ":").
enum class TimeEntry {
    Complete,   // a time of day, "00:00" to "23:59"
    Unfinished, // places still blank, and what is there can still become a time
    Impossible, // no way to finish it into a time ("25:", "12:7", letters)
};
TimeEntry checkTimeText(const QString &fieldText);
// The short line under a field that cannot become a time; empty otherwise.
QString timeEntryHint(TimeEntry entry);

// One quiet-hours time field: what it shows, whether that is wrong, and when it is stored.
// Only a complete time is stored; an impossible one shows in the danger colour with a hint;
// a field left unfinished (or emptied) shows the stored time again.
class QuietTimeField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textReset)
    Q_PROPERTY(bool invalid READ invalid NOTIFY checked)
    Q_PROPERTY(QString hint READ hint NOTIFY checked)

  public:
    using Stored = std::function<QString()>;
    using Store = std::function<void(QString value)>;
    QuietTimeField(Stored stored, Store store, QObject *parent = nullptr);

    QString text() const { return text_; }
    bool invalid() const { return entry_ == TimeEntry::Impossible; }
    QString hint() const { return timeEntryHint(entry_); }
    bool typedIn() const { return typedIn_; }

    // The user changed the field's text.
    Q_INVOKABLE void edit(const QString &fieldText);
    // The user is done with the field (Enter, or the focus went elsewhere).
    Q_INVOKABLE void finish();
    // The stored value changed under the field (the stored preferences arrived): show it,
    // unless the user has typed in the field by then.
    void storedChanged();

  signals:
    // The field should show `text` now.
    void textReset();
    void checked();

  private:
    void show(const QString &text);

    Stored stored_;
    Store store_;
    QString text_;
    TimeEntry entry_ = TimeEntry::Complete;
    bool typedIn_ = false;
};

} // namespace tideloom::ui
