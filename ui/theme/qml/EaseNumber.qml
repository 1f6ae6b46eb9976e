import QtQuick
import Tideloom.Theme

// The app's one transition for numbers (positions, opacity): 0.12 s on the "ease" curve.
NumberAnimation {
    duration: Theme.transitionDuration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: Theme.easeCurve
}
