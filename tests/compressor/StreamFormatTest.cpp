// SPDX-License-Identifier: GPL-3.0-or-later
// BeginAVI refuses an output format it could only write as a broken stream header, and says it was
// the format step that failed, not the stream creation.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "AviTestSupport.h"
#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "codec/BitmapFormat.h"
#include "codec/CodecEngine.h"
#include "codec/CodecHandle.h"
#include "compressor/TCompressor.h"

namespace {

using camvex::BitmapInfoHeader;

// A codec whose output format a test spoils after the header is filled.
class SpoiledFormatCodec : public camvex::CodecEngine {
public:
    using Spoil = std::function<void(std::vector<std::uint8_t>&)>;
    // Holds the test's edit, which is applied to every output format this codec builds.
    explicit SpoiledFormatCodec(Spoil spoil) : spoil_(std::move(spoil)) {}

    // Minimal engine answers: no state, default quality 10000 and a key frame rate of 1.
    [[nodiscard]] std::vector<std::uint8_t> State() const override { return {}; }
    [[nodiscard]] std::int32_t DefaultQuality() const override { return 10000; }
    [[nodiscard]] std::int32_t DefaultKeyFrameRate() const override { return 1; }
    // The input header is copied and given the FourCC "TEST", then serialised into a
    // kBitmapInfoHeaderBytes buffer. The row's spoil edits those bytes before BeginAVI sees them.
    [[nodiscard]] std::vector<std::uint8_t> OutputFormat(const BitmapInfoHeader& input) override {
        BitmapInfoHeader output = input;
        output.biCompression = camvex::MakeFourCC("TEST");
        std::vector<std::uint8_t> format(camvex::kBitmapInfoHeaderBytes);
        camvex::WriteBitmapInfoHeader(output, format);
        spoil_(format);
        return format;
    }
    // The frame limit is the size of an uncompressed BGR24 image at the input size.
    [[nodiscard]] std::uint32_t MaxFrameBytes(const BitmapInfoHeader& input) const override {
        return static_cast<std::uint32_t>(camvex::Bgr24ImageBytes(input.biWidth, input.biHeight));
    }
    void Begin(const BitmapInfoHeader&) override {}
    void End() override {}
    // Compress writes nothing, returns 0 bytes and marks the frame as key. The test below stops at
    // BeginAVI and never compresses a frame.
    [[nodiscard]] std::uint32_t Compress(std::span<const std::uint8_t>, bool, std::int32_t, std::int32_t,
                                         std::span<std::uint8_t>, bool& keyFrame) override {
        keyFrame = true;
        return 0;
    }

private:
    Spoil spoil_;
};

struct SpoiledFormat {
    const char* name;
    SpoiledFormatCodec::Spoil spoil;
    const char* expected;  // the message BeginAVI gives
};

void PrintTo(const SpoiledFormat& row, std::ostream* out) { *out << row.name; }

class BeginAviFormat : public ::testing::TestWithParam<SpoiledFormat> {};

TEST_P(BeginAviFormat, FailsAtTheFormatStepAndWritesNoAvi) {
    const SpoiledFormat& row = GetParam();
    camvex::CodecInfo info;
    info.name = "spoiled";
    // The factory wraps a new SpoiledFormatCodec carrying this row's spoil in a CodecHandle, so
    // the compressor runs on the test codec. The row is captured by reference, and GetParam's row
    // outlives the compressor.
    camvex::TCompressor compressor(info, [&row](const camvex::CodecInfo& codec) {
        return std::make_unique<camvex::CodecHandle>(codec, std::make_unique<SpoiledFormatCodec>(row.spoil));
    });
    compressor.SetActive(true);
    compressor.SetFrameRate(5);
    compressor.PrepareCompressor(avitest::PatternFrame(16, 16, 0));
    const avitest::TempDir folder;
    // If BeginAVI succeeds, "no failure" stays in place, which is exactly what the SaneFormat row
    // expects.
    std::string message = "no failure";
    try {
        compressor.BeginAVI(folder / "x.avi");
    } catch (const camvex::Exception& error) {
        message = error.Message();
    }
    // rfind(expected, 0) == 0 checks that the message starts with the expected text, so later
    // detail is allowed. SizeFieldBelowAHeader gives only the prefix.
    EXPECT_EQ(message.rfind(row.expected, 0), 0u) << message;
    // DiscardAVI runs in every row, including the sane one, and afterwards no x.avi may remain on
    // disk.
    compressor.DiscardAVI();
    EXPECT_FALSE(std::filesystem::exists(folder / "x.avi"));
}

// In the BITMAPINFOHEADER layout, offset 0 is biSize and offset 4 is biWidth. Setting biSize to 56
// claims 16 bytes of codec data beyond the 40-byte header. Setting it to 12 is smaller than a
// header, and writing 0 at offset 4 leaves no width.
INSTANTIATE_TEST_SUITE_P(
    Spoilt, BeginAviFormat,
    ::testing::Values(
        SpoiledFormat{"SaneFormat", [](auto&) {}, "no failure"},
        SpoiledFormat{
            "ClaimsCodecDataItDoesNotHold",
            [](std::vector<std::uint8_t>& format) { camvex::PutLe32(format, 40 + 16); },
            "TCompressor.BeginAVI AVIStreamSetFormat failed: Picture format of 40 bytes says it holds 56"},
        SpoiledFormat{"SizeFieldBelowAHeader",
                      [](std::vector<std::uint8_t>& format) { camvex::PutLe32(format, 12); },
                      "TCompressor.BeginAVI AVIStreamSetFormat failed"},
        SpoiledFormat{
            "NoPictureWidth",
            [](std::vector<std::uint8_t>& format) { camvex::PutLe32(std::span(format).subspan(4), 0); },
            "TCompressor.BeginAVI AVIStreamSetFormat failed: Picture format with an unsupported size"}),
    [](const ::testing::TestParamInfo<SpoiledFormat>& row) { return std::string(row.param.name); });

}  // namespace
