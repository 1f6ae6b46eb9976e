#include "ui/bridge/errorlog.h"

#include <cstdio>

namespace tideloom::ui {

namespace {
ErrorLogSink g_sink;

void writeToStderr(const QString &text, const QString &error) {
    const QByteArray line = (text + QLatin1Char(' ') + error + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void logError(const QString &text, const QString &error) {
    if (g_sink)
        g_sink(text, error);
    else
        writeToStderr(text, error);
}

ErrorLogSink setErrorLogSink(ErrorLogSink sink) {
    ErrorLogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

} // namespace tideloom::ui
