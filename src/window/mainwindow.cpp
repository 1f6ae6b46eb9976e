#include "src/window/mainwindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace tideloom::host {

MainWindow::MainWindow(QQmlEngine *engine) : QQuickView(engine, nullptr) {
    setObjectName(QStringLiteral("main"));
    setTitle(QStringLiteral("Tideloom"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(kWidth, kHeight);
    setMinimumSize(QSize(kMinWidth, kMinHeight));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

bool MainWindow::event(QEvent *event) {
    // The desktop's usual keys, ahead of the views: Ctrl+Q quits, Ctrl+W closes the window
    // (which hides it, as the close button does).
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool control = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (key->matches(QKeySequence::Quit) || (control && key->key() == Qt::Key_Q)) {
            QCoreApplication::exit(0);
            return true;
        }
        if (key->matches(QKeySequence::Close) || (control && key->key() == Qt::Key_W)) {
            close();
            return true;
        }
    }
    if (event->type() == QEvent::Close) {
        event->ignore();
        if (quitsOnClose_ && quitsOnClose_())
            QCoreApplication::exit(0);
        else
            hide();
        return true;
    }
    return QQuickView::event(event);
}

QWindow *findMainWindow() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("main"))
            return window;
    }
    return nullptr;
}

void showMainWindow() {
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
