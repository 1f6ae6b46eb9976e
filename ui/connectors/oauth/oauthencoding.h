#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace tideloom::ui {

// Base64 with the URL-safe alphabet ("-" and "_") and no trailing "=".
QString base64UrlEncode(const QByteArray &bytes);

struct PkcePair {
    QString codeVerifier;
    QString codeChallenge; // sent with the method "S256"
};

// A fresh verifier from 32 secure random bytes and its SHA-256 challenge.
PkcePair createPkcePair();

// A fresh sign-in state from 16 secure random bytes.
QString createOAuthState();

// The payload object of a JWT, unverified: it only labels the account. Throws
// std::runtime_error "Malformed JWT: no payload segment" when the token has no payload piece,
// or a fixed text (quoting nothing of the token) when the piece is not Base64 of JSON.
nlohmann::json decodeJwtPayload(const QString &token);

} // namespace tideloom::ui
