// SPDX-License-Identifier: GPL-3.0-or-later
// Runs build/bin/scenetool as a user would: exit codes, JSON, the files it writes.

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "JpegFixtures.h"
#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

using RunResult = test_support::ProgramOutcome;

// Runs the built scenetool program with these arguments and returns its exit code together with
// its captured stdout and stderr.
RunResult RunScenetool(const std::vector<std::string>& arguments) {
    return test_support::RunTool(test_support::Scenetool(), arguments);
}

// Each test gets its own temporary directory holding three small JPEG frames and a times file, so
// no test sees another test's archives or index files.
class Scenetool : public ::testing::Test {
protected:
    // Frame k is 32+k pixels wide and 24 high. It is padded to its listed size, which makes every
    // archive offset and size a fixed number the tests can assert.
    void SetUp() override {
        // The three frames of 1000, 1200 and 900 bytes, 0.5 s and 2 s apart.
        const int sizes[] = {1000, 1200, 900};
        for (int k = 0; k < 3; ++k) {
            const auto file = dir / ("frame" + std::to_string(k) + ".jpg");
            test_support::WriteFile(
                file, test_support::PadJpegTo(test_support::MakeJpeg(32 + k, 24, {.quality = 50}, k),
                                              static_cast<std::size_t>(sizes[k])));
            // The paths are kept in creation order, and Make passes them in that order, so frame k
            // of an archive is always file k.
            jpegFiles.push_back(file.string());
        }
        // The times count from --start, one per line and one per frame. Giving three times with a
        // different number of frames is a usage error (see ExitCodes).
        test_support::WriteFile(dir / "times.txt", std::vector<std::uint8_t>{'0', '\n', '0', '.', '5', '\n',
                                                                             '2', '.', '5', '\n'});
    }

    // The extra arguments go after --times and before the JPEG paths, which keeps flags such as
    // --force ahead of the input files.
    RunResult Make(const std::filesystem::path& output, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"make",    output.string(),
                                              "--start", "2004-03-15 12:00:00",
                                              "--times", (dir / "times.txt").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.insert(arguments.end(), jpegFiles.begin(), jpegFiles.end());
        return RunScenetool(arguments);
    }

    test_support::TempDir dir;
    std::vector<std::string> jpegFiles;
};

// Each frame is stored after a 4-byte header, so the offsets are 4, 4+1000+4=1008 and
// 1008+1200+4=2212, and the archive ends at 2212+900=3112. Index records hold offset, size,
// interval since the previous frame and capture time, all in days. 0.5 s is 0.5/86400 day, and
// noon adds .5.
TEST_F(Scenetool, MakeWritesWhatARecorderWrites) {
    const auto archive = dir / "cam1.sce";
    const RunResult result = Make(archive);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::filesystem::file_size(archive), 3112u);
    const std::vector<SceneIndexRecord> expected = {{4, 1000, 0.0, 38061.5},
                                                    {1008, 1200, 0.5 / 86400, 38061.500005787035},
                                                    {2212, 900, 2.0 / 86400, 38061.50002893519}};
    // The index file has the archive's name with .scd and must equal, byte for byte, the records
    // IndexBytes builds.
    EXPECT_EQ(test_support::ReadFile(dir / "cam1.scd"), test_support::IndexBytes(expected));
}

