#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace tideloom::host {

// Keeps Tideloom to one running copy per desktop session. The first start claims the
// application's name; a later start finds it taken, asks the running copy to show its window
// and ends. Where the desktop offers no way to ask (no session bus), every start is the first.
// One implementation per platform.
class InstanceGuard {
  public:
    // `onActivate` runs on the main thread when another start asks this copy to show itself.
    explicit InstanceGuard(std::function<void()> onActivate);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    // True when this process is the one to run: it now holds the name, or nobody can.
    bool claim();
    // Asks the copy that holds the name to show its window; false when it does not answer.
    bool activateRunning();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace tideloom::host
