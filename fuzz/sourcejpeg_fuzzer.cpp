// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the source-preserving writer; the work itself is in harness/SourceJpegFuzz.h.

#include "harness/SourceJpegFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    camvex::fuzz::RunSourceJpegInput({bytes, size});
    return 0;
}
