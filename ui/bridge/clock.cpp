#include "ui/bridge/clock.h"

namespace tideloom::ui {

namespace {
const Clock kSystemClock;
const Clock *g_clock = &kSystemClock;
} // namespace

const Clock &clock() { return *g_clock; }

void setClock(const Clock *c) { g_clock = c ? c : &kSystemClock; }

} // namespace tideloom::ui
