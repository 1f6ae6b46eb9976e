#pragma once

#include <QString>
#include <optional>

namespace tideloom::ui {

// A text as it reads in running prose: runs of white space, line breaks included, become one
// space and the ends are trimmed. Cards and the detail panel show stored texts this way.
QString flowText(const QString &text);

// A name set into a line of our own words, kept to itself for bidirectional layout: a
// right-to-left name neither turns the whole line right-to-left nor pulls the separators
// beside it to its own side.
QString isolated(const QString &text);

// Whether an optional text holds something to show: none and the empty text both count as
// nothing.
bool hasText(const std::optional<QString> &text);

} // namespace tideloom::ui
