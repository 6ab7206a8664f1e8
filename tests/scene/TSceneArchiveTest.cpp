// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <jerror.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "FailureText.h"
#include "JpegFixtures.h"
#include "SceneFixtures.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

using test_support::AppendLe32;
using test_support::IndexBytes;
using test_support::TempDir;
using test_support::WriteFile;

// Copies the half-open byte range [from, to); the caller keeps from <= to <= bytes.size().
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Three frames of 1000, 1200 and 900 bytes captured at 2004-03-15 12:00:00.0, 0.5 s later and
// 2 s after that, laid out as a recorder writes them.
class WorkedExample : public ::testing::Test {
protected:
    // The frames are JPEGs 16, 17 and 18 pixels wide, padded to exactly 1000, 1200 and 900 bytes;
    // their widths tell them apart when they are read back.
    void SetUp() override {
        for (const std::size_t size : {1000u, 1200u, 900u}) {
            frames.push_back(test_support::PadJpegTo(
                test_support::MakeJpeg(16 + static_cast<int>(frames.size()), 8), size));
        }
        // A four-byte length precedes each frame, so the data takes 4 + 1000 + 4 + 1200 + 4 + 900
        // = 3112 bytes and the frames start at 4, 1008 and 2212. Times are in days: 0.5 s is 0.5 /
        // 86400.
        const test_support::ArchiveBytes archive =
            test_support::LayOutArchive({{frames[0], 38061.5, 0.0},
                                         {frames[1], 38061.500005787035, 0.5 / 86400},
                                         {frames[2], 38061.50002893519, 2.0 / 86400}});
        data = archive.data;
        records = archive.records;
        // Writes the data file and its index, cam1.scd beside cam1.sce, without going through the
        // archive writer.
        test_support::WriteRawArchive(dataFile, archive);
    }

    TempDir dir;
    std::filesystem::path dataFile = dir / "cam1.sce";
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> data;
    std::vector<SceneIndexRecord> records;
};

TEST_F(WorkedExample, FilesHoldTheDocumentedBytes) {
    // The first four bytes are the first frame's length, 1000, in little-endian order.
    ASSERT_EQ(data.size(), 3112u);
    EXPECT_EQ(Slice(data, 0, 4), (std::vector<std::uint8_t>{0xE8, 0x03, 0x00, 0x00}));
    // Each record holds the frame's offset, its size, the interval since the previous capture and
    // the capture time; an offset points past the frame's length field, as in 1008 = 4 + 1000 + 4.
    const std::vector<SceneIndexRecord> documented = {{4, 1000, 0.0, 38061.5},
                                                      {1008, 1200, 0.5 / 86400, 38061.500005787035},
                                                      {2212, 900, 2.0 / 86400, 38061.50002893519}};
    EXPECT_EQ(records, documented);
    const auto index = test_support::ReadFile(TSceneArchive::IndexFileNameFor(dataFile));
    // Three records of 24 bytes: two 32-bit integers and two doubles each.
    ASSERT_EQ(index.size(), 72u);
    const std::vector<std::uint8_t> record1 = {0xF0, 0x03, 0x00, 0x00, 0xB0, 0x04, 0x00, 0x00,
                                               0x29, 0x51, 0xCE, 0xA0, 0xC8, 0x45, 0xD8, 0x3E,
                                               0xE4, 0x22, 0x0C, 0x00, 0xB0, 0x95, 0xE2, 0x40};
    // Bytes 24 to 48 hold the second record, compared byte for byte so the field order and the
    // byte order are fixed.
    EXPECT_EQ(Slice(index, 24, 48), record1);
    // The capture times are the calendar moments of the recording.
    EXPECT_EQ(EncodeDateTime({2004, 3, 15, 12, 0, 0, 0}), 38061.5);
    EXPECT_EQ(EncodeDateTime({2004, 3, 15, 12, 0, 0, 500}), records[1].CaptureTime);
    EXPECT_EQ(EncodeDateTime({2004, 3, 15, 12, 0, 2, 500}), records[2].CaptureTime);
}

