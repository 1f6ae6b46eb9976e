/*
 * Runs a table of raw query strings through parseQuery and compares each resulting map of decoded
 * names and values with the expected one, without any host or socket.
 */
#include "src/oauth_callback/listener.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using tideloom::host::parseQuery;

namespace {

using Pairs = std::map<std::string, std::string>;

TEST(ParseQuery, DecodesPairsExactlyAsWritten) {
    // In "k=%zz%4&%41=%c3%a9" the malformed %zz and the cut-off %4 stay as written, while %41
    // becomes the name A. A pair whose name or value decodes to invalid UTF-8 is dropped whole, so
    // "state=ok&state=%FF" keeps ok.
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"", {}},
        {"code=abc&state=xyz", {{"code", "abc"}, {"state", "xyz"}}},
        {"code=a%2Bb+c", {{"code", "a+b+c"}}},
        {"state=1&state=2", {{"state", "2"}}},
        {"code=%FF", {}},
        {"code=%FF&state=s", {{"state", "s"}}},
        {"%FF=x&code=1", {{"code", "1"}}},
        {"code", {{"code", ""}}},
        {"code=", {{"code", ""}}},
        {"x=1?code=5", {{"x", "1?code=5"}}},
        {"&&code=1&", {{"code", "1"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"=v", {{"", "v"}}},
        {"k=%zz%4&%41=%c3%a9", {{"k", "%zz%4"}, {"A", "\xC3\xA9"}}},
        {"k=%", {{"k", "%"}}},
        {"k=%2", {{"k", "%2"}}},
        {"k=%%41", {{"k", "%A"}}},
        {"k=%00", {{"k", std::string(1, '\0')}}},
        {"c%6Fde=1", {{"code", "1"}}},
        {"k=\xC3\xA9", {{"k", "\xC3\xA9"}}},
        {"k=%E2%82", {}},
        {"state=ok&state=%FF", {{"state", "ok"}}},
    };
    for (const auto &[query, expected] : cases)
        EXPECT_EQ(parseQuery(query), expected) << query;
}

} // namespace
