#pragma once

#include <QQuickView>

namespace tideloom::host {

// The one window "main". A close request hides it; the page and its state stay loaded.
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    explicit MainWindow(QQmlEngine *engine);

    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;
    static constexpr int kMinWidth = 960;
    static constexpr int kMinHeight = 640;

protected:
    bool event(QEvent *event) override;
};

// Finds the window labelled "main", or nullptr.
QWindow *findMainWindow();

// Restore, show, focus: each step is attempted whatever happened to the one before.
void showMainWindow();

} // namespace tideloom::host
