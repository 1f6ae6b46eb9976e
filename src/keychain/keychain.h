#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <qt6keychain/keychain.h>
#include <string>

namespace tideloom::host {

// The credential store: one text secret per (service, account) in the platform's secure
// storage. Synchronous: called on the main thread inside the dispatch; each call waits for the
// platform with a local event loop. Failures throw shell::CommandFailure with the user's text.
nlohmann::json keychainGet(const std::string &service, const std::string &account);
void keychainSet(const std::string &service, const std::string &account, const std::string &secret);
void keychainDelete(const std::string &service, const std::string &account);

// The text a failure of the platform store becomes: an unreachable, locked or refused store is
// "Couldn't access platform secure storage: M", anything else "Platform secure storage
// failure: M".
std::string keychainErrorText(QKeychain::Error code, const QString &message);

} // namespace tideloom::host
