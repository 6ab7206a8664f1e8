#pragma once
// Where the program's files lie: everything sits below the folder of the running program file
// ("Cfg", "Language", "SkinCurrent", "Skins", "Jpg/Action", "DebugLog.txt", the thread log).
// Paths are UTF-8 strings with "/" as the separator.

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
// "Cfg/" below the program folder and the program file's name with its extension replaced by ".ini";
// creates "Cfg".
[[nodiscard]] std::string GetCfgFileName();
// The program file's full name with its extension replaced (or added), e.g. ".ThreadLog".
[[nodiscard]] std::string GetExeFileNameWithExtension(const std::string& extension);

}  // namespace camvex
