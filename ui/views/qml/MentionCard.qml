import QtQuick
import QtQuick.Layouts
import Tideloom.Theme
import "theme"

// One waiting mention on Triage: source badge, title and author, the snippet on one line, and
// the due pill or how long ago it came. A click anywhere selects it.
HoverCard {
    id: card

    property string source
    property string contextTitle
    property string byline
    property string snippet
    property bool hasDue
    property string dueText
    property color dueBackground
    property color dueForeground
    property string relativeTime
    // The card the keyboard acts on; its ring shows while the keyboard is in the list.
    property bool current: false
    property bool showRing: current

    Accessible.role: Accessible.Button
    Accessible.selected: current

    radius: 12
    topPadding: 14
    bottomPadding: 14
    leftPadding: 16
    rightPadding: 16

    FocusRing {
        objectName: "focusRing"
        visible: card.showRing
        itemRadius: card.radius
    }

    contentItem: RowLayout {
        spacing: 14

        SourceBadge {
            Layout.alignment: Qt.AlignTop
            source: card.source
            size: 30
            radius: 9
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 3

            TitleLine {
                Layout.fillWidth: true
                title: card.contextTitle
                byline: card.byline
            }

            UiText {
                objectName: "cardSnippet"
                Layout.fillWidth: true
                text: card.snippet
                size: 13
                color: Theme.inkMuted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Rectangle {
            objectName: "duePill"
            Layout.alignment: Qt.AlignTop
            visible: card.hasDue
            implicitWidth: dueLabel.implicitWidth + 16
            implicitHeight: dueLabel.implicitHeight + 6
            radius: height / 2
            color: card.dueBackground

            UiText {
                id: dueLabel
                objectName: "dueText"
                anchors.centerIn: parent
                text: card.dueText
                size: 11
                font.weight: 600
                color: card.dueForeground
            }
        }

        UiText {
            objectName: "cardRelativeTime"
            Layout.alignment: Qt.AlignTop
            visible: !card.hasDue
            text: card.relativeTime
            size: 11
            color: Theme.inkFaint
        }
    }
}