TEST_F(WorkedExample, WriterProducesTheSameFiles) {
    const auto written = dir / "written.sce";
    test_support::WriteArchive(written, {{frames[0], 38061.5, 0.0},
                                         {frames[1], 38061.500005787035, 0.5 / 86400},
                                         {frames[2], 38061.50002893519, 2.0 / 86400}});
    // The writer's data file and index must both equal the raw layout byte for byte.
    EXPECT_EQ(test_support::ReadFile(written), data);
    EXPECT_EQ(test_support::ReadFile(dir / "written.scd"), test_support::ReadFile(dir / "cam1.scd"));
}

TEST_F(WorkedExample, ReaderReportsEveryFrame) {
    TSceneArchive archive(dataFile);
    EXPECT_EQ(archive.GetFrameCount(), 3);
    EXPECT_EQ(archive.GetFileSize(), 3112);
    TJPEGImage image;
    double time = -1;
    double gap = -1;
    // The gap is the interval to the next frame, record 1's 0.5 s = 5.787037037037037e-06 day.
    archive.ReadFirstFrame(image, time, gap);
    EXPECT_EQ(image.JpegBytes(), Slice(data, 4, 1004));
    EXPECT_EQ(time, 38061.5);
    EXPECT_EQ(gap, 5.787037037037037e-06);

    struct Expected {
        std::size_t from, to;
        double time, gap;
    };
    // The gap of frame k is the Interval of record k + 1: 0.5 s after frame 0, 2 s after frame 1
    // (2 / 86400 = 2.3148148148148147e-05), and 0 for the last frame, which has none after it.
    const Expected expected[] = {{4, 1004, 38061.5, 5.787037037037037e-06},
                                 {1008, 2208, 38061.500005787035, 2.3148148148148147e-05},
                                 {2212, 3112, 38061.50002893519, 0.0}};
    for (std::int32_t k = 0; k < 3; ++k) {
        archive.ReadFrame(k, image, time, gap);
        EXPECT_EQ(image.JpegBytes(), Slice(data, expected[k].from, expected[k].to)) << k;
        EXPECT_EQ(time, expected[k].time) << k;
        EXPECT_EQ(gap, expected[k].gap) << k;
        EXPECT_EQ(image.Width(), 16 + k);
    }
    // ReadIndex returns the records exactly as they were laid out.
    EXPECT_EQ(archive.ReadIndex(), records);
}

