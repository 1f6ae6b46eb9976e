import QtQuick
import Tideloom.Theme

// The keyboard's mark on an item: a 2-wide ring in the accent just outside it. Set
// `itemRadius` to the item's own corner radius.
Rectangle {
    property real itemRadius: 0
    property real gap: 1

    anchors.fill: parent
    anchors.margins: -(gap + 2)
    radius: itemRadius > 0 ? itemRadius + gap + 2 : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
