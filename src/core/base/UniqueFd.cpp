// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace camvex {

void UniqueFd::Reset(int descriptor) {
    // The new descriptor is stored before the old one is closed.
    const int old = std::exchange(descriptor_, descriptor);
    if (old >= 0) ::close(old);
}

bool UniqueFd::Close() {
    // Released first, so the object owns nothing even when close fails; an empty object reports
    // success.
    const int descriptor = Release();
    return descriptor < 0 || ::close(descriptor) == 0;
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        // A zero-byte write without an error would loop forever; setting EIO gives the caller an
        // errno to report.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace camvex
