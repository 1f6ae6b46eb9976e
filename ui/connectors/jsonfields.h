#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tideloom::ui {

// Readers for the services' JSON answers, which arrive as values of any shape: a field that is
// absent, null or not of the kind asked for reads as none.

template <typename J> const J *jsonField(const J &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

template <typename J> std::optional<QString> textField(const J &object, const char *key) {
    const J *value = jsonField(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->template get<std::string>());
}

// A text field that is present and not empty.
template <typename J> std::optional<QString> nonEmptyTextField(const J &object, const char *key) {
    auto text = textField(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

template <typename J> bool isTrue(const J &object, const char *key) {
    const J *value = jsonField(object, key);
    return value && value->is_boolean() && value->template get<bool>();
}

inline std::string utf8(const QString &text) {
    return text.toStdString();
}

} // namespace tideloom::ui
