#include "src/host/host.h"
#include "src/http/certs.h"
#include "src/shell/dispatcher.h"
#include "tests/src/http/testservers.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <set>

using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::RawServer;
using tideloom::test::RecordingServer;

namespace {

class Relay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    Reply call(const std::string &command, const Json &args) {
        return tideloom::test::call(host.dispatcher(), command, args);
    }

    // The value of a successful call, or "error: <text>".
    std::string outcome(const std::string &command, const Json &args) {
        const Reply reply = call(command, args);
        return reply.ok ? reply.value.dump() : "error: " + reply.error;
    }

    tideloom::host::Host host{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config")};
};

// A raw request split into its request line, its header lines (sorted, to compare as a
// set) and its body.
struct RawRequest {
    std::string line;
    std::vector<std::string> headers;
    std::string body;
};

RawRequest splitRequest(const std::string &raw) {
    RawRequest request;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, headEnd);
    request.body = headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? end : end - start);
        if (first)
            request.line = line;
        else
            request.headers.push_back(line);
        first = false;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    std::sort(request.headers.begin(), request.headers.end());
    return request;
}

struct WireCase {
    const char *name;
    std::string command;
    Json args; // "url" is filled in with the server's address
    std::string requestLine;
    std::vector<std::string> headers; // besides Host and Accept
    std::string body;
};

TEST_F(Relay, SendsExactlyTheRequestTheUiDescribes) {
    const std::vector<WireCase> cases = {
        {"get without token",
         "http_get_json",
         Json::object(),
         "GET /api/x?a=1&b=x%20y HTTP/1.1",
         {},
         ""},
        {"get with token null",
         "http_get_json",
         {{"bearerToken", nullptr}},
         "GET /api/x?a=1&b=x%20y HTTP/1.1",
         {},
         ""},
        {"get with token",
         "http_get_json",
         {{"bearerToken", "xoxp-1"}},
         "GET /api/x?a=1&b=x%20y HTTP/1.1",
         {"Authorization: Bearer xoxp-1"},
         ""},
        {"get with empty token",
         "http_get_json",
         {{"bearerToken", ""}},
         "GET /api/x?a=1&b=x%20y HTTP/1.1",
         {"Authorization: Bearer "},
         ""},
        {"post json",
         "http_post_json",
         {{"bearerToken", "t"}, {"body", {{"text", "hi \xC3\xA9"}, {"channel", "C1"}, {"n", 1}}}},
         "POST /api/x?a=1&b=x%20y HTTP/1.1",
         {"Authorization: Bearer t", "Content-Length: 37", "Content-Type: application/json"},
         "{\"channel\":\"C1\",\"n\":1,\"text\":\"hi \xC3\xA9\"}"},
        {"post json null",
         "http_post_json",
         {{"body", nullptr}},
         "POST /api/x?a=1&b=x%20y HTTP/1.1",
         {"Content-Length: 4", "Content-Type: application/json"},
         "null"},
        {"post form",
         "http_post_form",
         {{"form", {{"code", "a b&c"}, {"grant_type", "authorization_code"}}}},
         "POST /api/x?a=1&b=x%20y HTTP/1.1",
         {"Content-Length: 42", "Content-Type: application/x-www-form-urlencoded"},
         "code=a+b%26c&grant_type=authorization_code"},
        {"post empty form",
         "http_post_form",
         {{"form", Json::object()}},
         "POST /api/x?a=1&b=x%20y HTTP/1.1",
         {"Content-Length: 0", "Content-Type: application/x-www-form-urlencoded"},
         ""},
    };
    // A body large enough that some clients would first ask "Expect: 100-continue".
    const std::string large(2 * 1024 * 1024, 'x');
    for (const auto &c : cases) {
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        Json args = c.args;
        args["url"] = server.url("/api/x?a=1&b=x y");
        EXPECT_EQ(outcome(c.command, args), "{}") << c.name;
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        const RawRequest seen = splitRequest(server.requests().front());
        std::vector<std::string> expected = c.headers;
        expected.push_back("Accept: */*");
        expected.push_back("Host: 127.0.0.1:" + std::to_string(server.port()));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen.line, c.requestLine) << c.name;
        EXPECT_EQ(seen.headers, expected) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
    }

    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(outcome("http_post_json", {{"url", server.url("/big")}, {"body", large}}), "{}");
    const RawRequest seen = splitRequest(server.requests().front());
    EXPECT_EQ(std::count_if(seen.headers.begin(), seen.headers.end(),
                            [](const std::string &h) { return h.rfind("Expect", 0) == 0; }),
              0);
    EXPECT_EQ(seen.body, Json(large).dump());
}

