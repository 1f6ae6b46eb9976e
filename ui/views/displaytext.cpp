#include "ui/views/displaytext.h"

namespace tideloom::ui {

QString flowText(const QString &text) {
    return text.simplified();
}

bool hasText(const std::optional<QString> &text) {
    return text && !text->isEmpty();
}

} // namespace tideloom::ui
