#pragma once

#include "src/http/relay.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;

namespace tideloom::shell {
class Dispatcher;
}
namespace tideloom::db {
class SqlComponent;
}
namespace tideloom::services {
class Opener;
class NotificationService;
} // namespace tideloom::services

namespace tideloom::host {

class Autostart;
class HostBridge;
class KeychainQueue;
class OAuthCallbackListener;

// What a Host is built with besides its directory; a field left unset takes the build-time
// setting. Tests use it to point the host at fake services on 127.0.0.1.
struct HostOptions {
    // Scheme + host texts whose pages the opener may open (each admits base + "/*").
    std::optional<std::vector<std::string>> openerBases;
    // How long the relay waits on a server; tests use short limits.
    HttpTimeouts httpTimeouts;
};

// The host's components wired together: SQL, opener, notifications, the dispatcher with the
// whole command table. Built by run(); tests build one to talk to the real dispatcher.
class Host {
  public:
    // `configDir`: the per-user configuration directory (empty: the platform's own).
    explicit Host(QString configDir = {}, HostOptions options = {});
    ~Host();

    shell::Dispatcher &dispatcher() { return *dispatcher_; }
    db::SqlComponent &sql() { return *sql_; }
    services::Opener &opener() { return *opener_; }
    Autostart &autostart() { return *autostart_; }
    HostBridge &bridge() { return *bridge_; }

    // The per-user directory: the platform's data location + the application identifier.
    static QString defaultConfigDir();

  private:
    std::unique_ptr<db::SqlComponent> sql_;
    std::unique_ptr<services::Opener> opener_;
    std::unique_ptr<services::NotificationService> notifications_;
    std::unique_ptr<Autostart> autostart_;
    std::shared_ptr<OAuthCallbackListener> listener_;
    // Before the dispatcher, so that it outlives the commands that queue on it.
    std::unique_ptr<KeychainQueue> keychain_;
    std::unique_ptr<shell::Dispatcher> dispatcher_;
    std::unique_ptr<HostBridge> bridge_;
};

} // namespace tideloom::host