// An archive of the name is never lost: refused without --force, and with it replaced only by a
// complete new archive; a failure leaves it as it was, and no temporary file.
TEST_F(Scenetool, MakeKeepsAnExistingArchiveUnlessItIsReplacedWhole) {
    test_support::WriteFile(dir / "junk.jpg", std::vector<std::uint8_t>{'n', 'o', 'p', 'e'});
    struct Case {
        const char* name;
        std::vector<std::string> more;
        bool junk;
        int exitCode;
        bool replaced;
    };
    // Without --force, the existing archive stops the command with usage code 2. With a frame that
    // cannot be read, the command fails with code 1. Only the last case may replace both files.
    const Case cases[] = {{"without --force", {}, false, 2, false},
                          {"a JPEG that is none", {"--force"}, true, 1, false},
                          {"with --force", {"--force"}, false, 0, true}};
    for (const Case& c : cases) {
        const auto archive = dir / "cam1.sce";
        // Both files are planted again before every case, so each case starts from an untouched
        // 10-byte archive and 24-byte index.
        test_support::WriteFile(archive, std::vector<std::uint8_t>(10, 'd'));
        test_support::WriteFile(dir / "cam1.scd", std::vector<std::uint8_t>(24, 'i'));
        // As in the report: `make cam1.sce --fps 5 junk.jpg` over an existing archive.
        const RunResult result = c.junk ? RunScenetool({"make", archive.string(), "--fps", "5", "--force",
                                                        (dir / "junk.jpg").string()})
                                        : Make(archive, c.more);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
        // 3112 and 72 (three 24-byte records) are the sizes of a complete three-frame archive and
        // index. 10 and 24 mean the planted files were left alone.
        EXPECT_EQ(std::filesystem::file_size(archive), c.replaced ? 3112u : 10u) << c.name;
        EXPECT_EQ(std::filesystem::file_size(dir / "cam1.scd"), c.replaced ? 72u : 24u) << c.name;
        // A name beginning with '.' would be a leftover temporary file. None may remain, whatever
        // the outcome.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << c.name << ": " << entry.path();
    }
}

