// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI files TCompressor writes: header fields, OpenDML segments, indexes, and the file
// appearing under its final name only when complete.

#include <gtest/gtest.h>

#include <ostream>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "base/Errors.h"
#include "compressor/CompressorList.h"

namespace {

using avitest::Le32;
using camvex::TCompressor;

// Fixture that writes AVI files into its own temporary folder with a codec from the compressor
// fixture, then inspects the bytes and the decoded stream.
class AviFileTest : public camvex::test_support::CompressorTest {
protected:
    // Writes `frames` pattern frames; returns the codec's key-frame answer for each.
    static std::vector<bool> WriteFile(TCompressor& compressor, const std::filesystem::path& file, int width,
                                       int height, int frames, int frameRate = 10) {
        // The order of calls is the one the compressor needs: frame rate first, then
        // PrepareCompressor from the first bitmap, BeginAVI, CompressBegin, then compress and
        // write each frame, and finally EndAVI before CompressEnd.
        std::vector<bool> keyFrames;
        compressor.SetFrameRate(frameRate);
        for (int frame = 0; frame < frames; ++frame) {
            const camvex::Bitmap bitmap = avitest::PatternFrame(width, height, frame);
            if (frame == 0) {
                compressor.PrepareCompressor(bitmap);
                compressor.BeginAVI(file);
                compressor.CompressBegin();
            }
            compressor.CompressBitmap(bitmap);
            // The key-frame answer is read after CompressBitmap and before WriteFrame, so it
            // belongs to the frame just compressed.
            keyFrames.push_back(compressor.LastFrameKey());
            compressor.WriteFrame();
        }
        compressor.EndAVI();
        compressor.CompressEnd();
        return keyFrames;
    }

    // Opens `file` for 32x16 pattern frames at `frameRate` and starts the codec; returns the frame.
    static camvex::Bitmap BeginSmallFile(TCompressor& compressor, const std::filesystem::path& file,
                                         int frameRate) {
        // Only the first pattern frame is made; callers compress it as often as they need frames.
        camvex::Bitmap bitmap = avitest::PatternFrame(32, 16, 0);
        compressor.SetFrameRate(frameRate);
        compressor.PrepareCompressor(bitmap);
        compressor.BeginAVI(file);
        compressor.CompressBegin();
        return bitmap;
    }

    // Temporary folder holding each test's files; the last test expects it to be empty.
    avitest::TempDir folder_;
};

// One header check: the frame size and rate, and the data bytes one uncompressed frame takes.
struct HeaderCase {
    int width;
    int height;
    int frameRate;
    std::uint32_t suggestedBufferBytes;  // one 24-bit frame, rows padded to 4 bytes
};

// Lets gtest show a case by its size and rate instead of its raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " at " << c.frameRate << " fps";
}

class AviHeaderTest : public AviFileTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(AviHeaderTest, StreamHeaderFollowsTheFrame) {
    const HeaderCase& c = GetParam();
    TCompressor& compressor = Codec("uncompressed");
    const auto file = folder_ / "header.avi";
    WriteFile(compressor, file, c.width, c.height, 2, c.frameRate);
    const auto bytes = avitest::ReadAll(file);

    // strh has a fixed layout: the stream type at 0, the handler at 4, scale at 20, rate at 24,
    // length at 32, the suggested buffer at 36, and rcFrame as four 16-bit values from 48.
    const auto strh = avitest::FindChunks(bytes, "strh");
    ASSERT_EQ(strh.size(), 1u);
    const std::size_t h = strh[0].dataOffset;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(h), bytes.begin() + static_cast<long>(h) + 4),
              "vids");
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(h) + 4, bytes.begin() + static_cast<long>(h) + 8),
              "DIB ");
    // With a scale of 1 the rate is the frame rate itself, and the length is the two frames
    // written.
    EXPECT_EQ(Le32(bytes, h + 20), 1u);                                       // dwScale
    EXPECT_EQ(Le32(bytes, h + 24), static_cast<std::uint32_t>(c.frameRate));  // dwRate
    EXPECT_EQ(Le32(bytes, h + 32), 2u);                                       // dwLength
    EXPECT_EQ(Le32(bytes, h + 36), c.suggestedBufferBytes);                   // dwSuggestedBufferSize
    EXPECT_EQ(Le32(bytes, h + 48), 0u);                                       // rcFrame left, top
    // Right and bottom are adjacent little-endian 16-bit values, read here as one 32-bit word. For
    // example, 640x480 gives 640 | 480 << 16.
    EXPECT_EQ(Le32(bytes, h + 52),
              static_cast<std::uint32_t>(c.width | c.height << 16));  // rcFrame right, bottom

    // Uncompressed frames are the padded rows: the chunk size shows the row length.
    const auto frames = avitest::FindChunks(bytes, "00dc");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].sizeBytes, c.suggestedBufferBytes);

    const auto stream = avitest::Probe(file);
    ASSERT_TRUE(stream.has_value());
    // ffprobe reports the rate as rate/scale, here for example 25/1.
    EXPECT_EQ(stream->frameRate, std::to_string(c.frameRate) + "/1");
    EXPECT_EQ(stream->decodedFrames, 2);
}

