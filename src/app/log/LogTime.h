// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace camvex {

// The local date and time to the second, as both logs start their lines ("2026-12-12 17:05:09").
[[nodiscard]] std::string LogTimeStamp();

}  // namespace camvex
