#include "ui/app/uilayer.h"

#include <QQmlEngine>

namespace tideloom::ui {

void installUi(QQmlEngine *) {}

void shutdownUi() {}

QUrl rootUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Tideloom/Views/qml/Main.qml")); }

} // namespace tideloom::ui
