#pragma once

#include "ui/bridge/commandbridge.h"

namespace tideloom::shell {
class Dispatcher;
}

namespace tideloom::host {

// Carries the UI layer's commands to the dispatcher.
class HostBridge : public ui::CommandTransport {
public:
    explicit HostBridge(shell::Dispatcher &dispatcher) : dispatcher_(dispatcher) {}
    void invoke(const std::string &name, const ui::Json &args, Done done) override;

private:
    shell::Dispatcher &dispatcher_;
};

} // namespace tideloom::host
