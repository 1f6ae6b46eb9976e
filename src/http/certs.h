#pragma once

#include <string_view>

namespace tideloom::host {

// The public root certificates (PEM) built into the program; the relay trusts these and
// nothing of the system's own trust settings.
std::string_view embeddedRootCertificates();

} // namespace tideloom::host
