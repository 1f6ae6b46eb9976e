import QtQuick
import Tideloom.Theme
import Tideloom.App
import "theme"

// The Triage | Map switch at the top right of the Map. Map is the current segment.
Rectangle {
    id: toggle

    implicitWidth: segments.implicitWidth + 6
    implicitHeight: segments.implicitHeight + 6
    radius: 9
    color: Theme.toggleTrack

    Row {
        id: segments
        x: 3
        y: 3
        spacing: 2

        KeyButton {
            objectName: "toggleTriage"
            width: triageLabel.implicitWidth + 26
            height: triageLabel.implicitHeight + 12
            name: "Triage"
            ringRadius: 7
            onPressed: App.navigateToTriage()

            UiText {
                id: triageLabel
                anchors.centerIn: parent
                text: "Triage"
                size: 12.5
                color: Theme.inkMuted
            }
        }

        Item {
            width: mapSegment.width
            height: mapSegment.height

            SoftShadow {
                anchors.fill: parent
                radius: 7
                offsetY: 1
                blur: 2
                color: Theme.toggleShadow
            }

            Rectangle {
                id: mapSegment
                objectName: "toggleMap"
                Accessible.role: Accessible.Button
                Accessible.name: "Map"
                Accessible.checkable: true
                Accessible.checked: true
                width: mapLabel.implicitWidth + 26
                height: mapLabel.implicitHeight + 12
                radius: 7
                color: "white"

                UiText {
                    id: mapLabel
                    anchors.centerIn: parent
                    text: "Map"
                    size: 12.5
                    font.weight: 600
                }
            }
        }
    }
}
