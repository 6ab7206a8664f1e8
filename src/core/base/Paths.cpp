// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace camvex {
namespace {

// One lock guards both overrides; a function-local static is built on first use, so a call made
// while other files are still being initialised finds it ready.
std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

// Empty means no override, and GetExeFileName then asks /proc/self/exe.
std::string& ExeFileNameOverride() {
    static std::string exeFileName;
    return exeFileName;
}

// nullopt means no override, and ProgramDirWritable then asks the file system.
std::optional<bool>& WritableOverride() {
    static std::optional<bool> writable;
    return writable;
}

// Turns "Jpg\Action/" into "Jpg/Action"; an empty name stays empty, so a sub-folder call with ""
// yields the parent folder itself, separator included.
std::string NormalizedRelative(const std::string& name) {
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\') c = kPathSeparator;
    }
    while (!relative.empty() && relative.back() == kPathSeparator) relative.pop_back();
    return relative;
}

// Returns the name whether or not creation worked; a folder that already exists is left as it is.
std::string CreatedFolder(const std::string& folder) {
    // A folder that cannot be created shows up as a failure of whatever is done in it next.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// $HOME counts only when it is absolute; otherwise the password entry of the effective user is
// used, and "/tmp" when that gives no folder either.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == kPathSeparator) return home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/tmp";
}

}  // namespace

std::string GetExeFileName() {
    {
        // The lock is held only while the override is read; the link itself is read without it.
        std::lock_guard guard(OverrideLock());
        if (!ExeFileNameOverride().empty()) return ExeFileNameOverride();
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read the name is empty, and GetExeDir then gives "/" (the parent of
    // "" is "", followed by the separator).
    return error ? std::string() : exe.string();
}

void OverrideExeFileName(const std::string& exeFileName) {
    std::lock_guard guard(OverrideLock());
    ExeFileNameOverride() = exeFileName;
}

std::string GetExeDir() {
    // e.g. "/opt/app/bin/run" gives "/opt/app/bin/".
    return IncludeBackslash(std::filesystem::path(GetExeFileName()).parent_path().string());
}

std::string IncludeBackslash(const std::string& path) {
    if (!path.empty() && path.back() == kPathSeparator) return path;
    return path + kPathSeparator;
}

std::string GetExeSubDir(const std::string& name) {
    // e.g. "Jpg\Action" gives the program folder followed by "Jpg/Action", created with any
    // missing parents.
    return CreatedFolder(GetExeDir() + NormalizedRelative(name));
}

std::string GetCfgFileName() {
    const std::filesystem::path programFile(GetExeFileName());
    // e.g. a program file ".../run.bin" gives the user folder followed by "Cfg/run.ini";
    // GetUserSubDir creates "Cfg" on the way.
    return IncludeBackslash(GetUserSubDir("Cfg")) + programFile.stem().string() + ".ini";
}

std::string GetExeFileNameWithExtension(const std::string& extension) {
    // replace_extension adds the extension when the name has none, e.g. "run" with ".ThreadLog"
    // gives "run.ThreadLog".
    return std::filesystem::path(GetExeFileName()).replace_extension(extension).string();
}

bool ProgramDirWritable() {
    {
        std::lock_guard guard(OverrideLock());
        // The override is read under the lock; the file system is asked after the lock is
        // released.
        if (WritableOverride()) return *WritableOverride();
    }
    // access() also answers "no" to root on a read-only file system.
    return ::access(GetExeDir().c_str(), W_OK) == 0;
}

void OverrideProgramDirWritable(std::optional<bool> writable) {
    std::lock_guard guard(OverrideLock());
    WritableOverride() = writable;
}

namespace {

std::string XdgConfigHome() {
    // The base directory rules ignore a relative XDG_CONFIG_HOME.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    return configHome != nullptr && configHome[0] == kPathSeparator ? std::string(configHome)
                                                                    : IncludeBackslash(HomeDir()) + ".config";
}

// The value of `key` in the user-dirs file ("$HOME/Videos" or an absolute path, in quotes), with $HOME
// replaced; empty when the file, the key or a usable value is missing. The file is the user's, but
// only its first 64 KiB are read.
std::string UserDirsValue(const std::string& key) {
    constexpr std::size_t kMaxBytes = 64 * 1024;
    // A missing file leaves the stream failed, gcount at 0 and the text empty, so the result is
    // empty.
    std::ifstream in(IncludeBackslash(XdgConfigHome()) + "user-dirs.dirs", std::ios::binary);
    std::string text(kMaxBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount is how many bytes actually arrived, never more than kMaxBytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::istringstream lines(text);
    const std::string home = HomeDir();
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        // Leading blanks are skipped and the line must continue with exactly "KEY=", so
        // "XDG_VIDEOS_DIRX=" does not match; the first matching line decides the result.
        if (start == std::string::npos || line.compare(start, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(start + key.size() + 1);
        // Without a closing quote, the length npos - 1 makes substr take the rest of the line.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.find('"', 1) - 1);
        // "$HOME/Videos" becomes the home folder followed by "/Videos"; "$HOMEX" is not replaced
        // and then fails the absolute-path check.
        if (value == "$HOME" || value.starts_with("$HOME/")) value = home + value.substr(5);
        while (value.size() > 1 && value.back() == kPathSeparator) value.pop_back();
        // A folder equal to the home folder means the user switched this one off.
        if (value.empty() || value.front() != kPathSeparator || value == home) return {};
        // The value is absolute, has no trailing separators (a lone "/" is kept) and differs from
        // the home folder.
        return value;
    }
    return {};
}

}  // namespace

// e.g. "/home/u/.config/camvex/" when XDG_CONFIG_HOME is unset.
std::string GetXdgUserDir() { return IncludeBackslash(IncludeBackslash(XdgConfigHome()) + "camvex"); }

std::string GetHomeDir() { return HomeDir(); }

std::string GetXdgVideosDir() {
    const std::string configured = UserDirsValue("XDG_VIDEOS_DIR");
    // Neither the configured folder nor the fallback is checked for existence.
    return configured.empty() ? IncludeBackslash(HomeDir()) + "Videos" : configured;
}

// Decided anew on every call, so an override or a change of permissions takes effect at once.
std::string GetUserDir() { return ProgramDirWritable() ? GetExeDir() : GetXdgUserDir(); }

std::string GetUserSubDir(const std::string& name) {
    // Creates the folder as GetExeSubDir does, but below the folder the program may write to.
    return CreatedFolder(GetUserDir() + NormalizedRelative(name));
}

std::string GetUserFileNameWithExtension(const std::string& extension) {
    // Only the file name is kept, e.g. "/usr/bin/run" with ".ThreadLog" gives the user folder
    // followed by "run.ThreadLog"; GetUserSubDir("") creates the user folder itself.
    const std::filesystem::path name = std::filesystem::path(GetExeFileName()).filename();
    return IncludeBackslash(GetUserSubDir("")) +
           std::filesystem::path(name).replace_extension(extension).string();
}

}  // namespace camvex