// Rows are 3 bytes per pixel, padded to 4. 640 * 3 = 1920 per row, times 480 rows, gives 921600. A
// 1x1 frame's 3 bytes pad to 4.
INSTANTIATE_TEST_SUITE_P(EdgeSizes, AviHeaderTest,
                         ::testing::Values(HeaderCase{640, 480, 25, 921600},
                                           HeaderCase{321, 4, 10,
                                                      964 * 4},  // 963 bytes of pixels, padded to 964
                                           HeaderCase{1, 1, 1, 4}));

// A file larger than its segment becomes OpenDML; ffprobe reads every frame back, intact.
TEST_F(AviFileTest, CrossesSegmentsAndReadsBackWhole) {
    TCompressor& compressor = Codec("uncompressed");
    // A 64 KiB segment forces the file to split after a few frames.
    compressor.SetSegmentSizeBytes(64 * 1024);
    const auto file = folder_ / "segments.avi";
    constexpr int kFrames = 40;  // 64x48 frames of 9216 bytes: about six segments
    WriteFile(compressor, file, 64, 48, kFrames);
    // Puts the segment size back to 1 << 30 bytes once the file is complete.
    compressor.SetSegmentSizeBytes(std::uint64_t{1} << 30);

    const auto bytes = avitest::ReadAll(file);
    // One standard index per RIFF segment.
    EXPECT_EQ(avitest::FindChunks(bytes, "ix00").size(), avitest::FindChunks(bytes, "RIFF").size());
    // 40 frames of 9216 bytes are 368640 bytes, about 5.6 segments of 65536 bytes, so at least
    // five RIFF segments must exist.
    EXPECT_GE(avitest::FindChunks(bytes, "ix00").size(), 5u);
    ASSERT_EQ(avitest::FindChunks(bytes, "indx").size(), 1u);
    ASSERT_EQ(avitest::FindChunks(bytes, "idx1").size(), 1u);
    const auto dmlh = avitest::FindChunks(bytes, "dmlh");
    ASSERT_EQ(dmlh.size(), 1u);
    EXPECT_EQ(Le32(bytes, dmlh[0].dataOffset), static_cast<std::uint32_t>(kFrames));
    // avih counts the first segment only; the idx1 there indexes the same frames.
    const auto avih = avitest::FindChunks(bytes, "avih");
    const auto idx1 = avitest::FindChunks(bytes, "idx1");
    // avih's total-frame count at offset 16 must match the idx1 entries, which are 16 bytes each;
    // both cover the first segment only, so they hold fewer than the 40 frames.
    EXPECT_EQ(Le32(bytes, avih[0].dataOffset + 16), idx1[0].sizeBytes / 16);
    EXPECT_LT(idx1[0].sizeBytes / 16, static_cast<std::uint32_t>(kFrames));

    // The super index points at every standard index, and those at every frame's data.
    const std::size_t indx = avitest::FindChunks(bytes, "indx")[0].dataOffset;
    // nEntriesInUse sits at offset 4 of the super index, after two 16-bit and 8-bit size and type
    // fields.
    const std::uint32_t segments = Le32(bytes, indx + 4);
    EXPECT_EQ(segments, avitest::FindChunks(bytes, "RIFF").size());
    std::uint32_t indexedFrames = 0;
    for (std::uint32_t s = 0; s < segments; ++s) {
        // Super-index entries start at offset 24 and take 16 bytes each: a 64-bit offset, a size,
        // and a duration at +12.
        const std::size_t entry = indx + 24 + 16 * s;
        // The 64-bit file offset of the standard index chunk is rebuilt from its low and high
        // 32-bit halves; it points at the chunk's fourcc.
        const std::size_t ix = Le32(bytes, entry) | static_cast<std::size_t>(Le32(bytes, entry + 4)) << 32;
        ASSERT_EQ(
            std::string(bytes.begin() + static_cast<long>(ix), bytes.begin() + static_cast<long>(ix) + 4),
            "ix00");
        // Measured from the chunk's fourcc, the entry count is at +12, the 64-bit base offset at
        // +20, and the 8-byte entries start at +32.
        const std::uint32_t entries = Le32(bytes, ix + 12);
        EXPECT_EQ(Le32(bytes, entry + 12), entries);  // dwDuration
        const std::size_t base = Le32(bytes, ix + 20) | static_cast<std::size_t>(Le32(bytes, ix + 24)) << 32;
        for (std::uint32_t e = 0; e < entries; ++e) {
            // Each entry's offset is relative to the base and points past the 8-byte chunk header,
            // so the fourcc lies 8 bytes before the data.
            const std::size_t data = base + Le32(bytes, ix + 32 + 8 * e);
            EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(data) - 8,
                                  bytes.begin() + static_cast<long>(data) - 4),
                      "00dc");
            // 64 * 3 * 48 = 9216 bytes, and the size field's high bit is set for non-key frames,
            // so the exact value also proves a key frame.
            EXPECT_EQ(Le32(bytes, ix + 36 + 8 * e), 64u * 3 * 48);  // key frame: high bit clear
        }
        indexedFrames += entries;
    }
    EXPECT_EQ(indexedFrames, static_cast<std::uint32_t>(kFrames));

    const auto stream = avitest::Probe(file);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->decodedFrames, kFrames);
    // The expected stream is every pattern frame's packed pixels, concatenated in order, compared
    // against the whole decoded BGR24 output.
    std::string expected;
    for (int frame = 0; frame < kFrames; ++frame)
        expected += avitest::PackedPixels(avitest::PatternFrame(64, 48, frame));
    EXPECT_TRUE(avitest::DecodeBgr24(file) == expected);
}

