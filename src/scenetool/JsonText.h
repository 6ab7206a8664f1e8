// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one JSON writer of the command line (nlohmann::json). Numbers come out in the shortest form
// that reads back to the same double, so capture times and gaps survive a round trip bit for bit.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace scenetool {

// Keys in the order they are set: the objects read as the commands have always printed them.
using Json = nlohmann::ordered_json;

// A string as JSON text. File names are bytes and need not be UTF-8: every byte that is not part of
// a well-formed UTF-8 sequence is written as the escape \udcXX (XX its value, 80 to ff), a lone low
// surrogate that no UTF-8 text can produce, so a reader can give the byte back and nothing is lost
// or confused with a real character. Everything else is written as UTF-8, escaping only what JSON
// requires.
[[nodiscard]] std::string JsonString(std::string_view text);

// The value as compact JSON text, strings as JsonString writes them.
template <typename AnyJson>
[[nodiscard]] std::string JsonText(const AnyJson& value) {
    if (value.is_string()) return JsonString(value.template get_ref<const std::string&>());
    if (value.is_object()) {
        std::string text = "{";
        for (auto item = value.begin(); item != value.end(); ++item) {
            if (text.size() > 1) text += ',';
            text += JsonString(item.key()) + ":" + JsonText(item.value());
        }
        return text + "}";
    }
    if (value.is_array()) {
        std::string text = "[";
        for (const auto& element : value) {
            if (text.size() > 1) text += ',';
            text += JsonText(element);
        }
        return text + "]";
    }
    return value.dump();
}

// Reads JSON text that JsonText wrote (a worker's summary), giving escaped bytes back as they were;
// text that is no JSON reads as a discarded value.
[[nodiscard]] nlohmann::json ParseJsonText(const std::string& text);

// An object on one line in the form {"key": value, "key": value}.
[[nodiscard]] inline std::string JsonLine(const Json& object) {
    std::string line = "{";
    for (const auto& [key, value] : object.items()) {
        if (line.size() > 1) line += ", ";
        line += JsonString(key) + ": " + JsonText(value);
    }
    return line + "}";
}

// Reading a summary that another process wrote: a missing or mistyped field reads as empty.
[[nodiscard]] inline std::int64_t IntegerOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}
[[nodiscard]] inline bool FlagOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}
[[nodiscard]] inline std::string TextOf(const nlohmann::json& object, const char* key) {
    const auto found = object.is_object() ? object.find(key) : object.end();
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
[[nodiscard]] inline const nlohmann::json& ArrayOf(const nlohmann::json& object, const char* key) {
    static const nlohmann::json kEmpty = nlohmann::json::array();
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : kEmpty;
}

}  // namespace scenetool
