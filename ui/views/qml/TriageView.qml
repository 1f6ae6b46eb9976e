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
    // The keyboard walks the cards through the application root, not the list's own index.
    keyNavigationEnabled: false
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Waiting mentions"
    Component.onCompleted: forceActiveFocus()

    Connections {
        target: App
        function onListFocusRequested() {
            list.forceActiveFocus()
        }
    }

    Connections {
        target: list.triage
        function onCurrentChanged() {
            if (list.triage.currentRow >= 0)
                list.positionViewAtIndex(list.triage.currentRow, ListView.Contain)
        }
    }
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    header: Column {
        x: list.leftInset
        width: list.width - list.leftInset - list.rightInset
        topPadding: 30

        // A source that needs a new sign-in, or every source offline.
        Rectangle {
            id: banner
            objectName: "healthBanner"
            visible: App.sync.showBanner
            width: parent.width
            height: visible ? bannerRow.implicitHeight + 14 : 0
            radius: 8
            color: App.sync.bannerOffersReconnect ? Theme.overdueBg : Theme.todayBg

            Row {
                id: bannerRow
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                UiText {
                    objectName: "healthBannerText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, banner.width - 28 - reconnectLink.width - 8)
                    text: App.sync.bannerText
                    size: 12.5
                    font.weight: 600
                    color: App.sync.bannerOffersReconnect ? Theme.overdue : Theme.today
                    elide: Text.ElideRight
                }

                UiText {
                    id: reconnectLink
                    objectName: "healthBannerReconnect"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: App.sync.bannerOffersReconnect
                    width: visible ? implicitWidth : 0
                    text: App.sync.reconnecting ? "— Connecting…" : "— Reconnect"
                    size: 12.5
                    font.weight: 600
                    font.underline: !App.sync.reconnecting
                    color: Theme.accent

                    HoverHandler {
                        cursorShape: App.sync.reconnecting ? Qt.ArrowCursor : Qt.PointingHandCursor
                    }

                    TapHandler {
                        onTapped: App.sync.reconnect()
                    }
                }
            }
        }

        UiText {
            objectName: "healthBannerError"
            visible: App.sync.reconnectError !== ""
            width: parent.width
            topPadding: 6
            text: App.sync.reconnectError
            size: 12
            color: Theme.overdue
            wrapMode: Text.Wrap
        }

        Item {
            width: 1
            height: banner.visible ? 14 : 0
        }

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, syncButton.height)

            UiText {
                id: heading
                objectName: "triageHeading"
                width: parent.width - syncButton.width - 12
                text: list.triage.heading
                size: 22
                font.weight: 600
                wrapMode: Text.Wrap
            }

            // Runs every source's sync at once; F5 and Ctrl+R do the same.
            Rectangle {
                id: syncButton
                objectName: "syncNowButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: syncLabel.implicitWidth + 24
                height: syncLabel.implicitHeight + 12
                radius: 8
                color: Theme.disconnectBg
                opacity: App.sync.syncing ? 0.6 : 1

                UiText {
                    id: syncLabel
                    objectName: "syncNowLabel"
                    anchors.centerIn: parent
                    text: App.sync.syncLabel
                    size: 12
                    font.weight: 600
                    color: Theme.disconnectText
                }

                HoverHandler {
                    cursorShape: App.sync.syncing ? Qt.ArrowCursor : Qt.PointingHandCursor
                }

                TapHandler {
                    onTapped: App.sync.syncNow()
                }
            }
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
            text: App.sync.noSources ? "No sources are connected yet." : "Nothing needs you right now."
            size: 13.5
            color: Theme.inkMuted
        }

        Item {
            width: 1
            height: 12
            visible: list.triage.empty && App.sync.noSources
        }

        Rectangle {
            objectName: "connectSourceButton"
            visible: list.triage.empty && App.sync.noSources
            width: connectLabel.implicitWidth + 28
            height: visible ? connectLabel.implicitHeight + 16 : 0
            radius: 8
            color: Theme.accent

            UiText {
                id: connectLabel
                anchors.centerIn: parent
                text: "Connect a source"
                size: 12.5
                font.weight: 600
                color: "white"
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            TapHandler {
                onTapped: App.selectView("settings")
            }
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
        required property bool current
        required property string accessibleName

        width: list.width
        height: content.item ? content.item.height : 0
        // A row the model removed (its mention snoozed, dismissed, moved) is gone at once,
        // while the list lets go of its delegate.
        visible: row.index >= 0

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
                Accessible.role: Accessible.Heading
                Accessible.name: row.accessibleName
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
                    current: row.current
                    showRing: row.current && (list.activeFocus || App.panel !== null)
                    Accessible.name: row.accessibleName
                    onClicked: App.selectMention(row.mentionId)
                }
            }
        }
    }
}
