#include "src/http/responseparse.h"

#include "src/http/jsonreader.h"
#include "src/shell/command.h"

namespace tideloom::host {

namespace {

struct StatusPhrase {
    int status;
    const char *phrase;
};

// The standard reason phrases of the registered status codes.
constexpr StatusPhrase kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

} // namespace

std::string reasonPhrase(int status) {
    for (const auto &entry : kReasonPhrases) {
        if (entry.status == status)
            return entry.phrase;
    }
    return "<unknown status code>";
}

nlohmann::json parseResponse(int status, const std::string &body) {
    // The charset an answer names is not trusted: the bytes are read as UTF-8, bad
    // sequences replaced, so a stray byte costs one character rather than the whole answer.
    const std::string text = repairUtf8(body);
    if (!isBlankText(text)) {
        try {
            return readJson(text);
        } catch (const JsonReadError &error) {
            throw shell::CommandFailure(error.what());
        }
    }
    if (status >= 200 && status <= 299)
        return nullptr;
    throw shell::CommandFailure("Request failed with status " + std::to_string(status) + " " +
                                reasonPhrase(status));
}

} // namespace tideloom::host
