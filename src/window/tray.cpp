#include "src/window/tray.h"

#include "src/window/appicon.h"
#include "src/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>

namespace tideloom::host {

Tray::Tray(QObject *parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    QAction *show = menu_->addAction(QStringLiteral("Show Tideloom"));
    show->setObjectName(QStringLiteral("show"));
    QAction *quit = menu_->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(show, &QAction::triggered, this, [] { onMenuItem(QStringLiteral("show")); });
    connect(quit, &QAction::triggered, this, [] { onMenuItem(QStringLiteral("quit")); });

    // Throws when the icon cannot be decoded, which ends the start-up.
    icon_ = std::make_unique<QSystemTrayIcon>(appIcon());
    icon_->setToolTip(tooltipFor(0));
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &Tray::onActivated);
    icon_->show();
}

Tray::~Tray() = default;

QString Tray::tooltipFor(int count) {
    if (count <= 0)
        return QStringLiteral("Tideloom");
    return QStringLiteral("Tideloom \u2014 %1 waiting").arg(count);
}

void Tray::setWaiting(int count, bool unseen) {
    icon_->setToolTip(tooltipFor(count));
    if (unseen != marked_) {
        marked_ = unseen;
        icon_->setIcon(appIcon(unseen));
    }
}

void Tray::onMenuItem(const QString &id) {
    if (id == QLatin1String("show"))
        showMainWindow();
    else if (id == QLatin1String("quit"))
        QCoreApplication::exit(0);
}

void Tray::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Qt reports a left click once the button is released; a press, a right click
    // (context menu) and a double click do nothing.
    if (reason == QSystemTrayIcon::Trigger)
        showMainWindow();
}

} // namespace tideloom::host
