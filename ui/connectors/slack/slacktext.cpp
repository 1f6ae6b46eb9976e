#include "ui/connectors/slack/slacktext.h"

#include "ui/store/rowmapping.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tideloom::ui {

namespace {
const QRegularExpression &userReference() {
    static const QRegularExpression pattern(QStringLiteral("<@([A-Z0-9]+)>"));
    return pattern;
}
} // namespace

QStringList slackUserIdsIn(const QString &text) {
    QStringList ids;
    auto matches = userReference().globalMatch(text);
    while (matches.hasNext()) {
        const QString id = matches.next().captured(1);
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString replaceUserMentions(const QString &text, const QHash<QString, QString> &names) {
    QString result;
    qsizetype copied = 0;
    auto matches = userReference().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString id = match.captured(1);
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += QLatin1Char('@') + names.value(id, id);
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

std::optional<SlackMessageRef> parseSlackPermalink(const QString &url) {
    static const QRegularExpression pattern(QStringLiteral("/archives/([A-Z0-9]+)/p([0-9]+)"));
    const auto match = pattern.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(2);
    const qsizetype split = std::max<qsizetype>(0, digits.size() - 6);
    return SlackMessageRef{match.captured(1),
                           digits.left(split) + QLatin1Char('.') + digits.mid(split)};
}

std::optional<QString> slackTimestampText(const QString &ts) {
    // Read as an exact decimal, so that a fraction like ".001000" cannot lose its millisecond
    // to floating point.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)([0-9]*)(?:\\.([0-9]*))?"));
    const auto match = number.match(ts);
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    bool ok = true;
    const qint64 seconds = whole.isEmpty() ? 0 : whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const qint64 millis = fraction.left(3).leftJustified(3, QLatin1Char('0')).toLongLong();
    qint64 total = seconds * 1000 + millis;
    if (match.captured(1) == QLatin1String("-"))
        total = -total; // the dropped fraction goes towards zero, as for a positive time
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(total, Qt::UTC);
    if (!time.isValid())
        return std::nullopt;
    return isoTimestamp(time);
}

} // namespace tideloom::ui
