// SPDX-License-Identifier: GPL-3.0-or-later
#include "general/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace camvex {
namespace {

// A single lock guards both overrides below.
std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

std::string& ExeFileNameOverride() {
    static std::string exeFileName;
    return exeFileName;
}

std::optional<bool>& WritableOverride() {
    static std::optional<bool> writable;
    return writable;
}

// Example: "Jpg\Action\" gives "Jpg/Action"; an empty name stays empty.
std::string NormalizedRelative(const std::string& name) {
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\') c = kPathSeparator;
    }
    while (!relative.empty() && relative.back() == kPathSeparator) relative.pop_back();
    return relative;
}

// Returns the folder even when it could not be created.
std::string CreatedFolder(const std::string& folder) {
    // A folder that cannot be created shows up as a failure of whatever is done in it next.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Uses HOME only if it is absolute; otherwise the password entry of the effective user, and "/tmp"
// if there is none.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == kPathSeparator) return home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/tmp";
}

}  // namespace

// The lock is released before /proc is read, so only the check of the override holds it.
std::string GetExeFileName() {
    {
        std::lock_guard guard(OverrideLock());
        if (!ExeFileNameOverride().empty()) return ExeFileNameOverride();
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Returns an empty string when the link cannot be read.
    return error ? std::string() : exe.string();
}

void OverrideExeFileName(const std::string& exeFileName) {
    std::lock_guard guard(OverrideLock());
    ExeFileNameOverride() = exeFileName;
}

std::string GetExeDir() {
    // If the program name is empty, the parent path is empty and the result is "/".
    return IncludeBackslash(std::filesystem::path(GetExeFileName()).parent_path().string());
}

std::string IncludeBackslash(const std::string& path) {
    if (!path.empty() && path.back() == kPathSeparator) return path;
    return path + kPathSeparator;
}

std::string GetExeSubDir(const std::string& name) {
    return CreatedFolder(GetExeDir() + NormalizedRelative(name));
}

// The folder comes from GetUserSubDir, so "Cfg" is in the XDG folder when the program folder is
// not writable. Example: "/opt/x/conv.bin" gives "Cfg/conv.ini" there.
std::string GetCfgFileName() {
    const std::filesystem::path programFile(GetExeFileName());
    return IncludeBackslash(GetUserSubDir("Cfg")) + programFile.stem().string() + ".ini";
}

std::string GetExeFileNameWithExtension(const std::string& extension) {
    return std::filesystem::path(GetExeFileName()).replace_extension(extension).string();
}

// An override, once set, answers every call until it is cleared with nullopt.
bool ProgramDirWritable() {
    {
        std::lock_guard guard(OverrideLock());
        if (WritableOverride()) return *WritableOverride();
    }
    // access() also answers "no" to root on a read-only file system.
    return ::access(GetExeDir().c_str(), W_OK) == 0;
}

void OverrideProgramDirWritable(std::optional<bool> writable) {
    std::lock_guard guard(OverrideLock());
    WritableOverride() = writable;
}

// Example: with XDG_CONFIG_HOME unset and HOME=/home/u, the result is "/home/u/.config/camvex/".
std::string GetXdgUserDir() {
    // The base directory rules ignore a relative XDG_CONFIG_HOME.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string base = configHome != nullptr && configHome[0] == kPathSeparator
                                 ? std::string(configHome)
                                 : IncludeBackslash(HomeDir()) + ".config";
    return IncludeBackslash(IncludeBackslash(base) + "camvex");
}

// Both results end with the separator, so callers can append a name directly.
std::string GetUserDir() { return ProgramDirWritable() ? GetExeDir() : GetXdgUserDir(); }

// An empty name yields the user folder itself, which is created here.
std::string GetUserSubDir(const std::string& name) {
    return CreatedFolder(GetUserDir() + NormalizedRelative(name));
}

// Takes the file name without its folder: "/opt/x/conv.bin" with ".log" gives "conv.log" in the
// user folder.
std::string GetUserFileNameWithExtension(const std::string& extension) {
    const std::filesystem::path name = std::filesystem::path(GetExeFileName()).filename();
    return IncludeBackslash(GetUserSubDir("")) +
           std::filesystem::path(name).replace_extension(extension).string();
}

}  // namespace camvex
