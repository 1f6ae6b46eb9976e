// Feeds arbitrary addresses to the Slack permalink parser and timestamps to the key helpers.
// A parsed permalink names a channel and a timestamp that its key gives back.
#include "ui/connectors/slack/slacktext.h"

#include <cstdint>
#include <cstdlib>

using namespace tideloom::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString url = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto ref = parseSlackPermalink(url)) {
        if (ref->channel.isEmpty() || ref->ts.isEmpty())
            std::abort();
        if (slackTimestampOfKey(slackMessageKey(ref->channel, ref->ts)) != ref->ts)
            std::abort();
        if (ref->threadTs && ref->threadTs->isEmpty())
            std::abort();
        (void)slackTimestampText(ref->ts);
    }
    // Any text as a timestamp: a number of whole milliseconds, or none.
    if (const auto time = slackTimestampText(url)) {
        if (time->isEmpty())
            std::abort();
    }
    (void)slackTimestampOfKey(url);
    return 0;
}
