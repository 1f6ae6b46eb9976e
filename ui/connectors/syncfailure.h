#pragma once

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace tideloom::ui {

// Thrown by a connector when its service refused the stored sign-in (revoked, expired beyond
// refresh, account gone): only a new sign-in helps. what() is the service's own text.
class SignInRefusedError : public std::runtime_error {
  public:
    explicit SignInRefusedError(const QString &text);
};

// Thrown by a connector when its service answered with an error of its own rather than the
// items. what() is the service's own text.
class ServiceError : public std::runtime_error {
  public:
    explicit ServiceError(const QString &text);
};

// What the user can do about a failed sync, in the words the views use.
enum class SyncProblem {
    None,
    SignInNeeded,   // sign in again
    ServiceTrouble, // wait for the service
    Offline,        // check the network
    Paused,         // the service asked to wait until a time
};

// The stored text of each problem ("sign_in", "service", "offline", "paused"; none is empty).
QString syncProblemText(SyncProblem problem);
SyncProblem syncProblemFromText(const QString &text);

struct ClassifiedFailure {
    SyncProblem problem = SyncProblem::ServiceTrouble;
    QString text; // the failure's own text, with anything token-like blanked out
    std::optional<QDateTime> pausedUntil;
};

// Sorts a failed sync by what the user can do. Typed failures decide first; the host relay's
// own texts say when nothing could be reached; everything else is trouble at the service,
// shown with its own text.
ClassifiedFailure classifySyncFailure(std::exception_ptr failure, const QDateTime &now);

// The text with every bearer token, Slack token and JWT-shaped run blanked out, so that a
// failure echoing a credential never reaches a log, the database or a view.
QString withoutSecrets(const QString &text);

} // namespace tideloom::ui
