#pragma once

#include <QQuickView>
#include <functional>

namespace tideloom::host {

// The one window "main". A close request hides it; the page and its state stay loaded. Where
// nothing could bring a hidden window back (no tray), closing quits instead.
class MainWindow : public QQuickView {
    Q_OBJECT
  public:
    explicit MainWindow(QQmlEngine *engine);

    // Asked at each close request: true ends the application (status 0) instead of hiding.
    void setQuitsOnClose(std::function<bool()> quits) { quitsOnClose_ = std::move(quits); }

    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;
    static constexpr int kMinWidth = 960;
    static constexpr int kMinHeight = 640;

  protected:
    bool event(QEvent *event) override;

  private:
    std::function<bool()> quitsOnClose_;
};

// Finds the window labelled "main", or nullptr.
QWindow *findMainWindow();

// Restore, show, focus: each step is attempted whatever happened to the one before.
void showMainWindow();

} // namespace tideloom::host
