#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace tideloom::ui {

// Thrown by a connector when its service asked it to wait. what() is a display text.
class RateLimitedError : public std::runtime_error {
  public:
    RateLimitedError(QString service, std::chrono::seconds retryAfter);
    std::chrono::seconds retryAfter() const { return retryAfter_; }

  private:
    std::chrono::seconds retryAfter_;
};

// Seconds to wait from a Retry-After value: delta-seconds or an HTTP-date (relative to `now`);
// a missing or unreadable value gives 60 s; never negative, and never more than a day, so a
// wild value cannot silence a source until the app restarts.
std::chrono::seconds retryAfterSeconds(const std::optional<QString> &value, const QDateTime &now);

} // namespace tideloom::ui
