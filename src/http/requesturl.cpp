#include "src/http/requesturl.h"

#include "src/http/jsonreader.h"

#include <QString>
#include <QUrl>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tideloom::host {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

enum class EncodeSet { Controls, Fragment, SpecialQuery, Path, Userinfo };

bool mustEncode(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E)
        return true;
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    switch (set) {
    case EncodeSet::Controls:
        return false;
    case EncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::SpecialQuery:
        return query || c == '\'';
    case EncodeSet::Path:
        return query || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        return query || c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' ||
               c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

void appendEncoded(std::string &out, std::string_view text, EncodeSet set) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (mustEncode(c, set)) {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isSlash(char c) {
    return c == '/' || c == '\\';
}

std::vector<std::string_view> splitDots(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// One dotted part of a numeric host: decimal, 0x-prefixed hexadecimal or 0-prefixed octal.
std::optional<std::uint64_t> parseIpv4Number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hexValue(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        // Anything past 2^32 fails later; cap to keep the arithmetic defined.
        value = value > (std::uint64_t(1) << 40) ? value : value * radix + digit;
    }
    return value;
}

bool endsInNumber(std::string_view host) {
    auto parts = splitDots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parseIpv4Number(last).has_value();
}

std::optional<std::string> parseIpv4(std::string_view host) {
    auto parts = splitDots(host);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parseIpv4Number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size()))))
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift)
            out.push_back('.');
    }
    return out;
}

std::optional<std::string> parseIpv6(const std::string &inner) {
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1)
        return std::nullopt;
    std::array<unsigned, 8> pieces{};
    for (int i = 0; i < 8; ++i)
        pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
    // The first longest run of two or more zero pieces is written as "::".
    int bestStart = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    std::string out = "[";
    static constexpr char kLowerHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += i == 0 ? "::" : ":";
            i += bestLength - 1;
            continue;
        }
        std::string piece;
        unsigned value = pieces[i];
        do {
            piece.insert(piece.begin(), kLowerHex[value & 0xF]);
            value >>= 4;
        } while (value);
        out += piece;
        if (i < 7)
            out.push_back(':');
    }
    out.push_back(']');
    return out;
}

bool isForbiddenDomainByte(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' ||
           c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' ||
           c == '%';
}

std::optional<std::string> parseHost(std::string_view input) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']')
            return std::nullopt;
        return parseIpv6(std::string(input.substr(1, input.size() - 2)));
    }
    const std::string decoded = percentDecode(input);
    std::string domain;
    bool ascii = true;
    for (char c : decoded)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        for (char c : decoded)
            domain.push_back(toLower(c));
    } else {
        if (!isValidUtf8(decoded))
            return std::nullopt;
        const QByteArray ace =
            QUrl::toAce(QString::fromUtf8(decoded.data(), static_cast<qsizetype>(decoded.size())));
        if (ace.isEmpty())
            return std::nullopt;
        for (char c : ace)
            domain.push_back(toLower(c));
    }
    if (domain.empty())
        return std::nullopt;
    for (char c : domain) {
        if (isForbiddenDomainByte(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    if (endsInNumber(domain))
        return parseIpv4(domain);
    return domain;
}

// Path, query and fragment of a hierarchical address: "." and ".." segments resolved,
// backslashes read as slashes, unsafe bytes percent-encoded.
std::string normaliseTail(std::string_view tail) {
    const std::size_t queryOrFragment = tail.find_first_of("?#");
    const std::string_view path = tail.substr(0, queryOrFragment);
    const auto isSingleDot = [](const std::string &s) {
        return s == "." || s == "%2e" || s == "%2E";
    };
    const auto isDoubleDot = [](std::string s) {
        for (auto &c : s)
            c = toLower(c);
        return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
    };
    std::vector<std::string> segments;
    std::string buffer;
    for (std::size_t k = (!path.empty() && isSlash(path[0])) ? 1 : 0;; ++k) {
        const bool end = k >= path.size();
        if (end || isSlash(path[k])) {
            if (isDoubleDot(buffer)) {
                if (!segments.empty())
                    segments.pop_back();
                if (end)
                    segments.emplace_back();
            } else if (isSingleDot(buffer)) {
                if (end)
                    segments.emplace_back();
            } else {
                segments.push_back(buffer);
            }
            buffer.clear();
            if (end)
                break;
        } else {
            appendEncoded(buffer, path.substr(k, 1), EncodeSet::Path);
        }
    }
    std::string out;
    for (const auto &segment : segments)
        out += "/" + segment;
    if (queryOrFragment == std::string_view::npos)
        return out;
    std::string_view rest = tail.substr(queryOrFragment);
    if (rest.front() == '?') {
        const std::size_t hash = rest.find('#');
        out.push_back('?');
        appendEncoded(out, rest.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                      EncodeSet::SpecialQuery);
        rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash);
    }
    if (!rest.empty()) {
        out.push_back('#');
        appendEncoded(out, rest.substr(1), EncodeSet::Fragment);
    }
    return out;
}

int defaultPort(const std::string &scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

std::optional<std::string> normaliseFile(std::string_view rest) {
    std::string host;
    if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1])) {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/\\?#");
        const std::string_view hostText = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (!hostText.empty()) {
            auto parsed = parseHost(hostText);
            if (!parsed)
                return std::nullopt;
            if (*parsed != "localhost")
                host = *parsed;
        }
    }
    return "file://" + host + normaliseTail(rest);
}

