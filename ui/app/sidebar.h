#pragma once

#include "ui/store/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tideloom::ui {

class ConnectorRegistry;
class SyncHealth;

// A source the sidebar lists: its connector id, the registered connector's name (the id
// itself when no connector is registered under it) and its connection's status.
struct ConnectedSource {
    QString id;
    QString name;
    QString status = ConnectionStatus::Connected;

    bool operator==(const ConnectedSource &) const = default;
};

// The connections whose status is "connected" or "error" (a source whose sign-in was refused
// stays listed, marked failing), in list order.
QList<ConnectedSource> connectedSources(const QList<Connection> &connections,
                                        const ConnectorRegistry &registry);

// The avatar's letters: the initials of the user's name, or "?" without one.
QString sidebarInitials(const std::optional<QString> &userName);
// The name beside the avatar, or "You" without one.
QString sidebarUserLabel(const std::optional<QString> &userName);

// The Sources section of the sidebar.
class ConnectedSourcesModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DotColorRole,
        MarkRole,    // "syncing", "fine" or "failing"
        MarkTipRole, // the mark's tooltip: the sync line of the source
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSources(const QList<ConnectedSource> &sources);
    const QList<ConnectedSource> &sources() const { return sources_; }
    // Where the marks come from; their rows change with it.
    void setHealth(std::shared_ptr<SyncHealth> health);

  private:
    QList<ConnectedSource> sources_;
    std::shared_ptr<SyncHealth> health_;
};

} // namespace tideloom::ui