TEST_F(WorkedExample, FrameOutsideTheIndexFailsClearly) {
    TSceneArchive archive(dataFile);
    TJPEGImage image;
    double time = 7;
    double gap = 7;
    // Negative, one past the last frame and both int32 extremes must all raise EReadError naming a
    // frame that does not exist.
    for (const std::int32_t k :
         {-1, 3, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        try {
            archive.ReadFrame(k, image, time, gap);
            ADD_FAILURE() << k;
        } catch (const EReadError& error) {
            EXPECT_NE(error.Message().find("does not exist"), std::string::npos) << error.Message();
        }
    }
    // A failed read leaves the output time as it was.
    EXPECT_EQ(time, 7);
}

TEST_F(WorkedExample, PartialRecordsAreIgnored) {
    const auto indexFile = TSceneArchive::IndexFileNameFor(dataFile);
    auto index = test_support::ReadFile(indexFile);
    // With 71 bytes only records 0 and 1 are whole; the partial third record is not counted.
    index.pop_back();  // 71 bytes: record 2 incomplete
    WriteFile(indexFile, index);
    TSceneArchive archive(dataFile);
    EXPECT_EQ(archive.GetFrameCount(), 2);
    TJPEGImage image;
    double time = 0;
    double gap = -1;
    archive.ReadFrame(1, image, time, gap);
    // Frame 1 is now the last, so its gap becomes 0 although most of record 2 is still in the
    // file.
    EXPECT_EQ(gap, 0.0);
    // The message names the frame, the frame count and the index file.
    EXPECT_EQ(test_support::FailureText<EReadError>([&] { archive.ReadFrame(2, image, time, gap); }),
              "TSceneArchive.ReadFrame: frame 2 does not exist (2 frames in " + indexFile.string() + ")");

    // The same archive object now counts 0, so the count follows the index file as it is at each
    // call.
    WriteFile(indexFile, std::vector<std::uint8_t>{});
    EXPECT_EQ(archive.GetFrameCount(), 0);
}

TEST_F(WorkedExample, SeesTheArchiveGrowAndKeepsNoFileOpen) {
    // Counts this process's open descriptors through /proc/self/fd; the iterator holds one of its
    // own while it counts, the same on both calls.
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = openFiles();
    TSceneArchive archive(dataFile);
    TJPEGImage image;
    double time = 0;
    double gap = 0;
    archive.ReadFirstFrame(image, time, gap);
    archive.ReadFrame(2, image, time, gap);
    EXPECT_EQ(gap, 0.0);
    // An equal count after the reads shows no file stays open between calls.
    EXPECT_EQ(openFiles(), before);

    // The recorder appends frame 3: frame 2 now has a gap and the count grows.
    const auto frame3 = test_support::MakeJpeg(8, 8);
    auto grown = data;
    // Frame 3's length goes at 3112 and its data at 3116, and it is captured 1 s after frame 2,
    // 3.5 s after the start.
    AppendLe32(grown, static_cast<std::int32_t>(frame3.size()));
    grown.insert(grown.end(), frame3.begin(), frame3.end());
    auto grownRecords = records;
    grownRecords.push_back(
        {3116, static_cast<std::int32_t>(frame3.size()), 1.0 / 86400, 38061.5 + 3.5 / 86400});
    WriteFile(dataFile, grown);
    WriteFile(TSceneArchive::IndexFileNameFor(dataFile), IndexBytes(grownRecords));
    // Without reopening, the same archive sees the fourth record.
    EXPECT_EQ(archive.GetFrameCount(), 4);
    archive.ReadFrame(2, image, time, gap);
    // Frame 2 is no longer the last, so its gap is now frame 3's interval of 1 s.
    EXPECT_EQ(gap, 1.0 / 86400);
    archive.ReadFrame(3, image, time, gap);
    EXPECT_EQ(image.JpegBytes(), frame3);
}

// A held archive may grow while it is converted; bytes already read must stay as they were. The
// first frame (with its length) and the latest frame read are checked, whatever their sizes.
TEST_F(WorkedExample, AHeldArchiveMayGrowButNotChangeWhatWasRead) {
    struct Change {
        const char* what;
        std::ptrdiff_t offset;  // -1: none
    };
    const std::vector<Change> changes = {
        {"nothing, the recorder appended", -1},      {"the first frame's length", 1},
        {"the first frame's first byte", 4},         {"a byte in the first frame", 517},
        {"the first frame's last byte", 1003},       {"a byte in the latest frame read", 2212 + 450},
        {"the latest frame's last byte", 2212 + 899}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Each case restores both files before a fresh archive is opened, so a byte flipped in one
        // case never carries over.
        WriteFile(dataFile, data);
        WriteFile(TSceneArchive::IndexFileNameFor(dataFile), IndexBytes(records));
        TSceneArchive archive(dataFile);
        archive.Hold();
        TJPEGImage image;
        double time = 0;
        double gap = 0;
        archive.ReadFirstFrame(image, time, gap);
        // Frames 0 and 2 are read; frame 1 is never read, and no case touches it.
        archive.ReadFrame(2, image, time, gap);

        const auto frame3 = test_support::MakeJpeg(8, 8);
        auto grown = data;
        // Flipping the lowest bit changes exactly one byte of what was read.
        if (change.offset >= 0) grown[static_cast<std::size_t>(change.offset)] ^= 0x01;
        AppendLe32(grown, static_cast<std::int32_t>(frame3.size()));
        grown.insert(grown.end(), frame3.begin(), frame3.end());
        auto grownRecords = records;
        grownRecords.push_back(
            {3116, static_cast<std::int32_t>(frame3.size()), 1.0 / 86400, 38061.5 + 3.5 / 86400});
        // In place, as a recorder writes (a new file under the name is another check's business).
        std::fstream out(dataFile, std::ios::binary | std::ios::in | std::ios::out);
        // Opening with in and out writes over the existing bytes without truncating the file, then
        // extends it.
        out.write(reinterpret_cast<const char*>(grown.data()), static_cast<std::streamsize>(grown.size()));
        out.close();
        std::fstream index(TSceneArchive::IndexFileNameFor(dataFile),
                           std::ios::binary | std::ios::in | std::ios::out);
        const auto indexBytes = IndexBytes(grownRecords);
        index.write(reinterpret_cast<const char*>(indexBytes.data()),
                    static_cast<std::streamsize>(indexBytes.size()));
        index.close();
        // Pure growth is accepted and counted as a fourth frame; any changed byte makes the next
        // GetFrameCount throw with kChangedMessage.
        if (change.offset < 0) {
            EXPECT_EQ(archive.GetFrameCount(), 4);
        } else {
            EXPECT_EQ(test_support::FailureText<Exception>([&] { (void)archive.GetFrameCount(); }),
                      TSceneArchive::kChangedMessage);
        }
    }
}

TEST_F(WorkedExample, CorruptSizesFailWithReadErrorBeforeAllocating) {
    struct Case {
        const char* what;
        std::int32_t offset, size;
    };
    // 2212 + 901 = 3113 ends one byte past the 3112-byte file, 4000 starts beyond it, and max
    // int32 + 2 does not fit in 32 bits; each must fail with the read error.
    const Case cases[] = {
        {"runs past the end", 2212, 901},
        {"starts past the end", 4000, 10},
        {"2 GB size", 4, std::numeric_limits<std::int32_t>::max()},
        {"negative size", 4, -1},
        {"negative offset", -4, 100},
        {"offset plus size overflows 32 bits", std::numeric_limits<std::int32_t>::max(), 2}};
    for (const Case& c : cases) {
        auto corrupt = records;
        corrupt[1].DataOffset = c.offset;
        corrupt[1].DataSize = c.size;
        // Only the index is rewritten; the data file keeps the example's 3112 bytes.
        WriteFile(TSceneArchive::IndexFileNameFor(dataFile), IndexBytes(corrupt));
        TSceneArchive archive(dataFile);
        TJPEGImage image;
        double time = 0;
        double gap = 0;
        try {
            archive.ReadFrame(1, image, time, gap);
            ADD_FAILURE() << c.what;
        } catch (const EReadError& error) {
            EXPECT_EQ(error.Message(), "Stream-Read-Fehler") << c.what;
        }
    }
}

TEST_F(WorkedExample, CorruptFirstLengthFailsWithReadError) {
    // The first frame's length comes from the data file itself: -1 is negative, 3109 gives 4 +
    // 3109 = 3113, one byte more than the file holds, and max int32 claims about 2 GiB.
    for (const std::int32_t firstLength : {-1, 3109, std::numeric_limits<std::int32_t>::max()}) {
        std::vector<std::uint8_t> bytes;
        AppendLe32(bytes, firstLength);
        // Everything after the replaced length is copied unchanged.
        bytes.insert(bytes.end(), data.begin() + 4, data.end());
        WriteFile(dataFile, bytes);
        TSceneArchive archive(dataFile);
        TJPEGImage image;
        double time = 0;
        double gap = 0;
        EXPECT_EQ(test_support::FailureText<EReadError>([&] { archive.ReadFirstFrame(image, time, gap); }),
                  "Stream-Read-Fehler")
            << firstLength;
    }
}

TEST_F(WorkedExample, ZeroSizeLoadsAnEmptyStream) {
    auto empty = records;
    // A size of 0 is no read error: the frame loads as an empty stream, and the failure comes only
    // when it is decoded.
    empty[1].DataSize = 0;
    WriteFile(TSceneArchive::IndexFileNameFor(dataFile), IndexBytes(empty));
    TSceneArchive archive(dataFile);
    TJPEGImage image;
    double time = 0;
    double gap = 0;
    archive.ReadFrame(1, image, time, gap);
    EXPECT_TRUE(image.Empty());
    // The time is still taken from the record although the picture is empty.
    EXPECT_EQ(time, records[1].CaptureTime);
    try {
        (void)image.DecodedBitmap();
        ADD_FAILURE() << "empty stream decoded";
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.MessageCode(), JERR_INPUT_EMPTY);
    }
}

