#include "ui/connectors/registry.h"

#include <stdexcept>

namespace tideloom::ui {

void ConnectorRegistry::registerConnector(std::shared_ptr<Connector> connector) {
    const QString id = connector->id();
    if (getConnector(id))
        throw std::runtime_error(
            QStringLiteral("Connector \"%1\" is already registered").arg(id).toStdString());
    connectors_.push_back(std::move(connector));
}

std::shared_ptr<Connector> ConnectorRegistry::getConnector(const QString &id) const {
    for (const auto &connector : connectors_) {
        if (connector->id() == id)
            return connector;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Connector>> ConnectorRegistry::listConnectors() const {
    return connectors_;
}

} // namespace tideloom::ui