// The index flags what the codec made: players seek only to frames they can decode.
TEST_F(AviFileTest, IndexCarriesTheCodecsKeyFrames) {
    // mpeg4 makes inter frames, so some frames depend on earlier ones.
    TCompressor& compressor = Codec("mpeg4");
    const auto file = folder_ / "inter.avi";
    const std::vector<bool> keyFrames = WriteFile(compressor, file, 64, 48, 14);
    // The first frame must be a key frame, and at least one later frame must not be, or the test
    // would not exercise the index flags.
    ASSERT_TRUE(keyFrames.front());
    ASSERT_NE(std::count(keyFrames.begin(), keyFrames.end(), false), 0);  // an inter codec

    const auto bytes = avitest::ReadAll(file);
    const auto idx1 = avitest::FindChunks(bytes, "idx1");
    ASSERT_EQ(idx1.size(), 1u);
    // One 16-byte idx1 entry per frame, none dropped and none added.
    ASSERT_EQ(idx1[0].sizeBytes, 16u * keyFrames.size());
    for (std::size_t i = 0; i < keyFrames.size(); ++i) {
        // Each entry's flags word is at +4. 0x10 marks a key frame; all other flags must be clear.
        EXPECT_EQ(Le32(bytes, idx1[0].dataOffset + 16 * i + 4), keyFrames[i] ? 0x10u : 0u) << "frame " << i;
    }
    EXPECT_EQ(avitest::Probe(file)->decodedFrames, 14);
}

// Across segments an inter codec still decodes whole: key flags and order survive the split.
TEST_F(AviFileTest, InterCodecCrossesSegments) {
    TCompressor& compressor = Codec("mpeg4");
    // At 4 KiB the 30 frames must span at least two RIFF segments.
    compressor.SetSegmentSizeBytes(4 * 1024);
    const auto file = folder_ / "inter-segments.avi";
    WriteFile(compressor, file, 64, 48, 30);
    compressor.SetSegmentSizeBytes(std::uint64_t{1} << 30);
    EXPECT_GE(avitest::FindChunks(avitest::ReadAll(file), "RIFF").size(), 2u);
    EXPECT_EQ(avitest::Probe(file)->decodedFrames, 30);
}

