#include "ui/connectors/urlencoding.h"

#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

TEST(FormEncode, WritesFieldsInOrderAsBrowsersEncodeForms) {
    struct Case {
        FormFields fields;
        const char *encoded;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"a", "1"}}, "a=1"},
        {{{"b", "2"}, {"a", "1"}}, "b=2&a=1"}, // order kept, not sorted
        {{{"q", "a b&c"}}, "q=a+b%26c"},
        {{{"$filter", "isRead eq false"}}, "%24filter=isRead+eq+false"},
        {{{"query", "<@U0SELF>"}}, "query=%3C%40U0SELF%3E"},
        {{{"keep", "*-._"}}, "keep=*-._"},
        {{{"encode", "~!'()/?:=,"}}, "encode=%7E%21%27%28%29%2F%3F%3A%3D%2C"},
        {{{"redirect_uri", "http://127.0.0.1:17652/callback"}},
         "redirect_uri=http%3A%2F%2F127.0.0.1%3A17652%2Fcallback"},
        {{{"name", QStringLiteral("Zoë")}}, "name=Zo%C3%AB"},
        {{{"empty", ""}}, "empty="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formEncode(c.fields), QString::fromLatin1(c.encoded)) << c.encoded;
}

TEST(EncodeUriComponent, KeepsOnlyTheUnreservedMarks) {
    struct Case {
        QString text;
        const char *encoded;
    };
    const Case cases[] = {
        {"AAMkAGI2TG93AAA=", "AAMkAGI2TG93AAA%3D"},
        {"AAMk/AGI+2==", "AAMk%2FAGI%2B2%3D%3D"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"a b", "a%20b"},
        {"#?&", "%23%3F%26"},
        {QStringLiteral("é"), "%C3%A9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeUriComponent(c.text), QString::fromLatin1(c.encoded)) << c.encoded;
}

} // namespace
