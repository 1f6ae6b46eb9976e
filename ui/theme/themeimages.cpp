#include "ui/theme/themeimages.h"

#include "ui/theme/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tideloom::ui {

namespace {

constexpr int kIconCanvas = 24; // the icons' path data are drawn on a 24 by 24 canvas

QString number(double value) {
    return QString::number(value, 'g', 6);
}

QString rgbaHex(const QColor &color) {
    return QString::number(color.rgba(), 16).rightJustified(8, QLatin1Char('0'));
}

std::optional<QColor> colorFromHex(QStringView text) {
    bool ok = false;
    const uint rgba = text.toUInt(&ok, 16);
    if (!ok || text.size() != 8)
        return std::nullopt;
    return QColor::fromRgba(rgba);
}

// One SVG document with a path per layer, so the path data are read exactly as SVG reads them.
QByteArray iconDocument(QStringView name, const QColor &color) {
    const QString paint = color.name(QColor::HexRgb);
    QString document = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                      "viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">");
    for (const IconLayer &layer : iconLayers(name)) {
        const QString opacity = number(color.alphaF() * layer.opacity);
        if (layer.filled) {
            document +=
                QStringLiteral("<path d=\"%1\" fill=\"%2\" fill-opacity=\"%3\" stroke=\"none\"/>")
                    .arg(layer.path, paint, opacity);
        } else {
            document += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"%2\" "
                                       "stroke-opacity=\"%3\" stroke-width=\"%4\" "
                                       "stroke-linecap=\"%5\" stroke-linejoin=\"%6\"/>")
                            .arg(layer.path, paint, opacity, number(layer.width),
                                 layer.roundCap ? QStringLiteral("round") : QStringLiteral("butt"),
                                 layer.roundJoin ? QStringLiteral("round")
                                                 : QStringLiteral("miter"));
        }
    }
    document += QStringLiteral("</svg>");
    return document.toUtf8();
}

// Blurs `alpha` (width by height) in place with a Gaussian of deviation `sigma`, one direction at
// a time; what falls outside counts as zero.
void gaussianBlur(std::vector<float> &alpha, int width, int height, double sigma) {
    if (sigma <= 0)
        return;
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[i + reach] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel[i + reach];
    }
    for (float &weight : kernel)
        weight /= sum;
    std::vector<float> pass(alpha.size());
    const auto blurLines = [&](const std::vector<float> &from, std::vector<float> &to, int lines,
                               int length, int lineStep, int step) {
        for (int line = 0; line < lines; ++line) {
            for (int at = 0; at < length; ++at) {
                float value = 0;
                for (int i = std::max(-reach, -at); i <= std::min(reach, length - 1 - at); ++i)
                    value += kernel[i + reach] * from[line * lineStep + (at + i) * step];
                to[line * lineStep + at * step] = value;
            }
        }
    };
    blurLines(alpha, pass, height, width, width, 1);
    blurLines(pass, alpha, width, height, 1, width);
}

} // namespace

QImage renderIcon(QStringView name, const QColor &color, QSize size) {
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (iconLayers(name).isEmpty())
        return image;
    QSvgRenderer renderer(iconDocument(name, color));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    return image;
}

int shadowPadding(double blur) {
    return blur > 0 ? static_cast<int>(std::ceil(blur * 1.5)) : 0;
}

int shadowBorder(double radius, double blur) {
    return static_cast<int>(std::ceil(std::max(radius, 0.0))) + 2 * shadowPadding(blur);
}

QImage renderShadow(double radius, double blur, const QColor &color) {
    const int pad = shadowPadding(blur);
    const int border = shadowBorder(radius, blur);
    // Two alike rows and columns between the borders.
    const int side = 2 * border + 2;
    QImage shape(side, side, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF body(pad, pad, side - 2 * pad, side - 2 * pad);
        const double corner = std::clamp(radius, 0.0, body.width() / 2);
        path.addRoundedRect(body, corner, corner);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        const uchar *line = shape.constScanLine(y);
        for (int x = 0; x < side; ++x)
            alpha[y * side + x] = line[x] / 255.0F;
    }
    gaussianBlur(alpha, side, side, blur / 2);

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double a = std::clamp(alpha[y * side + x], 0.0F, 1.0F) * color.alphaF();
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(),
                                         static_cast<int>(std::lround(a * 255))));
        }
    }
    return image;
}

