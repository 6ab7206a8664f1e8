// SPDX-License-Identifier: GPL-3.0-or-later
// TCompressor's life cycle and its failures: opening, state capture, preparing, sequences, and
// frames that do not fit the prepared format.

#include <gtest/gtest.h>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "base/Errors.h"
#include "codec/CodecDescriptor.h"
#include "compressor/CompressorList.h"

namespace {

using camvex::TCompressor;

class TCompressorTest : public camvex::test_support::CompressorTest {
protected:
    // A fresh compressor of a listed codec, independent of the shared list.
    static std::unique_ptr<TCompressor> Make(const char* name) {
        const TCompressor* listed = camvex::FindCompressor(name);
        if (listed == nullptr) throw std::runtime_error(std::string("codec not listed: ") + name);
        return std::make_unique<TCompressor>(listed->Info());
    }

    static std::string FailureOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const camvex::Exception& error) {
            return error.Message();
        }
        return "no failure";
    }
};

TEST_F(TCompressorTest, ActivationReadsDefaultsAndCapturesStateOnce) {
    auto x264 = Make("libx264");
    EXPECT_FALSE(x264->Active());
    x264->SetActive(true);
    ASSERT_TRUE(x264->Active());
    EXPECT_EQ(x264->DefaultKeyFrameRate(), 250);
    EXPECT_EQ(camvex::EncoderQualityValue(camvex::QualityScale::Crf, x264->DefaultQuality()), 23);
    const std::vector<std::uint8_t> state = x264->StateStream();
    EXPECT_NE(std::string(state.begin(), state.end()).find("tune=zerolatency"), std::string::npos);
    x264->SetActive(true);  // already open: nothing happens
    EXPECT_EQ(x264->StateStream(), state);
    x264->SetActive(false);
    x264->SetActive(false);
    EXPECT_FALSE(x264->Active());
    EXPECT_EQ(x264->StateStream(), state);  // kept for the life of the object

    auto mjpeg = Make("mjpeg");
    mjpeg->SetActive(true);
    EXPECT_EQ(mjpeg->DefaultKeyFrameRate(), 1);
}

