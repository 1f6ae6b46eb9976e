import QtQuick
import Tideloom.Theme

// The head of one bucket section: dot, label, count, then the section rule.
Column {
    id: header

    property string label
    property int count
    property color dotColor

    Row {
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: header.dotColor
        }

        UiText {
            objectName: "sectionLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: header.label
            size: 12
            font.weight: 600
            font.letterSpacing: 0.3
            font.capitalization: Font.AllUppercase
            color: Theme.inkMuted
        }

        UiText {
            objectName: "sectionCount"
            anchors.verticalCenter: parent.verticalCenter
            text: header.count
            size: 12
            color: Theme.inkFaint
        }
    }

    Item {
        width: 1
        height: 10
    }

    Rectangle {
        width: header.width
        height: 1
        color: Theme.borderHair
    }

    Item {
        width: 1
        height: 14
    }
}
