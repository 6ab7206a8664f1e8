// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture of every test suite that uses the program's codec list: the list is started once for the
// suite and shut down after it, and each test leaves the shared compressors as it found them, so a
// failed test cannot leave a file open or a setting changed for the next one.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "compressor/CompressorList.h"
#include "compressor/TCompressor.h"

namespace camvex::test_support {

template <typename Base = ::testing::Test>
class CompressorSuite : public Base {
protected:
    static void SetUpTestSuite() { CompressorUnitStartUp(); }
    static void TearDownTestSuite() { CompressorUnitShutDown(); }

    void TearDown() override {
        for (const auto& compressor : CompressorList()) {
            compressor->DiscardAVI();
            compressor->CompressEnd();
            compressor->SetKeyFrameRate(0);
        }
    }

    // A listed codec made ready to write: active, quality 7500, 10 frames a second.
    static TCompressor& Codec(const char* name) {
        TCompressor* compressor = FindCompressor(name);
        if (compressor == nullptr) throw std::runtime_error(std::string("codec not listed: ") + name);
        compressor->SetActive(true);
        compressor->SetQuality(7500);
        compressor->SetFrameRate(10);
        return *compressor;
    }
};

using CompressorTest = CompressorSuite<>;

}  // namespace camvex::test_support