TEST_F(WorkedExample, FrameThatIsNotAJpegFailsWithTheJpegError) {
    // Zeroes frame 1's 1200 bytes, 1008 to 2208, so the frame has no JPEG start-of-image marker.
    std::fill(data.begin() + 1008, data.begin() + 2208, 0);
    WriteFile(dataFile, data);
    TSceneArchive archive(dataFile);
    TJPEGImage image;
    double time = 0;
    double gap = 0;
    // libjpeg's "not a JPEG file" code, as the user sees it.
    EXPECT_EQ(test_support::FailureText<EJPEG>([&] { archive.ReadFrame(1, image, time, gap); }),
              "JPEG error #" + std::to_string(JERR_NO_SOI));
    EXPECT_NO_THROW(archive.ReadFrame(2, image, time, gap));  // the reader stays usable
}

TEST(TSceneArchive, ExtensionIsCheckedOnTheName) {
    struct Case {
        const char* name;
        bool accepted;
        const char* indexName;
    };
    // The extension is matched without regard to case and must end the last path component; the
    // index name keeps the name's case and changes only its last letter to d, so cam1.SCE gives
    // cam1.SCd. Slash, backslash and colon each end a component, so a .sce before any of them does
    // not count.
    const Case cases[] = {{"cam1.sce", true, "cam1.scd"},
                          {"cam1.SCE", true, "cam1.SCd"},
                          {"/rec/day.1/cam1.Sce", true, "/rec/day.1/cam1.Scd"},
                          {"cam1.sce.bak", false, ""},
                          {"cam1", false, ""},
                          {"cam1.scx", false, ""},
                          {"x.sce/cam1", false, ""},
                          {"x.sce\\cam1", false, ""},
                          {"C.sce:cam1", false, ""},
                          {"", false, ""}};
    for (const Case& c : cases) {
        if (c.accepted) {
            // Construction alone checks the name; neither file has to exist.
            const TSceneArchive archive(c.name);
            EXPECT_EQ(archive.DataFileName(), c.name);
            EXPECT_EQ(archive.IndexFileName(), c.indexName);
        } else {
            try {
                const TSceneArchive archive(c.name);
                ADD_FAILURE() << c.name;
            } catch (const Exception& error) {
                EXPECT_EQ(error.Message(), "Wrong Extension in TSceneArchive") << c.name;
            }
        }
    }
}

