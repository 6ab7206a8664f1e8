// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Regular expressions for the tests' output checks, behind a small interface: <regex> costs every
// file that includes it many seconds of compiling, so it is compiled once, in TextMatch.cpp.
// Patterns are ECMAScript, as std::regex takes them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace camvex::test_support {

struct TextMatch {
    std::size_t position = 0;  // of the whole match in the text
    std::size_t length = 0;
    // [0] the whole match, then each group; a group that took no part in the match is empty.
    std::vector<std::optional<std::string>> groups;
};

// Every match of the pattern in the text, in order, as std::sregex_iterator finds them.
[[nodiscard]] std::vector<TextMatch> FindAll(const std::string& text, const std::string& pattern);
// The whole text matches the pattern.
[[nodiscard]] bool FullMatch(const std::string& text, const std::string& pattern);
// Some part of the text matches the pattern ("^" anchors at the text's beginning).
[[nodiscard]] bool Contains(const std::string& text, const std::string& pattern);

}  // namespace camvex::test_support
