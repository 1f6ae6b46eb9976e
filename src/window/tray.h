#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class QMenu;

namespace tideloom::host {

// The status-bar icon with its two-item menu.
class Tray : public QObject {
    Q_OBJECT
  public:
    explicit Tray(QObject *parent = nullptr);
    ~Tray() override;

    QSystemTrayIcon *icon() const { return icon_.get(); }
    QMenu *menu() const { return menu_.get(); }

    // How many mentions wait (in the tooltip) and whether any arrived that the user has not
    // looked at yet (a small mark on the icon).
    void setWaiting(int count, bool unseen);
    static QString tooltipFor(int count);

    // The handlers, public so tests can drive them where a headless tray cannot be clicked.
    static void onMenuItem(const QString &id);
    static void onActivated(QSystemTrayIcon::ActivationReason reason);

  private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool marked_ = false;
};

} // namespace tideloom::host
