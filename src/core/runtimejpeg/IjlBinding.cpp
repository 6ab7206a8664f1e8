// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtimejpeg/IjlBinding.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/CommandLine.h"
#include "base/Paths.h"
#include "base/UniqueFd.h"

namespace camvex {
namespace {

struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};

// Written at start-up and shut-down only, on the main thread; decodes on other threads read it
// while the units are up, never while it changes.
struct Binding {
    std::unique_ptr<void, LibraryCloser> handle;
    IjlEntryPoints entryPoints;
    bool loaded = false;
    bool useIjl = true;
};

Binding& IjlStore() {
    static Binding binding;
    return binding;
}

// Decodes run on the conversion's reader thread, encodes on the main thread.
std::atomic<std::uint64_t> completedDecodes{0};
std::atomic<std::uint64_t> completedEncodes{0};

constexpr const char* kLoaderSourceName = "Package\\kvIJL";

// Looks the entry point up; a missing one fails with an assertion naming it and its loader line.
template <class Function>
Function Resolve(void* handle, const char* name, int line) {
    void* address = ::dlsym(handle, name);
    if (address == nullptr) throw EAssertionFailed(std::string(name) + "=nil", kLoaderSourceName, line);
    return reinterpret_cast<Function>(address);
}

}  // namespace

EAssertionFailed::EAssertionFailed(const std::string& condition, const std::string& sourceName, int line)
    : Exception(condition + " (" + sourceName + ", Zeile " + std::to_string(line) + ")") {}

std::string IjlLibraryName() {
#ifdef _WIN32
    return "IJL15.DLL";
#else
    return "libijl15.so";
#endif
}

std::string IjlLibraryPath() { return GetExeDir() + IjlLibraryName(); }

bool IJLLoaded() { return IjlStore().loaded; }
bool UseIJL() { return IjlStore().useIjl; }

const IjlEntryPoints* UsableIjl() {
    const Binding& state = IjlStore();
    return state.loaded && state.useIjl ? &state.entryPoints : nullptr;
}

IjlCompletions IjlCompleted() { return {completedDecodes.load(), completedEncodes.load()}; }

void CountIjlCompletion(bool decode) { ++(decode ? completedDecodes : completedEncodes); }

void IjlUnitStartUp() {
    IjlUnitShutDown();
    const std::string path = IjlLibraryPath();
    const std::string failure = "Error while loading " + IjlLibraryName() + ": " + path + ": ";
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return;
        throw Exception(failure + std::strerror(errno));
    }
    // Only a regular file is loaded, and only the one looked at: a FIFO or device of the name would
    // hold the program up at start-up, waiting for a writer that never comes.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!file.Valid()) throw Exception(failure + std::strerror(errno));
    if (::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw Exception(failure + "not a regular file");
    // Every symbol the library needs is bound now: a library that cannot run fails here, at
    // start-up, not in the middle of a conversion.
    const std::string openedPath = "/proc/self/fd/" + std::to_string(file.Get());
    std::unique_ptr<void, LibraryCloser> handle(::dlopen(openedPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        // The loader names the file by the descriptor's name: the user knows it by its own.
        const char* said = ::dlerror();
        std::string reason = said != nullptr ? said : "unknown reason";
        if (reason.starts_with(openedPath + ": ")) reason.erase(0, openedPath.size() + 2);
        throw Exception(failure + reason);
    }
    IjlEntryPoints entryPoints;
    entryPoints.init = Resolve<IJL15_INIT_FN>(handle.get(), "ijlInit", 1346);
    entryPoints.free = Resolve<IJL15_FREE_FN>(handle.get(), "ijlFree", 1348);
    entryPoints.read = Resolve<IJL15_READ_FN>(handle.get(), "ijlRead", 1350);
    entryPoints.write = Resolve<IJL15_WRITE_FN>(handle.get(), "ijlWrite", 1352);
    entryPoints.getLibVersion = Resolve<IJL15_GETLIBVERSION_FN>(handle.get(), "ijlGetLibVersion", 1354);
    entryPoints.errorStr = Resolve<IJL15_ERRORSTR_FN>(handle.get(), "ijlErrorStr", 1356);
    Binding& state = IjlStore();
    state.handle = std::move(handle);
    state.entryPoints = entryPoints;
    state.loaded = true;
}

void IjlUnitShutDown() {
    Binding& state = IjlStore();
    state.loaded = false;
    state.entryPoints = {};
    state.handle.reset();
}

void JpegUnitStartUp() { IjlStore().useIjl = IJLLoaded() && !FindCmdLineSwitch("NoIJL"); }

}  // namespace camvex
