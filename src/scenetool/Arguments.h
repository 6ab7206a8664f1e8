// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parsed arguments of one command, and the checks the commands share.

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
    std::set<std::string> flags;                 // "--json"
    std::map<std::string, std::string> options;  // "--fps" -> "10" (the last one given wins)
    // Every value of an option that may be given more than once ("--only A --only B"), in order.
    std::map<std::string, std::vector<std::string>> repeated;
    std::vector<std::string> positional;
    bool help = false;  // -h or --help

    [[nodiscard]] bool Has(const std::string& flag) const { return flags.count(flag) > 0; }
    [[nodiscard]] std::optional<std::string> Option(const std::string& name) const {
        const auto found = options.find(name);
        if (found == options.end()) return std::nullopt;
        return found->second;
    }
    [[nodiscard]] std::vector<std::string> Values(const std::string& name) const {
        const auto found = repeated.find(name);
        return found == repeated.end() ? std::vector<std::string>() : found->second;
    }
};

// Options may stand anywhere among the operands, as "--name VALUE" or "--name=VALUE"; "--" ends the
// options. Throws UsageError naming an unknown option or an option whose value is missing.
[[nodiscard]] ParsedArguments ParseArguments(const std::vector<std::string>& arguments,
                                             const std::vector<OptionSpec>& options);

inline void RequireExistingFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw UsageError{"no such file: " + path.string(), false};
}

template <class Number>
Number ParseNumber(const std::string& text, const std::string& what) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        throw UsageError{"bad " + what + ": " + text};
    return value;
}

}  // namespace scenetool
