// SPDX-License-Identifier: GPL-3.0-or-later
// The compressor hands its bitmap's top-down rows to the codec with a negative height, as a DIB
// says; the same picture given bottom-up must come out byte for byte the same.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "codec/BitmapFormat.h"
#include "codec/CompressionManager.h"
#include "compressor/CompressorList.h"

namespace {

using camvex::Bitmap;
using camvex::BitmapInfoHeader;

// Parameterised by a codec's short name, as listed by CompressionManager::Info.
class CodecRowOrderTest
    : public camvex::test_support::CompressorSuite<::testing::TestWithParam<std::string_view>> {};

// biSizeImage is the whole buffer, row padding included.
std::vector<std::uint8_t> Header(const Bitmap& bitmap, bool topDown) {
    BitmapInfoHeader header;
    header.biWidth = bitmap.Width();
    header.biHeight = topDown ? -bitmap.Height() : bitmap.Height();
    header.biBitCount = 24;
    header.biSizeImage = static_cast<std::uint32_t>(bitmap.SizeBytes());
    const auto bytes = header.ToBytes();
    return {bytes.begin(), bytes.end()};
}

// Asks the codec for its output format size, the format, and the buffer size, and then runs one
// begin/compress/end. The result is trimmed to the biSizeImage the codec wrote into outFormat.
std::vector<std::uint8_t> Compress(camvex::CodecHandle& codec, const std::vector<std::uint8_t>& inFormat,
                                   std::span<const std::uint8_t> bits) {
    std::vector<std::uint8_t> outFormat(static_cast<std::size_t>(codec.CompressGetFormatSize(inFormat)));
    codec.CompressGetFormat(inFormat, outFormat);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(codec.CompressGetSize(inFormat, outFormat)));
    codec.CompressBegin(inFormat, outFormat);
    (void)codec.Compress(outFormat, out, inFormat, bits, 0, 9000);
    codec.CompressEnd();
    out.resize(camvex::ReadBiSizeImage(outFormat));
    return out;
}

TEST_P(CodecRowOrderTest, TopDownRowsGiveTheSameFrameAsBottomUpRows) {
    camvex::CodecInfo info;
    bool found = false;
    for (std::size_t i = 0; !found && camvex::CompressionManager::Info(camvex::kIcTypeVideo, i, info); ++i)
        found = info.name.substr(0, info.name.find('\0')) == GetParam();
    ASSERT_TRUE(found) << GetParam();
    auto codec = camvex::CompressionManager::Open(info);
    ASSERT_TRUE(codec);

    // Odd sizes: padded rows and an odd chroma column and row.
    const Bitmap picture = avitest::PatternFrame(37, 23, 1);
    std::vector<std::uint8_t> bottomUp(picture.SizeBytes());
    // Row y of the top-down bitmap goes to row Height - 1 - y of the buffer, each copied with its
    // full stride.
    for (int y = 0; y < picture.Height(); ++y) {
        std::copy_n(
            picture.Row(y), picture.Stride(),
            bottomUp.begin() + static_cast<std::ptrdiff_t>((picture.Height() - 1 - y) * picture.Stride()));
    }
    const auto fromBottomUp = Compress(*codec, Header(picture, false), bottomUp);
    const auto fromTopDown =
        Compress(*codec, Header(picture, true), std::span(picture.Data(), picture.SizeBytes()));
    EXPECT_FALSE(fromBottomUp.empty());
    // The outputs must match byte for byte, not just decode alike.
    EXPECT_EQ(fromTopDown, fromBottomUp);
}

// The generator names each test after its codec.
INSTANTIATE_TEST_SUITE_P(Codecs, CodecRowOrderTest, ::testing::Values("mjpeg", "huffyuv", "uncompressed"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
