// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The optional run-time JPEG library: found in the program folder at start-up, bound by its six
// entry points, tried first by every TJPEGImage decode and encode (runtimejpeg/IjlAttempt.h), unloaded at
// shut-down. Without the file everything goes through libjpeg and nothing is reported.
//
// Units, in this order before the framework's general unit (see scenetool's main):
//   Units::Register("kvIJL", IjlUnitStartUp, IjlUnitShutDown);   // loads the library
//   Units::Register("jpeg", JpegUnitStartUp, nullptr);           // decides UseIJL ("NoIJL")

#include <cstdint>
#include <string>

#include "base/Errors.h"
#include "camvex/ijl15.h"

namespace camvex {

// A failed consistency check, reading "%s (%s, Zeile %d)": the failed condition, the source name
// and the line ("ijlRead=nil (Package\kvIJL, Zeile 1350)").
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& condition, const std::string& sourceName, int line);
};

// The library's file name on this platform ("IJL15.DLL" on Windows).
[[nodiscard]] std::string IjlLibraryName();
// GetExeDir() followed by IjlLibraryName().
[[nodiscard]] std::string IjlLibraryPath();

// The bound entry points; only valid while IJLLoaded().
struct IjlEntryPoints {
    IJL15_INIT_FN init = nullptr;
    IJL15_FREE_FN free = nullptr;
    IJL15_READ_FN read = nullptr;
    IJL15_WRITE_FN write = nullptr;
    IJL15_GETLIBVERSION_FN getLibVersion = nullptr;
    IJL15_ERRORSTR_FN errorStr = nullptr;
};

// The library file was loaded and all six entry points were found.
[[nodiscard]] bool IJLLoaded();
// Decodes and encodes may use the library: loaded and not switched off by "NoIJL".
[[nodiscard]] bool UseIJL();
// The entry points when UseIJL(), else none.
[[nodiscard]] const IjlEntryPoints* UsableIjl();

// How many decodes and encodes the library completed in this process (libjpeg did the rest).
struct IjlCompletions {
    std::uint64_t decodes = 0;
    std::uint64_t encodes = 0;
};
[[nodiscard]] IjlCompletions IjlCompleted();
void CountIjlCompletion(bool decode);

// Loads the library from the program folder when the file is there. A file that does not load
// raises "Error while loading <name>"; a missing entry point raises EAssertionFailed. Either way
// nothing stays loaded.
void IjlUnitStartUp();
// Unloads the library if one is held.
void IjlUnitShutDown();
// The JPEG unit's step: UseIJL becomes IJLLoaded() unless the "NoIJL" switch is given.
void JpegUnitStartUp();

}  // namespace camvex
