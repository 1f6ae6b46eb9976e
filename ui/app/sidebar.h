#pragma once

#include "ui/store/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

namespace tideloom::ui {

class ConnectorRegistry;

// A source the sidebar lists: its connector id and the registered connector's name (the id
// itself when no connector is registered under it).
struct ConnectedSource {
    QString id;
    QString name;

    bool operator==(const ConnectedSource &) const = default;
};

// The connections whose status is "connected", in list order.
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
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSources(const QList<ConnectedSource> &sources);
    const QList<ConnectedSource> &sources() const { return sources_; }

  private:
    QList<ConnectedSource> sources_;
};

} // namespace tideloom::ui
