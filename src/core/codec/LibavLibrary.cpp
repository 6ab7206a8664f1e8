// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/LibavLibrary.h"

#include <dlfcn.h>

#include <array>
#include <string>

#include "base/Errors.h"

namespace camvex {
namespace {

#define CAMVEX_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)

// In dependency order, by the major versions of the headers built against: a library of another
// major version has another binary interface.
constexpr std::array<const char*, 4> kLibraries{
    CAMVEX_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    CAMVEX_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    CAMVEX_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    CAMVEX_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

struct Loaded {
    LibavFunctions functions;
    std::string failure;  // empty when every function was found
};

Loaded Load() {
    Loaded loaded;
    // The libraries stay loaded for the life of the process: encoders and their threads may be in
    // use until the very end, and libav keeps global state.
    std::array<void*, kLibraries.size()> handles{};
    for (std::size_t i = 0; i < kLibraries.size(); ++i) {
        handles[i] = ::dlopen(kLibraries[i], RTLD_LAZY | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char* said = ::dlerror();
            loaded.failure =
                std::string("cannot load ") + kLibraries[i] + ": " + (said != nullptr ? said : "");
            return loaded;
        }
    }
    const auto find = [&](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* symbol = ::dlsym(handle, name)) return symbol;
        }
        loaded.failure = std::string("cannot load libav: no function ") + name;
        return nullptr;
    };
#define CAMVEX_LIBAV_RESOLVE(name)                                            \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name)); \
    if (loaded.functions.name == nullptr) return loaded;
    CAMVEX_LIBAV_FUNCTIONS(CAMVEX_LIBAV_RESOLVE)
#undef CAMVEX_LIBAV_RESOLVE
    return loaded;
}

}  // namespace

const LibavFunctions& Libav() {
    static const Loaded loaded = Load();
    if (!loaded.failure.empty()) throw Exception(loaded.failure);
    return loaded.functions;
}

}  // namespace camvex
