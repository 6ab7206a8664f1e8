// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks an AVI against its manifest: the file's hash and size, the number of frames, and, where
// the source archives can be reached, that every recorded frame still has the hash the manifest
// names and that every source-preserving frame keeps that frame's coefficients outside the drawn
// blocks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace camvex::evidence {

struct VerifyOptions {
    // Where the source archives lie now (default: the source folder the manifest names).
    std::optional<std::filesystem::path> sourceFolder;
};

struct VerifyReport {
    std::filesystem::path avi;
    std::int64_t aviFrames = 0;
    std::int64_t manifestFrames = 0;
    std::int64_t sourceFramesChecked = 0;
    std::int64_t coefficientFramesChecked = 0;
    std::int64_t sourceFramesUnreachable = 0;
    std::vector<std::string> problems;  // empty: everything checked holds
    [[nodiscard]] bool Ok() const { return problems.empty(); }
};

// Never throws for a bad file: every failure becomes a problem in the report.
[[nodiscard]] VerifyReport VerifyAvi(const std::filesystem::path& avi, const VerifyOptions& options = {});

}  // namespace camvex::evidence