// A codec that does not open is no failure of SetActive, but everything that needs it says so
// before any file exists.
TEST_F(TCompressorTest, CodecThatDoesNotOpenFailsClearlyBeforeAnyFile) {
    camvex::CodecInfo info;
    info.name = "gone";
    info.driver = "libavcodec gone";
    TCompressor compressor(info);
    compressor.SetActive(true);
    EXPECT_FALSE(compressor.Active());
    const avitest::TempDir folder;
    const camvex::Bitmap bitmap = avitest::PatternFrame(16, 16, 0);
    const std::string expected = "the codec gone could not be opened for compression";
    EXPECT_NE(FailureOf([&] { compressor.PrepareCompressor(bitmap); }).find(expected), std::string::npos);
    EXPECT_NE(FailureOf([&] { compressor.BeginAVI(folder / "x.avi"); }).find(expected), std::string::npos);
    EXPECT_NE(FailureOf([&] { compressor.CompressBegin(); }).find(expected), std::string::npos);
    EXPECT_NE(FailureOf([&] { compressor.CompressBitmap(bitmap); }).find(expected), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(TCompressorTest, DisplayTextWithEmptyDescription) {
    camvex::CodecInfo info;
    info.name = "abc";
    EXPECT_EQ(TCompressor(info).DisplayText(), "abc []");
}

// Only a picture of the prepared size and depth goes in; the buffers fit nothing else.
TEST_F(TCompressorTest, MismatchedBitmapFailsAndLeavesTheSequenceUsable) {
    auto compressor = Make("mjpeg");
    compressor->PrepareCompressor(avitest::PatternFrame(64, 48, 0));
    compressor->CompressBegin();
    camvex::Bitmap gray(64, 48, camvex::PixelFormat::Indexed8);
    const std::vector<camvex::Bitmap> misfits = {avitest::PatternFrame(32, 48, 0),
                                                 avitest::PatternFrame(64, 96, 0),
                                                 avitest::PatternFrame(68, 48, 0), gray, camvex::Bitmap()};
    for (const camvex::Bitmap& misfit : misfits) {
        EXPECT_EQ(FailureOf([&] { compressor->CompressBitmap(misfit); }), "TCompressor.CompressBitmap failed")
            << misfit.Width() << "x" << misfit.Height();
    }
    compressor->CompressBitmap(avitest::PatternFrame(64, 48, 1));
    EXPECT_GT(compressor->LastFrameSizeBytes(), 0u);
}

TEST_F(TCompressorTest, SequenceRules) {
    auto compressor = Make("mpeg4");
    const camvex::Bitmap bitmap = avitest::PatternFrame(64, 48, 0);
    compressor->CompressEnd();  // nothing running: nothing happens
    compressor->PrepareCompressor(bitmap);
    EXPECT_TRUE(FailureOf([&] {
                    compressor->CompressBitmap(bitmap);
                }).starts_with("TCompressor.CompressBitmap failed: "));
    compressor->CompressBegin();
    compressor->CompressBegin();  // ends the running sequence and begins a new one
    EXPECT_TRUE(compressor->Compressing());
    compressor->CompressBitmap(bitmap);
    EXPECT_TRUE(compressor->LastFrameKey());  // a new sequence starts with a key frame
    compressor->CompressEnd();
    EXPECT_FALSE(compressor->Compressing());

    // A second prepare makes new formats for the new size.
    compressor->PrepareCompressor(avitest::PatternFrame(128, 64, 0));
    EXPECT_EQ(compressor->InFormat()[4], 128);
    compressor->CompressBegin();
    compressor->CompressBitmap(avitest::PatternFrame(128, 64, 1));
    compressor->SetActive(false);
    EXPECT_TRUE(compressor->InFormat().empty());
    EXPECT_TRUE(compressor->OutFormat().empty());
    EXPECT_FALSE(compressor->Compressing());
}

TEST_F(TCompressorTest, PrepareNeedsA24BitBitmap) {
    auto compressor = Make("mjpeg");
    EXPECT_EQ(FailureOf([&] {
                  compressor->PrepareCompressor(camvex::Bitmap(16, 16, camvex::PixelFormat::Indexed8));
              }),
              "TCompressor.PrepareCompressor needs a 24-bit bitmap");
}

TEST_F(TCompressorTest, SizeTheCodecRefusesFailsAtPrepare) {
    auto compressor = Make("h263p");  // takes sides divisible by 4 only
    // The program's message first, then the codec's reason.
    const std::string failure =
        FailureOf([&] { compressor->PrepareCompressor(avitest::PatternFrame(33, 17, 0)); });
    EXPECT_TRUE(failure.starts_with("TCompressor.PrepareCompressor -> ICCompressGetFormat failed: "))
        << failure;
    EXPECT_GT(failure.size(),
              std::string_view("TCompressor.PrepareCompressor -> ICCompressGetFormat failed: ").size());
}

// Quality reaches the codec: a lower value gives smaller frames, for each scale.
TEST_F(TCompressorTest, QualityChangesTheFrameSize) {
    for (const char* name : {"mjpeg", "mpeg4", "libx264"}) {
        auto compressor = Make(name);
        const camvex::Bitmap bitmap = avitest::PatternFrame(128, 96, 0);
        std::vector<std::uint32_t> sizes;
        for (const std::int32_t quality : {1000, 9500}) {
            compressor->SetQuality(quality);
            compressor->PrepareCompressor(bitmap);
            compressor->CompressBegin();
            compressor->CompressBitmap(bitmap);
            sizes.push_back(compressor->LastFrameSizeBytes());
            compressor->CompressEnd();
        }
        EXPECT_LT(sizes[0], sizes[1]) << name;
    }
}

struct QualityCase {
    camvex::QualityScale scale;
    std::int32_t quality;
    int expected;
};

TEST(QualityMapping, SpansEachScale) {
    using camvex::QualityScale;
    const QualityCase cases[] = {
        {QualityScale::Quantiser, 10000, 1}, {QualityScale::Quantiser, 0, 31},
        {QualityScale::Quantiser, 7500, 8},  {QualityScale::Quantiser, 20000, 1},
        {QualityScale::Crf, 10000, 1},       {QualityScale::Crf, 0, 51},
        {QualityScale::Crf, 7500, 12},       {QualityScale::Ignored, 5000, -1},
        {QualityScale::Quantiser, -1, -1},
    };
    for (const QualityCase& c : cases) {
        EXPECT_EQ(camvex::EncoderQualityValue(c.scale, c.quality), c.expected) << c.quality;
    }
}

}  // namespace
