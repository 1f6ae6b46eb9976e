#include "src/httpparse.h"

#include "src/shell/command.h"

namespace tideloom::host {

nlohmann::json parseResponse(int status, const std::string &body)
{
    try {
        return nlohmann::json::parse(body);
    } catch (const std::exception &) {
        throw shell::CommandFailure("error decoding response body (status " +
                                    std::to_string(status) + ")");
    }
}

} // namespace tideloom::host