TEST(TSceneArchive, MissingFilesFailWithTheOpenErrorNamingTheFile) {
    TempDir dir;
    const auto dataFile = dir / "cam1.sce";
    const auto indexFile = dir / "cam1.scd";
    // Construction opens nothing, so each call below raises its own open error naming the file it
    // needed.
    TSceneArchive archive(dataFile);
    TJPEGImage image;
    double time = 0;
    double gap = 0;
    const auto openMessage = [](const std::filesystem::path& name) {
        return "Datei " + name.string() + " kann nicht geöffnet werden";
    };
    const auto expectOpenError = [&](const std::function<void()>& action, const std::filesystem::path& name) {
        try {
            action();
            ADD_FAILURE() << "no open error for " << name;
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.Message(), openMessage(name));
        }
    };
    // A missing data file gives a size of 0 rather than an open error; a folder under that name
    // does raise one, as the last check shows.
    EXPECT_EQ(archive.GetFileSize(), 0);
    expectOpenError([&] { archive.ReadFrame(0, image, time, gap); }, dataFile);
    expectOpenError([&] { archive.ReadFirstFrame(image, time, gap); }, dataFile);
    expectOpenError([&] { (void)archive.GetFrameCount(); }, indexFile);

    WriteFile(dataFile, test_support::MakeJpeg(8, 8));
    // With the data file present, the first frame still needs the index, so the error now names
    // cam1.scd.
    expectOpenError([&] { archive.ReadFirstFrame(image, time, gap); }, indexFile);
    std::filesystem::remove(dataFile);
    std::filesystem::create_directory(dataFile);  // a folder named like a data file
    expectOpenError([&] { (void)archive.GetFileSize(); }, dataFile);
}

