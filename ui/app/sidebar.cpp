#include "ui/app/sidebar.h"

#include "ui/connectors/registry.h"
#include "ui/theme/colortables.h"
#include "ui/theme/texthelpers.h"

namespace tideloom::ui {

namespace {
bool known(const std::optional<QString> &name) {
    return name && !name->isEmpty();
}
} // namespace

QList<ConnectedSource> connectedSources(const QList<Connection> &connections,
                                        const ConnectorRegistry &registry) {
    QList<ConnectedSource> sources;
    for (const Connection &connection : connections) {
        if (connection.status != ConnectionStatus::Connected)
            continue;
        const auto connector = registry.getConnector(connection.connectorId);
        sources.append(
            {connection.connectorId, connector ? connector->name() : connection.connectorId});
    }
    return sources;
}

QString sidebarInitials(const std::optional<QString> &userName) {
    return initials(known(userName) ? *userName : QStringLiteral("?"));
}

QString sidebarUserLabel(const std::optional<QString> &userName) {
    return known(userName) ? *userName : QStringLiteral("You");
}

int ConnectedSourcesModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(sources_.size());
}

QVariant ConnectedSourcesModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConnectedSource &source = sources_.at(index.row());
    switch (role) {
    case IdRole:
        return source.id;
    case NameRole:
        return source.name;
    case DotColorRole:
        return sourceColors(source.id).foreground;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectedSourcesModel::roleNames() const {
    return {{IdRole, "sourceId"}, {NameRole, "name"}, {DotColorRole, "dotColor"}};
}

void ConnectedSourcesModel::setSources(const QList<ConnectedSource> &sources) {
    if (sources == sources_)
        return;
    beginResetModel();
    sources_ = sources;
    endResetModel();
}

} // namespace tideloom::ui
