import QtQuick
import Tideloom.Theme

// What the Map's colours and dashes mean.
Rectangle {
    id: legend

    width: column.implicitWidth + 28
    height: column.implicitHeight + 24
    radius: 10
    color: "white"
    border.width: 1
    border.color: Theme.cardBorder

    component LegendRow: Row {
        property color dot
        property string label

        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: parent.dot
        }

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            size: 11.5
        }
    }

    Column {
        id: column
        x: 14
        y: 12
        spacing: 7

        UiText {
            text: "Legend"
            size: 11
            font.weight: 600
            font.letterSpacing: 0.3
            font.capitalization: Font.AllUppercase
            color: Theme.inkMuted
        }

        LegendRow {
            dot: Theme.slack
            label: "Slack"
        }

        LegendRow {
            dot: Theme.outlook
            label: "Outlook"
        }

        LegendRow {
            dot: Theme.jira
            label: "Jira / Confluence"
        }

        UiText {
            text: "Dashed = nothing linked"
            size: 11
            color: Theme.inkFaint
        }
    }
}
