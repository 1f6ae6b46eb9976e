#pragma once

// The connectors' service settings pointed at the fake services, and a sync followed by a look
// at what it stored.

#include "tests/support/testsupport.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/servicesettings.h"
#include "ui/connectors/syncrunner.h"
#include "ui/store/database.h"
#include "ui/store/store.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <source_location>
#include <string>

namespace tideloom::test {

// Every address at a fake service's base (Slack's, Microsoft's identity platform and Graph,
// Atlassian's authorization, API and token relay), with client identifiers of the services'
// own shapes.
inline ui::ServiceSettings fakeServiceSettings(const std::string &slackBase,
                                               const std::string &microsoftBase,
                                               const std::string &atlassianBase) {
    return ui::ServiceSettings{
        .slackBase = QString::fromStdString(slackBase),
        .slackClientId = QStringLiteral("12345678901234.56789012345678"),
        .msIdentityBase = QString::fromStdString(microsoftBase),
        .msGraphBase = QString::fromStdString(microsoftBase),
        .msClientId = QStringLiteral("6731de76-14a6-49ae-97bc-6eba6914391e"),
        .atlassianAuthBase = QString::fromStdString(atlassianBase),
        .atlassianApiBase = QString::fromStdString(atlassianBase),
        .atlassianAudience = QStringLiteral("api.atlassian.test"),
        .atlassianClientId = QStringLiteral("aBcDeFgHiJkLmNoPqRsTuVwXyZ012345"),
        .relayBase = QString::fromStdString(atlassianBase),
    };
}

// One sync of every registered connector into `db`, then every stored mention.
inline QList<ui::Mention>
syncAndList(ui::ConnectorRegistry &registry, ui::DatabaseHandle db,
            std::source_location where = std::source_location::current()) {
    await(ui::syncAll(registry, db), kAwaitLimit, where);
    return await(ui::listMentions(db), kAwaitLimit, where);
}

// The stored mention with this id, if any.
inline std::optional<ui::Mention>
storedMention(ui::DatabaseHandle db, const QString &id,
              std::source_location where = std::source_location::current()) {
    for (const auto &m : await(ui::listMentions(db), kAwaitLimit, where)) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

// The ids of every stored mention, sorted.
inline QStringList storedIds(ui::DatabaseHandle db,
                             std::source_location where = std::source_location::current()) {
    QStringList ids;
    for (const auto &m : await(ui::listMentions(db), kAwaitLimit, where))
        ids.append(m.id);
    ids.sort();
    return ids;
}

} // namespace tideloom::test
