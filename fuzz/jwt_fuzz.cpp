// Arbitrary id tokens through the JWT payload reader and the account name taken from it. It
// answers a JSON value or fails with a text that quotes nothing of the token.
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/outlook/outlookconnector.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace tideloom::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString token = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList pieces = token.split(QLatin1Char('.'));
    try {
        (void)decodeJwtPayload(token);
        (void)accountNameFromIdToken(token);
    } catch (const std::runtime_error &e) {
        const QString text = QString::fromUtf8(e.what());
        for (const QString &piece : pieces) {
            if (piece.size() >= 6 && text.contains(piece))
                std::abort();
        }
    }
    return 0;
}
