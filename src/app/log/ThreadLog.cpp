// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/ThreadLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/CommandLine.h"
#include "base/Errors.h"
#include "base/Paths.h"
#include "base/UniqueFd.h"
#include "log/LogTime.h"

namespace camvex {
namespace {

// Bundles the registry and the log lock, so both come into being and go away together with the one
// shared pointer held in state.
struct ThreadLogState {
    ThreadRegistry threads;
    std::mutex logLock;
};

// A writer takes its own reference to the state, so a shut-down meanwhile cannot pull the lock from
// under it.
std::mutex stateLock;
// Null before kvThreadStartUp and after kvThreadShutDown; ThreadLog and Threads test it to tell
// whether the unit runs.
std::shared_ptr<ThreadLogState> state;
// Atomic, so ThreadLog can test the switch from any thread without taking stateLock.
std::atomic<bool> threadDebugMode{false};

// Copies the shared pointer under stateLock. The copy keeps the registry and log lock alive for
// the caller even if kvThreadShutDown resets the global at the same moment.
std::shared_ptr<ThreadLogState> CurrentState() {
    std::lock_guard guard(stateLock);
    return state;
}

[[noreturn]] void RaiseInOutError(int errorNumber) {
    throw EWriteError(FormatMessage("E/A-Fehler %d", std::to_string(errorNumber)));
}

// Opens, appends and closes for every line, so no descriptor stays open between lines, and
// O_APPEND puts each write at the file's current end. Each failing step (open, write, close)
// raises with that step's errno.
void AppendToFile(const std::string& fileName, const std::string& line) {
    UniqueFd file(::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file.Valid()) RaiseInOutError(errno);
    if (!WriteAll(file.Get(), line)) RaiseInOutError(errno);
    if (!file.Close()) RaiseInOutError(errno);
}

}  // namespace

// The linear search keeps identifiers unique: adding a pointer a second time returns false and
// leaves Count unchanged.
bool ThreadRegistry::Add(const void* thread) {
    std::lock_guard guard(lock_);
    if (std::find(threads_.begin(), threads_.end(), thread) != threads_.end()) return false;
    threads_.push_back(thread);
    return true;
}

bool ThreadRegistry::Remove(const void* thread) {
    std::lock_guard guard(lock_);
    const auto found = std::find(threads_.begin(), threads_.end(), thread);
    if (found == threads_.end()) return false;
    threads_.erase(found);
    return true;
}

std::size_t ThreadRegistry::Count() const {
    std::lock_guard guard(lock_);
    return threads_.size();
}

// While a state exists, a second call returns at once, so the START line is written only once per
// start-up.
void kvThreadStartUp() {
    {
        std::lock_guard guard(stateLock);
        if (state) return;
        state = std::make_shared<ThreadLogState>();
    }
    // Set after the state is published, because ThreadLog writes only when both the switch and the
    // state are present; the START line can therefore be written right away.
    threadDebugMode.store(FindCmdLineSwitch("ThreadDebug"));
    ThreadLog(kThreadLogStartText);
}

// Only the global reference is dropped. A writer that already copied the state finishes its line
// under the old lock before the state is freed.
void kvThreadShutDown() {
    {
        std::lock_guard guard(stateLock);
        if (!state) return;
        state.reset();
    }
    if (!FindCmdLineSwitch("ThreadDebug")) {
        // The names without creating the folder they would lie in: removing needs none.
        const std::filesystem::path program = std::filesystem::path(GetExeFileName()).filename();
        // The error_code overload makes a missing file or a failed removal throw nothing.
        std::error_code ignored;
        for (const char* extension : {".ThreadLog", ".ThreadStack"}) {
            std::filesystem::remove(std::filesystem::path(GetUserDir()) /
                                        std::filesystem::path(program).replace_extension(extension),
                                    ignored);
        }
    }
}

bool ThreadDebugMode() { return threadDebugMode.load(); }

// The returned pointer holds no reference, so it stays valid only until kvThreadShutDown resets
// the state.
ThreadRegistry* Threads() {
    // The registry lives as long as the unit runs; callers use it from the start-up to the shut-down.
    std::lock_guard guard(stateLock);
    return state ? &state->threads : nullptr;
}

std::string ThreadLogFileName() { return GetUserFileNameWithExtension(".ThreadLog"); }
std::string ThreadStackFileName() { return GetUserFileNameWithExtension(".ThreadStack"); }

// The thread count is read before the log lock is taken. With two registered threads, a line reads
// "<date> <time> [2] :text". If AppendToFile throws, the lock_guard releases the lock as the
// exception leaves.
void ThreadLog(std::string_view text) {
    if (!ThreadDebugMode()) return;
    const std::shared_ptr<ThreadLogState> current = CurrentState();
    if (!current) return;
    const std::size_t threadCount = current->threads.Count();
    const std::string line =
        LogTimeStamp() + " [" + std::to_string(threadCount) + "] :" + std::string(text) + "\n";
    std::lock_guard guard(current->logLock);
    AppendToFile(ThreadLogFileName(), line);
}

}  // namespace camvex
