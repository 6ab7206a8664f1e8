// Damaged streams must end in a decoded picture or an exception, never a crash or a hang.

#include <gtest/gtest.h>

#include <random>

#include "JpegFixtures.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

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
    } catch (const Exception&) {
        // A clear failure is fine.
    }
}

TEST(TJPEGImageCorruptInput, EveryTruncationDecodesOrFails) {
    for (const bool progressive : {false, true}) {
        const auto jpeg = testing::MakeJpeg(48, 40, {.progressive = progressive});
        for (std::size_t length = 0; length < jpeg.size(); length += 5) {
            DecodeSurvives(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length)),
                           false);
        }
    }
}

TEST(TJPEGImageCorruptInput, RandomlyDamagedBytesDecodeOrFail) {
    std::mt19937 random(2004);
    for (const bool progressive : {false, true}) {
        const auto jpeg = testing::MakeJpeg(48, 40, {.progressive = progressive});
        std::uniform_int_distribution<std::size_t> position(0, jpeg.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int attempt = 0; attempt < 300; ++attempt) {
            auto damaged = jpeg;
            const int changes = 1 + attempt % 4;
            for (int i = 0; i < changes; ++i) damaged[position(random)] = static_cast<std::uint8_t>(value(random));
            DecodeSurvives(damaged, attempt % 3 == 0);
        }
    }
}

}  // namespace
}  // namespace camvex
