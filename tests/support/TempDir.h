// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one temporary-folder helper of the tests: a fresh folder of its own below the system's temporary
// folder, removed with everything in it when the owner goes.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace camvex::test_support {

class TempDir {
public:
    // The prefix names the folder after what uses it, so a folder left by a killed test says whose it is.
    explicit TempDir(const std::string& prefix = "camvex-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken the owner's rights away to provoke a failure; give them back first.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace camvex::test_support
