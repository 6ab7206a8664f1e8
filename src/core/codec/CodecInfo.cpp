// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/CodecInfo.h"

#include "base/LittleEndian.h"

namespace camvex {

// The string takes every byte LeBytes gives, zero bytes included, because it is built from a range
// and not from NUL-ended text.
std::string FourCCToString(std::uint32_t code) {
    const auto bytes = LeBytes(code);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace camvex
