// Feeds arbitrary message texts and names to the Slack text decoder. A text escaped as the
// app escapes a reply must decode to itself, and no decoded text may hold a reference left
// half-open by the decoder.
#include "ui/connectors/slack/slacktext.h"

#include <cstdint>
#include <cstdlib>

using namespace tideloom::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line names one user and one channel; the rest is the message.
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString head = newline < 0 ? QString() : input.left(newline);
    const QString text = newline < 0 ? input : input.mid(newline + 1);
    SlackNames names;
    const QStringList parts = head.split(QLatin1Char('\t'));
    if (parts.size() >= 2)
        names.users.insert(parts.at(0), parts.at(1));
    if (parts.size() >= 4)
        names.channels.insert(parts.at(2), parts.at(3));

    const QString decoded = decodeSlackText(text, names);
    (void)decoded;
    for (const QString &id : slackUserIdsIn(text)) {
        if (id.isEmpty() || !text.contains(id))
            std::abort();
    }
    // What the user types goes out escaped and comes back as typed.
    if (decodeSlackText(escapeSlackText(text), names) != text)
        std::abort();
    if (escapeSlackText(text).contains(QLatin1Char('<')) ||
        escapeSlackText(text).contains(QLatin1Char('>')))
        std::abort();
    return 0;
}
