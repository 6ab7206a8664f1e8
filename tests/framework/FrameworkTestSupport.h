#pragma once
// A scratch program folder with the general unit running (configuration file in "Cfg/prog.ini"),
// shut down and removed again afterwards; and a form standing in for a window of the program.

#include <stdlib.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "general/CommandLine.h"
#include "general/IniFile.h"
#include "general/Paths.h"
#include "general/kvGeneral.h"
#include "language/Language.h"

namespace camvex::testing {

class ScratchGeneralUnit {
public:
    // `files` (path below the program folder, contents) exist before the unit starts: the language
    // list is built at start-up and kept.
    explicit ScratchGeneralUnit(std::vector<std::string> arguments = {},
                                const std::vector<std::pair<std::string, std::string>>& files = {}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "camvex-framework-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        OverrideExeFileName((dir_ / "prog.bin").string());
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
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchGeneralUnit(const ScratchGeneralUnit&) = delete;
    ScratchGeneralUnit& operator=(const ScratchGeneralUnit&) = delete;

    [[nodiscard]] const std::filesystem::path& Dir() const { return dir_; }
    [[nodiscard]] IniFile Cfg() const { return IniFile(dir_ / "Cfg" / "prog.ini"); }
    [[nodiscard]] std::string Stored(const std::string& section, const std::string& key) const {
        return Cfg().ReadString(section, key, "<missing>");
    }
    void Store(const std::string& section, const std::string& key, const std::string& value) const {
        Cfg().WriteString(section, key, value);
    }
    void WriteFile(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace camvex::testing
