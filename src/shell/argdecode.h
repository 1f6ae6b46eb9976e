#pragma once

#include "src/shell/command.h"

#include <optional>

namespace tideloom::shell {

// Decodes `args` against the command's argument list, in list order. On the first failure
// answers the full error text ("invalid args `KEY` for command `NAME`: DETAIL").
std::optional<std::string> decodeArguments(const CommandSpec &command, const Json &args,
                                           Json &decoded);

// The reader's description of a value of the wrong type, e.g. "invalid type: integer `5`,
// expected a string", for handlers that decode nested values themselves.
std::string typeMismatch(const Json &value, const char *expected);

} // namespace tideloom::shell
