#include "ui/views/accessibletext.h"

#include "ui/theme/texthelpers.h"
#include "ui/views/displaytext.h"

namespace tideloom::ui {

QString sourceSpokenName(const QString &source) {
    if (source == QLatin1String("slack"))
        return QStringLiteral("Slack");
    if (source == QLatin1String("outlook"))
        return QStringLiteral("Outlook");
    if (source == QLatin1String("jira"))
        return QStringLiteral("Jira");
    if (source == QLatin1String("confluence"))
        return QStringLiteral("Confluence");
    return source;
}

QString cardAccessibleName(const Mention &mention) {
    const QString when =
        hasText(mention.dueDate) ? *mention.dueDate : relativeTime(mention.createdAt);
    return sourceSpokenName(mention.source) + QStringLiteral(", ") +
           flowText(mention.contextTitle) + QStringLiteral(", ") + flowText(mention.author) +
           QStringLiteral(": ") + flowText(mention.snippet) + QStringLiteral(", ") + when;
}

QString sectionAccessibleName(const QString &label, int count) {
    return label + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" waiting");
}

} // namespace tideloom::ui
