#include "ui/connectors/slack/slacktext.h"

#include "ui/store/rowmapping.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tideloom::ui {

namespace {

// "<", something that does not begin with a space, and the next ">" is a reference; Slack
// escapes every other "<" and ">", so stray ones are left as they are.
const QRegularExpression &reference() {
    static const QRegularExpression pattern(QStringLiteral("<([^<>\\s][^<>]*)>"));
    return pattern;
}

const QRegularExpression &slackId() {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]+$"));
    return pattern;
}

bool isSlackId(const QString &text) {
    return slackId().match(text).hasMatch();
}

QString unescapeEntities(QStringView text) {
    static const QRegularExpression entity(QStringLiteral("&(amp|lt|gt);"));
    QString result;
    qsizetype copied = 0;
    auto matches = entity.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += text.mid(copied, match.capturedStart() - copied);
        const QStringView name = match.capturedView(1);
        result += name == QLatin1String("amp")  ? QLatin1Char('&')
                  : name == QLatin1String("lt") ? QLatin1Char('<')
                                                : QLatin1Char('>');
        copied = match.capturedEnd();
    }
    result += text.mid(copied);
    return result;
}

QString withLeading(QChar sign, const QString &name) {
    return name.startsWith(sign) ? name : sign + name;
}

// One reference's readable form. `target` is the part before the first "|", `label` the rest.
QString renderReference(const QString &target, const std::optional<QString> &label,
                        const SlackNames &names) {
    const QString rest = target.mid(1);
    if (target.startsWith(QLatin1Char('@')) && isSlackId(rest)) {
        if (const auto name = names.users.constFind(rest); name != names.users.cend())
            return QLatin1Char('@') + *name;
        return withLeading(QLatin1Char('@'), label && !label->isEmpty() ? *label : rest);
    }
    if (target.startsWith(QLatin1Char('#')) && isSlackId(rest)) {
        if (label && !label->isEmpty())
            return withLeading(QLatin1Char('#'), *label);
        return QLatin1Char('#') + names.channels.value(rest, rest);
    }
    if (target.startsWith(QLatin1Char('!'))) {
        const QString command = rest.section(QLatin1Char('^'), 0, 0);
        if (command == QLatin1String("here") || command == QLatin1String("channel") ||
            command == QLatin1String("everyone"))
            return QLatin1Char('@') + command;
        if (command == QLatin1String("subteam")) {
            if (label && !label->isEmpty())
                return withLeading(QLatin1Char('@'), *label);
            return QLatin1Char('@') + rest.section(QLatin1Char('^'), 1, 1);
        }
        // Dates and anything newer carry a fallback text for readers that do not know them.
        if (label)
            return *label;
        return QLatin1Char('@') + command;
    }
    if (label && !label->isEmpty())
        return *label;
    if (target.startsWith(QLatin1String("mailto:")))
        return target.mid(7);
    return target;
}

} // namespace

QStringList slackUserIdsIn(const QString &text) {
    QStringList ids;
    auto matches = reference().globalMatch(text);
    while (matches.hasNext()) {
        const QString content = matches.next().captured(1);
        if (!content.startsWith(QLatin1Char('@')))
            continue;
        const QString id = content.section(QLatin1Char('|'), 0, 0).mid(1);
        if (isSlackId(id) && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString decodeSlackText(const QString &text, const SlackNames &names) {
    QString result;
    qsizetype copied = 0;
    auto matches = reference().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += unescapeEntities(QStringView(text).mid(copied, match.capturedStart() - copied));
        const QString content = match.captured(1);
        const qsizetype bar = content.indexOf(QLatin1Char('|'));
        // Targets and labels are message text too, escaped like the rest; names looked up
        // elsewhere are not.
        const QString target = unescapeEntities(bar < 0 ? content : content.left(bar));
        const std::optional<QString> label =
            bar < 0 ? std::nullopt : std::optional<QString>(unescapeEntities(content.mid(bar + 1)));
        result += renderReference(target, label, names);
        copied = match.capturedEnd();
    }
    result += unescapeEntities(QStringView(text).mid(copied));
    return result;
}

QString escapeSlackText(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

std::optional<SlackMessageRef> parseSlackPermalink(const QString &url) {
    static const QRegularExpression pattern(QStringLiteral("/archives/([A-Z0-9]+)/p([0-9]+)"));
    static const QRegularExpression thread(
        QStringLiteral("[?&]thread_ts=([0-9]+(?:\\.[0-9]+)?)(?:[&#]|$)"));
    const auto match = pattern.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(2);
    const qsizetype split = std::max<qsizetype>(0, digits.size() - 6);
    SlackMessageRef ref{match.captured(1),
                        digits.left(split) + QLatin1Char('.') + digits.mid(split), std::nullopt};
    if (const auto threadMatch = thread.match(url, match.capturedEnd()); threadMatch.hasMatch())
        ref.threadTs = threadMatch.captured(1);
    return ref;
}

QString slackMessageKey(const QString &channel, const QString &ts) {
    return QStringLiteral("slack-") + channel + QLatin1Char('-') + ts;
}

QString slackTimestampOfKey(const QString &key) {
    return key.mid(key.lastIndexOf(QLatin1Char('-')) + 1);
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
    // Within the years a timestamp text can show (0001 to 9999); a larger number would also
    // overflow on the way to milliseconds.
    constexpr qint64 kLatestSecond = 253402300799;  // 9999-12-31T23:59:59Z
    constexpr qint64 kEarliestSecond = 62135596800; // 0001-01-01T00:00:00Z, before the epoch
    const bool negative = match.captured(1) == QLatin1String("-");
    if (!ok || seconds > (negative ? kEarliestSecond : kLatestSecond))
        return std::nullopt;
    const qint64 millis = fraction.left(3).leftJustified(3, QLatin1Char('0')).toLongLong();
    qint64 total = seconds * 1000 + millis;
    if (negative)
        total = -total; // the dropped fraction goes towards zero, as for a positive time
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(total, Qt::UTC);
    if (!time.isValid())
        return std::nullopt;
    return isoTimestamp(time);
}

} // namespace tideloom::ui
