// SPDX-License-Identifier: GPL-3.0-or-later
// What the codec's own bitstream says once copied out of the AVI: the key-frame interval and the
// frame rate (ffmpeg copies the stream out, ffprobe reads the raw stream); and the header's
// suggested buffer size against the frames actually written.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "TextMatch.h"
#include "base/Errors.h"
#include "compressor/CompressorList.h"

namespace {

using avitest::Le32;
using camvex::TCompressor;
using camvex::test_support::RunTool;

class BitstreamTest : public camvex::test_support::CompressorTest {
protected:
    static void WriteFile(TCompressor& compressor, const std::filesystem::path& file,
                          const std::vector<camvex::Bitmap>& frames) {
        compressor.PrepareCompressor(frames.front());
        compressor.BeginAVI(file);
        compressor.CompressBegin();
        for (const camvex::Bitmap& bitmap : frames) {
            compressor.CompressBitmap(bitmap);
            compressor.WriteFrame();
        }
        compressor.EndAVI();
        compressor.CompressEnd();
    }

    avitest::TempDir folder_;
};

struct BitstreamCase {
    const char* codec;
    const char* rawFormat;  // ffmpeg's name for the raw stream
    int frameRate;
    int keyFrameRate;
};

void PrintTo(const BitstreamCase& c, std::ostream* out) {
    *out << c.codec << " at " << c.frameRate << " fps, a key frame every " << c.keyFrameRate;
}

// A picture panning slowly to the right, as a camera sees a scene: no frame is a scene cut, so the
// key frames are only those the interval asks for.
camvex::Bitmap MovingFrame(int width, int height, int frame) {
    camvex::Bitmap bitmap(width, height, camvex::PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            const int u = x + 2 * frame;
            row[3 * x + 0] = static_cast<std::uint8_t>(64 + (u * 5 + y * 3) % 128);
            row[3 * x + 1] = static_cast<std::uint8_t>(64 + (u * 2 + y * 7) % 128);
            row[3 * x + 2] = static_cast<std::uint8_t>(64 + ((u / 8 + y / 8) % 2) * 96);
        }
    }
    return bitmap;
}

class KeyFramesAndRate : public BitstreamTest, public ::testing::WithParamInterface<BitstreamCase> {};

TEST_P(KeyFramesAndRate, AreTheStreamsOwn) {
    const BitstreamCase& c = GetParam();
    TCompressor& compressor = Codec(c.codec);
    compressor.SetFrameRate(c.frameRate);
    compressor.SetKeyFrameRate(c.keyFrameRate);
    const int frameCount = 3 * c.keyFrameRate + 2;
    std::vector<camvex::Bitmap> frames;
    for (int frame = 0; frame < frameCount; ++frame) frames.push_back(MovingFrame(96, 64, frame));
    const auto file = folder_ / "inter.avi";
    WriteFile(compressor, file, frames);

    const auto raw = folder_ / (std::string("stream.") + c.rawFormat);
    ASSERT_EQ(
        RunTool("ffmpeg", {"-v", "error", "-i", file.string(), "-c", "copy", "-f", c.rawFormat, raw.string()})
            .exitCode,
        0);
    const auto probed = RunTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=r_frame_rate", "-of", "default=nw=1:nk=1", raw.string()});
    EXPECT_EQ(probed.out, std::to_string(c.frameRate) + "/1\n");

    const std::string framesJson = RunTool("ffprobe", {"-v", "error", "-show_frames", "-show_entries",
                                                       "frame=key_frame", "-of", "json", raw.string()})
                                       .out;
    std::vector<int> keyFrames;
    int frame = 0;
    for (const camvex::test_support::TextMatch& match :
         camvex::test_support::FindAll(framesJson, "\"key_frame\": ([01])")) {
        if (match.groups[1] == "1") keyFrames.push_back(frame);
        ++frame;
    }
    EXPECT_EQ(frame, frameCount);
    // A key frame every keyFrameRate frames (an encoder may add one at a scene cut; this scene has none).
    std::vector<int> expected;
    for (int key = 0; key < frameCount; key += c.keyFrameRate) expected.push_back(key);
    EXPECT_EQ(keyFrames, expected);
}

INSTANTIATE_TEST_SUITE_P(InterCodecs, KeyFramesAndRate,
                         ::testing::Values(BitstreamCase{"libx264", "h264", 10, 10},
                                           BitstreamCase{"libx264", "h264", 25, 7},
                                           BitstreamCase{"mpeg4", "m4v", 10, 10},
                                           BitstreamCase{"mpeg4", "m4v", 5, 3}));

// A frame that does not compress: every byte from a fixed pseudo-random sequence.
camvex::Bitmap NoiseFrame(int width, int height) {
    camvex::Bitmap bitmap(width, height, camvex::PixelFormat::Bgr24);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < 3 * width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<std::uint8_t>(state >> 24);
        }
    }
    return bitmap;
}

// The suggested buffer size in avih and strh: one raw frame when every frame fits in it, else
// the largest frame written.
TEST_F(BitstreamTest, SuggestedBufferSizeHoldsTheLargestFrame) {
    constexpr std::uint32_t kRawBytes = 160 * 3 * 120;
    const struct {
        const char* codec;
        camvex::Bitmap frame;
        bool largerThanRaw;
    } cases[] = {
        {"ffvhuff", NoiseFrame(160, 120), true},
        {"mjpeg", avitest::PatternFrame(160, 120, 0), false},
    };
    for (const auto& c : cases) {
        TCompressor& compressor = Codec(c.codec);
        compressor.SetFrameRate(10);
        const auto file = folder_ / (std::string(c.codec) + ".avi");
        WriteFile(compressor, file, {avitest::PatternFrame(160, 120, 1), c.frame});
        const auto bytes = avitest::ReadAll(file);
        std::uint32_t largest = 0;
        for (const auto& chunk : avitest::FindChunks(bytes, "00dc"))
            largest = std::max(largest, chunk.sizeBytes);
        ASSERT_EQ(largest > kRawBytes, c.largerThanRaw) << c.codec << ": " << largest;
        const auto avih = avitest::FindChunks(bytes, "avih");
        const auto strh = avitest::FindChunks(bytes, "strh");
        ASSERT_EQ(avih.size(), 1u);
        ASSERT_EQ(strh.size(), 1u);
        EXPECT_EQ(Le32(bytes, avih[0].dataOffset + 28), std::max(largest, kRawBytes)) << c.codec;
        EXPECT_EQ(Le32(bytes, strh[0].dataOffset + 36), std::max(largest, kRawBytes)) << c.codec;
        EXPECT_EQ(avitest::Probe(file)->decodedFrames, 2) << c.codec;
    }
}

}  // namespace
