#include "ui/app/sidebar.h"

#include "ui/bridge/clock.h"
#include "ui/connectors/registry.h"
#include "ui/theme/colortables.h"
#include "ui/theme/texthelpers.h"
#include "ui/views/sourcehealth.h"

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
        if (connection.status != ConnectionStatus::Connected &&
            connection.status != ConnectionStatus::Error)
            continue;
        const auto connector = registry.getConnector(connection.connectorId);
        sources.append({connection.connectorId,
                        connector ? connector->name() : connection.connectorId, connection.status});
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
    case MarkRole:
        return sourceMark(health_ ? health_->state(source.id) : SourceSyncState{}, source.status);
    case MarkTipRole: {
        SourceSyncState state = health_ ? health_->state(source.id) : SourceSyncState{};
        if (source.status == ConnectionStatus::Error && state.problem == SyncProblem::None)
            state.problem = SyncProblem::SignInNeeded;
        return syncStateLine(source.name, state, clock().zone());
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectedSourcesModel::roleNames() const {
    return {{IdRole, "sourceId"},
            {NameRole, "name"},
            {DotColorRole, "dotColor"},
            {MarkRole, "mark"},
            {MarkTipRole, "markTip"}};
}

void ConnectedSourcesModel::setHealth(std::shared_ptr<SyncHealth> health) {
    if (health_)
        disconnect(health_.get(), nullptr, this, nullptr);
    health_ = std::move(health);
    if (!health_)
        return;
    connect(health_.get(), &SyncHealth::changed, this, [this](const QString &id) {
        for (qsizetype row = 0; row < sources_.size(); ++row) {
            if (sources_.at(row).id == id)
                emit dataChanged(index(int(row)), index(int(row)), {MarkRole, MarkTipRole});
        }
    });
}

void ConnectedSourcesModel::setSources(const QList<ConnectedSource> &sources) {
    if (sources == sources_)
        return;
    beginResetModel();
    sources_ = sources;
    endResetModel();
}

} // namespace tideloom::ui
