#include "ui/connectors/oauth/oauthencoding.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <stdexcept>

namespace tideloom::ui {

namespace {
QByteArray secureRandomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}
} // namespace

QString base64UrlEncode(const QByteArray &bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PkcePair createPkcePair() {
    const QString verifier = base64UrlEncode(secureRandomBytes(32));
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return PkcePair{verifier, base64UrlEncode(digest)};
}

QString createOAuthState() {
    return base64UrlEncode(secureRandomBytes(16));
}

nlohmann::json decodeJwtPayload(const QString &token) {
    const QStringList pieces = token.split(QLatin1Char('.'));
    if (pieces.size() < 2 || pieces.at(1).isEmpty())
        throw std::runtime_error("Malformed JWT: no payload segment");

    QByteArray payload = pieces.at(1).toLatin1();
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("Invalid Base64 in the JWT payload");
    // Not the JSON reader's message: it quotes the token's text.
    auto claims = nlohmann::json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (claims.is_discarded())
        throw std::runtime_error("Invalid JSON in the JWT payload");
    return claims;
}

} // namespace tideloom::ui