int dashedFrameBorder(double radius) {
    return std::max(1, static_cast<int>(std::ceil(std::max(radius, 0.0))));
}

QImage renderDashedFrame(double radius, const QColor &color) {
    constexpr int kPeriod = 6; // a dash of 3 and a gap of 3
    const int border = dashedFrameBorder(radius);
    const int side = 2 * border + kPeriod;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Each straight part (one period: a tile) and each corner is its own stretch, so the dash
    // pattern starts afresh on each and every tile begins with a dash.
    const double r = border - 0.5;
    const double near = 0.5, far = side - 0.5;
    QPainterPath path;
    path.moveTo(border, near);
    path.lineTo(side - border, near);
    path.arcMoveTo(QRectF(far - 2 * r, near, 2 * r, 2 * r), 90);
    path.arcTo(QRectF(far - 2 * r, near, 2 * r, 2 * r), 90, -90);
    path.moveTo(far, border);
    path.lineTo(far, side - border);
    path.arcMoveTo(QRectF(far - 2 * r, far - 2 * r, 2 * r, 2 * r), 0);
    path.arcTo(QRectF(far - 2 * r, far - 2 * r, 2 * r, 2 * r), 0, -90);
    path.moveTo(side - border, far);
    path.lineTo(border, far);
    path.arcMoveTo(QRectF(near, far - 2 * r, 2 * r, 2 * r), 270);
    path.arcTo(QRectF(near, far - 2 * r, 2 * r, 2 * r), 270, -90);
    path.moveTo(near, side - border);
    path.lineTo(near, border);
    path.arcMoveTo(QRectF(near, near, 2 * r, 2 * r), 180);
    path.arcTo(QRectF(near, near, 2 * r, 2 * r), 180, -90);
    QPen pen(color, 1, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({3, 3});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, pen);
    return image;
}

QString iconSource(const QString &name, const QColor &color) {
    if (name.isEmpty())
        return {};
    return QStringLiteral("image://%1/icon/%2/%3")
        .arg(QLatin1String(kThemeImageProviderId), name, rgbaHex(color));
}

QString shadowSource(double radius, double blur, const QColor &color) {
    return QStringLiteral("image://%1/shadow/%2/%3/%4")
        .arg(QLatin1String(kThemeImageProviderId), number(radius), number(blur), rgbaHex(color));
}

QString dashedFrameSource(double radius, const QColor &color) {
    return QStringLiteral("image://%1/dashes/%2/%3")
        .arg(QLatin1String(kThemeImageProviderId), number(radius), rgbaHex(color));
}

ThemeImageProvider::ThemeImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ThemeImageProvider::requestImage(const QString &id, QSize *size,
                                        const QSize &requestedSize) {
    const QList<QStringView> parts = QStringView(id).split(QLatin1Char('/'));
    QImage image;
    if (parts.size() == 3 && parts[0] == u"icon") {
        QSize pixels = requestedSize;
        if (pixels.width() <= 0 && pixels.height() <= 0)
            pixels = QSize(kIconCanvas, kIconCanvas);
        else if (pixels.width() <= 0)
            pixels.setWidth(pixels.height());
        else if (pixels.height() <= 0)
            pixels.setHeight(pixels.width());
        if (const std::optional<QColor> color = colorFromHex(parts[2]))
            image = renderIcon(parts[1], *color, pixels);
    } else if (parts.size() == 4 && parts[0] == u"shadow") {
        bool radiusOk = false, blurOk = false;
        const double radius = parts[1].toDouble(&radiusOk);
        const double blur = parts[2].toDouble(&blurOk);
        const std::optional<QColor> color = colorFromHex(parts[3]);
        // Bounded so a wild value cannot ask for an enormous image.
        if (radiusOk && blurOk && color && radius >= 0 && radius <= 1000 && blur >= 0 &&
            blur <= 500)
            image = renderShadow(radius, blur, *color);
    } else if (parts.size() == 3 && parts[0] == u"dashes") {
        bool radiusOk = false;
        const double radius = parts[1].toDouble(&radiusOk);
        const std::optional<QColor> color = colorFromHex(parts[2]);
        if (radiusOk && color && radius >= 0 && radius <= 1000)
            image = renderDashedFrame(radius, *color);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace tideloom::ui
