#pragma once

#include <QColor>
#include <QStringView>

namespace tideloom::ui {

struct ColorPair {
    QColor background;
    QColor foreground;
};

// Tints by source or connector id. Jira and Confluence share one; anything else is neutral.
ColorPair sourceColors(QStringView source);
// Tints by urgency bucket; an unknown bucket looks like "someday".
ColorPair bucketColors(QStringView bucket);

} // namespace tideloom::ui
