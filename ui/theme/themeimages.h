#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QStringView>

namespace tideloom::ui {

// Icons and soft shadows are painted once per look into small images that the scene graph
// shares between every item showing them. Drawn per item (a vector shape in a multisampled
// layer for each icon, a canvas for each shadow) they cost far more than what they show.

// The name under which `ThemeImageProvider` is added to an engine.
inline constexpr const char *kThemeImageProviderId = "tideloomtheme";

// The icon `name` in `color`, antialiased on a transparent image of `size` pixels. An unknown
// name gives a transparent image, an empty size a null one.
QImage renderIcon(QStringView name, const QColor &color, QSize size);

// A shadow for a rounded rectangle of corner `radius` blurred by `blur` (as a CSS box shadow's
// blur radius), to be stretched as a nine-patch: the image is a small shape's shadow with
// `shadowPadding(blur)` pixels of blur around it and every border `shadowBorder(radius, blur)`
// pixels wide; the rows and columns between the borders are all alike.
QImage renderShadow(double radius, double blur, const QColor &color);
int shadowPadding(double blur);
int shadowBorder(double radius, double blur);

// A dashed 1-pixel border (dashes and gaps of 3) of a rounded rectangle with corner `radius`,
// along the middle of the outermost pixels, to be stretched as a nine-patch whose borders are
// `dashedFrameBorder(radius)` pixels wide and whose middle rows and columns are one dash and one
// gap (tile them, rounding to whole repeats).
QImage renderDashedFrame(double radius, const QColor &color);
int dashedFrameBorder(double radius);

// Image sources for the above: "image://tideloomtheme/icon/<name>/<aarrggbb>" (the pixel size is
// the Image's sourceSize), "image://tideloomtheme/shadow/<radius>/<blur>/<aarrggbb>" and
// "image://tideloomtheme/dashes/<radius>/<aarrggbb>".
QString iconSource(const QString &name, const QColor &color);
QString shadowSource(double radius, double blur, const QColor &color);
QString dashedFrameSource(double radius, const QColor &color);

class ThemeImageProvider final : public QQuickImageProvider {
public:
    ThemeImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace tideloom::ui
