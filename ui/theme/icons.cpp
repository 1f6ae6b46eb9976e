/*
 * Describes icons as layers of SVG path text. iconLayers picks an icon by name and assembles its
 * layers from literal paths and from the circle and rectangle helpers, while lines and fill set
 * the stroke or fill fields. Subpaths joined into one string share a layer, and so one width and
 * one opacity.
 */
#include "ui/theme/icons.h"

namespace tideloom::ui {

namespace {

QString num(double v) {
    // Ten significant digits hide binary rounding noise, so 6 - 2.4 prints as 3.6. QString::number
    // ignores the locale, so the decimal separator is a point, as path syntax requires.
    return QString::number(v, 'g', 10);
}

IconLayer lines(QString path, double width, bool roundCap, bool roundJoin) {
    return {std::move(path), false, width, 1, roundCap, roundJoin};
}

IconLayer fill(QString path, double opacity = 1) {
    return {std::move(path), true, 0, opacity};
}

} // namespace

// Starts at the leftmost point and goes round in relative arcs: circlePath(12, 12, 3.5) gives
// "M8.5 12a3.5 3.5 0 1 0 7 0a3.5 3.5 0 1 0 -7 0Z".
QString circlePath(double cx, double cy, double r) {
    // Two half arcs: one arc cannot end where it starts.
    return QStringLiteral("M%1 %2a%3 %3 0 1 0 %4 0a%3 %3 0 1 0 %5 0Z")
        .arg(num(cx - r), num(cy), num(r), num(2 * r), num(-2 * r));
}

// Runs clockwise from the left end of the top edge, with straight runs shortened by both corners.
// For (3, 5, 18, 14, 2) it starts at 5 5, with runs of 14 across and 10 down. The radius must not
// exceed half the shorter side, or those runs turn negative.
QString roundedRectPath(double x, double y, double w, double h, double r) {
    return QStringLiteral("M%1 %2h%3a%4 %4 0 0 1 %4 %4v%5a%4 %4 0 0 1 %6 %4h%7a%4 %4 0 0 1 %6 "
                          "%8v%9a%4 %4 0 0 1 %4 %8Z")
        .arg(num(x + r), num(y), num(w - 2 * r), num(r), num(h - 2 * r), num(-r), num(-(w - 2 * r)),
             num(-r), num(-(h - 2 * r)));
}

QList<IconLayer> iconLayers(QStringView name) {
    // A solid dot of radius 3.5 inside a half-transparent ring of radius 8.5.
    if (name == u"brand")
        return {fill(circlePath(12, 12, 3.5)), {circlePath(12, 12, 8.5), false, 1.6, 0.5}};
    if (name == u"inbox")
        return {
            lines(QStringLiteral("M3 12h4l2 4h6l2-4h4"
                                 "M5.5 6.5h13L21 12v6a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 "
                                 "18v-6l2.5-5.5Z"),
                  1.8, true, true)};
    if (name == u"map")
        return {lines(circlePath(6, 7, 2.4) + circlePath(18, 6, 2.4) + circlePath(12, 18, 2.4) +
                          QStringLiteral("M8 8.3 10.3 15.8M15.9 7.3 13.6 16"),
                      1.8, true, true)};
    if (name == u"gear")
        return {
            lines(circlePath(12, 12, 3) +
                      QStringLiteral(
                          "M19.4 13.5a7.6 7.6 0 0 0 0-3l2-1.5-2-3.4-2.3.9a7.5 7.5 0 0 0-2.6-1.5"
                          "L14 2.5h-4l-.5 2.5a7.5 7.5 0 0 0-2.6 1.5l-2.3-.9-2 3.4 2 1.5a7.6 7.6 "
                          "0 0 0 0 3l-2 1.5 2 3.4 2.3-.9c.77.66 1.65 1.17 2.6 1.5l.5 2.5h4l.5-"
                          "2.5a7.5 7.5 0 0 0 2.6-1.5l2.3.9 2-3.4-2-1.5Z"),
                  1.8, true, true)};
    if (name == u"close")
        return {lines(QStringLiteral("M6 6l12 12M18 6 6 18"), 2, true, false)};
    if (name == u"spark")
        return {lines(QStringLiteral("M12 3v3M12 18v3M4.2 4.2l2.1 2.1M17.7 17.7l2.1 2.1M3 12h3M18 "
                                     "12h3M4.2 19.8l2.1-2.1M17.7 6.3l2.1-2.1"),
                      2, true, true)};
    if (name == u"slack")
        return {lines(QStringLiteral("M9 3v6M9 15v6M15 3v6M15 15v6M3 9h6M15 9h6M3 15h6M15 15h6"),
                      2.4, true, false)};
    if (name == u"outlook")
        // The envelope's outline is closed, so round ends only touch the flap.
        return {lines(roundedRectPath(3, 5, 18, 14, 2) + QStringLiteral("M3.5 6 12 13l8.5-7"), 1.8,
                      true, true)};
    // Three equal squares, each 3 left of and 4 below the one before. Later layers are drawn over
    // earlier ones, so the opaque square must stay last.
    if (name == u"jira")
        return {fill(roundedRectPath(8, 2, 12, 12, 3), 0.35),
                fill(roundedRectPath(5, 6, 12, 12, 3), 0.6),
                fill(roundedRectPath(2, 10, 12, 12, 3))};
    return {};
}

} // namespace tideloom::ui