TEST(TSceneArchive, ArchiveWithoutFramesReadsAsEmpty) {
    struct Case {
        std::size_t dataBytes, indexBytes;
    };
    // Data files of 0, 3 and 2 bytes are all too short for the four-byte length, and index files
    // of 0 and 23 bytes hold no whole 24-byte record.
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{2, 23}}) {
        TempDir dir;
        const auto dataFile = dir / "empty.sce";
        WriteFile(dataFile, std::vector<std::uint8_t>(c.dataBytes, 0));
        WriteFile(dir / "empty.scd", std::vector<std::uint8_t>(c.indexBytes, 0));
        TSceneArchive archive(dataFile);
        TJPEGImage image;
        // The image starts loaded, which shows that ReadFirstFrame empties it rather than leaving
        // the old picture.
        image.LoadJPEG(test_support::MakeJpeg(8, 8));
        double time = 5;
        double gap = 5;
        // With no records a missing length is no error: the image is emptied and time and gap are
        // set to 0.
        archive.ReadFirstFrame(image, time, gap);
        EXPECT_TRUE(image.Empty());
        EXPECT_EQ(time, 0.0);
        EXPECT_EQ(gap, 0.0);
        EXPECT_EQ(archive.GetFrameCount(), 0);
        EXPECT_EQ(archive.GetFileSize(), static_cast<std::int32_t>(c.dataBytes));
    }
}

TEST(TSceneArchive, FirstFrameWithoutItsRecordYetHasNoTime) {
    TempDir dir;
    const auto jpeg = test_support::MakeJpeg(8, 8);
    // An empty index stands for a recorder that has written the first frame but not yet its
    // record; the frame is still read through its length and gets time 0 and gap 0.
    WriteFile(dir / "rec.sce", test_support::LayOutArchive({{jpeg, 0, 0}}).data);
    WriteFile(dir / "rec.scd", std::vector<std::uint8_t>{});
    TSceneArchive archive(dir / "rec.sce");
    TJPEGImage image;
    double time = 5;
    double gap = 5;
    archive.ReadFirstFrame(image, time, gap);
    EXPECT_EQ(image.JpegBytes(), jpeg);
    EXPECT_EQ(time, 0.0);
    EXPECT_EQ(gap, 0.0);

    // Records but a data file too short for its length: a read error.
    WriteFile(dir / "rec.sce", std::vector<std::uint8_t>{1, 0});
    // Once a record exists, a 2-byte data file, too short even for the length, is a read error.
    WriteFile(dir / "rec.scd", IndexBytes({{4, 10, 0, 38000}}));
    EXPECT_EQ(test_support::FailureText<EReadError>([&] { archive.ReadFirstFrame(image, time, gap); }),
              "Stream-Read-Fehler");
}

}  // namespace
}  // namespace camvex
