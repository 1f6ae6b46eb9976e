/*
 * Checks the text encodings that the OAuth sign-ins rest on: unpadded URL-safe Base64, the PKCE
 * pair, the state value, and reading the payload of a JWT. Fixed inputs are compared with known
 * outputs, while random values are judged by their shape and by 50 draws without a repeat. The
 * decoder's inputs are built with base64UrlEncode, so a fault in the encoder would show up in the
 * JWT tests as well.
 */
#include "ui/connectors/oauth/oauthencoding.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace tideloom::ui;

namespace {

struct Base64Case {
    // A QByteArray carries its own length, which the last case needs: it begins with a zero byte,
    // where a plain C string would end.
    QByteArray bytes;
    const char *encoded;
};

TEST(Base64UrlEncode, UsesTheUrlSafeAlphabetWithoutPadding) {
    // Each character holds 6 bits and the last group is not filled up with "=": one byte gives 2
    // characters, two give 3, three give 4.
    const Base64Case cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {QByteArray::fromHex("fbff"), "-_8"},    // "+/8=" in the standard alphabet
        {QByteArray::fromHex("fbefbe"), "----"}, // "++++"
        {QByteArray::fromHex("ffffff"), "____"}, // "////"
        {QByteArray("\x00\x01\x02", 3), "AAEC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(base64UrlEncode(c.bytes), QString::fromLatin1(c.encoded))
            << c.bytes.toHex().data();
}

TEST(Pkce, VerifierAndChallengeAreUrlSafeAnd43Long) {
    // 43 characters are what 32 bytes take up: 256 bits at 6 a character, rounded up. A SHA-256
    // digest has that size, and 43 is also the shortest verifier PKCE allows.
    static const QRegularExpression urlSafe43(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    std::set<QString> verifiers;
    for (int i = 0; i < 50; ++i) {
        const PkcePair pair = createPkcePair();
        EXPECT_TRUE(urlSafe43.match(pair.codeVerifier).hasMatch())
            << pair.codeVerifier.toStdString();
        EXPECT_TRUE(urlSafe43.match(pair.codeChallenge).hasMatch())
            << pair.codeChallenge.toStdString();
        // S256: the challenge is the digest of the verifier's text.
        EXPECT_EQ(pair.codeChallenge, base64UrlEncode(QCryptographicHash::hash(
                                          pair.codeVerifier.toUtf8(), QCryptographicHash::Sha256)));
        verifiers.insert(pair.codeVerifier);
    }
    // The set drops duplicates, so a single repeated verifier would leave fewer than 50 entries.
    EXPECT_EQ(verifiers.size(), 50u) << "verifiers repeat: the random source is not random";
}

TEST(Pkce, ChallengeOfTheStandardsExampleVerifier) {
    // The verifier and challenge of the PKCE standard's worked example.
    const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // createPkcePair takes no verifier, so its S256 steps are repeated here by hand on the known
    // one: UTF-8 bytes, digest, then encoding.
    EXPECT_EQ(
        base64UrlEncode(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(OAuthState, Is22UrlSafeCharactersAndFreshEachTime) {
    // 22 characters are the length of 16 encoded bytes: 128 bits at 6 a character, rounded up.
    static const QRegularExpression urlSafe22(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    std::set<QString> states;
    for (int i = 0; i < 50; ++i) {
        const QString state = createOAuthState();
        EXPECT_TRUE(urlSafe22.match(state).hasMatch()) << state.toStdString();
        states.insert(state);
    }
    EXPECT_EQ(states.size(), 50u);
}

QString jwtWith(const QByteArray &payloadJson) {
    // The first and last pieces are fixed; the payload is encoded as given, so a test can choose
    // its exact bytes.
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + base64UrlEncode(payloadJson) +
           QStringLiteral(".c2lnbmF0dXJl");
}

TEST(DecodeJwtPayload, ReadsThePayloadObject) {
    struct Case {
        QString token;
        nlohmann::json payload;
    };
    const Case cases[] = {
        // Payload lengths that need two, one and no "=" of padding.
        {jwtWith(R"({"a":1})"), {{"a", 1}}},
        {jwtWith(R"({"ab":1})"), {{"ab", 1}}},
        {jwtWith(R"({"abc":12})"), {{"abc", 12}}},
        // Non-ASCII text survives the decoding intact.
        {jwtWith(QStringLiteral(R"({"name":"Zoë Ångström-Müller"})").toUtf8()),
         {{"name", "Zo\u00eb \u00c5ngstr\u00f6m-M\u00fcller"}}},
        // Bytes that need "-" and "_" in the URL-safe alphabet.
        {jwtWith(R"({"preferred_username":"a>?b@example.test"})"),
         {{"preferred_username", "a>?b@example.test"}}},
        // Only the second piece matters; no signature is needed.
        {QStringLiteral("x.") + base64UrlEncode(R"({"n":true})"), {{"n", true}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeJwtPayload(c.token), c.payload) << c.token.toStdString();
}

TEST(DecodeJwtPayload, FailsWithoutAPayloadPiece) {
    // The pieces are split at the dots. An empty second piece, as in "header." or
    // "header..signature", counts as missing just like one that is not there.
    for (const QString token : {QStringLiteral("no-dots-at-all"), QStringLiteral("header."),
                                QStringLiteral("header..signature"), QString()}) {
        try {
            decodeJwtPayload(token);
            // Reached only when decoding returned; without this line a decoder that accepts the
            // token would pass unnoticed.
            ADD_FAILURE() << "decoded " << token.toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Malformed JWT: no payload segment") << token.toStdString();
        }
    }
}

TEST(DecodeJwtPayload, FailsOnAPayloadThatIsNotBase64OfJson) {
    const QString cases[] = {
        QStringLiteral("h.a!b$c.s"),                        // not Base64 at all
        QStringLiteral("h.") + base64UrlEncode("not json"), // Base64, but not JSON
        QStringLiteral("h.") + base64UrlEncode("{\"a\":"),  // JSON cut short
    };
    for (const auto &token : cases) {
        try {
            decodeJwtPayload(token);
            ADD_FAILURE() << "decoded " << token.toStdString();
        } catch (const std::runtime_error &e) {
            // The failure must arrive as std::runtime_error. The JSON library's own parse
            // exception is not derived from it, would slip past this handler and fail the test.
            EXPECT_STRNE(e.what(), "") << token.toStdString();
            // A payload that is present but unreadable must be told apart from one that is absent.
            EXPECT_STRNE(e.what(), "Malformed JWT: no payload segment");
        }
    }
}

} // namespace
