// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread log: a text file beside the program file, named after it with the extension ".ThreadLog",
// written only while the switch "ThreadDebug" is given. It may be written from any thread; its lock
// keeps every line whole. Each line holds the time, the number of registered threads and the text:
// "<date> <time> [0] :<text>". A run without the switch deletes the log and its companion
// ".ThreadStack" at shut-down.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace camvex {

inline constexpr const char* kThreadLogStartText = "********** START *************";

// The program's worker threads, each under an identifier of the caller's choice, with its own lock.
class ThreadRegistry {
public:
    // false when the identifier is already registered.
    bool Add(const void* thread);
    // false when the identifier was not registered.
    bool Remove(const void* thread);
    [[nodiscard]] std::size_t Count() const;

private:
    mutable std::mutex lock_;
    std::vector<const void*> threads_;
};

// Creates the registry and the log lock; with "ThreadDebug" turns the log on and writes the START line.
void kvThreadStartUp();
// Releases the registry and the log lock; without "ThreadDebug" deletes the ".ThreadLog" and
// ".ThreadStack" files.
void kvThreadShutDown();

[[nodiscard]] bool ThreadDebugMode();
// The registry while the unit runs, else nullptr.
[[nodiscard]] ThreadRegistry* Threads();

[[nodiscard]] std::string ThreadLogFileName();
[[nodiscard]] std::string ThreadStackFileName();

// Appends one line while the switch is on and the unit runs; otherwise does nothing. A file that cannot
// be opened or written raises camvex::EWriteError "E/A-Fehler <errno>", after the log lock is left.
void ThreadLog(std::string_view text);

}  // namespace camvex
