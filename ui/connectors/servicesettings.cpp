#include "ui/connectors/servicesettings.h"

#include "tideloom_config.h"

namespace tideloom::ui {

ServiceSettings ServiceSettings::fromBuild() {
    return ServiceSettings{
        .slackBase = QString::fromUtf8(config::kSlackBase),
        .slackClientId = QString::fromUtf8(config::kSlackClientId),
        .msIdentityBase = QString::fromUtf8(config::kMsIdentityBase),
        .msGraphBase = QString::fromUtf8(config::kMsGraphBase),
        .msClientId = QString::fromUtf8(config::kMsClientId),
        .atlassianAuthBase = QString::fromUtf8(config::kAtlassianAuthBase),
        .atlassianApiBase = QString::fromUtf8(config::kAtlassianApiBase),
        .atlassianAudience = QString::fromUtf8(config::kAtlassianAudience),
        .atlassianClientId = QString::fromUtf8(config::kAtlassianClientId),
        .relayBase = QString::fromUtf8(config::kRelayBase),
    };
}

} // namespace tideloom::ui
