import QtQuick
import Tideloom.Theme

// A blurred shadow of a rounded rectangle the size of this item, for an opaque surface drawn
// on top of it. One small image per look is stretched over the item's size.
Item {
    id: shadow

    property real radius: 0
    property real offsetX: 0
    property real offsetY: 0
    property real blur: 0
    property color color: "transparent"

    BorderImage {
        readonly property int pad: Theme.shadowPadding(shadow.blur)
        readonly property int edge: Theme.shadowBorder(shadow.radius, shadow.blur)

        x: shadow.offsetX - pad
        y: shadow.offsetY - pad
        width: shadow.width + 2 * pad
        height: shadow.height + 2 * pad
        visible: shadow.opacity > 0 && shadow.color.a > 0 && shadow.width > 0 && shadow.height > 0
        border { left: edge; right: edge; top: edge; bottom: edge }
        source: visible ? Theme.shadowSource(shadow.radius, shadow.blur, shadow.color) : ""
        smooth: true
    }
}
