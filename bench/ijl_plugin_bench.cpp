// SPDX-License-Identifier: GPL-3.0-or-later
// Decode and encode speed of TJPEGImage through the run-time JPEG library of our own
// (build/plugins/libijl15.so) against the direct libjpeg path, at PAL and full-HD frame sizes.
// usage: ijl_plugin_bench [frames per path and operation, default 210]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "base/Paths.h"
#include "bitmap/Bitmap.h"
#include "jpeg/TJPEGImage.h"
#include "runtimejpeg/IjlBinding.h"

namespace {

using Clock = std::chrono::steady_clock;

// Camera-like content: smooth gradients with sensor noise, so the entropy coder has real work.
camvex::Bitmap MakePicture(int width, int height) {
    // The noise comes from a 32-bit linear congruential generator with a fixed seed, so each call
    // with the same size gives the same picture. Jitter is the top 4 bits minus 8, giving -8..7.
    // The clamps keep every channel within 0..255.
    camvex::Bitmap bitmap(width, height, camvex::PixelFormat::Bgr24);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int jitter = static_cast<int>(noise >> 28) - 8;
            row[3 * x + 0] = static_cast<std::uint8_t>(std::clamp(x * 255 / width + jitter, 0, 255));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / height + jitter, 0, 255));
            row[3 * x + 2] =
                static_cast<std::uint8_t>(std::clamp((x + y) * 127 / (width + height) + 64 + jitter, 0, 255));
        }
    }
    return bitmap;
}

// A fresh TJPEGImage is built per call, so the encode timings include construction and Assign as
// well as Compress.
std::vector<std::uint8_t> Encode(const camvex::Bitmap& picture, bool useLibrary) {
    camvex::TJPEGImage image;
    image.SetIJLEnabled(useLibrary);
    image.Assign(picture);
    image.Compress();
    return image.JpegBytes();
}

double MillisecondsPerFrame(Clock::duration elapsed, int frames) {
    return std::chrono::duration<double, std::milli>(elapsed).count() / frames;
}

// Sorts a copy and takes the element at size / 2. With 7 rounds that is index 3, the exact middle;
// with an even count it is the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One image is reused across all frames, and each frame is timed through both LoadJPEG and
// DecodedBitmap.
double DecodeMs(const std::vector<std::uint8_t>& jpeg, bool useLibrary, int frames) {
    camvex::TJPEGImage image;
    image.SetIJLEnabled(useLibrary);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        image.LoadJPEG(jpeg);
        (void)image.DecodedBitmap();
    }
    return MillisecondsPerFrame(Clock::now() - start, frames);
}

double EncodeMs(const camvex::Bitmap& picture, bool useLibrary, int frames) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) (void)Encode(picture, useLibrary);
    return MillisecondsPerFrame(Clock::now() - start, frames);
}

}  // namespace

int main(int argc, char** argv) {
    // atoi yields 0 for a non-number, and max lifts that to 1 frame.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 210;
    // Bind the library the way the programs do: from a program folder that holds it.
    const camvex::test_support::TempDir scratch("ijl-bench");
    const std::filesystem::path& folder = scratch.Path();
    // The library is copied into a scratch folder, and the program name is pointed there. The
    // binding then finds it beside the program, as in the real programs. This is done before the
    // start-up calls below.
    std::filesystem::copy_file(std::filesystem::path(CAMVEX_PLUGIN_DIR) / "libijl15.so",
                               folder / "libijl15.so", std::filesystem::copy_options::overwrite_existing);
    camvex::OverrideExeFileName((folder / "bench").string());
    camvex::IjlUnitStartUp();
    camvex::JpegUnitStartUp();
    // Without the binding, every "library" measurement would not exercise the library, so the
    // bench stops with exit code 1.
    if (!camvex::UseIJL()) {
        std::fprintf(stderr, "libijl15.so did not bind\n");
        return 1;
    }

    std::printf("%-11s %-7s %14s %14s %9s\n", "size", "what", "libjpeg ms", "library ms", "ratio");
    for (const auto& [width, height] : {std::pair{768, 576}, std::pair{1920, 1080}}) {
        const camvex::Bitmap picture = MakePicture(width, height);
        // The reference JPEG is encoded through libjpeg, so both decode paths read identical
        // bytes.
        const std::vector<std::uint8_t> jpeg = Encode(picture, false);
        (void)DecodeMs(jpeg, true, 5);  // warm both paths up
        (void)DecodeMs(jpeg, false, 5);
        // The two paths take turns, round after round, and each reports its median round: a
        // machine busy with other work then weighs on both alike.
        constexpr int kRounds = 7;
        // With the default of 210 frames, each round is 30 frames per path and operation. Fewer
        // than 7 frames still gives 1 per round.
        const int perRound = std::max(1, frames / kRounds);
        std::vector<double> decodeLibjpegRounds, decodeLibraryRounds, encodeLibjpegRounds,
            encodeLibraryRounds;
        // The completion counters are read after the warm-up decodes, so only the timed rounds
        // count. Each library decode and encode must be counted once: 7 x 30 = 210 of each by
        // default.
        const auto before = camvex::IjlCompleted();
        for (int round = 0; round < kRounds; ++round) {
            decodeLibjpegRounds.push_back(DecodeMs(jpeg, false, perRound));
            decodeLibraryRounds.push_back(DecodeMs(jpeg, true, perRound));
            encodeLibjpegRounds.push_back(EncodeMs(picture, false, perRound));
            encodeLibraryRounds.push_back(EncodeMs(picture, true, perRound));
        }
        const auto after = camvex::IjlCompleted();
        const auto expected = static_cast<std::uint64_t>(kRounds) * static_cast<std::uint64_t>(perRound);
        // If the library path handled fewer frames than it was asked to, its timings would not be
        // of the library alone. The run then fails rather than print a ratio.
        if (after.decodes - before.decodes != expected || after.encodes - before.encodes != expected) {
            std::fprintf(stderr, "the library did not complete every frame\n");
            return 1;
        }
        const double decodeLibjpeg = Median(decodeLibjpegRounds);
        const double decodeLibrary = Median(decodeLibraryRounds);
        const double encodeLibjpeg = Median(encodeLibjpegRounds);
        const double encodeLibrary = Median(encodeLibraryRounds);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // Ratio is library time over libjpeg time, so below 1.00 means the library is faster.
        std::printf("%-11s %-7s %14.3f %14.3f %9.2f\n", size.c_str(), "decode", decodeLibjpeg, decodeLibrary,
                    decodeLibrary / decodeLibjpeg);
        std::printf("%-11s %-7s %14.3f %14.3f %9.2f\n", size.c_str(), "encode", encodeLibjpeg, encodeLibrary,
                    encodeLibrary / encodeLibjpeg);
    }
    camvex::IjlUnitShutDown();
    return 0;
}
