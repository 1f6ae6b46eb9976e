#include "src/http.h"

#include "src/shell/command.h"

namespace tideloom::host {

Json httpGetJson(const std::string &url, const std::optional<std::string> &)
{
    throw shell::CommandFailure("builder error for url (" + url + ")");
}

Json httpPostJson(const std::string &url, const std::optional<std::string> &, const Json &)
{
    throw shell::CommandFailure("builder error for url (" + url + ")");
}

Json httpPostForm(const std::string &url, const std::optional<std::string> &, const Json &)
{
    throw shell::CommandFailure("builder error for url (" + url + ")");
}

} // namespace tideloom::host
