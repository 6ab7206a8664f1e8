// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged streams must end in a decoded picture or the decoder's own failure, never a crash, a hang or
// any other exception.

#include <gtest/gtest.h>

#include <jerror.h>

#include <random>
#include <string>

#include "JpegFixtures.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

// The text a user sees for a damaged stream: libjpeg's message number, or one of the decoder's own
// refusals (too many scans, a colour space or a size it does not take).
void ExpectJpegFailureText(const EJPEG& error) {
    const std::string& message = error.Message();
    if (error.MessageCode() >= 0) {
        EXPECT_GT(error.MessageCode(), 0) << message;  // 0 is libjpeg's "no message"
        EXPECT_LT(error.MessageCode(), JMSG_LASTMSGCODE) << message;
        EXPECT_EQ(message, "JPEG error #" + std::to_string(error.MessageCode()));
        return;
    }
    const bool refusal =
        message == "JPEG stream has more than 500 scans" ||
        (message.starts_with("TJPEGImage: JPEG colour space ") && message.ends_with(" is not supported")) ||
        (message.starts_with("TJPEGImage: JPEG image of ") && message.ends_with(" megapixels)"));
    EXPECT_TRUE(refusal) << message;
}

void DecodeSurvives(const std::vector<std::uint8_t>& bytes, bool paletteOutput) {
    TJPEGImage image;
    image.SetPaletteOutput(paletteOutput);
    try {
        image.LoadJPEG(bytes);
        const std::int32_t headerWidth = image.Width();
        const std::int32_t headerHeight = image.Height();
        const Bitmap& bitmap = image.DecodedBitmap();
        // Whatever the damage, a picture that decodes has the size its header announced.
        EXPECT_EQ(bitmap.Width(), headerWidth);
        EXPECT_EQ(bitmap.Height(), headerHeight);
    } catch (const EJPEG& error) {
        ExpectJpegFailureText(error);
    }
}

TEST(TJPEGImageCorruptInput, EveryTruncationDecodesOrFails) {
    for (const bool progressive : {false, true}) {
        const auto jpeg = test_support::MakeJpeg(48, 40, {.progressive = progressive});
        for (std::size_t length = 0; length < jpeg.size(); length += 5) {
            DecodeSurvives(
                std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length)),
                false);
        }
    }
}

TEST(TJPEGImageCorruptInput, RandomlyDamagedBytesDecodeOrFail) {
    std::mt19937 random(2004);
    for (const bool progressive : {false, true}) {
        const auto jpeg = test_support::MakeJpeg(48, 40, {.progressive = progressive});
        std::uniform_int_distribution<std::size_t> position(0, jpeg.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int attempt = 0; attempt < 300; ++attempt) {
            auto damaged = jpeg;
            const int changes = 1 + attempt % 4;
            for (int i = 0; i < changes; ++i)
                damaged[position(random)] = static_cast<std::uint8_t>(value(random));
            DecodeSurvives(damaged, attempt % 3 == 0);
        }
    }
}

// A progressive stream whose last scan is repeated: a crafted stream of thousands of scans would
// keep the decoder busy for minutes.
TEST(TJPEGImageCorruptInput, StreamWithTooManyScansFails) {
    const auto jpeg = test_support::MakeJpeg(32, 32, {.progressive = true});
    std::size_t lastScan = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) lastScan = at;
    }
    ASSERT_GT(lastScan, 0u);
    const std::vector<std::uint8_t> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan),
                                         jpeg.end() - 2);
    std::vector<std::uint8_t> crafted(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < 600; ++i) crafted.insert(crafted.end(), scan.begin(), scan.end());
    crafted.push_back(0xFF);
    crafted.push_back(0xD9);
    for (const bool showProgressive : {false, true}) {
        TJPEGImage image;
        image.SetShowProgressive(showProgressive);
        image.LoadJPEG(crafted);
        try {
            (void)image.DecodedBitmap();
            ADD_FAILURE() << "decoded 600 repeated scans";
        } catch (const EJPEG& error) {
            EXPECT_EQ(error.Message(), "JPEG stream has more than 500 scans") << showProgressive;
        }
    }
}

}  // namespace
}  // namespace camvex
