#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace tideloom::ui {

// The user ids referenced in a message text ("<@" upper-case letters or digits ">"), each once,
// in order of first appearance.
QStringList slackUserIdsIn(const QString &text);

// Every user reference replaced by "@" and the id's name, or "@" and the id when the map has
// no name for it.
QString replaceUserMentions(const QString &text, const QHash<QString, QString> &names);

struct SlackMessageRef {
    QString channel;
    QString ts;

    bool operator==(const SlackMessageRef &) const = default;
};

// The channel and message timestamp inside a permalink (".../archives/C123/p1712345678123456"),
// or none when the address holds no such path.
std::optional<SlackMessageRef> parseSlackPermalink(const QString &url);

// A Slack timestamp ("1712345678.123456") as a timestamp text: the leading decimal number taken
// as seconds, to the whole millisecond. None when the text does not begin with a number.
std::optional<QString> slackTimestampText(const QString &ts);

} // namespace tideloom::ui
