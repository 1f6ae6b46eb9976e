import QtQuick
import Tideloom.Theme
import "theme"

// One navigation item of the sidebar: an icon and a label. `clicked` reports a press by mouse,
// keyboard or assistive technology.
KeyButton {
    id: item

    property string icon
    property string label
    property bool active: false

    signal clicked

    name: item.label
    ringRadius: 8
    checkable: true
    checked: item.active
    onPressed: item.clicked()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: Math.max(16, labelText.implicitHeight) + 16

    NavItemBackground {
        anchors.fill: parent
        radius: 8
        active: item.active
        hovered: item.hovered
    }

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: item.icon
            size: 16
            color: labelText.color
        }

        UiText {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            size: 13.5
            color: item.active ? Theme.navItemActiveText : Theme.sidebarText
            font.weight: item.active ? 600 : 500
        }
    }
}
