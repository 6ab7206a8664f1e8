#include "general/Paths.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace camvex {
namespace {

std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

std::string& ExeFileNameOverride() {
    static std::string exeFileName;
    return exeFileName;
}

}  // namespace

std::string GetExeFileName() {
    {
        std::lock_guard guard(OverrideLock());
        if (!ExeFileNameOverride().empty()) return ExeFileNameOverride();
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

void OverrideExeFileName(const std::string& exeFileName) {
    std::lock_guard guard(OverrideLock());
    ExeFileNameOverride() = exeFileName;
}

std::string GetExeDir() {
    return IncludeBackslash(std::filesystem::path(GetExeFileName()).parent_path().string());
}

std::string IncludeBackslash(const std::string& path) {
    if (!path.empty() && path.back() == kPathSeparator) return path;
    return path + kPathSeparator;
}

std::string GetExeSubDir(const std::string& name) {
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\') c = kPathSeparator;
    }
    while (!relative.empty() && relative.back() == kPathSeparator) relative.pop_back();
    const std::string folder = GetExeDir() + relative;
    // A folder that cannot be created shows up as a failure of whatever is done in it next.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string GetCfgFileName() {
    const std::filesystem::path programFile(GetExeFileName());
    return IncludeBackslash(GetExeSubDir("Cfg")) + programFile.stem().string() + ".ini";
}

std::string GetExeFileNameWithExtension(const std::string& extension) {
    return std::filesystem::path(GetExeFileName()).replace_extension(extension).string();
}

}  // namespace camvex
