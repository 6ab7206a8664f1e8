// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogTime.h"

#include <array>
#include <ctime>

namespace camvex {

// Converts the current time with the reentrant localtime_r. If the conversion fails, the result is
// an all-zero stamp of the same shape instead of an exception.
std::string LogTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return "0000-00-00 00:00:00";
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text.data(), length);
}

}  // namespace camvex
