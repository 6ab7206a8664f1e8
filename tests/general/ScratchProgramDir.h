// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder standing in for the program folder: the framework acts as if its program file were
// <folder>/<programName>, and everything is put back when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "base/CommandLine.h"
#include "base/Paths.h"
#include "log/DebugLog.h"
#include "log/ThreadLog.h"
#include "startup/kvGeneral.h"

namespace camvex::test_support {

inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether the line starts with a local date and time to the second, "2026-12-12 17:05:09".
inline bool StartsWithTimeStamp(const std::string& line) {
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
}

class ScratchProgramDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.emplace("camvex-general");
        OverrideExeFileName((Dir() / "prog.bin").string());
        SetProgramArguments({});
    }
    void TearDown() override {
        kvThreadShutDown();
        kvGeneralShutDown();
        SetLanguageHooks({});
        SetDebugMode(false);
        SetProgramArguments({});
        OverrideExeFileName("");
        dir_.reset();
    }
    [[nodiscard]] const std::filesystem::path& Dir() const { return dir_->Path(); }

private:
    std::optional<TempDir> dir_;
};

}  // namespace camvex::test_support
