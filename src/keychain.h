#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tideloom::host {

// The credential store. Synchronous: called on the main thread inside the dispatch.
nlohmann::json keychainGet(const std::string &service, const std::string &account);
void keychainSet(const std::string &service, const std::string &account, const std::string &secret);
void keychainDelete(const std::string &service, const std::string &account);

} // namespace tideloom::host
