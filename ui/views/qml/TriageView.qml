import QtQuick
import QtQuick.Controls
import Tideloom.Theme
import Tideloom.App

// The home view: greeting, how many things wait, and the waiting mentions by urgency bucket.
// The list is virtualised; each section is a header row followed by its cards.
ListView {
    id: list
    objectName: "triageList"

    readonly property QtObject triage: App.triage
    readonly property real leftInset: 36
    readonly property real rightInset: 40

    clip: true
    model: App.triage
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    header: Column {
        x: list.leftInset
        width: list.width - list.leftInset - list.rightInset
        topPadding: 30

        UiText {
            objectName: "triageHeading"
            width: parent.width
            text: list.triage.heading
            size: 22
            font.weight: 600
            wrapMode: Text.Wrap
        }

        UiText {
            objectName: "triageCountLine"
            width: parent.width
            bottomPadding: 26
            text: list.triage.countLine
            size: 13.5
            color: Theme.inkMuted
            wrapMode: Text.Wrap
        }

        UiText {
            objectName: "triageEmpty"
            visible: list.triage.empty
            text: "Nothing needs you right now."
            size: 13.5
            color: Theme.inkMuted
        }
    }

    footer: Item {
        height: 24
    }

    delegate: Item {
        id: row

        required property int index
        required property string kind
        required property string bucket
        required property string label
        required property int count
        required property color dotColor
        required property string mentionId
        required property string source
        required property string contextTitle
        required property string byline
        required property string snippet
        required property bool hasDue
        required property string dueText
        required property color dueBackground
        required property color dueForeground
        required property string relativeTime
        required property bool lastInSection

        width: list.width
        height: content.item ? content.item.height : 0

        Loader {
            id: content
            x: list.leftInset
            width: row.width - list.leftInset - list.rightInset
            sourceComponent: row.kind === "header" ? headerComponent : cardComponent
        }

        Component {
            id: headerComponent

            SectionHeader {
                objectName: "sectionHeader_" + row.bucket
                width: content.width
                label: row.label
                count: row.count
                dotColor: row.dotColor
            }
        }

        Component {
            id: cardComponent

            Item {
                width: content.width
                height: card.height + (row.lastInSection ? 28 : 10)

                MentionCard {
                    id: card
                    objectName: "card_" + row.mentionId
                    width: parent.width
                    source: row.source
                    contextTitle: row.contextTitle
                    byline: row.byline
                    snippet: row.snippet
                    hasDue: row.hasDue
                    dueText: row.dueText
                    dueBackground: row.dueBackground
                    dueForeground: row.dueForeground
                    relativeTime: row.relativeTime
                    onClicked: App.selectMention(row.mentionId)
                }
            }
        }
    }
}
