// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextMatch.h"

#include <regex>

namespace camvex::test_support {

// Walks the text with std::sregex_iterator, so matches come in order and never overlap; each
// TextMatch keeps the whole match's position and length, and its groups start with group 0, the
// whole match.
std::vector<TextMatch> FindAll(const std::string& text, const std::string& pattern) {
    const std::regex expression(pattern);
    std::vector<TextMatch> matches;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
         match != std::sregex_iterator(); ++match) {
        TextMatch found{
            static_cast<std::size_t>(match->position()), static_cast<std::size_t>(match->length()), {}};
        for (const std::ssub_match& group : *match) {
            // A group that took no part becomes nullopt, so it stays distinct from a group that
            // matched an empty string.
            found.groups.push_back(group.matched ? std::optional<std::string>(group.str()) : std::nullopt);
        }
        matches.push_back(std::move(found));
    }
    return matches;
}

bool FullMatch(const std::string& text, const std::string& pattern) {
    // The pattern is compiled again on each call; a bad pattern throws std::regex_error.
    return std::regex_match(text, std::regex(pattern));
}

bool Contains(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

}  // namespace camvex::test_support
