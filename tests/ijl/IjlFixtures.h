// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scratch program folder with a run-time JPEG library beside the (pretended) program file, bound
// the way the programs bind it at start-up, and the call counts of the test libraries.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "base/CommandLine.h"
#include "base/Paths.h"
#include "runtimejpeg/IjlBinding.h"

namespace camvex::ijltest {

inline std::filesystem::path TestPlugin(const std::string& name) {
    return std::filesystem::path(CAMVEX_TEST_PLUGIN_DIR) / (name + ".so");
}
inline std::filesystem::path OurPlugin() { return std::filesystem::path(CAMVEX_PLUGIN_DIR) / "libijl15.so"; }

class IjlTest : public ::testing::Test {
protected:
    void TearDown() override {
        IjlUnitShutDown();
        SetProgramArguments({});
        JpegUnitStartUp();
        OverrideExeFileName("");
    }

    // Puts the library file (or nothing) beside the program and runs the two start-up steps.
    void StartUp(const std::filesystem::path& library, const std::vector<std::string>& arguments = {}) {
        OverrideExeFileName((folder_.Path() / "prog").string());
        if (!library.empty()) std::filesystem::copy_file(library, LibraryPath());
        SetProgramArguments(arguments);
        IjlUnitStartUp();
        JpegUnitStartUp();
    }
    [[nodiscard]] std::filesystem::path LibraryPath() const { return folder_.Path() / IjlLibraryName(); }

    // How often the bound test library saw a call: "init", "free", "read1", "read3", "write".
    [[nodiscard]] int Calls(const char* kind) const {
        void* handle = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return -1;
        auto count = reinterpret_cast<int (*)(const char*)>(::dlsym(handle, "ijlTestCalls"));
        const int calls = count == nullptr ? -1 : count(kind);
        ::dlclose(handle);
        return calls;
    }

    test_support::TempDir folder_;
};

}  // namespace camvex::ijltest
