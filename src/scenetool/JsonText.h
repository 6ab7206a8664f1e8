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

// The value as compact JSON text. Bytes that are not UTF-8 (a file name in another encoding) become
// U+FFFD rather than failing the command.
template <typename AnyJson>
[[nodiscard]] std::string JsonText(const AnyJson& value) {
    return value.dump(-1, ' ', false, AnyJson::error_handler_t::replace);
}

// An object on one line in the form {"key": value, "key": value}.
[[nodiscard]] inline std::string JsonLine(const Json& object) {
    std::string line = "{";
    for (const auto& [key, value] : object.items()) {
        if (line.size() > 1) line += ", ";
        line += JsonText(Json(key)) + ": " + JsonText(value);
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
