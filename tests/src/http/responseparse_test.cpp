#include "src/http/jsonreader.h"
#include "src/http/responseparse.h"
#include "src/shell/command.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tideloom::host::isBlankText;
using tideloom::host::parseResponse;
using tideloom::host::readJson;
using tideloom::host::repairUtf8;
using tideloom::shell::CommandFailure;
using tideloom::shell::Json;

namespace {

// The outcome of parseResponse as one comparable text: "ok <compact JSON>" or "error <text>".
std::string outcome(int status, const std::string &body) {
    try {
        return "ok " + parseResponse(status, body).dump();
    } catch (const CommandFailure &failure) {
        return std::string("error ") + failure.what();
    }
}

struct ResponseCase {
    int status;
    std::string body;
    std::string expected;
};

TEST(ParseResponse, AnswersJsonWhateverTheStatusAndTextsOtherwise) {
    const std::vector<ResponseCase> cases = {
        {204, "", "ok null"},
        {200, "  \r\n\t \n", "ok null"},
        {299, "", "ok null"},
        // Unicode White_Space beyond JSON's own (NBSP, ideographic space) still counts as blank.
        {200, "\xC2\xA0\xE3\x80\x80", "ok null"},
        {401, R"({"ok":false,"error":"invalid_auth"})",
         R"(ok {"error":"invalid_auth","ok":false})"},
        {400, R"({"error":"invalid_grant","error_description":"expired"})",
         R"(ok {"error":"invalid_grant","error_description":"expired"})"},
        {500, "<html><body>Oops</body></html>", "error expected value at line 1 column 1"},
        {503, "", "error Request failed with status 503 Service Unavailable"},
        {404, "\n", "error Request failed with status 404 Not Found"},
        {302, "", "error Request failed with status 302 Found"},
        {418, "", "error Request failed with status 418 I'm a teapot"},
        {599, "", "error Request failed with status 599 <unknown status code>"},
        {199, "", "error Request failed with status 199 <unknown status code>"},
        {200, "{}x", "error trailing characters at line 1 column 3"},
        {200, "{\"a\":1}\n\n  x", "error trailing characters at line 3 column 3"},
        {200, "\xEF\xBB\xBF{}", "error expected value at line 1 column 1"},
        // U+FEFF alone is not White_Space either: not blank, and not JSON.
        {204, "\xEF\xBB\xBF", "error expected value at line 1 column 1"},
        {200, R"({"b":1,"a":2})", R"(ok {"a":2,"b":1})"},
        {200, R"({"a":1,"a":2})", R"(ok {"a":2})"},
        {200,
         "\"ab\xFF\xFE"
         "cd\"",
         "ok \"ab\xEF\xBF\xBD\xEF\xBF\xBD"
         "cd\""},
        {200, "[18446744073709551615,-9223372036854775808,9223372036854775807]",
         "ok [18446744073709551615,-9223372036854775808,9223372036854775807]"},
        {200, "18446744073709551616", "ok 1.8446744073709552e+19"},
        {200, "1.5e3", "ok 1500.0"},
        {200, "\"\\u00e9\\ud83d\\ude00\\/\"", "ok \"\xC3\xA9\xF0\x9F\x98\x80/\""},
        // An answer that is only invalid bytes is one U+FFFD: not blank, not JSON.
        {200, "\xFF", "error expected value at line 1 column 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome(c.status, c.body), c.expected)
            << "status " << c.status << " body " << c.body;
}

TEST(ParseResponse, IntegersStayExact) {
    const Json value =
        parseResponse(200, "[18446744073709551615,-9223372036854775808,12345678901234567]");
    EXPECT_EQ(value[0].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(value[1].get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ(value[2].get<std::int64_t>(), 12345678901234567LL);
    EXPECT_TRUE(value[2].is_number_integer());
}

struct ReaderCase {
    std::string text;
    std::string error;
};

TEST(JsonReader, DescribesTheFaultAndWhereItIs) {
    const std::vector<ReaderCase> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"True", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 1"},
        {"NaN", "expected value at line 1 column 1"},
        {"[1]\r\n]", "trailing characters at line 2 column 1"},
        {"{\n  \"a\": [1,\n  ", "EOF while parsing a value at line 3 column 2"},
        {"'a'", "expected value at line 1 column 1"},
        {"\xEF\xBF\xBD", "expected value at line 1 column 1"},
    };
    for (const auto &c : cases) {
        try {
            const Json value = readJson(c.text);
            ADD_FAILURE() << "accepted " << c.text << " as " << value.dump();
        } catch (const tideloom::host::JsonReadError &error) {
            EXPECT_EQ(error.what(), c.error) << c.text;
        }
    }
}

TEST(JsonReader, NestingLimitIs128Levels) {
    const auto nested = [](int depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_NO_THROW(readJson(nested(128, '[', ']')));
    EXPECT_EQ(readJson(nested(128, '[', ']')).dump(), nested(128, '[', ']'));

    std::string deepObject;
    for (int i = 0; i < 129; ++i)
        deepObject += "{\"k\":";
    deepObject += "1" + std::string(129, '}');
    std::string deepMixed = "{\"k\":" + nested(128, '[', ']') + "}";
    const std::vector<ReaderCase> cases = {
        {nested(129, '[', ']'), "recursion limit exceeded at line 1 column 129"},
        {deepObject, "recursion limit exceeded at line 1 column 641"},
        {deepMixed, "recursion limit exceeded at line 1 column 133"},
        // Far deeper input fails the same way instead of exhausting the stack.
        {std::string(100000, '['), "recursion limit exceeded at line 1 column 129"},
    };
    for (const auto &c : cases) {
        try {
            readJson(c.text);
            ADD_FAILURE() << "accepted nesting of " << c.text.size() << " bytes";
        } catch (const tideloom::host::JsonReadError &error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(JsonReader, ReadsNumbersLikeTheWireSaysThem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},           {"-0", "0"},
        {"-1", "-1"},         {"-9223372036854775809", "-9.223372036854776e+18"},
        {"0.1", "0.1"},       {"1E2", "100.0"},
        {"2.5e-3", "0.0025"}, {"1e-400", "0.0"},
        {"-1e-400", "-0.0"},  {"  [ true , false , null ]  ", "[true,false,null]"},
    };
    for (const auto &[text, dumped] : cases)
        EXPECT_EQ(readJson(text).dump(), dumped) << text;
}

TEST(Utf8Repair, ReplacesEachMaximalBadSequenceOnce) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\x80z", "a\xEF\xBF\xBDz"},
        // A truncated three-byte sequence is one replacement, not two.
        {"\xE2\x82z", "\xEF\xBF\xBDz"},
        // Overlong forms, surrogates and code points past U+10FFFF are refused byte by byte.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto &[bytes, repaired] : cases)
        EXPECT_EQ(repairUtf8(bytes), repaired);
}

TEST(BlankText, OnlyUnicodeWhiteSpaceIsBlank) {
    EXPECT_TRUE(isBlankText(""));
    EXPECT_TRUE(isBlankText(" \t\r\n\v\f"));
    EXPECT_TRUE(isBlankText("\xC2\x85\xE2\x80\xA8\xE2\x80\x83"));
    EXPECT_FALSE(isBlankText("\xEF\xBB\xBF"));
    EXPECT_FALSE(isBlankText("\xE2\x80\x8B")); // zero width space is not White_Space
    EXPECT_FALSE(isBlankText(" x "));
}

} // namespace
