#pragma once

#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <stdexcept>

namespace tideloom::ui {

// The line shown for a failure that carries no words of its own.
inline QString defaultErrorFallback() {
    return QStringLiteral("Something went wrong");
}

// "Just now", "5m ago", "3h ago", "2d ago": how long ago `moment` was, by ui::clock().
// A moment in the future is "Just now". Text that is not an ISO 8601 moment gives "".
QString relativeTime(const QString &isoMoment);
QString relativeTime(const QDateTime &moment);

// One or two upper-case letters for an avatar: "night shift crew" gives "NS", a blank name "?".
QString initials(const QString &name);

// "21:00" gives "9:00 PM"; a missing hour or minute counts as 0. Text whose parts are not
// numbers comes back unchanged.
QString formatTime12h(const QString &time);

// The line a view shows for a failure: an exception's own message (host texts arrive as
// CommandError and pass through unchanged), even an empty one; a thrown text itself; anything
// else, or no failure at all, the fallback.
QString errorText(std::exception_ptr failure, const QString &fallback = defaultErrorFallback());
QString errorText(const std::exception &failure, const QString &fallback = defaultErrorFallback());
// A failure held as a value: a text gives itself, anything else the fallback.
QString errorText(const QVariant &failure, const QString &fallback = defaultErrorFallback());
// A failure from script: an Error object gives its message, a string itself, anything else the
// fallback.
QString errorTextOfScriptValue(const QJSValue &failure,
                               const QString &fallback = defaultErrorFallback());

// The helpers for QML, as the singleton `TextHelpers` of `import Tideloom.Theme`.
class TextHelpers : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    Q_INVOKABLE QString relativeTime(const QString &isoMoment) const;
    Q_INVOKABLE QString initials(const QString &name) const;
    Q_INVOKABLE QString formatTime12h(const QString &time) const;
    Q_INVOKABLE QString errorText(const QJSValue &failure) const;
    Q_INVOKABLE QString errorText(const QJSValue &failure, const QString &fallback) const;
};

} // namespace tideloom::ui