TEST_F(AviFileTest, IntraCodecFlagsEveryFrame) {
    TCompressor& compressor = Codec("mjpeg");
    const std::vector<bool> keyFrames = WriteFile(compressor, folder_ / "intra.avi", 64, 48, 5);
    EXPECT_EQ(std::count(keyFrames.begin(), keyFrames.end(), true), 5);
}

// HuffYUV's tables live behind the header; without them no decoder reads the file.
TEST_F(AviFileTest, StreamFormatIsTheWholeOutputFormat) {
    TCompressor& compressor = Codec("huffyuv");
    const auto file = folder_ / "huffyuv.avi";
    WriteFile(compressor, file, 64, 48, 3);
    // More than the 40 bytes of a bare BITMAPINFOHEADER, so the codec's extra data follows the
    // header.
    ASSERT_GT(compressor.OutFormat().size(), 40u);
    const auto bytes = avitest::ReadAll(file);
    const auto strf = avitest::FindChunks(bytes, "strf");
    ASSERT_EQ(strf.size(), 1u);
    ASSERT_EQ(strf[0].sizeBytes, compressor.OutFormat().size());
    // biSizeImage changes per frame; everything else is the format as the codec chose it.
    const auto& format = compressor.OutFormat();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Bytes 20 to 23 are biSizeImage, which the writer may set per frame, so they are skipped.
        if (i >= 20 && i < 24) continue;
        EXPECT_EQ(bytes[strf[0].dataOffset + i], format[i]) << "byte " << i;
    }
}

TEST_F(AviFileTest, AppearsUnderItsNameOnlyWhenComplete) {
    TCompressor& compressor = Codec("uncompressed");
    const auto file = folder_ / "scene.avi";
    const camvex::Bitmap bitmap = BeginSmallFile(compressor, file, 5);
    compressor.CompressBitmap(bitmap);
    compressor.WriteFrame();
    // While the file is open, only the partial name exists, in the same folder as the final name.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(compressor.PartialFileName()));
    EXPECT_EQ(compressor.PartialFileName().parent_path(), file.parent_path());
    const auto partial = compressor.PartialFileName();
    // EndAVI moves the finished file to its final name, and the partial file is gone afterwards.
    compressor.EndAVI();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(partial));
    // A second EndAVI, and one with nothing open, change nothing.
    const auto sizeBytes = std::filesystem::file_size(file);
    // The first extra call comes after the file is closed, the second with nothing open; neither
    // may touch the file.
    compressor.EndAVI();
    compressor.EndAVI();
    EXPECT_EQ(std::filesystem::file_size(file), sizeBytes);
    EXPECT_EQ(avitest::Probe(file)->decodedFrames, 1);
    compressor.CompressEnd();
}

TEST_F(AviFileTest, DiscardRemovesTheUnfinishedFile) {
    TCompressor& compressor = Codec("uncompressed");
    const auto file = folder_ / "cancelled.avi";
    const camvex::Bitmap bitmap = avitest::PatternFrame(32, 16, 0);
    compressor.PrepareCompressor(bitmap);
    compressor.BeginAVI(file);
    const auto partial = compressor.PartialFileName();
    // Discarding before any frame, then calling EndAVI, must leave neither the partial file nor a
    // final file behind.
    compressor.DiscardAVI();
    compressor.EndAVI();
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AviFileTest, SecondBeginCompletesTheFirstFileAndStartsAtZero) {
    TCompressor& compressor = Codec("mjpeg");
    const auto first = folder_ / "first.avi";
    const auto second = folder_ / "second.avi";
    const camvex::Bitmap bitmap = BeginSmallFile(compressor, first, 10);
    for (int i = 0; i < 3; ++i) {
        compressor.CompressBitmap(bitmap);
        compressor.WriteFrame();
    }
    EXPECT_EQ(compressor.FrameIndex(), 3);
    // A second BeginAVI finishes the first file with its 3 frames and restarts the frame count at
    // 0.
    compressor.BeginAVI(second);
    EXPECT_EQ(compressor.FrameIndex(), 0);
    compressor.CompressBitmap(bitmap);
    compressor.WriteFrame();
    compressor.EndAVI();
    compressor.CompressEnd();
    EXPECT_EQ(avitest::Probe(first)->decodedFrames, 3);
    EXPECT_EQ(avitest::Probe(second)->decodedFrames, 1);
}

