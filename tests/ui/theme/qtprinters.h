#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <ostream>

// Readable failure messages for the Qt values these tests compare.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QColor &colour, std::ostream *out) {
    *out << colour.name(QColor::HexArgb).toStdString();
}
inline void PrintTo(const QSize &size, std::ostream *out) {
    *out << size.width() << 'x' << size.height();
}
