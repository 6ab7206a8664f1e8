// SPDX-License-Identifier: GPL-3.0-or-later
// What a user types for a case export: times, camera patterns, masks, and the camera naming rule.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/DateTime.h"
#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "caseexport/CaseWindow.h"
#include "caseexport/MaskPainter.h"

namespace camvex::caseexport {
namespace {

// Builds the expected value on the same day count that DaysFromCivil gives, with no time zone
// applied. For example, At(2006, 5, 4, 12, 0, 45, 250) adds (12 * 3600 + 45) * 1000 + 250 =
// 43,245,250 ms to the day's start. The 60LL keeps the sum in 64 bits.
Milliseconds At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return DaysFromCivil(year, month, day) * kMillisecondsPerDay +
           ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
}

TEST(CaseWindow, LocalTimesAreReadToTheMillisecond) {
    struct Row {
        const char* text;
        std::optional<Milliseconds> expected;
    };
    // The date and time may be joined by 'T' or a space, and the seconds are required. A fraction
    // of one to nine digits is rounded to the nearest millisecond, so .9996 gives 999.6 ms, which
    // rounds up into the next day. Ten digits, a bare dot, a zone suffix, an impossible date, hour
    // 24, minute 60, year 0 and empty text all give no value.
    const Row rows[] = {
        {"2006-05-04T12:00:45", At(2006, 5, 4, 12, 0, 45)},
        {"2006-05-04 12:00:45", At(2006, 5, 4, 12, 0, 45)},
        {"2006-05-04T12:00:45.25", At(2006, 5, 4, 12, 0, 45, 250)},
        {"2006-05-04T23:59:59.9996", At(2006, 5, 5, 0, 0, 0)},
        {"2006-05-04T12:00:45.123456789", At(2006, 5, 4, 12, 0, 45, 123)},
        {"2006-05-04T12:00", std::nullopt},
        {"2006-05-04T12:00:45.", std::nullopt},
        {"2006-05-04T12:00:45.1234567890", std::nullopt},
        {"2006-05-04T12:00:45Z", std::nullopt},
        {"2006-04-31T12:00:45", std::nullopt},
        {"2006-05-04T24:00:00", std::nullopt},
        {"2006-05-04T12:60:00", std::nullopt},
        {"0000-05-04T12:00:00", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming row.text names the failing row in the test output.
    for (const Row& row : rows) EXPECT_EQ(ParseLocalTime(row.text), row.expected) << row.text;
}

// A capture time is a floating day count. It converts to milliseconds only when it is finite and
// in range, so a frame stamped NaN, infinite or ±1e300 has no time and can fall in no window.
TEST(CaseWindow, CaptureTimesOutsideTheCalendarMeetNoWindow) {
    EXPECT_EQ(MillisecondsOfDateTime(EncodeDateTime({2006, 5, 4, 12, 0, 45, 250})),
              At(2006, 5, 4, 12, 0, 45, 250));
    EXPECT_FALSE(MillisecondsOfDateTime(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(MillisecondsOfDateTime(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(MillisecondsOfDateTime(1e300));
    EXPECT_FALSE(MillisecondsOfDateTime(-1e300));
}

TEST(CaseWindow, CameraIsThePathWithoutDayFolderAndTimeSuffix) {
    // The day folder (2006-05-04, 2006_05_04 or 20060504) is dropped wherever it sits in the path.
    // One trailing '_' or '-' plus digits is dropped from the file name, and the extension is
    // matched without regard to case. A name that is only digits takes its folder's name, or
    // "camera" if nothing is left. "2006-13" is no valid day, so it stays.
    const std::pair<const char*, const char*> rows[] = {
        {"2006-05-04/cam1_120000.sce", "cam1"},    {"2006_05_04/cam1_120000.SCE", "cam1"},
        {"20060504/cam1-1200.sce", "cam1"},        {"north/2006-05-04/gate-1200.sce", "north/gate"},
        {"cam3/2006-05-04/120000.sce", "cam3"},    {"cam1.sce", "cam1"},
        {"lobby_cam_2_093000.sce", "lobby_cam_2"}, {"2006-05-04/120000.sce", "camera"},
        {"2006-13/cam1_1.sce", "2006-13/cam1"},
    };
    for (const auto& [path, camera] : rows) EXPECT_EQ(CameraOf(path), camera) << path;
    // The slash becomes an underscore, so a camera from nested folders still gets one flat file
    // name.
    EXPECT_EQ(AviNameOf("north/gate"), "north_gate.avi");
}

TEST(CaseWindow, GlobsMatchWholeNames) {
    struct Row {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // '*' also spans '/', as "*cam1" shows. Yet "cam*" fails on "north/cam1" because a match must
    // start at the first character. '?' takes exactly one character, and an empty pattern matches
    // only empty text.
    const Row rows[] = {
        {"cam*", "cam1", true},
        {"cam*", "north/cam1", false},
        {"*cam1", "north/cam1", true},
        {"cam?", "cam12", false},
        {"cam??", "cam12", true},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"c*m*1", "cam1", true},
        {"north/*", "north/gate", true},
    };
    for (const Row& row : rows) EXPECT_EQ(GlobMatches(row.pattern, row.text), row.matches) << row.pattern;
}

TEST(CaseWindow, AHostilePatternDoesNotTakeLong) {
    // Backtracking matchers take exponential time on this; ours compares at most pattern x text.
    const std::string pattern = std::string(40, '*') + std::string(200, 'a') + "b";
    // The text has no 'b', so the answer is false only after every way of spreading the 40 stars
    // has been ruled out.
    const std::string text(1000, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GlobMatches(pattern, text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CaseWindow, MasksAreReadOrRefusedWithTheReason) {
    // The form is x,y,width,height with an optional "@glob", giving rect {10, 20, 30, 40} here.
    const Mask mask = ParseMask("10,20,30,40@cam*");
    EXPECT_EQ(mask.rect, (sourcejpeg::PixelRect{10, 20, 30, 40}));
    EXPECT_EQ(mask.cameraGlob, "cam*");
    // With no '@' the glob is empty, and the MasksFor checks below show such a mask applies to
    // every camera.
    EXPECT_EQ(ParseMask("0,0,1,1").cameraGlob, "");
    // Each bad text throws: a wrong field count, zero width or height, a sign, 65536, an empty
    // glob after '@', letters, an empty field, a space, or a number too large.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,3,0", "-1,2,3,4", "1,2,3,65536",
                            "1,2,3,4@", "a,b,c,d", "1,,3,4", "1, 2,3,4", "99999999999,2,3,4"}) {
        EXPECT_THROW((void)ParseMask(bad), Exception) << bad;
    }
    EXPECT_THROW((void)ParseMaskStyle("blur"), Exception);
    const std::vector<Mask> masks = {ParseMask("1,1,2,2"), ParseMask("3,3,4,4@cam2"),
                                     ParseMask("5,5,6,6@north/*")};
    EXPECT_EQ(MasksFor(masks, "cam2").size(), 2u);
    EXPECT_EQ(MasksFor(masks, "north/gate").size(), 2u);
    EXPECT_EQ(MasksFor(masks, "cam1").size(), 1u);
}

// Pixel (x, y) of a test picture: every pixel different.
std::uint8_t Value(int x, int y, int channel) {
    return static_cast<std::uint8_t>(x * 7 + y * 13 + channel * 50);
}

Bitmap TestPicture(int width, int height) {
    // Bgr24 stores three bytes per pixel, so byte 3x + c of Row(y) is channel c of pixel x.
    Bitmap bitmap(width, height, PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) bitmap.Row(y)[3 * x + c] = Value(x, y, c);
    return bitmap;
}

TEST(CaseWindow, MasksChangeTheirRectangleOnly) {
    // The fields are x, y, width and height, so the mask covers x 10..49 and y 6..25, as the
    // inside test on the next lines states.
    const sourcejpeg::PixelRect rect{10, 6, 40, 20};
    for (const MaskStyle style : {MaskStyle::Fill, MaskStyle::Pixelate}) {
        Bitmap picture = TestPicture(64, 48);
        // Offsets 0, 0 mean the bitmap is the whole picture.
        PaintMask(picture, 0, 0, rect, style);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= 10 && x < 50 && y >= 6 && y < 26;
                const std::uint8_t* pixel = picture.Row(y) + 3 * x;
                if (!inside) {
                    ASSERT_EQ(pixel[0], Value(x, y, 0)) << x << "," << y;
                } else if (style == MaskStyle::Fill) {
                    // Only the first channel is compared with the fill colour.
                    ASSERT_EQ(pixel[0], kMaskFill[0]);
                } else {
                    // Every pixel of a cell shows the cell's first pixel: one value per 16 x 16 cell.
                    const int cellX = 10 + (x - 10) / kPixelCell * kPixelCell;
                    const int cellY = 6 + (y - 6) / kPixelCell * kPixelCell;
                    ASSERT_EQ(pixel[1], picture.Row(cellY)[3 * cellX + 1]) << x << "," << y;
                }
            }
        }
    }
}

// The same mask is painted once on the whole picture and once on a 48 x 32 piece. The piece's
// bytes must then equal the whole picture's bytes at the same place.
TEST(CaseWindow, AMaskOnAPieceOfThePictureLandsWhereItDoesOnTheWhole) {
    const sourcejpeg::PixelRect rect{16, 8, 32, 16};
    Bitmap whole = TestPicture(64, 48);
    PaintMask(whole, 0, 0, rect, MaskStyle::Pixelate);
    // The piece from (8, 0) to (56, 32), holding the whole mask, as the source-preserving writer hands it.
    Bitmap piece(48, 32, PixelFormat::Bgr24);
    const Bitmap original = TestPicture(64, 48);
    // 24 bytes is 8 pixels in, and 144 bytes is 48 pixels.
    for (int y = 0; y < 32; ++y) std::copy(original.Row(y) + 24, original.Row(y) + 24 + 144, piece.Row(y));
    // Passing (8, 0) places the piece in whole-picture coordinates, so the mask and its cell grid
    // line up with the whole picture's.
    PaintMask(piece, 8, 0, rect, MaskStyle::Pixelate);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48 * 3; ++x) ASSERT_EQ(piece.Row(y)[x], whole.Row(y)[24 + x]) << x << "," << y;
    // A mask past the picture's edge is clipped, never written out of bounds.
    Bitmap small = TestPicture(8, 8);
    // This rectangle runs far past the 8 x 8 picture, so only x and y 4..7 are painted.
    PaintMask(small, 0, 0, {4, 4, 65535, 65535}, MaskStyle::Pixelate);
    // This rectangle lies wholly outside the picture, so nothing is painted.
    PaintMask(small, 0, 0, {60000, 60000, 10, 10}, MaskStyle::Fill);
    // Pixel (0, 0) lies outside both rectangles, so it must be unchanged.
    EXPECT_EQ(small.Row(0)[0], Value(0, 0, 0));
}

}  // namespace
}  // namespace camvex::caseexport
