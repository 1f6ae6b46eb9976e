#include "src/mainwindow.h"

#include <QGuiApplication>

namespace tideloom::host {

MainWindow::MainWindow(QQmlEngine *engine) : QQuickView(engine, nullptr)
{
    setObjectName(QStringLiteral("main"));
    setTitle(QStringLiteral("Tideloom"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(kWidth, kHeight);
    setMinimumSize(QSize(kMinWidth, kMinHeight));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

QWindow *findMainWindow()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("main"))
            return window;
    }
    return nullptr;
}

void showMainWindow()
{
    QWindow *window = findMainWindow();
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace tideloom::host
