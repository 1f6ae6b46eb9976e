#pragma once

// The UI layer's error log, caught for a test's lifetime instead of printed.

#include "ui/bridge/errorlog.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace tideloom::test {

struct LogEntry {
    QString text;
    QString error;
};

// Catches every entry written while it lives, then puts back the sink it found.
class ErrorLogCapture {
  public:
    ErrorLogCapture()
        : previous_(ui::setErrorLogSink([this](const QString &text, const QString &error) {
              entries_.push_back({text, error});
          })) {}
    ~ErrorLogCapture() { ui::setErrorLogSink(std::move(previous_)); }
    ErrorLogCapture(const ErrorLogCapture &) = delete;
    ErrorLogCapture &operator=(const ErrorLogCapture &) = delete;

    // The entries whose text is `text`, in the order they were written.
    std::vector<LogEntry> logged(const QString &text) const {
        std::vector<LogEntry> found;
        for (const auto &entry : entries_) {
            if (entry.text == text)
                found.push_back(entry);
        }
        return found;
    }

    const std::vector<LogEntry> &entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const LogEntry &operator[](std::size_t i) const { return entries_[i]; }
    const LogEntry &front() const { return entries_.front(); }
    const LogEntry &back() const { return entries_.back(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    void clear() { entries_.clear(); }

  private:
    std::vector<LogEntry> entries_;
    ui::ErrorLogSink previous_;
};

} // namespace tideloom::test
