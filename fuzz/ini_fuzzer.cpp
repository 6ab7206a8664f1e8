// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the ini input; the work itself is in harness/FuzzHarness.h.

#include "harness/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    camvex::fuzz::RunIniInput({bytes, size});
    return 0;
}
