import QtQuick
import Tideloom.Theme

// Put inside a control that is only there to be seen: it dims the control to `dim` and shows
// the not-allowed cursor over it. `hovered` can drive the control's tooltip.
Item {
    id: look

    property real dim: Theme.btnDisabledOpacity
    readonly property alias hovered: hover.hovered

    anchors.fill: parent

    Binding {
        target: look.parent
        property: "opacity"
        value: look.dim
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.ForbiddenCursor
    }
}
