// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI writer on its own: chunk padding, frame order, and the limit of its super index.

#include <gtest/gtest.h>

#include "AviTestSupport.h"
#include "avi/AviWriter.h"
#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "codec/CodecInfo.h"
#include "evidence/AviFrames.h"

namespace {

using camvex::AviWriter;

camvex::AviStreamInfo VideoStream() {
    camvex::AviStreamInfo info;
    info.fccType = camvex::MakeFourCC("vids");
    info.fccHandler = camvex::MakeFourCC("MJPG");
    info.dwScale = 1;
    info.dwRate = 25;
    info.rcFrame.right = 8;
    info.rcFrame.bottom = 8;
    return info;
}

std::vector<std::uint8_t> Format() {
    camvex::BitmapInfoHeader header;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biBitCount = 24;
    header.biCompression = camvex::MakeFourCC("MJPG");
    const auto bytes = header.ToBytes();
    return {bytes.begin(), bytes.end()};
}

const std::vector<std::uint8_t> kFormat = Format();

TEST(AviWriterTest, OddFramesArePaddedToEvenChunks) {
    const avitest::TempDir folder;
    const auto file = folder / "odd.avi";
    AviWriter writer(file);
    writer.SetStream(VideoStream(), kFormat);
    const std::vector<std::uint8_t> odd(3, 0xAB);
    const std::vector<std::uint8_t> even(4, 0xCD);
    EXPECT_EQ(writer.WriteFrame(0, odd, true), 12u);
    EXPECT_EQ(writer.WriteFrame(1, even, false), 12u);
    writer.Finish();
    writer.Finish();  // already complete: nothing more happens

    const auto bytes = avitest::ReadAll(file);
    const auto frames = avitest::FindChunks(bytes, "00dc");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].sizeBytes, 3u);  // the size counts the data, not the pad byte
    EXPECT_EQ(frames[1].dataOffset, frames[0].dataOffset + 4 + 8);
    EXPECT_EQ(avitest::Le32(bytes, 4) + 8, bytes.size());  // the RIFF size covers the whole file
}

TEST(AviWriterTest, FramesAreAppendedInOrderOnly) {
    const avitest::TempDir folder;
    AviWriter writer(folder / "order.avi");
    const std::vector<std::uint8_t> data(4, 0);
    EXPECT_THROW(writer.WriteFrame(0, data, true), camvex::EWriteError);  // no stream yet
    writer.SetStream(VideoStream(), kFormat);
    EXPECT_THROW(writer.WriteFrame(1, data, true), camvex::EWriteError);
    writer.WriteFrame(0, data, true);
    EXPECT_THROW(writer.WriteFrame(0, data, true), camvex::EWriteError);
    EXPECT_EQ(writer.FramesWritten(), 1);
}

// Frame chunks go out in one pass with their size known: every frame reads back byte for byte,
// whatever its length (odd ones padded, one larger than a write buffer), also past a segment
// boundary where the file turns OpenDML.
TEST(AviWriterTest, FramesOfEverySizeReadBackUnchanged) {
    const avitest::TempDir folder;
    const auto file = folder / "sizes.avi";
    const std::vector<std::size_t> sizes = {1, 2, 3, 4097, (std::size_t{1} << 20) + 3, 5, 6};
    std::vector<std::vector<std::uint8_t>> frames;
    {
        AviWriter writer(file, 1 << 20);  // the large frame ends the first segment
        writer.SetStream(VideoStream(), kFormat);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::vector<std::uint8_t> frame(sizes[i]);
            for (std::size_t b = 0; b < frame.size(); ++b) frame[b] = static_cast<std::uint8_t>(b * 7 + i);
            EXPECT_EQ(writer.WriteFrame(static_cast<std::int64_t>(i), frame, true),
                      8 + sizes[i] + sizes[i] % 2);
            frames.push_back(std::move(frame));
        }
        writer.Finish();
        EXPECT_GT(writer.SegmentCount(), 1);
    }
    std::vector<std::vector<std::uint8_t>> readBack;
    const std::int64_t count =
        camvex::evidence::ForEachAviFrame(file, {[&](std::int64_t, std::span<const std::uint8_t> bytes) {
                                                     readBack.emplace_back(bytes.begin(), bytes.end());
                                                 },
                                                 {}});
    EXPECT_EQ(count, static_cast<std::int64_t>(sizes.size()));
    ASSERT_EQ(readBack.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(readBack[i], frames[i]) << "frame " << i;
}

// One standard index per segment, and the super index has room for a fixed number of them: the
// writer refuses a frame that would need one more rather than write a broken file.
TEST(AviWriterTest, RefusesMoreSegmentsThanTheSuperIndexHolds) {
    const avitest::TempDir folder;
    AviWriter writer(folder / "full.avi", 1);  // every frame starts a segment
    writer.SetStream(VideoStream(), kFormat);
    const std::vector<std::uint8_t> data(2, 0);
    for (std::uint32_t frame = 0; frame < AviWriter::kSuperIndexEntries; ++frame)
        writer.WriteFrame(frame, data, true);
    EXPECT_EQ(writer.SegmentCount(), static_cast<int>(AviWriter::kSuperIndexEntries));
    EXPECT_THROW(writer.WriteFrame(AviWriter::kSuperIndexEntries, data, true), camvex::EWriteError);
    writer.Finish();
    // The frames are no pictures, but ffprobe finds every one through the indexes.
    const auto probed = camvex::test_support::RunTool(
        "ffprobe", {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
                    "csv=p=0", (folder / "full.avi").string()});
    EXPECT_EQ(probed.out, std::to_string(AviWriter::kSuperIndexEntries) + "\n");
}

}  // namespace
