#include "ui/views/displaytext.h"

namespace tideloom::ui {

QString flowText(const QString &text) {
    return text.simplified();
}

QString isolated(const QString &text) {
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE.
    return QChar(0x2068) + text + QChar(0x2069);
}

bool hasText(const std::optional<QString> &text) {
    return text && !text->isEmpty();
}

} // namespace tideloom::ui
