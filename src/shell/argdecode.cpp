#include "src/shell/argdecode.h"

namespace tideloom::shell {
namespace {

std::string describe(const Json &v) {
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
        return "string " + v.dump();
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::string mismatch(const Json &v, const char *expected) {
    return "invalid type: " + describe(v) + ", expected " + expected;
}

// Returns an empty string when the value fits, else the reader's description of the mismatch.
std::string check(ArgType type, const Json &v) {
    switch (type) {
    case ArgType::Text:
        return v.is_string() ? std::string() : mismatch(v, "a string");
    case ArgType::OptionalText:
        return (v.is_string() || v.is_null()) ? std::string() : mismatch(v, "a string");
    case ArgType::OptionalBool:
        return (v.is_boolean() || v.is_null()) ? std::string() : mismatch(v, "a boolean");
    case ArgType::Port:
        if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
            const auto n = v.get<std::uint64_t>();
            if (n > 65535)
                return "invalid value: integer `" + std::to_string(n) + "`, expected u16";
            return {};
        }
        if (v.is_number_integer())
            return "invalid value: integer `" + v.dump() + "`, expected u16";
        return mismatch(v, "u16");
    case ArgType::Any:
        return {};
    case ArgType::TextMap:
        if (!v.is_object())
            return mismatch(v, "a map");
        for (const auto &[k, item] : v.items()) {
            if (!item.is_string())
                return mismatch(item, "a string");
        }
        return {};
    case ArgType::ValueList:
        return v.is_array() ? std::string() : mismatch(v, "a sequence");
    case ArgType::Object:
        return v.is_object() ? std::string() : mismatch(v, "a map");
    }
    return {};
}

bool absentIsNull(ArgType type) {
    return type == ArgType::OptionalText || type == ArgType::OptionalBool;
}

} // namespace

std::string typeMismatch(const Json &value, const char *expected) {
    return mismatch(value, expected);
}

std::optional<std::string> decodeArguments(const CommandSpec &command, const Json &args,
                                           Json &decoded) {
    decoded = Json::object();
    const bool isObject = args.is_object();
    for (const auto &arg : command.args) {
        const auto prefix = "invalid args `" + arg.key + "` for command `" + command.name + "`: ";
        const bool present = isObject && args.contains(arg.key);
        if (!present) {
            if (absentIsNull(arg.type)) {
                decoded[arg.key] = nullptr;
                continue;
            }
            return prefix + "command " + command.name + " missing required key " + arg.key;
        }
        const Json &value = args.at(arg.key);
        if (auto detail = check(arg.type, value); !detail.empty())
            return prefix + detail;
        decoded[arg.key] = value;
    }
    return std::nullopt;
}

} // namespace tideloom::shell
