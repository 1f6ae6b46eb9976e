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

    // The handlers, public so tests can drive them where a headless tray cannot be clicked.
    static void onMenuItem(const QString &id);
    static void onActivated(QSystemTrayIcon::ActivationReason reason);

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace tideloom::host
