// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ConversionFixtures.h"
#include "conversion/FramePrefetcher.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

using namespace conversiontest;

// Widths 64, 32 and 16 tell the three frames apart; the last frame's gap reads 0.0 even though its
// recipe gives kSecond.
TEST(FramePrefetcher, HandsOutEveryFrameInOrderDecoded) {
    TempFolder temp;
    const auto file = temp.Path() / "cam.sce";
    WriteArchive(file, {PictureRecipe{kSecond, 64, 48}, PictureRecipe{2 * kSecond, 32, 24},
                        PictureRecipe{kSecond, 16, 8}});
    TSceneArchive archive(file);
    // Asked for every frame, so once all three are taken, a fourth Next throws.
    FramePrefetcher prefetcher(archive, archive.GetFrameCount());
    const int widths[] = {64, 32, 16};
    const double gaps[] = {kSecond, 2 * kSecond, 0.0};
    for (int i = 0; i < 3; ++i) {
        FramePrefetcher::Frame& frame = prefetcher.Next();
        EXPECT_FALSE(frame.readError);
        EXPECT_FALSE(frame.decodeError);
        EXPECT_EQ(frame.image.DecodedBitmap().Width(), widths[i]);
        EXPECT_EQ(frame.gapDays, gaps[i]);
    }
    EXPECT_THROW(prefetcher.Next(), Exception);
}

// Each failure stays with its own frame: the oversized JPEG reads but fails decoding, the 50 bytes
// fail reading, and the frame after them is whole.
TEST(FramePrefetcher, KeepsReadAndDecodeFailuresForTheirFrame) {
    TempFolder temp;
    const auto file = temp.Path() / "cam.sce";
    test_support::WriteArchive(file,
                               {{MakeJpeg(64, 48, 10), StartTime(), 0.0},
                                {OversizedJpeg(), StartTime() + kSecond, kSecond},
                                {std::vector<std::uint8_t>(50, 0x42), StartTime() + 2 * kSecond, kSecond},
                                {MakeJpeg(64, 48, 10), StartTime() + 3 * kSecond, kSecond}});
    TSceneArchive archive(file);
    FramePrefetcher prefetcher(archive, archive.GetFrameCount());
    EXPECT_FALSE(prefetcher.Next().decodeError);
    FramePrefetcher::Frame& oversized = prefetcher.Next();
    EXPECT_FALSE(oversized.readError);
    ASSERT_TRUE(oversized.decodeError);
    // Rethrowing checks the stored exception's type, because anything other than EJPEG escapes
    // this try and fails the test.
    try {
        std::rethrow_exception(oversized.decodeError);
    } catch (const EJPEG&) {
    }
    EXPECT_TRUE(prefetcher.Next().readError);  // no JPEG stream at all: the reader refuses it
    FramePrefetcher::Frame& last = prefetcher.Next();
    EXPECT_FALSE(last.readError);
    EXPECT_FALSE(last.decodeError);
}

// Many frames through the two slots: every hand-over comes in order, each with its own picture
// and time, while the reader runs one ahead.
TEST(FramePrefetcher, KeepsTheOrderOverManyFrames) {
    TempFolder temp;
    const auto file = temp.Path() / "cam.sce";
    constexpr int kFrames = 40;
    std::vector<PictureRecipe> specs;
    // Widths 8, 10, …, 86 differ for each frame, so each hand-over can be matched to its index.
    for (int i = 0; i < kFrames; ++i) specs.push_back(PictureRecipe{kSecond, 8 + 2 * i, 8});
    WriteArchive(file, specs);
    TSceneArchive archive(file);
    FramePrefetcher prefetcher(archive, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        FramePrefetcher::Frame& frame = prefetcher.Next();
        ASSERT_FALSE(frame.readError) << i;
        ASSERT_FALSE(frame.decodeError) << i;
        EXPECT_EQ(frame.image.DecodedBitmap().Width(), 8 + 2 * i);
        EXPECT_NEAR(frame.captureTime, StartTime() + i * kSecond, kSecond / 100);
    }
}

// A cancelled file leaves the prefetcher with a read in flight, or with none started.
TEST(FramePrefetcher, EndsCleanlyBeforeTheLastFrame) {
    TempFolder temp;
    const auto file = temp.Path() / "cam.sce";
    WriteArchive(file, std::vector<PictureRecipe>(5, PictureRecipe{}));
    TSceneArchive archive(file);
    // Each prefetcher is destroyed after taking 0, 1 or 2 of the 5 frames, with frames still left
    // to read.
    for (int taken = 0; taken <= 2; ++taken) {
        FramePrefetcher prefetcher(archive, archive.GetFrameCount());
        for (int i = 0; i < taken; ++i) EXPECT_FALSE(prefetcher.Next().readError);
    }
    // Every reader has finished and let go of the archive: it serves this read alone.
    TJPEGImage image;
    double captureTime = 0.0;
    double gapDays = 0.0;
    archive.ReadFrame(4, image, captureTime, gapDays);
    EXPECT_EQ(image.DecodedBitmap().Width(), 64);
    // A count of 0 hands out nothing, so the very first Next throws.
    FramePrefetcher none(archive, 0);
    EXPECT_THROW(none.Next(), Exception);
}

}  // namespace
}  // namespace camvex