// An opaque address written with an authority ("scheme://user:pass@host/…") loses what comes
// before the authority's "@".
std::string withoutUserinfo(const std::string &href) {
    const std::size_t start = href.find("://");
    if (start == std::string::npos || start != href.find(':'))
        return href;
    const std::size_t authority = start + 3;
    const std::size_t end = href.find_first_of("/?#", authority);
    const std::size_t at = href.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority)
        return href;
    return href.substr(0, authority) + href.substr(at + 1);
}

} // namespace

RequestUrl parseRequestUrl(std::string_view raw) {
    std::size_t begin = 0, end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20)
        --end;
    std::string input;
    for (char c : raw.substr(begin, end - begin)) {
        if (c != '\t' && c != '\n' && c != '\r')
            input.push_back(c);
    }

    if (input.empty() || !isAsciiAlpha(input[0]))
        return {};
    std::size_t colon = 1;
    while (colon < input.size() &&
           (isAsciiAlpha(input[colon]) || isAsciiDigit(input[colon]) || input[colon] == '+' ||
            input[colon] == '-' || input[colon] == '.'))
        ++colon;
    if (colon >= input.size() || input[colon] != ':')
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i)
        scheme.push_back(toLower(input[i]));
    const std::string_view rest = std::string_view(input).substr(colon + 1);

    if (scheme == "file") {
        auto href = normaliseFile(rest);
        if (!href)
            return {};
        return {RequestUrl::Kind::Unsupported, *href, *href};
    }
    const int schemePort = defaultPort(scheme);
    if (schemePort < 0) {
        // Any other scheme: an opaque address that this relay never requests.
        std::string href = scheme + ":";
        appendEncoded(href, rest, EncodeSet::Controls);
        return {RequestUrl::Kind::Unsupported, withoutUserinfo(href), href};
    }

    std::size_t authorityStart = 0;
    while (authorityStart < rest.size() && isSlash(rest[authorityStart]))
        ++authorityStart;
    const std::size_t authorityEnd = rest.find_first_of("/\\?#", authorityStart);
    const std::string_view authority = rest.substr(
        authorityStart,
        authorityEnd == std::string_view::npos ? authorityEnd : authorityEnd - authorityStart);
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    std::string userinfo;
    std::string_view hostPort = authority;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        if (hostPort.empty())
            return {};
        const std::size_t split = credentials.find(':');
        appendEncoded(userinfo, credentials.substr(0, split), EncodeSet::Userinfo);
        if (split != std::string_view::npos && split + 1 < credentials.size()) {
            userinfo.push_back(':');
            appendEncoded(userinfo, credentials.substr(split + 1), EncodeSet::Userinfo);
        }
        if (!userinfo.empty())
            userinfo.push_back('@');
    }

    std::size_t portColon = std::string_view::npos;
    bool insideBrackets = false;
    for (std::size_t i = 0; i < hostPort.size(); ++i) {
        if (hostPort[i] == '[')
            insideBrackets = true;
        else if (hostPort[i] == ']')
            insideBrackets = false;
        else if (hostPort[i] == ':' && !insideBrackets) {
            portColon = i;
            break;
        }
    }
    const std::string_view hostText = hostPort.substr(0, portColon);
    if (hostText.empty())
        return {};
    const auto host = parseHost(hostText);
    if (!host)
        return {};
    std::string port;
    if (portColon != std::string_view::npos) {
        const std::string_view digits = hostPort.substr(portColon + 1);
        long value = 0;
        for (char c : digits) {
            if (!isAsciiDigit(c))
                return {};
            value = value * 10 + (c - '0');
            if (value > 65535)
                return {};
        }
        if (!digits.empty() && value != schemePort)
            port = ":" + std::to_string(value);
    }

    RequestUrl url;
    url.kind = (scheme == "http" || scheme == "https") ? RequestUrl::Kind::Http
                                                       : RequestUrl::Kind::Unsupported;
    url.href = scheme + "://" + *host + port + normaliseTail(tail);
    url.requestHref = scheme + "://" + userinfo + *host + port + normaliseTail(tail);
    return url;
}

std::string formUrlEncode(const nlohmann::json &form) {
    const auto encode = [](std::string &out, const std::string &text) {
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (isAsciiAlpha(ch) || isAsciiDigit(ch) || ch == '*' || ch == '-' || ch == '.' ||
                ch == '_') {
                out.push_back(ch);
            } else if (ch == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(kHexDigits[c >> 4]);
                out.push_back(kHexDigits[c & 0x0F]);
            }
        }
    };
    std::string body;
    for (const auto &[key, value] : form.items()) {
        if (!body.empty())
            body.push_back('&');
        encode(body, key);
        body.push_back('=');
        encode(body, value.get<std::string>());
    }
    return body;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace tideloom::host
