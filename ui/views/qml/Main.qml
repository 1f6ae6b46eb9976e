import QtQuick

Rectangle {
    id: page
    objectName: "page"
    color: "#faf8f5"
}
