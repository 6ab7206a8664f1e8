// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scratch program folder with the general unit running (configuration file in "Cfg/prog.ini"),
// shut down and removed again afterwards; and a form standing in for a window of the program.

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "base/CommandLine.h"
#include "base/Paths.h"
#include "config/IniFile.h"
#include "language/Language.h"
#include "startup/kvGeneral.h"

namespace camvex::test_support {

class ScratchGeneralUnit {
public:
    // `files` (path below the program folder, contents) exist before the unit starts: the language
    // list is built at start-up and kept.
    explicit ScratchGeneralUnit(std::vector<std::string> arguments = {},
                                const std::vector<std::pair<std::string, std::string>>& files = {}) {
        OverrideExeFileName((Dir() / "prog.bin").string());
        for (const auto& [relative, text] : files) WriteFile(relative, text);
        SetProgramArguments(std::move(arguments));
        InstallLanguageUnit();
        kvGeneralStartUp();
    }
    ~ScratchGeneralUnit() {
        kvGeneralShutDown();
        SetLanguageHooks({});
        SetProgramArguments({});
        OverrideExeFileName("");
    }
    ScratchGeneralUnit(const ScratchGeneralUnit&) = delete;
    ScratchGeneralUnit& operator=(const ScratchGeneralUnit&) = delete;

    [[nodiscard]] const std::filesystem::path& Dir() const { return dir_.Path(); }
    [[nodiscard]] IniFile Cfg() const { return IniFile(Dir() / "Cfg" / "prog.ini"); }
    [[nodiscard]] std::string Stored(const std::string& section, const std::string& key) const {
        return Cfg().ReadString(section, key, "<missing>");
    }
    void Store(const std::string& section, const std::string& key, const std::string& value) const {
        Cfg().WriteString(section, key, value);
    }
    void WriteFile(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((Dir() / relative).parent_path());
        std::ofstream(Dir() / relative, std::ios::binary) << text;
    }

private:
    TempDir dir_{"camvex-framework"};
};

}  // namespace camvex::test_support
