// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// scenetool convert as a user runs it: a source tree of generated archives, a destination beside it,
// and the run's exit code, output and closing JSON summary.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ConversionFixtures.h"
#include "ProgramRun.h"

namespace camvex::conversiontest {

// 5.2734375 s: at 2 fps the first frame of a file is written 11 times (until the first output frame
// at or after the next capture), the last frame once.
inline constexpr double kGap = 1.0 / 16384.0;
inline constexpr int kWritesPerGap = 11;
// A file of `frames` frames kGap apart: the output clock follows the capture clock.
inline int FileWrites(int frames) { return static_cast<int>(std::ceil((frames - 1) * 10.546875)) + 1; }

struct Result {
    int exitCode;
    std::string out;
    std::string err;
    QJsonObject json;  // the last line of stdout, when it is a JSON object
};

class ConvertFixture : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Source()); }
    [[nodiscard]] std::filesystem::path Source() const { return temp.Path() / "rec"; }
    [[nodiscard]] std::filesystem::path Dest() const { return temp.Path() / "avi"; }
    void Archive(const std::string& entry, const std::vector<PictureRecipe>& frames) const {
        WriteArchive(Source().string() + entry, frames);
    }

    [[nodiscard]] std::vector<std::string> ConvertArguments(std::vector<std::string> options) const {
        options.insert(options.begin(), {"convert", Source().string(), Dest().string()});
        return options;
    }

    Result Convert(std::vector<std::string> options, const test_support::ProcessStreams& streams = {}) const {
        return Run(ConvertArguments(std::move(options)), test_support::Scenetool(), streams);
    }

    Result Run(const std::vector<std::string>& options,
               const std::filesystem::path& program = test_support::Scenetool(),
               const test_support::ProcessStreams& streams = {}) const {
        const test_support::ProgramOutcome outcome =
            test_support::RunProgram(options, temp.Path(), program, {}, streams);
        return Parse(outcome);
    }

    static Result Parse(const test_support::ProgramOutcome& outcome) {
        Result result{outcome.exitCode, outcome.out, outcome.err, {}};
        if (result.out.size() > 1) {
            const auto lineEnd = result.out.rfind('\n', result.out.size() - 2);
            const std::string lastLine = result.out.substr(lineEnd == std::string::npos ? 0 : lineEnd + 1);
            result.json = QJsonDocument::fromJson(QByteArray::fromStdString(lastLine)).object();
        }
        return result;
    }

    // Partial files left anywhere below the temporary folder.
    [[nodiscard]] std::vector<std::string> Partials() const {
        std::vector<std::string> partials;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path())) {
            if (entry.path().string().ends_with(".partial")) partials.push_back(entry.path().string());
        }
        return partials;
    }

    TempFolder temp;
};

}  // namespace camvex::conversiontest
