import QtQuick

// A blurred shadow of a rounded rectangle the size of this item, for an opaque surface drawn
// on top of it (the shape itself is painted in the shadow's colour and hidden by the surface).
Item {
    id: shadow

    property real radius: 0
    property real offsetX: 0
    property real offsetY: 0
    property real blur: 0
    property color color: "transparent"

    Canvas {
        id: canvas

        readonly property real pad: Math.ceil(shadow.blur * 1.5 + Math.max(Math.abs(shadow.offsetX), Math.abs(shadow.offsetY)) + 1)

        x: -pad
        y: -pad
        width: shadow.width + 2 * pad
        height: shadow.height + 2 * pad
        visible: shadow.opacity > 0 && shadow.color.a > 0

        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            if (shadow.width <= 0 || shadow.height <= 0)
                return;
            ctx.shadowColor = shadow.color;
            ctx.shadowBlur = shadow.blur;
            ctx.shadowOffsetX = shadow.offsetX;
            ctx.shadowOffsetY = shadow.offsetY;
            ctx.fillStyle = shadow.color;
            const r = Math.min(shadow.radius, shadow.width / 2, shadow.height / 2);
            ctx.beginPath();
            ctx.roundedRect(pad, pad, shadow.width, shadow.height, r, r);
            ctx.fill();
        }

        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    onRadiusChanged: canvas.requestPaint()
    onOffsetXChanged: canvas.requestPaint()
    onOffsetYChanged: canvas.requestPaint()
    onBlurChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
}
