#include "src/window/appicon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <stdexcept>

namespace tideloom::host {

namespace {

// Drawn from the SVG into fixed sizes here rather than left to an icon-engine plugin, so the
// icon does not depend on which plugins the system has.
QPixmap draw(QSvgRenderer &renderer, int size, bool marked) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    if (marked) {
        // A warm dot in the top-right corner, ringed in white so it reads on any panel.
        const qreal diameter = size * 0.42;
        const QRectF dot(size - diameter, 0, diameter, diameter);
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
        painter.setBrush(QColor(0xE0, 0x6C, 0x3C));
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon build(bool marked) {
    QSvgRenderer renderer(QStringLiteral(":/tideloom/app.tideloom.desktop.svg"));
    if (!renderer.isValid())
        throw std::runtime_error("failed to decode the application icon");
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(draw(renderer, size, marked));
    return icon;
}

} // namespace

QIcon appIcon(bool marked) {
    static const QIcon plain = build(false);
    static const QIcon withMark = build(true);
    return marked ? withMark : plain;
}

} // namespace tideloom::host