struct AnswerCase {
    std::string reply; // the raw answer
    std::string expected;
};

TEST_F(Relay, TurnsEveryAnswerIntoAValueOrItsText) {
    const std::vector<AnswerCase> cases = {
        {"HTTP/1.1 204 No Content\r\n\r\n", "null"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n \r\n \n", "null"},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: "
         "35\r\n\r\n{\"ok\":false,\"error\":\"invalid_auth\"}",
         R"({"error":"invalid_auth","ok":false})"},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "
         "13\r\n\r\n"
         "<html></html>",
         "error: expected value at line 1 column 1"},
        {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n",
         "error: Request failed with status 503 Service Unavailable"},
        {"HTTP/1.1 404 Whatever\r\nContent-Length: 0\r\n\r\n",
         "error: Request failed with status 404 Not Found"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n{}x",
         "error: trailing characters at line 1 column 3"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n\xEF\xBB\xBF{}",
         "error: expected value at line 1 column 1"},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=latin1\r\nContent-Length: "
         "7\r\n\r\n"
         "[\"a\xE9z\"]",
         "[\"a\xEF\xBF\xBDz\"]"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"b\":1,\"a\":2}", R"({"a":2,"b":1})"},
        // Chunked bodies are put together before reading.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n",
         "[1,2]"},
        // No length: the body runs until the connection closes.
        {"HTTP/1.1 200 OK\r\n\r\n{\"done\":true}", R"({"done":true})"},
        // The head arrived but the body was cut short.
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":",
         "error: error decoding response body"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
         "error: error decoding response body"},
        // The connection ended before any answer, or the answer is not HTTP.
        {"", "error: error sending request for url (http://127.0.0.1:PORT/x)"},
        {"hello\r\n\r\n", "error: error sending request for url (http://127.0.0.1:PORT/x)"},
        {"HTTP/1.1 200 OK\r\nContent-Le",
         "error: error sending request for url (http://127.0.0.1:PORT/x)"},
    };
    for (const auto &c : cases) {
        RawServer server(c.reply);
        std::string expected = c.expected;
        if (const auto at = expected.find("PORT"); at != std::string::npos)
            expected.replace(at, 4, std::to_string(server.port()));
        EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/x")}}), expected) << c.reply;
    }
}

TEST_F(Relay, RefusesWhatCannotBeSentAndNeverShowsTheToken) {
    int port = 0;
    ::close(tideloom::test::listenOnFreePort(port)); // nothing listens there now
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    const std::string token = "secret-token-0123";
    const std::string closed = "http://127.0.0.1:" + std::to_string(port);
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"url", "not a url"}}, "builder error"},
        {{{"url", ""}}, "builder error"},
        {{{"url", "http://exa mple.com/"}}, "builder error"},
        {{{"url", "ftp://127.0.0.1/file"}}, "builder error for url (ftp://127.0.0.1/file)"},
        {{{"url", "file:///etc/passwd"}}, "builder error for url (file:///etc/passwd)"},
        {{{"url", "mailto:someone@example.com"}},
         "builder error for url (mailto:someone@example.com)"},
        {{{"url", server.url("/")}, {"bearerToken", "abc\r\nX-Injected: 1"}}, "builder error"},
        {{{"url", server.url("/")}, {"bearerToken", std::string("a\0b", 3)}}, "builder error"},
        {{{"url", closed}, {"bearerToken", token}},
         "error sending request for url (" + closed + "/)"},
        {{{"url", "HTTP://127.0.0.1:" + std::to_string(port) + "/a/../b?q=x y"},
          {"bearerToken", token}},
         "error sending request for url (" + closed + "/b?q=x%20y)"},
    };
    for (const auto &[args, expected] : cases) {
        const Reply reply = call("http_get_json", args);
        EXPECT_FALSE(reply.ok) << args.dump();
        EXPECT_EQ(reply.error, expected) << args.dump();
        EXPECT_EQ(reply.error.find(token), std::string::npos);
    }
    // Neither refused header value reached the server.
    EXPECT_TRUE(server.requests().empty());
    // An absent token is the same as null (no header at all), already seen on the wire above;
    // here the same call with a header-safe token still goes through.
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/")}, {"bearerToken", "ok\ttoken"}}),
              "{}");
}

