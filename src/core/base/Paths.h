// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's files lie. A portable copy keeps everything below the folder of the running
// program file ("Cfg", "Language", "SkinCurrent", "Skins", "Jpg/Action", "DebugLog.txt", the thread
// log). An installed copy cannot write there, so the files it writes move to the user folder
// $XDG_CONFIG_HOME/camvex (default ~/.config/camvex) while the shipped read-only companions
// ("Language/*.ini", "Skins/WinAqua.zip") are still read from the program folder.
// Paths are UTF-8 strings with "/" as the separator.

#include <optional>
#include <string>

namespace camvex {

inline constexpr char kPathSeparator = '/';

// The full name of the running program file, from /proc/self/exe unless overridden.
[[nodiscard]] std::string GetExeFileName();
// Makes the helpers act as if the program file were exeFileName (tests run against a scratch folder);
// an empty name returns to the real program file.
void OverrideExeFileName(const std::string& exeFileName);

// The program folder, ending with the separator.
[[nodiscard]] std::string GetExeDir();
// The path unchanged when it ends with the separator, else the path followed by it; "" gives "/".
[[nodiscard]] std::string IncludeBackslash(const std::string& path);
// GetExeDir() followed by name, without a trailing separator; creates the folder and its missing
// parents. name may hold further levels, with "/" or "\" between them ("Jpg\Action").
[[nodiscard]] std::string GetExeSubDir(const std::string& name);
// "Cfg/" below GetUserDir() and the program file's name with its extension replaced by ".ini";
// creates "Cfg".
[[nodiscard]] std::string GetCfgFileName();
// The program file's full name with its extension replaced (or added), e.g. ".ThreadLog".
[[nodiscard]] std::string GetExeFileNameWithExtension(const std::string& extension);

// Whether the program may write below its own folder (the portable layout).
[[nodiscard]] bool ProgramDirWritable();
// Makes ProgramDirWritable() answer writable (tests stand in for a folder under /usr); nullopt returns
// to asking the file system.
void OverrideProgramDirWritable(std::optional<bool> writable);
// $XDG_CONFIG_HOME/camvex/ (an unset or relative XDG_CONFIG_HOME means ~/.config), ending with the
// separator; nothing is created.
[[nodiscard]] std::string GetXdgUserDir();
// The user's home folder ($HOME when it is absolute, else the password database's), no separator.
[[nodiscard]] std::string GetHomeDir();
// The user's videos folder: XDG_VIDEOS_DIR of user-dirs.dirs in the XDG configuration folder, else
// ~/Videos; no trailing separator; nothing is created.
[[nodiscard]] std::string GetXdgVideosDir();
// The folder the program writes to, ending with the separator: GetExeDir() when ProgramDirWritable(),
// else GetXdgUserDir(). Nothing is created.
[[nodiscard]] std::string GetUserDir();
// GetExeSubDir for the files the program writes: GetUserDir() followed by name, created.
[[nodiscard]] std::string GetUserSubDir(const std::string& name);
// GetUserDir() followed by the program file's name with its extension replaced, e.g. ".ThreadLog".
[[nodiscard]] std::string GetUserFileNameWithExtension(const std::string& extension);

}  // namespace camvex
