// SPDX-License-Identifier: GPL-3.0-or-later
// One AVI from camera frames of every kind: 4:2:0 colour (which goes to the encoder as YCbCr
// planes), 4:4:4, 4:2:2, gray and a frame of another size (which take the 24-bit way). Every frame
// is written, shows the recorded picture, and the AVI comes out the same twice.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ConvertFixture.h"
#include "JpegFixtures.h"
#include "SourceJpegFixtures.h"
#include "evidence/AviFrames.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

using namespace conversiontest;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

int LumaOf(const std::uint8_t* bgr) { return (299 * bgr[2] + 587 * bgr[1] + 114 * bgr[0] + 500) / 1000; }

// The mean luma difference of two pictures of the AVI's size over the rows the texts leave alone.
double MiddleRowsDifference(const Bitmap& a, const Bitmap& b) {
    long sum = 0;
    int count = 0;
    for (int y = 18; y < 30; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            sum += std::abs(LumaOf(a.Row(y) + 3 * x) - LumaOf(b.Row(y) + 3 * x));
            ++count;
        }
    }
    return static_cast<double>(sum) / count;
}

class MixedSourcesRunTest : public ConvertFixture {};

TEST_F(MixedSourcesRunTest, EveryKindOfFrameIsWrittenAndShowsItsPicture) {
    const Bitmap picture = test_support::MakeTestPattern(kWidth, kHeight);
    const std::vector<std::vector<std::uint8_t>> jpegs = {
        test_support::EncodeJpegSampled(picture, 2, 2),  // begins the AVI
        test_support::EncodeJpegSampled(picture, 2, 2),
        test_support::EncodeJpegSampled(picture, 1, 1),
        test_support::EncodeJpegSampled(picture, 2, 1),
        test_support::EncodeJpegSampled(picture, 1, 1, true),
        test_support::EncodeJpegSampled(test_support::MakeTestPattern(kWidth * 5 / 4, kHeight * 5 / 4), 2, 2),
        test_support::EncodeJpegSampled(picture, 2, 2, false, true),
    };
    std::vector<test_support::FrameRecipe> frames;
    for (std::size_t i = 0; i < jpegs.size(); ++i)
        frames.push_back({jpegs[i], StartTime() + static_cast<double>(i) * kSecond, kSecond});
    std::filesystem::create_directories(Source());
    test_support::WriteArchive(Source() / "cam.sce", frames);

    const Result first = Convert({"--codec", "mjpeg", "--no-realtime", "--fps", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::filesystem::path avi = Dest() / "cam.avi";
    const std::vector<std::uint8_t> bytes = test_support::ReadFile(avi);

    std::vector<Bitmap> written;
    const std::int64_t count = evidence::ForEachAviFrame(
        avi, {[&](std::int64_t, std::span<const std::uint8_t> jpeg) {
                  TJPEGImage image;
                  image.LoadJPEG(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
                  written.push_back(image.DecodedBitmap());
              },
              nullptr});
    ASSERT_EQ(count, static_cast<std::int64_t>(jpegs.size()));
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i].Width(), kWidth) << "frame " << i;
        ASSERT_EQ(written[i].Height(), kHeight) << "frame " << i;
        EXPECT_LT(MiddleRowsDifference(written[i], picture), 6.0) << "frame " << i;
    }

    std::filesystem::remove_all(Dest());
    const Result second = Convert({"--codec", "mjpeg", "--no-realtime", "--fps", "1"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(test_support::ReadFile(avi) == bytes);
}

}  // namespace
}  // namespace camvex
