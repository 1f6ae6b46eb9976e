#include "src/tray.h"

#include "src/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <stdexcept>

namespace tideloom::host {

Tray::Tray(QObject *parent) : QObject(parent), menu_(std::make_unique<QMenu>())
{
    QAction *show = menu_->addAction(QStringLiteral("Show Tideloom"));
    show->setObjectName(QStringLiteral("show"));
    QAction *quit = menu_->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(show, &QAction::triggered, this, [] { onMenuItem(QStringLiteral("show")); });
    connect(quit, &QAction::triggered, this, [] { onMenuItem(QStringLiteral("quit")); });

    QImage image(QStringLiteral(":/tideloom/tray.png"));
    if (image.isNull())
        throw std::runtime_error("failed to decode the tray image");

    icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(image)));
    icon_->setToolTip(QStringLiteral("Tideloom"));
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &Tray::onActivated);
    icon_->show();
}

Tray::~Tray() = default;

void Tray::onMenuItem(const QString &id)
{
    if (id == QLatin1String("show"))
        showMainWindow();
    else if (id == QLatin1String("quit"))
        QCoreApplication::exit(0);
}

void Tray::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Qt reports a left click once the button is released; a press, a right click
    // (context menu) and a double click do nothing.
    if (reason == QSystemTrayIcon::Trigger)
        showMainWindow();
}

} // namespace tideloom::host