// Serves /hop/N by redirecting to /hop/N-1; /hop/0 answers the JSON {"arrived":true}.
void redirectChain(const httplib::Request &request, httplib::Response &response) {
    const int n = std::stoi(request.path.substr(5));
    if (n == 0) {
        response.set_content(R"({"arrived":true})", "application/json");
        return;
    }
    response.status = 302;
    response.set_header("Location", "/hop/" + std::to_string(n - 1));
}

TEST_F(Relay, ErrorTextsNeverShowAnAddressesUserNameOrPassword) {
    int port = 0;
    ::close(tideloom::test::listenOnFreePort(port)); // nothing listens there now
    const std::string closed = "127.0.0.1:" + std::to_string(port);
    RecordingServer hops(redirectChain);
    const std::string hopsAt = "127.0.0.1:" + std::to_string(hops.port());
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"http://ada:s3cr3t-pw@" + closed + "/x",
         "error sending request for url (http://" + closed + "/x)"},
        {"http://s3cr3t-pw@" + closed + "/",
         "error sending request for url (http://" + closed + "/)"},
        {"http://ada:s3cr3t%2Dpw@" + closed + "/a?b=c",
         "error sending request for url (http://" + closed + "/a?b=c)"},
        {"http://ada:s3cr3t-pw@" + hopsAt + "/hop/11",
         "error following redirect for url (http://" + hopsAt + "/hop/11)"},
        {"ftp://ada:s3cr3t-pw@127.0.0.1/file", "builder error for url (ftp://127.0.0.1/file)"},
        {"web+x://ada:s3cr3t-pw@127.0.0.1/y", "builder error for url (web+x://127.0.0.1/y)"},
    };
    for (const auto &c : cases) {
        const Reply reply = call("http_get_json", {{"url", c.url}});
        EXPECT_FALSE(reply.ok) << c.url;
        EXPECT_EQ(reply.error, c.expected) << c.url;
        EXPECT_EQ(reply.error.find("s3cr3t"), std::string::npos) << c.url;
    }
}

TEST_F(Relay, StillSendsTheUserNameAndPasswordOfTheAddress) {
    RecordingServer server([](const httplib::Request &, httplib::Response &response) {
        response.set_content("{}", "application/json");
    });
    const std::string url = "http://ada:pa%20ss@127.0.0.1:" + std::to_string(server.port()) + "/";
    EXPECT_EQ(outcome("http_get_json", {{"url", url}}), "{}");
    ASSERT_EQ(server.requests().size(), 1u);
    // "ada:pa ss" in Base64.
    EXPECT_EQ(server.requests()[0].headers.find("Authorization")->second, "Basic YWRhOnBhIHNz");
}

TEST_F(Relay, FollowsTenRedirectsAndNoMore) {
    RecordingServer server(redirectChain);
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/hop/10")}}), R"({"arrived":true})");
    EXPECT_EQ(server.requests().size(), 11u);
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/hop/11")}}),
              "error: error following redirect for url (" + server.url("/hop/11") + ")");
}

