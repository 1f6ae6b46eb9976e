// The application exactly as the executable runs it, except that it reaches the outside
// services at the addresses in the environment (fake ones on 127.0.0.1): what the tests that
// need a separate process to kill, time or break start.
//   TIDELOOM_FAKE_SLACK, TIDELOOM_FAKE_MICROSOFT, TIDELOOM_FAKE_ATLASSIAN: base addresses

#include "src/lib.h"

#include <QtGlobal>

int main(int argc, char **argv) {
    using tideloom::ui::ServiceSettings;
    ServiceSettings settings = ServiceSettings::fromBuild();
    const auto base = [](const char *name, const QString &otherwise) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? otherwise : value;
    };
    settings.slackBase = base("TIDELOOM_FAKE_SLACK", settings.slackBase);
    settings.msIdentityBase = base("TIDELOOM_FAKE_MICROSOFT", settings.msIdentityBase);
    settings.msGraphBase = base("TIDELOOM_FAKE_MICROSOFT", settings.msGraphBase);
    settings.atlassianAuthBase = base("TIDELOOM_FAKE_ATLASSIAN", settings.atlassianAuthBase);
    settings.atlassianApiBase = base("TIDELOOM_FAKE_ATLASSIAN", settings.atlassianApiBase);
    settings.relayBase = base("TIDELOOM_FAKE_ATLASSIAN", settings.relayBase);
    tideloom::host::RunOptions options;
    options.serviceSettings = settings;
    return tideloom::host::run(argc, argv, options);
}
