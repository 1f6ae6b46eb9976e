#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace tideloom::host {

// The one-shot loopback listener that catches an OAuth redirect on 127.0.0.1.
class OAuthCallbackListener {
public:
    explicit OAuthCallbackListener(std::chrono::milliseconds timeout = std::chrono::seconds(120));

    // Blocks until the first complete request arrives or the timeout passes. Answers
    // { "code": text|null, "state": text|null } or throws shell::CommandFailure.
    nlohmann::json awaitCallback(std::uint16_t port) const;

private:
    std::chrono::milliseconds timeout_;
};

} // namespace tideloom::host