TEST_F(Relay, KeepsTheTokenOnlyWhileTheAddressStaysOnOneHostAndPort) {
    RecordingServer elsewhere([](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"where":"elsewhere"})", "application/json");
    });
    RecordingServer origin([&](const httplib::Request &request, httplib::Response &response) {
        if (request.path == "/away") {
            response.status = 302;
            response.set_header("Location", elsewhere.url("/landing"));
        } else if (request.path == "/local") {
            response.status = 307;
            response.set_header("Location", "/here");
        } else if (request.path == "/ftp") {
            response.status = 302;
            response.set_header("Location", "ftp://127.0.0.1/x");
        } else if (request.path == "/post") {
            response.status = 303;
            response.set_header("Location", "/here");
        } else {
            response.set_content(R"({"where":"here"})", "application/json");
        }
    });

    EXPECT_EQ(outcome("http_get_json", {{"url", origin.url("/away")}, {"bearerToken", "tok"}}),
              R"({"where":"elsewhere"})");
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].headers.count("Authorization"));
    EXPECT_EQ(origin.requests().at(0).headers.find("Authorization")->second, "Bearer tok");

    EXPECT_EQ(outcome("http_get_json", {{"url", origin.url("/local")}, {"bearerToken", "tok"}}),
              R"({"where":"here"})");
    const auto seen = origin.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].target, "/here");
    EXPECT_EQ(seen[2].headers.find("Authorization")->second, "Bearer tok");

    EXPECT_EQ(outcome("http_get_json", {{"url", origin.url("/ftp")}}),
              "error: error following redirect for url (" + origin.url("/ftp") + ")");

    // A 303 answer to a POST is followed with a GET.
    EXPECT_EQ(outcome("http_post_json", {{"url", origin.url("/post")}, {"body", {{"a", 1}}}}),
              R"({"where":"here"})");
    const auto afterPost = origin.requests();
    EXPECT_EQ(afterPost[afterPost.size() - 2].method, "POST");
    EXPECT_EQ(afterPost.back().method, "GET");
    EXPECT_EQ(afterPost.back().body, "");
    EXPECT_FALSE(afterPost.back().headers.count("Content-Length"));
}

// A self-signed certificate and its key, made for this run only.
void writeSelfSignedCertificate(const std::string &certFile, const std::string &keyFile) {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    FILE *certOut = std::fopen(certFile.c_str(), "w");
    PEM_write_X509(certOut, cert);
    std::fclose(certOut);
    FILE *keyOut = std::fopen(keyFile.c_str(), "w");
    PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(keyOut);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST_F(Relay, RefusesAServerWhoseCertificateIsNotTrusted) {
    QTemporaryDir dir;
    const std::string certFile = dir.filePath("cert.pem").toStdString();
    const std::string keyFile = dir.filePath("key.pem").toStdString();
    writeSelfSignedCertificate(certFile, keyFile);
    tideloom::test::TlsRecordingServer server(
        certFile, keyFile, [](const httplib::Request &, httplib::Response &response) {
            response.set_content("{}", "application/json");
        });
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/secure")}, {"bearerToken", "tok"}}),
              "error: error sending request for url (" + server.url("/secure") + ")");
    EXPECT_TRUE(server.requests().empty());
}

TEST(EmbeddedRoots, HoldThePublicRootProgramsCertificates) {
    const std::string_view pem = tideloom::host::embeddedRootCertificates();
    BIO *bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO) *infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    ASSERT_NE(infos, nullptr);
    int certificates = 0;
    bool hasIsrgRootX1 = false;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509 *cert = sk_X509_INFO_value(infos, i)->x509;
        if (!cert)
            continue;
        ++certificates;
        char subject[512];
        X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
        hasIsrgRootX1 =
            hasIsrgRootX1 || std::string(subject).find("ISRG Root X1") != std::string::npos;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    BIO_free(bio);
    EXPECT_GT(certificates, 100);
    EXPECT_TRUE(hasIsrgRootX1);
}

} // namespace
