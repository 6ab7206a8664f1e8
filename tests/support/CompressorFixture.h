// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture of every test suite that uses the program's codec list: the list is started once for the
// suite and shut down after it, and each test leaves the shared compressors as it found them, so a
// failed test cannot leave a file open or a setting changed for the next one.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "AviTestSupport.h"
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

// Writes `frames` moving pattern frames of width x height into `file` with the codec at the given
// quality (100..10000) and rate, and ends the AVI; `written` sees each frame and the bytes
// WriteFrame reported. Failures are the caller's to catch.
inline void WritePatternAvi(TCompressor& compressor, const std::filesystem::path& file, int quality,
                            int framesPerSecond, int frames, int width, int height,
                            const std::function<void(const Bitmap&, int bytes)>& written = {}) {
    compressor.SetActive(true);
    compressor.SetQuality(quality);
    compressor.SetKeyFrameRate(compressor.DefaultKeyFrameRate());
    compressor.SetFrameRate(framesPerSecond);
    for (int frame = 0; frame < frames; ++frame) {
        const Bitmap bitmap = avitest::PatternFrame(width, height, frame);
        if (frame == 0) {
            compressor.PrepareCompressor(bitmap);
            compressor.BeginAVI(file);
            compressor.CompressBegin();
        }
        compressor.CompressBitmap(bitmap);
        const int bytes = compressor.WriteFrame();
        if (written) written(bitmap, bytes);
    }
    compressor.EndAVI();
    compressor.CompressEnd();
}

}  // namespace camvex::test_support
