import QtQuick
import Tideloom.Theme

// The app's one transition for colours: 0.12 s on the "ease" curve.
ColorAnimation {
    duration: Theme.transitionDuration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: Theme.easeCurve
}