// Names are bytes: one that is not UTF-8 reaches the file system as given, and JSON writes each
// byte outside well-formed UTF-8 as \udcXX, so the exact name can be read back.
TEST_F(Scenetool, NamesThatAreNotUtf8AreKeptAsBytes) {
    // Both folder names hold the bytes 0xFF and 0xFE, which cannot occur in UTF-8, so they test
    // the byte-preserving path end to end.
    const auto source = dir / "d\xff";
    const auto dest = dir / "o\xfe";
    std::filesystem::create_directories(source);
    ASSERT_EQ(Make(source / "bad\xff\xfe.sce").exitCode, 0);
    // This second name is well-formed UTF-8 (é), so its bytes must appear in the JSON as they are,
    // unescaped.
    ASSERT_EQ(Make(source / "caf\xc3\xa9.sce").exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;  // in the JSON text on stdout
    };
    // Each expected piece ends at the closing quote, so it matches the whole name and not a prefix
    // of a longer one.
    const Case cases[] = {
        {{"info", "--json", (source / "bad\xff\xfe.sce").string()}, {"d\\udcff/bad\\udcff\\udcfe.sce\""}},
        {{"convert", source.string(), dest.string(), "--json", "--no-realtime", "--jobs", "1"},
         {"o\\udcfe/bad\\udcff\\udcfe.avi\"", "o\\udcfe/caf\xc3\xa9.avi\"", "\"converted\":2"}},
        {{"convert", source.string(), (dir / "jobs\xfe").string(), "--json", "--no-realtime", "--jobs", "2"},
         {"jobs\\udcfe/bad\\udcff\\udcfe.avi\"", "jobs\\udcfe/caf\xc3\xa9.avi\"", "\"converted\":2"}},
    };
    for (const Case& c : cases) {
        const RunResult result = RunScenetool(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments[0] << ": " << result.err;
        for (const std::string& text : c.expected)
            EXPECT_NE(result.out.find(text), std::string::npos) << text << " in " << result.out;
    }
    // The output files on disk must carry the raw bytes, not the escaped form printed in the JSON.
    EXPECT_TRUE(std::filesystem::exists(dest / "bad\xff\xfe.avi"));
    EXPECT_TRUE(std::filesystem::exists(dir / "jobs\xfe" / "caf\xc3\xa9.avi"));
}

TEST_F(Scenetool, MakeWithFrameRateSpacesTheFramesEvenly) {
    const auto archive = dir / "fps.sce";
    std::vector<std::string> arguments = {
        "make", archive.string(), "--start", "2004-03-15 12:00:00.250", "--fps", "4"};
    arguments.insert(arguments.end(), jpegFiles.begin(), jpegFiles.end());
    ASSERT_EQ(RunScenetool(arguments).exitCode, 0);
    const auto records = TSceneArchive(archive).ReadIndex();
    ASSERT_EQ(records.size(), 3u);
    // The comparisons are exact, so the tool must add the 0.250 s as 0.25/86400 day and arrive at
    // the same doubles.
    EXPECT_EQ(records[0].CaptureTime, 38061.5 + 0.25 / 86400);
    EXPECT_EQ(records[2].CaptureTime, records[0].CaptureTime + 0.5 / 86400);
    // The interval of record 1 is the gap back to record 0, one frame period.
    EXPECT_EQ(records[1].Interval, 0.25 / 86400);
}

TEST_F(Scenetool, InfoJsonReadsBackBitExact) {
    const auto archive = dir / "cam1.sce";
    ASSERT_EQ(Make(archive).exitCode, 0);
    const RunResult result = RunScenetool({"info", "--json", "--decode", archive.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(result.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out;
    EXPECT_EQ(root["frame_count"].toInt(), 3);
    EXPECT_EQ(root["data_size"].toInt(), 3112);
    EXPECT_EQ(root["data_file"].toString().toStdString(), archive.string());
    EXPECT_EQ(root["index_file"].toString().toStdString(), (dir / "cam1.scd").string());
    const QJsonArray frames = root["frames"].toArray();
    ASSERT_EQ(frames.size(), 3);
    // The JSON gaps look forward to the next frame: 0.5/86400 = 5.787e-06, 2/86400 = 2.315e-05,
    // and 0 for the last frame. The index intervals, by contrast, look back.
    const double times[] = {38061.5, 38061.500005787035, 38061.50002893519};
    const double gaps[] = {5.787037037037037e-06, 2.3148148148148147e-05, 0.0};
    const int offsets[] = {4, 1008, 2212};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject frame = frames[k].toObject();
        EXPECT_EQ(frame["index"].toInt(), k);
        EXPECT_EQ(frame["offset"].toInt(), offsets[k]);
        EXPECT_EQ(frame["time"].toDouble(), times[k]) << k;
        EXPECT_EQ(frame["gap"].toDouble(), gaps[k]) << k;
        // --decode adds the fields read from decoding each frame. The widths are 32, 33 and 34, as
        // SetUp made them.
        EXPECT_EQ(frame["width"].toInt(), 32 + k);
        EXPECT_EQ(frame["height"].toInt(), 24);
        EXPECT_EQ(frame["bits"].toInt(), 24);
        EXPECT_TRUE(frame["clean"].toBool());
    }
    // Frame 1 is 0.5 s after the noon start and is printed to the millisecond.
    EXPECT_EQ(frames[1].toObject()["time_text"].toString(), QStringLiteral("2004-03-15 12:00:00.500"));
}

// Quotes, backslashes and control characters in a file name stay one JSON string.
TEST_F(Scenetool, InfoJsonQuotesAwkwardFileNames) {
    // The name holds a double quote, a backslash and a tab. Each must be escaped for the JSON to
    // parse and still decode back to the exact path.
    const auto archive = dir / "cam \"1\" \\ \t.sce";
    ASSERT_EQ(Make(archive).exitCode, 0);
    const RunResult result = RunScenetool({"info", "--json", archive.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(result.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << result.out;
    EXPECT_EQ(root["data_file"].toString().toStdString(), archive.string());
    EXPECT_EQ(root["frames"].toArray().size(), 3);
}

TEST_F(Scenetool, InfoReportsAFrameThatFailsToDecode) {
    const auto archive = dir / "cam1.sce";
    ASSERT_EQ(Make(archive).exitCode, 0);
    // Offset 1008 is frame 1's first byte, from the layout checked in
    // MakeWritesWhatARecorderWrites. Zeroing four bytes there spoils the start of its data while
    // the index stays intact.
    auto data = test_support::ReadFile(archive);
    std::fill(data.begin() + 1008, data.begin() + 1012, 0);  // frame 1 no longer starts a JPEG
    test_support::WriteFile(archive, data);
    const RunResult result = RunScenetool({"info", "--json", "--decode", archive.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QJsonArray frames =
        QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object()["frames"].toArray();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_TRUE(frames[0].toObject().contains("width"));
    // A frame that fails to decode gets an error text instead of its dimensions, and the command
    // still exits 0.
    EXPECT_TRUE(frames[1].toObject()["error"].toString().startsWith("JPEG error #"));

    const RunResult table = RunScenetool({"info", archive.string()});
    EXPECT_EQ(table.exitCode, 0);
    // The gap comes from the index rather than from the frame data, so the 2-second gap is still
    // reported despite the broken frame.
    EXPECT_NE(table.out.find("largest gap  2.000 s"), std::string::npos) << table.out;
}

TEST_F(Scenetool, FrameWritesABitmapFile) {
    const auto archive = dir / "cam1.sce";
    ASSERT_EQ(Make(archive).exitCode, 0);
    const auto still = dir / "still.bmp";
    // The frame number is zero-based: 2 is the third JPEG, 34 by 24.
    const RunResult result = RunScenetool({"frame", archive.string(), "2", still.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(still.string()), "BMP"));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(jpegFiles[2]);
    const Bitmap& decoded = jpeg.DecodedBitmap();
    ASSERT_EQ(image.width(), decoded.Width());
    ASSERT_EQ(image.height(), decoded.Height());
    // (33, 10) is the last column of the 34-pixel frame, and (20, 23) is the last row.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{33, 10}, std::pair{20, 23}}) {
        const QRgb pixel = image.pixel(x, y);
        // Decoded rows hold three bytes per pixel, read here in blue, green, red order.
        const std::uint8_t* expected = decoded.Row(y) + 3 * x;
        EXPECT_EQ(qBlue(pixel), expected[0]);
        EXPECT_EQ(qGreen(pixel), expected[1]);
        EXPECT_EQ(qRed(pixel), expected[2]);
    }
}

TEST_F(Scenetool, ExitCodes) {
    const auto archive = dir / "cam1.sce";
    ASSERT_EQ(Make(archive).exitCode, 0);
    // orphan.sce has the archive's bytes but no orphan.scd beside it.
    test_support::WriteFile(dir / "orphan.sce", test_support::ReadFile(archive));
    test_support::WriteFile(dir / "notjpeg.jpg", std::vector<std::uint8_t>{0, 0, 0, 0});
    const std::string out = (dir / "out.sce").string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // Code 2 marks input rejected before any work: an unknown command, a missing argument or file,
    // an unknown flag, a start or rate that does not parse, a times count that disagrees with the
    // frames, or a frame number that is not a number. Code 1 marks a failure while working: no
    // index, data that is not JPEG, frame 3 of a three-frame archive, or an output folder that
    // does not exist.
    const Case cases[] = {
        {{"nosuchcommand"}, 2},
        {{"info"}, 2},
        {{"info", (dir / "missing.sce").string()}, 2},
        {{"info", "--bogus", archive.string()}, 2},
        {{"info", (dir / "orphan.sce").string()}, 1},  // its index file is missing
        {{"make", out, (dir / "missing.jpg").string()}, 2},
        {{"make", out, "--start", "yesterday", jpegFiles[0]}, 2},
        {{"make", out, "--fps", "0", jpegFiles[0]}, 2},
        {{"make", out, "--times", (dir / "times.txt").string(), jpegFiles[0]}, 2},  // 3 times, 1 frame
        {{"make", out, (dir / "notjpeg.jpg").string()}, 1},
        {{"frame", archive.string(), "x", (dir / "a.bmp").string()}, 2},
        {{"frame", archive.string(), "3", (dir / "a.bmp").string()}, 1},
        {{"frame", archive.string(), "0", (dir / "no-such-folder" / "a.bmp").string()}, 1},
        {{"frame", archive.string(), "0", (dir / "a.bmp").string()}, 0},
    };
    for (const Case& c : cases) {
        const RunResult result = RunScenetool(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode)
            << c.arguments[0] << " " << (c.arguments.size() > 1 ? c.arguments[1] : "") << ": " << result.err;
        // Every failing run must explain itself in exactly one line on stderr.
        if (c.exitCode != 0) {
            EXPECT_FALSE(result.err.empty());
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

}  // namespace
}  // namespace camvex
