#include "ui/connectors/urlencoding.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace tideloom::ui {

namespace {
// Qt leaves letters, digits and - . _ ~ alone; the form serializer also keeps "*" but writes
// "~" encoded.
QString formEncodeOne(const QString &text) {
    QByteArray encoded = QUrl::toPercentEncoding(text, "*", "~");
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}
} // namespace

QString formEncode(const FormFields &fields) {
    QStringList pairs;
    pairs.reserve(fields.size());
    for (const auto &[key, value] : fields)
        pairs.append(formEncodeOne(key) + QLatin1Char('=') + formEncodeOne(value));
    return pairs.join(QLatin1Char('&'));
}

QString encodeUriComponent(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

} // namespace tideloom::ui
