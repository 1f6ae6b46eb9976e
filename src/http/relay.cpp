#include "src/http/relay.h"

#include "src/http/certs.h"
#include "src/http/jsonreader.h"
#include "src/http/responseparse.h"
#include "src/http/requesturl.h"
#include "src/shell/command.h"

#include <climits>
#include <curl/curl.h>
#include <memory>

namespace tideloom::host {

namespace {

using shell::CommandFailure;

struct RequestBody {
    std::string contentType;
    std::string bytes;
};

// What the transfer saw of the answers, so that a failure can be told apart: before the
// head of the answer that is not followed further (sending), or while its body was read.
struct Transfer {
    std::string body;
    long status = 0;
    std::optional<std::string> retryAfter; // of the latest head
    bool headHasLocation = false;
    bool finalHeadSeen = false;
    bool redirectSeen = false;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string trimmedHeaderValue(std::string_view value) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && isSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back()))
        value.remove_suffix(1);
    return std::string(value);
}

std::size_t onHeaderLine(char *data, std::size_t size, std::size_t count, void *user) {
    auto &transfer = *static_cast<Transfer *>(user);
    const std::string_view line(data, size * count);
    if (startsWithNoCase(line, "http/")) {
        const std::size_t space = line.find(' ');
        transfer.status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
        transfer.headHasLocation = false;
        transfer.retryAfter.reset();
    } else if (startsWithNoCase(line, "location:")) {
        transfer.headHasLocation = true;
    } else if (startsWithNoCase(line, "retry-after:")) {
        transfer.retryAfter = trimmedHeaderValue(line.substr(12));
    } else if (line == "\r\n" || line == "\n") {
        const bool interim = transfer.status < 200;
        const bool followed = transfer.status >= 300 && transfer.status < 400 &&
                              transfer.status != 304 && transfer.headHasLocation;
        if (followed)
            transfer.redirectSeen = true;
        else if (!interim)
            transfer.finalHeadSeen = true;
    }
    return size * count;
}

std::size_t onBodyBytes(char *data, std::size_t size, std::size_t count, void *user) {
    static_cast<Transfer *>(user)->body.append(data, size * count);
    return size * count;
}

// A header value may hold any byte but the controls (tab excepted) and DEL.
bool isValidHeaderValue(const std::string &value) {
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}

void ensureCurlInitialised() {
    // curl's global set-up is not thread-safe: run it once, before any worker uses curl.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        throw CommandFailure("builder error");
}

struct CurlDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

void appendHeader(std::unique_ptr<curl_slist, HeaderListDeleter> &list, const std::string &line) {
    curl_slist *grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        throw CommandFailure("builder error");
    (void)list.release();
    list.reset(grown);
}

Json perform(const std::string &urlText, const std::optional<std::string> &bearerToken,
             const std::optional<RequestBody> &body, bool withStatus,
             const HttpTimeouts &timeouts) {
    const RequestUrl url = parseRequestUrl(urlText);
    if (url.kind == RequestUrl::Kind::Invalid)
        throw CommandFailure("builder error");
    if (url.kind == RequestUrl::Kind::Unsupported)
        throw CommandFailure("builder error for url (" + url.href + ")");
    if (bearerToken && !isValidHeaderValue(*bearerToken))
        throw CommandFailure("builder error");

    ensureCurlInitialised();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        throw CommandFailure("builder error for url (" + url.href + ")");
    CURL *h = handle.get();

    // curl sends Host and Accept: */* by itself and no User-Agent, Accept-Encoding or
    // cookies unless told to. An empty "Expect:" keeps it from holding back large bodies.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    if (bearerToken)
        appendHeader(headers, "Authorization: Bearer " + *bearerToken);
    if (body) {
        appendHeader(headers, "Content-Type: " + body->contentType);
        appendHeader(headers, "Expect:");
    }

    const std::string_view roots = embeddedRootCertificates();
    curl_blob rootsBlob{const_cast<char *>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};

    Transfer transfer;
    curl_easy_setopt(h, CURLOPT_URL, url.requestHref.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    // Below one byte a second for the whole stall time: nothing is moving.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall.count()));
    // Keep-alive probes notice a peer that vanished while the connection sat idle.
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &rootsBlob);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBodyBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->bytes.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->bytes.data());
    }

    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_OPERATION_TIMEDOUT)
        throw CommandFailure("error sending request for url (" + url.href +
                             "): operation timed out");
    if (result != CURLE_OK) {
        if (transfer.finalHeadSeen)
            throw CommandFailure("error decoding response body");
        // The first address was checked above, so a refused scheme or a malformed address
        // can only come from a Location header.
        const bool redirectFailed =
            result == CURLE_TOO_MANY_REDIRECTS ||
            (transfer.redirectSeen &&
             (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT));
        if (redirectFailed)
            throw CommandFailure("error following redirect for url (" + url.href + ")");
        throw CommandFailure("error sending request for url (" + url.href + ")");
    }
    // curl accepts a connection that closes in the middle of the head as a finished answer;
    // without the head's blank line no answer arrived.
    if (!transfer.finalHeadSeen)
        throw CommandFailure("error sending request for url (" + url.href + ")");
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!withStatus)
        return parseResponse(static_cast<int>(status), transfer.body);
    Json answer = Json::object();
    answer["status"] = status;
    answer["retryAfter"] = transfer.retryAfter ? Json(*transfer.retryAfter) : Json(nullptr);
    answer["body"] = status == 429 && isBlankText(repairUtf8(transfer.body))
                         ? Json(nullptr)
                         : parseResponse(static_cast<int>(status), transfer.body);
    return answer;
}

} // namespace

Json httpGetJson(const std::string &url, const std::optional<std::string> &bearerToken,
                 bool withStatus, const HttpTimeouts &timeouts) {
    return perform(url, bearerToken, std::nullopt, withStatus, timeouts);
}

Json httpPostJson(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &body, bool withStatus, const HttpTimeouts &timeouts) {
    return perform(url, bearerToken, RequestBody{"application/json", body.dump()}, withStatus,
                   timeouts);
}

Json httpPostForm(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &form, bool withStatus, const HttpTimeouts &timeouts) {
    return perform(url, bearerToken,
                   RequestBody{"application/x-www-form-urlencoded", formUrlEncode(form)},
                   withStatus, timeouts);
}

} // namespace tideloom::host
