#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace tideloom::ui {

// One stroke or fill of an icon, in SVG path syntax on a 24 by 24 canvas. An icon is drawn as
// its layers in order, each in the icon's colour at the layer's opacity.
struct IconLayer {
    QString path;
    bool filled = false; // filled, or stroked with `width`
    double width = 0;    // stroke width on the 24 by 24 canvas
    double opacity = 1;
    bool roundCap = false;
    bool roundJoin = false;
};

// The names: "brand", "inbox", "map", "gear", "close", "spark", "slack", "outlook", "jira".
// An unknown name has no layers.
QList<IconLayer> iconLayers(QStringView name);

// Path data for shapes SVG paths lack.
QString circlePath(double cx, double cy, double r);
QString roundedRectPath(double x, double y, double w, double h, double r);

} // namespace tideloom::ui
