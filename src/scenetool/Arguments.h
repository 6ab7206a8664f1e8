#pragma once
// A small parser for "command [--flag] [--option VALUE] POSITIONAL..." argument lists.

#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CommandRegistry.h"

namespace scenetool {

struct ParsedArguments {
    std::set<std::string> flags;
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;

    [[nodiscard]] bool Has(const std::string& flag) const { return flags.count(flag) > 0; }
    [[nodiscard]] std::optional<std::string> Option(const std::string& name) const {
        const auto found = options.find(name);
        if (found == options.end()) return std::nullopt;
        return found->second;
    }
};

// Flags take no value, options take the next argument; anything else starting with "--" is a usage error.
inline ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const std::set<std::string>& flags,
                                      const std::set<std::string>& options) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            if (flags.count(argument)) {
                parsed.flags.insert(argument);
            } else if (options.count(argument)) {
                if (i + 1 >= arguments.size()) throw UsageError{argument + " needs a value"};
                parsed.options[argument] = arguments[++i];
            } else {
                throw UsageError{"unknown option " + argument};
            }
        } else {
            parsed.positional.push_back(argument);
        }
    }
    return parsed;
}

inline void RequireExistingFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw UsageError{"no such file: " + path.string()};
}

template <class Number>
Number ParseNumber(const std::string& text, const std::string& what) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) throw UsageError{"bad " + what + ": " + text};
    return value;
}

}  // namespace scenetool
