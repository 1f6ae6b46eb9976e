import QtQuick
import QtQuick.Controls
import Tideloom.Theme
import Tideloom.App

// The multi-line reply field holding the panel's draft. At least 120 high; the grip at its
// lower right corner resizes it vertically. Longer drafts scroll inside it.
Item {
    id: box

    required property QtObject panel
    property real boxHeight: 120

    implicitHeight: boxHeight

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "white"
        border.width: area.activeFocus ? 2 : 1
        border.color: area.activeFocus ? Theme.accent : Theme.cardBorder
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.margins: 1
        clip: true

        TextArea {
            id: area
            objectName: "replyBox"
            topPadding: 14
            bottomPadding: 14
            leftPadding: 15
            rightPadding: 15
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: Theme.ink
            selectByMouse: true
            font.family: Theme.fontUi
            font.pointSize: FontSizes.points(13.5)
            background: null
            onTextChanged: {
                box.panel.draft = text
                FontSizes.setLineHeight(textDocument, 13.5 * 1.55)
            }
            Component.onCompleted: {
                text = box.panel.draft
                FontSizes.setLineHeight(textDocument, 13.5 * 1.55, true)
                if (box.panel.replyFocusRequested)
                    forceActiveFocus()
            }
            Accessible.role: Accessible.EditableText
            Accessible.name: "Reply"
            // Tab leaves the box like any other field; Ctrl+Tab types a tab.
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Tab && event.modifiers & Qt.ControlModifier) {
                    area.insert(area.cursorPosition, "\t")
                    event.accepted = true
                } else if (event.key === Qt.Key_Tab) {
                    area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                } else if (event.key === Qt.Key_Backtab) {
                    area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    event.accepted = true
                }
            }

            Connections {
                target: box.panel
                function onReplyFocusRequestedChanged() {
                    area.forceActiveFocus()
                }
            }
        }
    }

    // The resize grip: two short diagonal strokes in the corner.
    Item {
        id: grip
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 3
        width: 9
        height: 9

        Repeater {
            // From (9, 1) to (1, 9), and from (9, 5) to (5, 9).
            model: [8, 4]

            Rectangle {
                required property int modelData
                readonly property real span: modelData * Math.SQRT2

                x: 9 - modelData / 2 - span / 2
                y: 9 - modelData / 2 - 0.5
                width: span
                height: 1
                rotation: -45
                antialiasing: true
                color: Theme.inkFaint
            }
        }
    }

    MouseArea {
        objectName: "replyBoxGrip"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 14
        height: 14
        cursorShape: Qt.SizeVerCursor
        property real pressY: 0
        property real startHeight: 0
        onPressed: mouse => {
            pressY = mapToItem(null, mouse.x, mouse.y).y
            startHeight = box.boxHeight
        }
        onPositionChanged: mouse => {
            const y = mapToItem(null, mouse.x, mouse.y).y
            box.boxHeight = Math.max(120, startHeight + y - pressY)
        }
    }
}
