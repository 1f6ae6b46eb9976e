#include "src/desktop/instanceguard.h"

namespace tideloom::host {

// Launch Services starts an application bundle once and re-activates the running copy on a
// second launch, so there is nothing left to guard here.
struct InstanceGuard::State {};

InstanceGuard::InstanceGuard(std::function<void()>) : state_(std::make_unique<State>()) {}
InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::claim() {
    return true;
}
bool InstanceGuard::activateRunning() {
    return false;
}

} // namespace tideloom::host
