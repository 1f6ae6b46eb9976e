#include "src/http/requesturl.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tideloom::host::formUrlEncode;
using tideloom::host::parseRequestUrl;
using tideloom::host::RequestUrl;

namespace {

struct UrlCase {
    std::string input;
    RequestUrl::Kind kind;
    std::string href;
};

TEST(RequestUrl, NormalisesAddressesTheWayBrowsersDo) {
    using Kind = RequestUrl::Kind;
    const std::vector<UrlCase> cases = {
        {"https://slack.com/api/search.messages?query=%40me&count=20", Kind::Http,
         "https://slack.com/api/search.messages?query=%40me&count=20"},
        {"http://127.0.0.1:8080", Kind::Http, "http://127.0.0.1:8080/"},
        {"HTTPS://Graph.Microsoft.COM/v1.0/me", Kind::Http, "https://graph.microsoft.com/v1.0/me"},
        {"http://example.com:80/a", Kind::Http, "http://example.com/a"},
        {"https://example.com:443/", Kind::Http, "https://example.com/"},
        {"https://example.com:80/", Kind::Http, "https://example.com:80/"},
        {"  http://example.com/a\tb\nc  ", Kind::Http, "http://example.com/abc"},
        {"http://example.com/a/./b/../c/", Kind::Http, "http://example.com/a/c/"},
        {"http://example.com/a/%2e%2E/b", Kind::Http, "http://example.com/b"},
        {"http://example.com/a/..", Kind::Http, "http://example.com/"},
        {"http:\\\\example.com\\a\\b", Kind::Http, "http://example.com/a/b"},
        {"http://example.com/a b?c d#e f", Kind::Http, "http://example.com/a%20b?c%20d#e%20f"},
        {"http://example.com/\xC3\xA9?q=\xC3\xA9'", Kind::Http,
         "http://example.com/%C3%A9?q=%C3%A9%27"},
        {"http://example.com/?", Kind::Http, "http://example.com/?"},
        {"http://user:pa ss@example.com/", Kind::Http, "http://example.com/"},
        {"http://0x7f.1/", Kind::Http, "http://127.0.0.1/"},
        {"http://2130706433/", Kind::Http, "http://127.0.0.1/"},
        {"http://[0:0:0:0:0:0:0:1]:9/", Kind::Http, "http://[::1]:9/"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", Kind::Http, "http://[2001:db8::1:0:0:1]/"},
        {"http://ex%41mple.com/", Kind::Http, "http://example.com/"},
        {"http://b\xC3\xBC"
         "cher.example/",
         Kind::Http, "http://xn--bcher-kva.example/"},
        {"ftp://example.com/x", Kind::Unsupported, "ftp://example.com/x"},
        {"file:///etc/passwd", Kind::Unsupported, "file:///etc/passwd"},
        {"mailto:someone@example.com", Kind::Unsupported, "mailto:someone@example.com"},
        {"Data:text/plain,hi", Kind::Unsupported, "data:text/plain,hi"},
        {"", Kind::Invalid, ""},
        {"not a url", Kind::Invalid, ""},
        {"/relative/path", Kind::Invalid, ""},
        {"http://", Kind::Invalid, ""},
        {"http://user@/", Kind::Invalid, ""},
        {"http://example.com:65536/", Kind::Invalid, ""},
        {"http://example.com:8o/", Kind::Invalid, ""},
        {"http://exa mple.com/", Kind::Invalid, ""},
        {"http://[::1/", Kind::Invalid, ""},
        {"http://256.1.1.1/", Kind::Invalid, ""},
        {"http://1.2.3.4.5/", Kind::Invalid, ""},
        {"1http://example.com/", Kind::Invalid, ""},
    };
    for (const auto &c : cases) {
        const RequestUrl url = parseRequestUrl(c.input);
        EXPECT_EQ(url.kind, c.kind) << c.input;
        EXPECT_EQ(url.href, c.href) << c.input;
    }
}

TEST(RequestUrl, KeepsTheUserNameAndPasswordOnlyInTheAddressRequested) {
    struct Case {
        std::string input;
        std::string href;
        std::string requestHref;
    };
    const std::vector<Case> cases = {
        {"http://user:pa ss@example.com/", "http://example.com/",
         "http://user:pa%20ss@example.com/"},
        {"https://user@example.com:8443/a?q=1", "https://example.com:8443/a?q=1",
         "https://user@example.com:8443/a?q=1"},
        {"http://a:b@c@example.com/", "http://example.com/", "http://a:b%40c@example.com/"},
        {"http://:pw@example.com/", "http://example.com/", "http://:pw@example.com/"},
        {"http://example.com/p@th?mail=a@b", "http://example.com/p@th?mail=a@b",
         "http://example.com/p@th?mail=a@b"},
        {"ftp://user:pw@example.com/f", "ftp://example.com/f", "ftp://user:pw@example.com/f"},
        {"web+x://user:pw@example.com/y", "web+x://example.com/y", "web+x://user:pw@example.com/y"},
        {"mailto:someone@example.com", "mailto:someone@example.com", "mailto:someone@example.com"},
    };
    for (const auto &c : cases) {
        const RequestUrl url = parseRequestUrl(c.input);
        EXPECT_EQ(url.href, c.href) << c.input;
        EXPECT_EQ(url.requestHref, c.requestHref) << c.input;
    }
}

TEST(FormEncoding, EncodesLikeHtmlFormsDo) {
    const std::vector<std::pair<nlohmann::json, std::string>> cases = {
        {nlohmann::json::object(), ""},
        {{{"q", "a b&c"}}, "q=a+b%26c"},
        {{{"grant_type", "authorization_code"}, {"code", "x/y=z"}},
         "code=x%2Fy%3Dz&grant_type=authorization_code"},
        {{{"k", "*-._~!'()"}}, "k=*-._%7E%21%27%28%29"},
        {{{"caf\xC3\xA9", "\xE2\x82\xAC+"}}, "caf%C3%A9=%E2%82%AC%2B"},
        {{{"", ""}}, "="},
        {{{"nl", "a\r\nb"}}, "nl=a%0D%0Ab"},
    };
    for (const auto &[form, body] : cases)
        EXPECT_EQ(formUrlEncode(form), body) << form.dump();
}

} // namespace
