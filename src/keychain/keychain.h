#pragma once

#include "src/shell/command.h"

#include <QString>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <qt6keychain/keychain.h>
#include <string>
#include <vector>

namespace tideloom::host {

// The credential store: one text secret per (service, account) in the platform's secure
// storage, behind the keychain_get / keychain_set / keychain_delete commands.
//
// The commands run strictly one at a time, in the order they were dispatched: each waits for
// the platform's job to finish (its `finished` signal, on the main thread) before the next one
// starts, and the dispatch itself never waits. Failures answer the user's text.
class KeychainQueue {
  public:
    KeychainQueue();
    // Answers every command still waiting with a failure; a job in flight is abandoned.
    ~KeychainQueue();
    KeychainQueue(const KeychainQueue &) = delete;
    KeychainQueue &operator=(const KeychainQueue &) = delete;

    // The secret as text, or null when the pair holds none.
    void get(const std::string &service, const std::string &account, shell::ReplyFn reply);
    // Stores the secret, replacing one of the same pair; answers null.
    void set(const std::string &service, const std::string &account, const std::string &secret,
             shell::ReplyFn reply);
    // Removes the pair's secret (a missing one counts as removed); answers null.
    void remove(const std::string &service, const std::string &account, shell::ReplyFn reply);

    // The three commands, as Async commands that queue here. The queue must outlive them.
    std::vector<shell::CommandSpec> commands();

  private:
    struct Request;
    void enqueue(std::unique_ptr<Request> request);
    void startNext();
    void finish(QKeychain::Job *job);

    std::deque<std::unique_ptr<Request>> waiting_;
    std::unique_ptr<Request> running_;
};

// The text a failure of the platform store becomes: an unreachable, locked or refused store is
// "Couldn't access platform secure storage: M", anything else "Platform secure storage
// failure: M".
std::string keychainErrorText(QKeychain::Error code, const QString &message);

} // namespace tideloom::host
