import QtQuick
import QtQuick.Shapes
import Tideloom.Theme

// One of the app's icons, drawn from its path data on a 24 by 24 canvas and scaled to `size`.
// `name`: "brand", "inbox", "map", "gear", "close", "spark", "slack", "outlook" or "jira".
Item {
    id: icon

    property string name
    property real size: 16
    // Give the colour of the surrounding text; the brand mark, close and spark have their own.
    property color color: Theme.iconColor(name)

    readonly property var layers: Theme.iconLayers(name)

    implicitWidth: size
    implicitHeight: size
    // Without a multisampled layer the shapes' edges are jagged.
    layer.enabled: true
    layer.samples: 4

    component IconPath: ShapePath {
        property int index
        readonly property var layerData: index < icon.layers.length ? icon.layers[index] : null
        readonly property color paint: layerData ? Qt.rgba(icon.color.r, icon.color.g, icon.color.b,
                                                       icon.color.a * layerData.opacity)
                                            : "transparent"

        fillColor: layerData && layerData.filled ? paint : "transparent"
        strokeColor: layerData && !layerData.filled ? paint : "transparent"
        strokeWidth: layerData && !layerData.filled ? layerData.width : 0
        capStyle: layerData && layerData.roundCap ? ShapePath.RoundCap : ShapePath.FlatCap
        joinStyle: layerData && layerData.roundJoin ? ShapePath.RoundJoin : ShapePath.MiterJoin

        PathSvg { path: layerData ? layerData.path : "" }
    }

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft

        IconPath { index: 0 }
        IconPath { index: 1 }
        IconPath { index: 2 }
    }
}
