#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace tideloom::ui {

// The user ids referenced in a message text ("<@" upper-case letters or digits, an optional
// "|label", ">"), each once, in order of first appearance.
QStringList slackUserIdsIn(const QString &text);

// What the references of a message text may be named by.
struct SlackNames {
    QHash<QString, QString> users;    // user id -> name
    QHash<QString, QString> channels; // channel id -> name, without "#"
};

// A message text as Slack stores it, made readable: user references become "@" + the user's
// name (else the reference's label, else the id), channel references "#" + the name, broadcasts
// "@here", "@channel", "@everyone", user groups "@" + their handle, links their label (else
// the address), and only then the three entities Slack escapes are unescaped, so that an
// escaped "&lt;" in the text can never become a reference.
QString decodeSlackText(const QString &text, const SlackNames &names);

// A text written by the user, escaped as Slack requires of a posted message, so that "<", ">"
// and "&" are shown as typed instead of being read as markup.
QString escapeSlackText(const QString &text);

struct SlackMessageRef {
    QString channel;
    QString ts;
    // The thread the message belongs to, when the permalink names one ("?thread_ts=").
    std::optional<QString> threadTs;

    bool operator==(const SlackMessageRef &) const = default;
};

// The channel, message timestamp and thread inside a permalink
// (".../archives/C123/p1712345678123456?thread_ts=1712345000.000100&cid=C123"), or none when the
// address holds no such path.
std::optional<SlackMessageRef> parseSlackPermalink(const QString &url);

// A message's timestamp is unique only within its channel, so ids and thread keys carry both:
// "slack-" + channel id + "-" + timestamp. A thread's key is the id of its first message.
QString slackMessageKey(const QString &channel, const QString &ts);
// The timestamp at the end of such a key; a bare timestamp (the older form) is answered as is.
QString slackTimestampOfKey(const QString &key);

// A Slack timestamp ("1712345678.123456") as a timestamp text: the leading decimal number taken
// as seconds, to the whole millisecond. None when the text does not begin with a number.
std::optional<QString> slackTimestampText(const QString &ts);

} // namespace tideloom::ui
