#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tideloom::ui {

using Json = nlohmann::json;

// A host command's failure. what() is the host's error text, unchanged.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The channel to the host. The host hands one to the UI layer before the root is drawn.
// `done` may be called on any thread, exactly once.
class CommandTransport {
public:
    using Done = std::function<void(bool ok, Json value, std::string error)>;
    virtual ~CommandTransport() = default;
    virtual void invoke(const std::string &name, const Json &args, Done done) = 0;
};

// Installs the transport; call on the UI thread. Replies resume on that thread.
void setCommandTransport(CommandTransport *transport);
CommandTransport *commandTransport();

// Sends one host command. The task resumes on the UI thread with the result, or throws
// CommandError carrying the host's text.
QCoro::Task<Json> invokeCommand(std::string name, Json args = Json::object());

} // namespace tideloom::ui
