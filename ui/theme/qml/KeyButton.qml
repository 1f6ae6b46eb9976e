import QtQuick
import QtQuick.Controls
import Tideloom.Theme

// Something to press that the keyboard and assistive technology reach too: a Tab stop with a
// focus ring, Space or Enter to press, a named button for screen readers, and a tooltip on
// hover and on focus. Put the look inside it; `pressed` reports a press by any means.
Item {
    id: control

    property string name
    property string tooltip
    property real ringRadius: 0
    // False: drawn, focusable and named, but presses do nothing (a busy or inert control).
    property bool pressable: true
    property int role: Accessible.Button
    property bool checkable: false
    property bool checked: false

    readonly property alias hovered: hover.hovered

    signal pressed

    function press() {
        if (control.pressable)
            control.pressed()
    }

    activeFocusOnTab: true
    Accessible.role: control.role
    Accessible.name: control.name
    Accessible.focusable: true
    Accessible.checkable: control.checkable
    Accessible.checked: control.checked
    Accessible.onPressAction: control.press()
    Accessible.onToggleAction: control.press()
    Keys.onSpacePressed: control.press()
    Keys.onReturnPressed: control.press()
    Keys.onEnterPressed: control.press()

    ToolTip.visible: control.tooltip !== "" && (hover.hovered || control.activeFocus)
    ToolTip.text: control.tooltip
    ToolTip.delay: hover.hovered ? 500 : 0

    HoverHandler {
        id: hover
        cursorShape: control.pressable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    TapHandler {
        onTapped: control.press()
    }

    FocusRing {
        objectName: "focusRing"
        visible: control.activeFocus
        itemRadius: control.ringRadius
        z: 1
    }
}
