#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace tideloom::shell {

using Json = nlohmann::json;

// A command's failure: the text is what the page receives, unchanged.
class CommandFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One reply per request: either a JSON value or an error text.
struct Reply {
    bool ok = true;
    Json value;
    std::string error;

    static Reply success(Json v) { return Reply{true, std::move(v), {}}; }
    static Reply failure(std::string text) { return Reply{false, nullptr, std::move(text)}; }
};

// Called exactly once, from whatever thread finished the work.
using ReplyFn = std::function<void(Reply)>;

enum class ArgType {
    Text,         // a string
    OptionalText, // a string, null or absent (absent reads as null)
    OptionalBool, // a boolean, null or absent (absent reads as null)
    Port,         // an integer 0..65535
    Any,          // any JSON value (still required)
    TextMap,      // an object whose values are all strings
    ValueList,    // an array
    Object,       // an object
};

struct ArgSpec {
    std::string key;
    ArgType type;
};

// Where a command runs. Sync commands run inside the dispatch on the calling (main) thread.
// Async commands are started there by their asyncHandler, which answers later through the
// reply it is handed (e.g. once the platform's keychain has). The other kinds each have their
// own worker pool, so a hung HTTP server can hold only its own call and never the database.
enum class Execution { Sync, Async, Sql, Http, Blocking, Service };

// A handler receives the decoded arguments (every declared key present, optional ones as
// null) and returns the result or throws CommandFailure.
using Handler = std::function<Json(const Json &args)>;
// An Async command's handler: starts the work and calls `reply` exactly once, later or at once.
using AsyncHandler = std::function<void(const Json &args, ReplyFn reply)>;

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    Execution execution;
    Handler handler;
    AsyncHandler asyncHandler = nullptr; // for Execution::Async, instead of `handler`
};

} // namespace tideloom::shell
