#include "src/host/hostbridge.h"

#include "src/shell/dispatcher.h"

namespace tideloom::host {

void HostBridge::invoke(const std::string &name, const ui::Json &args, Done done)
{
    dispatcher_.dispatch(name, args, [done = std::move(done)](shell::Reply reply) {
        done(reply.ok, std::move(reply.value), std::move(reply.error));
    });
}

} // namespace tideloom::host
