#pragma once

#include "ui/connectors/timedpost.h"

#include <QString>

namespace tideloom::ui {

// Where the outside services live and who the application is to them. The application uses
// the build-time settings; tests point the connectors at fake services on 127.0.0.1.
// Base addresses are scheme and host (and port), without a trailing "/".
struct ServiceSettings {
    QString slackBase;
    QString slackClientId;
    QString msIdentityBase;
    QString msGraphBase;
    QString msClientId;
    QString atlassianAuthBase;
    QString atlassianApiBase;
    QString atlassianAudience;
    QString atlassianClientId;
    QString relayBase;
    // Limits of the one request the UI layer sends itself (Slack's token exchange).
    NetworkTimeouts networkTimeouts;

    // The settings compiled into this build.
    static ServiceSettings fromBuild();
};

} // namespace tideloom::ui
