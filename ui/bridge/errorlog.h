#pragma once

#include <QString>
#include <functional>

namespace tideloom::ui {

// The UI layer's error log: failures that no user waits for. Each entry is a fixed text
// ending in a colon and the error, written to standard error as "<text> <error>".
void logError(const QString &text, const QString &error);

// Where entries go. Tests install a sink to read what was logged; an empty function restores
// standard error. Answers the sink that was installed before.
using ErrorLogSink = std::function<void(const QString &text, const QString &error)>;
ErrorLogSink setErrorLogSink(ErrorLogSink sink);

} // namespace tideloom::ui
