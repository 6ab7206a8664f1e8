// SPDX-License-Identifier: GPL-3.0-or-later
// Every listed codec writes a short AVI through TCompressor that ffprobe and ffmpeg read back
// whole: frame count, size, frame rate; MJPEG and the lossless codecs also give back the pixels.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "base/Errors.h"
#include "compressor/CompressorList.h"

namespace {

using camvex::CompressorList;
using camvex::TCompressor;

// The probe size every listed codec opened at, kept small in frame count.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 2;  // a key frame and one that depends on it
// A rate every listed codec stores in its stream (MPEG-2's and H.263+'s lists of rates hold 25).
constexpr int kFrameRate = 25;

const std::set<std::string> kLosslessCodecs = {"ffv1",    "huffyuv",  "ffvhuff", "uncompressed",
                                               "utvideo", "magicyuv", "png",     "zlib"};

struct Written {
    std::string name;
    std::filesystem::path file;
    std::string failure;
    std::string expectedPixels;
};

class EveryCodecTest : public camvex::test_support::CompressorTest {};

Written WriteAvi(TCompressor& compressor, const avitest::TempDir& folder) {
    Written written{compressor.ShortName(), folder / (compressor.ShortName() + ".avi"), {}, {}};
    try {
        camvex::test_support::WritePatternAvi(compressor, written.file, 10000, kFrameRate, kFrames, kWidth,
                                              kHeight, [&](const camvex::Bitmap& bitmap, int bytes) {
                                                  if (bytes <= 8)
                                                      throw camvex::Exception("WriteFrame reported no data");
                                                  written.expectedPixels += avitest::PackedPixels(bitmap);
                                              });
    } catch (const std::exception& error) {
        written.failure = error.what();
    }
    compressor.SetActive(false);
    return written;
}

// Checks one written file; returns what is wrong, empty when all is right.
std::string CheckAvi(const Written& written) {
    if (!written.failure.empty()) return "writing failed: " + written.failure;
    const auto stream = avitest::Probe(written.file);
    if (!stream) return "ffprobe cannot read the file";
    if (stream->width != kWidth || stream->height != kHeight) {
        return "size " + std::to_string(stream->width) + "x" + std::to_string(stream->height);
    }
    if (stream->frameRate != std::to_string(kFrameRate) + "/1") return "frame rate " + stream->frameRate;
    if (stream->decodedFrames != kFrames) return "decoded frames " + std::to_string(stream->decodedFrames);
    const bool lossless = kLosslessCodecs.count(written.name) > 0;
    if (lossless || written.name == "mjpeg") {
        const std::string decoded = avitest::DecodeBgr24(written.file);
        const double difference = avitest::MeanAbsoluteDifference(decoded, written.expectedPixels);
        if (lossless && difference != 0.0)
            return "lossless codec changed pixels, mean difference " + std::to_string(difference);
        // 4:2:0 chroma and the colour conversion cost about one step even at the finest quantiser.
        if (!lossless && difference > 2.0) return "mean pixel difference " + std::to_string(difference);
    }
    return {};
}

TEST_F(EveryCodecTest, WritesAnAviThatPlaysBackWhole) {
    ASSERT_FALSE(CompressorList().empty());
    const avitest::TempDir folder;
    std::vector<Written> written;
    for (const auto& compressor : CompressorList()) written.push_back(WriteAvi(*compressor, folder));

    // Reading back is the slow part: a few ffprobe/ffmpeg processes at a time.
    std::vector<std::string> problems(written.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < written.size(); i = next++) problems[i] = CheckAvi(written[i]);
        });
    }
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_TRUE(problems[i].empty()) << written[i].name << ": " << problems[i];
    }
}

}  // namespace
