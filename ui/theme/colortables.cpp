/*
 * Looks up fixed token colours by id and returns them as a background and foreground pair. Ids are
 * compared exactly, case included, so an unlisted spelling gets the last pair of its function.
 */
#include "ui/theme/colortables.h"

#include "ui/theme/tokens.h"

namespace tideloom::ui {

namespace {
// fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb ignores it and would
// make a translucent tint opaque.
ColorPair pair(QRgb background, QRgb foreground) {
    return {QColor::fromRgba(background), QColor::fromRgba(foreground)};
}
} // namespace

ColorPair sourceColors(QStringView source) {
    if (source == u"slack")
        return pair(tokens::slackBg, tokens::slack);
    if (source == u"outlook")
        return pair(tokens::outlookBg, tokens::outlook);
    if (source == u"jira" || source == u"confluence")
        return pair(tokens::jiraBg, tokens::jira);
    return pair(tokens::somedayBg, tokens::inkMuted);
}

ColorPair bucketColors(QStringView bucket) {
    if (bucket == u"overdue")
        return pair(tokens::overdueBg, tokens::overdue);
    if (bucket == u"today")
        return pair(tokens::todayBg, tokens::today);
    if (bucket == u"week")
        return pair(tokens::weekBg, tokens::week);
    return pair(tokens::somedayBg, tokens::someday);
}

} // namespace tideloom::ui
