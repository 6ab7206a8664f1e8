// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time helpers shared by the run and its displays.

#include <chrono>
#include <cstdint>

namespace camvex {

// Milliseconds on the steady clock: for intervals (message pumping, progress refreshes), never for
// the time of day.
inline std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace camvex
