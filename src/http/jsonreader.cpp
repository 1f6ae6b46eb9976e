#include "src/http/jsonreader.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace tideloom::host {

using Json = nlohmann::json;

std::string repairUtf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Length of the sequence and the range its second byte must fall in: the narrower
        // ranges rule out overlong forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t valid = 1;
        while (valid < length && i + valid < bytes.size()) {
            const unsigned char b = byteAt(i + valid);
            const bool inRange = valid == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!inRange)
                break;
            ++valid;
        }
        if (valid == length)
            out.append(bytes.substr(i, length));
        else
            out += kReplacement;
        i += valid;
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    return repairUtf8(bytes) == bytes;
}

namespace {

bool isWhiteSpaceCodePoint(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

bool isBlankText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size())
            return false;
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1F)
                     : length == 3 ? (lead & 0x0F)
                                   : (lead & 0x07);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (!isWhiteSpaceCodePoint(c))
            return false;
        i += length;
    }
    return true;
}

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    Json document() {
        skipWhiteSpace();
        Json value = readValue(0);
        skipWhiteSpace();
        if (pos_ < text_.size())
            failAt(pos_, "trailing characters");
        return value;
    }

  private:
    [[noreturn]] void failAt(std::size_t offset, const char *what) const {
        // Columns count bytes from the start of the line, the offending byte being column
        // 1 or more; at the end of the text the column is that of the last byte.
        std::size_t line = 1, lineStart = 0;
        const std::size_t limit = offset < text_.size() ? offset : text_.size();
        for (std::size_t i = 0; i < limit; ++i) {
            if (text_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        const std::size_t column =
            offset < text_.size() ? offset - lineStart + 1 : limit - lineStart;
        throw JsonReadError(std::string(what) + " at line " + std::to_string(line) + " column " +
                            std::to_string(column));
    }

    [[noreturn]] void failAtEnd(const char *what) const { failAt(text_.size(), what); }

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skipWhiteSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
    }

    Json readValue(int depth) {
        if (atEnd())
            failAtEnd("EOF while parsing a value");
        switch (peek()) {
        case 'n':
            readLiteral("null");
            return nullptr;
        case 't':
            readLiteral("true");
            return true;
        case 'f':
            readLiteral("false");
            return false;
        case '"':
            return readString();
        case '[':
            return readArray(depth + 1);
        case '{':
            return readObject(depth + 1);
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                return readNumber();
            failAt(pos_, "expected value");
        }
    }

    void readLiteral(std::string_view word) {
        for (char expected : word) {
            if (atEnd())
                failAtEnd("EOF while parsing a value");
            if (peek() != expected)
                failAt(pos_, "expected ident");
            ++pos_;
        }
    }

    void enter(int depth) {
        if (depth > kJsonMaxDepth)
            failAt(pos_, "recursion limit exceeded");
        ++pos_; // the opening bracket
    }

    Json readArray(int depth) {
        enter(depth);
        Json array = Json::array();
        skipWhiteSpace();
        if (atEnd())
            failAtEnd("EOF while parsing a list");
        if (peek() == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            array.push_back(readValue(depth));
            skipWhiteSpace();
            if (atEnd())
                failAtEnd("EOF while parsing a list");
            if (peek() == ']') {
                ++pos_;
                return array;
            }
            if (peek() != ',')
                failAt(pos_, "expected `,` or `]`");
            ++pos_;
            skipWhiteSpace();
            if (atEnd())
                failAtEnd("EOF while parsing a value");
            if (peek() == ']')
                failAt(pos_, "trailing comma");
        }
    }

    Json readObject(int depth) {
        enter(depth);
        Json object = Json::object();
        skipWhiteSpace();
        if (atEnd())
            failAtEnd("EOF while parsing an object");
        if (peek() == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            if (peek() != '"')
                failAt(pos_, "key must be a string");
            std::string key = readString();
            skipWhiteSpace();
            if (atEnd())
                failAtEnd("EOF while parsing an object");
            if (peek() != ':')
                failAt(pos_, "expected `:`");
            ++pos_;
            skipWhiteSpace();
            // A repeated key keeps its last value.
            object[key] = readValue(depth);
            skipWhiteSpace();
            if (atEnd())
                failAtEnd("EOF while parsing an object");
            if (peek() == '}') {
                ++pos_;
                return object;
            }
            if (peek() != ',')
                failAt(pos_, "expected `,` or `}`");
            ++pos_;
            skipWhiteSpace();
            if (atEnd())
                failAtEnd("EOF while parsing an object");
            if (peek() == '}')
                failAt(pos_, "trailing comma");
        }
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    char32_t readHexQuad() {
        char32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            if (atEnd())
                failAtEnd("EOF while parsing a string");
            const int digit = hexValue(peek());
            if (digit < 0)
                failAt(pos_, "invalid escape");
            unit = (unit << 4) | static_cast<char32_t>(digit);
            ++pos_;
        }
        return unit;
    }

    static void appendUtf8(std::string &out, char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    void readUnicodeEscape(std::string &out) {
        const std::size_t start = pos_;
        char32_t unit = readHexQuad();
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            failAt(start, "lone trailing surrogate in hex escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (atEnd())
                failAtEnd("unexpected end of hex escape");
            if (peek() != '\\' || pos_ + 1 >= text_.size() || text_[pos_ + 1] != 'u')
                failAt(pos_, "lone leading surrogate in hex escape");
            pos_ += 2;
            const std::size_t lowStart = pos_;
            const char32_t low = readHexQuad();
            if (low < 0xDC00 || low > 0xDFFF)
                failAt(lowStart, "lone leading surrogate in hex escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
    }

    std::string readString() {
        ++pos_; // the opening quote
        std::string out;
        for (;;) {
            if (atEnd())
                failAtEnd("EOF while parsing a string");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                failAt(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                // The text is valid UTF-8 already: copy the run up to the next quote,
                // escape or control character in one go.
                const std::size_t start = pos_;
                while (!atEnd() && peek() != '"' && peek() != '\\' &&
                       static_cast<unsigned char>(peek()) >= 0x20)
                    ++pos_;
                out.append(text_.substr(start, pos_ - start));
                continue;
            }
            ++pos_;
            if (atEnd())
                failAtEnd("EOF while parsing a string");
            const char escape = peek();
            ++pos_;
            switch (escape) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u':
                readUnicodeEscape(out);
                break;
            default:
                failAt(pos_ - 1, "invalid escape");
            }
        }
    }

    bool digitAt(std::size_t i) const {
        return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
    }

    void requireDigit() {
        if (atEnd())
            failAtEnd("EOF while parsing a value");
        if (!digitAt(pos_))
            failAt(pos_, "invalid number");
    }

    Json readNumber() {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        if (negative)
            ++pos_;
        requireDigit();
        if (peek() == '0') {
            ++pos_;
            if (digitAt(pos_))
                failAt(pos_, "invalid number");
        } else {
            while (digitAt(pos_))
                ++pos_;
        }
        const std::size_t integerEnd = pos_;
        bool integral = true;
        if (!atEnd() && peek() == '.') {
            integral = false;
            ++pos_;
            requireDigit();
            while (digitAt(pos_))
                ++pos_;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++pos_;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++pos_;
            requireDigit();
            while (digitAt(pos_))
                ++pos_;
        }
        const char *first = text_.data() + start;
        const char *last = text_.data() + pos_;
        if (integral) {
            const char *digits = first + (negative ? 1 : 0);
            std::uint64_t magnitude = 0;
            const auto [ptr, ec] = std::from_chars(digits, text_.data() + integerEnd, magnitude);
            if (ec == std::errc() && ptr == last) {
                if (!negative)
                    return magnitude;
                constexpr auto kMinMagnitude =
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
                if (magnitude < kMinMagnitude)
                    return -static_cast<std::int64_t>(magnitude);
                if (magnitude == kMinMagnitude)
                    return std::numeric_limits<std::int64_t>::min();
            }
            // Too large for 64 bits: held as a double like any other number.
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            if (!isUnderflow(start, integerEnd))
                failAt(start, "number out of range");
            return negative ? -0.0 : 0.0;
        }
        if (ec != std::errc() || ptr != last)
            failAt(start, "invalid number");
        return value;
    }

    // Whether an out-of-range number is too small rather than too large: its decimal
    // exponent (place of the first significant digit plus the written exponent) is negative.
    bool isUnderflow(std::size_t start, std::size_t integerEnd) const {
        long long place = 0;
        bool seen = false;
        std::size_t i = start;
        if (text_[i] == '-')
            ++i;
        for (; i < integerEnd; ++i) {
            if (seen || text_[i] != '0') {
                seen = true;
                ++place;
            }
        }
        if (i < pos_ && text_[i] == '.') {
            for (++i; i < pos_ && digitAt(i); ++i) {
                if (seen)
                    break;
                if (text_[i] != '0') {
                    seen = true;
                    break;
                }
                --place;
            }
        }
        while (i < pos_ && text_[i] != 'e' && text_[i] != 'E')
            ++i;
        long long exponent = 0;
        if (i < pos_) {
            ++i;
            const bool negativeExponent = text_[i] == '-';
            if (text_[i] == '+' || text_[i] == '-')
                ++i;
            for (; i < pos_; ++i) {
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (text_[i] - '0');
            }
            if (negativeExponent)
                exponent = -exponent;
        }
        return place + exponent <= 0;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

Json readJson(std::string_view text) {
    return Reader(text).document();
}

} // namespace tideloom::host
