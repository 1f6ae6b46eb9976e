import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tideloom.Theme
import "theme"

// The opened mention over Triage: the whole message, a reply box, Send, Snooze and Dismiss.
// The scrim covers everything right of the sidebar; a click on it closes the panel.
FocusScope {
    id: root

    required property QtObject panel
    property real sidebarWidth: 240
    readonly property string aiTooltip: "Needs the AI drafting backend — not built yet"

    Accessible.role: Accessible.Dialog
    Accessible.name: root.panel.contextTitle
    // Opened to read: the keyboard comes into the panel; opened to reply: the reply box has it.
    Component.onCompleted: if (!root.panel.replyFocusRequested) root.forceActiveFocus()

    Rectangle {
        objectName: "scrim"
        x: root.sidebarWidth
        width: root.width - root.sidebarWidth
        height: root.height
        color: Theme.scrim

        // A mouse area, not a tap handler: it must also keep clicks and hovers from the cards
        // beneath.
        MouseArea {
            objectName: "scrimArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.panel.close()
            // The list beneath must not scroll while the panel is over it.
            onWheel: wheel => wheel.accepted = true
        }
    }

    SoftShadow {
        anchors.fill: sheet
        offsetX: -8
        blur: 28
        color: Theme.panelShadow
    }

    Rectangle {
        id: sheet
        objectName: "detailPanel"
        anchors.right: parent.right
        width: 460
        height: root.height
        color: Theme.panelBg

        // Keeps clicks on the panel's empty parts from reaching the scrim beneath, and the
        // wheel that the panel's own content does not take from the list under it.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }

        // The panel scrolls only when its content is taller than the window; otherwise the
        // spacer keeps the buttons at the bottom.
        Flickable {
            id: flick
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight + 50)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                x: 26
                y: 26
                width: flick.width - 52
                height: flick.contentHeight - 50
                spacing: 0

                // Header
                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 18
                    spacing: 10

                    SourceBadge {
                        source: root.panel.source
                        size: 26
                        radius: 8
                    }

                    UiText {
                        objectName: "panelTitle"
                        Layout.fillWidth: true
                        text: root.panel.contextTitle
                        size: 13
                        font.weight: 600
                        wrapMode: Text.Wrap
                    }

                    KeyButton {
                        objectName: "panelClose"
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        name: "Close"
                        tooltip: root.panel.closeTooltip
                        ringRadius: 3
                        onPressed: root.panel.close()

                        Icon {
                            anchors.fill: parent
                            name: "close"
                            size: 16
                            color: Theme.inkMuted
                        }
                    }
                }

                // Date line
                Rectangle {
                    objectName: "panelDuePill"
                    Layout.bottomMargin: 18
                    visible: root.panel.hasDue
                    implicitWidth: dueLabel.implicitWidth + 16
                    implicitHeight: dueLabel.implicitHeight + 6
                    radius: height / 2
                    color: Theme.overdueBg

                    UiText {
                        id: dueLabel
                        objectName: "panelDueText"
                        anchors.centerIn: parent
                        text: root.panel.dueLabel
                        size: 11
                        font.weight: 600
                        color: Theme.overdue
                    }
                }

                UiText {
                    objectName: "panelPosted"
                    Layout.bottomMargin: 18
                    visible: !root.panel.hasDue
                    text: root.panel.postedLabel
                    size: 11.5
                    color: Theme.inkMuted
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    spacing: 8

                    SectionLabel {
                        text: "Original message"
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    // The mention where it lives: its channel, mailbox or issue, in the browser.
                    KeyButton {
                        objectName: "openAtSourceButton"
                        visible: root.panel.canOpen
                        implicitWidth: openLabel.implicitWidth + 4
                        implicitHeight: openLabel.implicitHeight + 4
                        name: root.panel.openLabel
                        ringRadius: 4
                        onPressed: root.panel.openAtSource()

                        UiText {
                            id: openLabel
                            anchors.centerIn: parent
                            text: root.panel.openLabel + " \u2197"
                            size: 12
                            font.weight: 600
                            color: Theme.accent
                        }
                    }
                }

                // Message box
                Rectangle {
                    objectName: "messageBox"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 20
                    implicitHeight: messageColumn.implicitHeight + 26
                    radius: 10
                    color: Theme.somedayBg

                    ColumnLayout {
                        id: messageColumn
                        x: 14
                        y: 13
                        width: parent.width - 28
                        spacing: 5

                        UiText {
                            objectName: "panelAuthor"
                            Layout.fillWidth: true
                            text: root.panel.author
                            size: 12.5
                            font.weight: 600
                            wrapMode: Text.Wrap
                        }

                        UiText {
                            objectName: "panelMessage"
                            Layout.fillWidth: true
                            text: root.panel.message
                            size: 13
                            lineHeightMode: Text.FixedHeight
                            lineHeight: 13 * 1.5
                            color: Theme.messageText
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // Reply label
                RowLayout {
                    Layout.bottomMargin: 10
                    spacing: 6

                    Icon {
                        name: "spark"
                        size: 13
                        color: Theme.accent
                    }

                    SectionLabel {
                        text: "Suggested reply"
                    }
                }

                ReplyBox {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    panel: root.panel
                }

                // Tone chips
                Row {
                    Layout.bottomMargin: 20
                    spacing: 8

                    Repeater {
                        model: ["Brief", "Friendly", "Formal"]

                        Rectangle {
                            id: chip

                            required property string modelData

                            objectName: "toneChip_" + modelData
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData
                            Accessible.description: root.aiTooltip
                            implicitWidth: chipLabel.implicitWidth + 22
                            implicitHeight: chipLabel.implicitHeight + 10
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.cardBorder
                            ToolTip.visible: chipLook.hovered
                            ToolTip.text: root.aiTooltip

                            UiText {
                                id: chipLabel
                                anchors.centerIn: parent
                                text: chip.modelData
                                size: 12
                                color: Theme.inkMuted
                            }

                            ChipDisabled {
                                id: chipLook
                            }
                        }
                    }
                }

                Item {
                    Layout.fillHeight: true
                }

                UiText {
                    objectName: "panelReplyNote"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 10
                    visible: !root.panel.canReply
                    text: root.panel.replyNote
                    size: 12
                    color: Theme.inkMuted
                    wrapMode: Text.Wrap
                }

                UiText {
                    objectName: "panelError"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 10
                    visible: root.panel.showError
                    text: root.panel.error
                    size: 12
                    color: Theme.overdue
                    wrapMode: Text.Wrap
                }

                // Buttons
                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    spacing: 10

                    KeyButton {
                        objectName: "sendButton"
                        Layout.fillWidth: true
                        implicitHeight: sendLabel.implicitHeight + 18
                        name: root.panel.sendLabel
                        tooltip: root.panel.sendTooltip
                        pressable: root.panel.sendEnabled
                        ringRadius: 9
                        onPressed: root.panel.send()

                        Rectangle {
                            anchors.fill: parent
                            radius: 9
                            color: Theme.accent
                            opacity: root.panel.sending ? 0.7 : 1

                            UiText {
                                id: sendLabel
                                objectName: "sendLabel"
                                anchors.centerIn: parent
                                text: root.panel.sendLabel
                                size: 13
                                font.weight: 600
                                color: "white"
                            }
                        }
                    }

                    Rectangle {
                        objectName: "regenerateButton"
                        Accessible.role: Accessible.Button
                        Accessible.name: "Regenerate"
                        Accessible.description: root.aiTooltip
                        implicitWidth: regenerateLabel.implicitWidth + 32
                        implicitHeight: regenerateLabel.implicitHeight + 18
                        radius: 9
                        color: Theme.somedayBg
                        ToolTip.visible: regenerateLook.hovered
                        ToolTip.text: root.aiTooltip

                        UiText {
                            id: regenerateLabel
                            anchors.centerIn: parent
                            text: "Regenerate"
                            size: 13
                            font.weight: 600
                            color: Theme.inkMuted
                        }

                        BtnDisabled {
                            id: regenerateLook
                        }
                    }
                }

                // Links
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 16

                    LinkText {
                        objectName: "snoozeLink"
                        text: "Snooze"
                        tooltip: root.panel.snoozeTooltip
                        onPressed: root.panel.snooze()
                    }

                    LinkText {
                        objectName: "dismissLink"
                        text: "Dismiss"
                        tooltip: root.panel.dismissTooltip
                        onPressed: root.panel.dismiss()
                    }
                }
            }
        }
    }
}