// The older file stays whole until the new one replaces it, and after a discard it is untouched.
TEST_F(AviFileTest, BeginReplacesAnExistingFileOnlyWhenTheNewOneIsComplete) {
    TCompressor& compressor = Codec("uncompressed");
    const auto file = folder_ / "old.avi";
    { std::ofstream(file) << "not an AVI"; }
    const camvex::Bitmap bitmap = avitest::PatternFrame(8, 8, 0);
    compressor.PrepareCompressor(bitmap);
    compressor.BeginAVI(file);
    EXPECT_EQ(avitest::ReadAll(file).size(), 10u);
    compressor.DiscardAVI();
    EXPECT_EQ(avitest::ReadAll(file).size(), 10u);
    compressor.BeginAVI(file);
    compressor.CompressBegin();
    compressor.CompressBitmap(bitmap);
    compressor.WriteFrame();
    // Even after a frame is written, the old file keeps its 10 bytes until EndAVI completes the
    // new one.
    EXPECT_EQ(avitest::ReadAll(file).size(), 10u);
    compressor.EndAVI();
    compressor.CompressEnd();
    EXPECT_EQ(avitest::Probe(file)->decodedFrames, 1);
}

TEST_F(AviFileTest, WriteFrameReportsTheChunkBytes) {
    TCompressor& compressor = Codec("mjpeg");
    const camvex::Bitmap bitmap = BeginSmallFile(compressor, folder_ / "grow.avi", 10);
    compressor.CompressBitmap(bitmap);
    const std::uint32_t sizeBytes = compressor.LastFrameSizeBytes();
    // The chunk takes an 8-byte header, the data, and one pad byte when the data length is odd.
    // For example, 1001 data bytes report 1010.
    EXPECT_EQ(compressor.WriteFrame(), static_cast<std::int32_t>(8 + sizeBytes + sizeBytes % 2));
    compressor.EndAVI();
    compressor.CompressEnd();
}

// One failure case: its description, the calls that must throw, the start of the expected message,
// and a text its message must contain.
struct FailureCase {
    const char* what;
    std::function<void(TCompressor&, const std::filesystem::path&)> act;
    const char* message;
    // The empty default is found in any message, so cases without a system reason check only the
    // start of the message.
    const char* reason = "";  // what the system said, appended to the message
};

TEST_F(AviFileTest, FailuresCarryTheirMessages) {
    const camvex::Bitmap bitmap = avitest::PatternFrame(16, 16, 0);
    // Each case names frame 0 or BeginAVI, because every case fails at the first step it
    // exercises.
    const std::vector<FailureCase> cases = {
        {"write without a compressed frame",
         [&](TCompressor& c, const std::filesystem::path& folder) {
             c.BeginAVI(folder / "a.avi");
             c.CompressBegin();
             (void)c.WriteFrame();
         },
         "Could not add frame 00000000"},
        {"write with no file open",
         [&](TCompressor& c, const std::filesystem::path&) {
             c.CompressBegin();
             c.CompressBitmap(bitmap);
             (void)c.WriteFrame();
         },
         "Could not add frame 00000000"},
        {"no frame rate",
         [&](TCompressor& c, const std::filesystem::path& folder) {
             c.SetFrameRate(0);
             c.BeginAVI(folder / "c.avi");
         },
         "TCompressor.BeginAVI needs a frame rate above 0"},
        {"folder missing",
         [&](TCompressor& c, const std::filesystem::path& folder) {
             c.BeginAVI(folder / "missing" / "b.avi");
         },
         "TCompressor.BeginAVI AVIFileOpen failed", ": Cannot create "},
    };
    // Every case starts from the uncompressed codec, prepared for a 16x16 frame at 10 frames per
    // second.
    for (const FailureCase& c : cases) {
        TCompressor& compressor = Codec("uncompressed");
        compressor.SetFrameRate(10);
        compressor.PrepareCompressor(bitmap);
        try {
            c.act(compressor, folder_.Path());
            // Reaching this line means the calls did not throw.
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const camvex::Exception& error) {
            // The program's message first; the system's reason and the file after it.
            EXPECT_TRUE(error.Message().starts_with(c.message)) << c.what << ": " << error.Message();
            EXPECT_NE(error.Message().find(c.reason), std::string::npos) << c.what << ": " << error.Message();
        }
        // Discard and CompressEnd clean up after every case, whether it threw or not, so the next
        // case starts without an open file.
        compressor.DiscardAVI();
        compressor.CompressEnd();
    }
    // Neither the partial files nor the final names of failed cases may remain in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));  // no failure leaves a file behind
}

}  // namespace
