#pragma once
// A fresh folder standing in for the program folder: the framework acts as if its program file were
// <folder>/<programName>, and everything is put back when the test ends.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "general/CommandLine.h"
#include "general/DebugLog.h"
#include "general/Paths.h"
#include "general/kvGeneral.h"
#include "thread/ThreadLog.h"

namespace camvex::testing {

inline std::filesystem::path MakeScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "camvex-general-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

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
        dir_ = MakeScratchDir();
        OverrideExeFileName((dir_ / "prog.bin").string());
        SetProgramArguments({});
    }
    void TearDown() override {
        kvThreadShutDown();
        kvGeneralShutDown();
        SetLanguageHooks({});
        SetDebugMode(false);
        SetProgramArguments({});
        OverrideExeFileName("");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace camvex::testing
