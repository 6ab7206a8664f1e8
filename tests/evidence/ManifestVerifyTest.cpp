// SPDX-License-Identifier: GPL-3.0-or-later
// Manifests written beside an AVI of source-preserving frames, recomputed by hand and checked by
// VerifyAvi: it passes the untouched video and fails on every kind of tampering.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "AviTestSupport.h"
#include "JpegFixtures.h"
#include "SceneFixtures.h"
#include "SourceJpegFixtures.h"
#include "TextMatch.h"
#include "avi/AviWriter.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "codec/CodecInfo.h"
#include "evidence/Manifest.h"
#include "evidence/Sha256.h"
#include "jpeg/TJPEGImage.h"
#include "sourcejpeg/SourceFrameWriter.h"
#include "verification/ManifestVerifier.h"

namespace camvex::evidence {
namespace {

using namespace camvex::test_support;  // the source pictures and their JPEGs
using sourcejpeg::Fallback;
using sourcejpeg::PixelRect;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The watermark sits one pixel in from the top-left corner, 120 by 14 pixels; every frame lists it
// among its drawn rectangles.
const PixelRect kWatermark{1, 1, 120, 14};

// A header without a renderer: the drawn texts cannot be drawn again.
ManifestHeader Header(const std::filesystem::path& source,
                      std::vector<std::pair<std::string, std::string>> settings = {}) {
    // Fields are positional: version, codec and settings, the source folder, then four empty
    // strings that leave the remaining header fields blank.
    return {"0.1", "mjpeg-source", std::move(settings), source, "", "", "", ""};
}

// Paints vertical stripes two pixels wide over the rectangle: x = 0 and 1 are white, x = 2 and 3
// black, and so on. The rectangle is in picture coordinates while the bitmap starts at (left,
// top), so a pixel is found at row y - top and byte 3 * (x - left), three bytes a pixel.
sourcejpeg::BandPainter Stripes(const PixelRect& rect) {
    return [rect](Bitmap& pixels, int left, int top) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                std::uint8_t* pixel = pixels.Row(y - top) + 3 * (x - left);
                pixel[0] = pixel[1] = pixel[2] = (x / 2) % 2 == 0 ? 255 : 0;
            }
        }
    };
}

// What the test wrote, to compare the manifest against.
struct WrittenFrame {
    std::int32_t sourceFrame;
    // Counts from 1 up to repetitions, as the inner loop of WriteVideo does.
    std::int32_t repetition;
    std::int32_t repetitions;
    std::string sourceSha256;
    bool preserving;
};

// A scene archive of three recorded frames (the middle one shown three times, the last one gray
// among colour and so encoded again), its AVI and the AVI's manifest.
class EvidenceVideoTest : public ::testing::Test {
protected:
    // The archive holds frames captured at the start, one second later and four seconds later, in
    // days (1/86400 a second). The third value of each record equals the gap to the previous
    // frame: 0, one second, three seconds.
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "source/cam1");
        archive_ = dir_ / "source/cam1/scene.sce";
        avi_ = dir_ / "scene.avi";
        const SourceKind colour{"colour", 2, 2};
        SourceKind gray{"gray", 1, 1, true};
        jpegs_ = {MakeSourceJpeg(MakeStreetPicture(kWidth, kHeight, 1), colour),
                  MakeSourceJpeg(MakeStreetPicture(kWidth, kHeight, 2), colour),
                  MakeSourceJpeg(MakeStreetPicture(kWidth, kHeight, 3), gray)};
        const double start = EncodeDateTime({2026, 3, 29, 2, 30, 0, 125});
        // Kept so a test can rewrite the archive with the same capture times and change nothing
        // but a picture.
        start_ = start;
        camvex::test_support::WriteArchive(archive_, {{jpegs_[0], start, 0},
                                                      {jpegs_[1], start + 1.0 / 86400, 1.0 / 86400},
                                                      {jpegs_[2], start + 4.0 / 86400, 3.0 / 86400}});
        WriteVideo(start);
    }

    // Writes one MJPG stream at dwRate / dwScale = 1 frame a second. The loop makes 1 + 3 + 1 = 5
    // AVI frames, each one a key frame, and adds one manifest entry per AVI frame in the same
    // order. Finish comes before Commit, and the first test expects the committed size and SHA-256
    // to match the AVI on disk.
    void WriteVideo(double start) {
        AviWriter avi(avi_);
        AviStreamInfo info;
        info.fccType = MakeFourCC("vids");
        info.fccHandler = MakeFourCC("MJPG");
        info.dwScale = 1;
        info.dwRate = 1;
        info.rcFrame.right = kWidth;
        info.rcFrame.bottom = kHeight;
        BitmapInfoHeader format;
        format.biWidth = kWidth;
        format.biHeight = kHeight;
        format.biBitCount = 24;
        format.biCompression = MakeFourCC("MJPG");
        format.biSizeImage = kWidth * kHeight * 3;
        const auto formatBytes = format.ToBytes();
        avi.SetStream(info, formatBytes);
        ManifestWriter manifest(avi_, Header(dir_ / "source", {{"frame_rate", "1"},
                                                               {"quality_percent", "75"},
                                                               {"time_stamp", "true"},
                                                               {"real_time", "true"}}));
        sourcejpeg::SourceFrameWriter writer;
        std::int64_t position = 0;
        const int repetitions[] = {1, 3, 1};
        // Whole seconds after the start; converted to days when stored as the capture time.
        const int captured[] = {0, 1, 4};  // seconds after the start, as in the archive
        for (std::int32_t frame = 0; frame < 3; ++frame) {
            const Fallback reason = writer.Load(jpegs_[frame]);
            for (std::int32_t i = 1; i <= repetitions[frame]; ++i) {
                // The stamp widens with each repetition while its right edge stays at 318: i = 1
                // gives x 212 and width 106, i = 2 gives 204 and 114, i = 3 gives 196 and 122,
                // always 14 high at y 224.
                const PixelRect stamp{kWidth - 100 - 8 * i, kHeight - 16, 98 + 8 * i, 14};
                std::vector<std::uint8_t> bytes;
                // When the source can be kept, the watermark is drawn once per loaded frame, on
                // its first repetition, and only the stamp changes on each write. Otherwise the
                // picture is decoded, given the watermark stripes and encoded again.
                if (reason == Fallback::None) {
                    if (i == 1) writer.DrawFixed(kWatermark, Stripes(kWatermark));
                    bytes = writer.Write(stamp, Stripes(stamp));
                } else {
                    TJPEGImage decoded;
                    decoded.LoadJPEG(jpegs_[frame]);
                    Bitmap pixels;
                    pixels.AssignAs24Bit(decoded.DecodedBitmap());
                    Stripes(kWatermark)(pixels, 0, 0);
                    bytes = camvex::test_support::EncodeJpeg(pixels);
                }
                // Positions run 0 to 4, one per manifest entry, so an entry's index equals its AVI
                // frame.
                avi.WriteFrame(position++, bytes, true);
                ManifestFrame entry;
                entry.sourceArchive = "cam1/scene.sce";
                entry.sourceFrame = frame;
                entry.captureTime = start + captured[frame] / 86400.0;
                entry.repetition = i;
                entry.repetitions = repetitions[frame];
                entry.sourceSha256 = Sha256Hex(jpegs_[frame]);
                // The gray third picture among colour ones is not kept: its one AVI frame, the
                // fifth, is recorded as re-encoded, with the fallback reason as text.
                entry.sourcePreserving = reason == Fallback::None;
                entry.reason = std::string(sourcejpeg::FallbackText(reason));
                // Both rectangles are listed for every entry, whichever path made the frame.
                entry.drawn = {kWatermark, stamp};
                manifest.AddFrame(entry);
                written_.push_back(
                    {frame, i, repetitions[frame], entry.sourceSha256, entry.sourcePreserving});
            }
        }
        avi.Finish();
        manifest.Commit();
    }

    nlohmann::json ReadManifest() const {
        std::ifstream file(ManifestPathFor(avi_));
        // Parses the manifest that lies beside the AVI; the tampering tests edit this JSON and
        // hand it back to WriteManifest.
        return nlohmann::json::parse(file);
    }
    void WriteManifest(const nlohmann::json& manifest) const {
        // dump(1) indents by one space, so a rewritten manifest spans many lines.
        std::ofstream(ManifestPathFor(avi_)) << manifest.dump(1);
    }

    TempDir dir_;
    std::filesystem::path archive_;
    std::filesystem::path avi_;
    std::vector<std::vector<std::uint8_t>> jpegs_;
    std::vector<WrittenFrame> written_;
    double start_ = 0;
};

TEST_F(EvidenceVideoTest, ManifestMatchesARecomputation) {
    const nlohmann::json manifest = ReadManifest();
    const FileDigest digest = Sha256OfFile(avi_);
    // The AVI record must equal a fresh SHA-256 and size of the finished file, and the file name
    // is stored without its folder.
    EXPECT_EQ(manifest["avi"]["sha256"], digest.sha256);
    EXPECT_EQ(manifest["avi"]["size"], digest.sizeBytes);
    EXPECT_EQ(manifest["avi"]["file"], "scene.avi");
    EXPECT_EQ(manifest["codec"], "mjpeg-source");
    EXPECT_EQ(manifest["settings"]["real_time"], true);
    ASSERT_EQ(manifest["frames"].size(), written_.size());
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const nlohmann::json& entry = manifest["frames"][i];
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(entry["index"], i);
        EXPECT_EQ(entry["archive"], "cam1/scene.sce");
        EXPECT_EQ(entry["frame"], written_[i].sourceFrame);
        EXPECT_EQ(entry["repetition"], written_[i].repetition);
        EXPECT_EQ(entry["repetitions"], written_[i].repetitions);
        EXPECT_EQ(entry["source_sha256"], written_[i].sourceSha256);
        EXPECT_EQ(entry["made"], written_[i].preserving ? "source-preserving" : "re-encoded");
        // The capture time must carry three digits of milliseconds and a signed hours:minutes
        // offset.
        EXPECT_TRUE(test_support::FullMatch(entry["capture_time"].get<std::string>(),
                                            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)"));
    }
    // Only the fifth frame was encoded again, and its reason names the gray picture.
    EXPECT_EQ(manifest["frames"].back()["reason"], "gray frame in a colour video");
}

TEST_F(EvidenceVideoTest, FfmpegDecodesEveryFrame) {
    // The probe result is optional; an empty result fails the test rather than skipping it.
    const auto probed = avitest::Probe(avi_);
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->decodedFrames, static_cast<long long>(written_.size()));
    EXPECT_EQ(probed->width, kWidth);
}

// Without a renderer named in the manifest the texts cannot be drawn again: everything else holds.
TEST_F(EvidenceVideoTest, VerifyPassesTheUntouchedVideo) {
    // Five AVI frames have their source checked. The four kept frames (1 + 3 repetitions) are
    // compared by coefficients, and the one re-encoded frame by its picture. The status stays
    // StampNotRechecked because the header names no renderer.
    const VerifyReport report = VerifyAvi(avi_);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(report.Status(), VerifyStatus::StampNotRechecked);
    EXPECT_EQ(report.aviFrames, 5);
    EXPECT_EQ(report.sourceFramesChecked, 5);
    EXPECT_EQ(report.coefficientFramesChecked, 4);
    EXPECT_EQ(report.picturesCompared, 1);
}

// Recordings out of reach never make the result OK.
TEST_F(EvidenceVideoTest, VerifyWithoutTheSourcesIsNotVerifiedAgainstThem) {
    // Moving the folder leaves all five source frames unreachable. Naming the new folder in the
    // options reaches all five again.
    std::filesystem::rename(dir_ / "source", dir_ / "elsewhere");
    VerifyReport report = VerifyAvi(avi_);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.Status(), VerifyStatus::NotVerified);
    EXPECT_STREQ(StatusText(report.Status()), "not verified against the recordings");
    EXPECT_EQ(report.sourceFramesUnreachable, 5);
    VerifyOptions options;
    options.sourceFolder = dir_ / "elsewhere";
    report = VerifyAvi(avi_, options);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.sourceFramesChecked, 5);
}

TEST_F(EvidenceVideoTest, VerifyFailsOnAFlippedByteInTheAvi) {
    std::vector<std::uint8_t> bytes = camvex::test_support::ReadFile(avi_);
    // Flipping the lowest bit of the middle byte changes the AVI's hash, and the first problem
    // reported names SHA-256.
    bytes[bytes.size() / 2] ^= 0x01;
    camvex::test_support::WriteFile(avi_, bytes);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("SHA-256"), std::string::npos) << report.problems.front();
}

TEST_F(EvidenceVideoTest, VerifyFailsOnAReplacedSourceFrame) {
    // Only the middle picture changes, to street picture 9, with the same capture times. The
    // archive's frame then no longer matches the source_sha256 the manifest recorded for AVI
    // frames 1 to 3.
    std::vector<FrameRecipe> frames{{jpegs_[0], start_, 0},
                                    {MakeSourceJpeg(MakeStreetPicture(kWidth, kHeight, 9), {"colour", 2, 2}),
                                     start_ + 1.0 / 86400, 1.0 / 86400},
                                    {jpegs_[2], start_ + 4.0 / 86400, 3.0 / 86400}};
    camvex::test_support::WriteArchive(archive_, frames);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("does not match its hash"), std::string::npos)
        << report.problems.front();
}

TEST_F(EvidenceVideoTest, VerifyFailsOnAMissingManifestEntry) {
    nlohmann::json manifest = ReadManifest();
    // The last entry is removed and frame_count lowered to match, so the only mismatch left is the
    // count: 5 in the AVI, 4 in the list.
    manifest["frames"].erase(manifest["frames"].size() - 1);
    manifest["avi"]["frame_count"] = manifest["frames"].size();
    WriteManifest(manifest);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.back().find("holds 5 frames, the manifest lists 4"), std::string::npos);
}

// A frame that was encoded again cannot pass for the camera's own.
TEST_F(EvidenceVideoTest, VerifyFailsWhenAReencodedFrameClaimsToBeTheSource) {
    nlohmann::json manifest = ReadManifest();
    // Entry 4 is the gray, re-encoded frame; claiming it as source-preserving makes its
    // coefficients differ from the source.
    manifest["frames"][4]["made"] = "source-preserving";
    WriteManifest(manifest);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("frame 4"), std::string::npos) << report.problems.front();
}

// Claiming fewer drawn blocks than were drawn shows up as changed coefficients.
TEST_F(EvidenceVideoTest, VerifyFailsWhenTheDrawnBlocksAreUnderstated) {
    nlohmann::json manifest = ReadManifest();
    // With nothing listed as drawn, the watermark and stamp blocks of frame 0 count as changes
    // against the source.
    manifest["frames"][0]["drawn"] = nlohmann::json::array();
    WriteManifest(manifest);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("differs from the source"), std::string::npos)
        << report.problems.front();
}

TEST_F(EvidenceVideoTest, VerifyFailsWithoutAManifest) {
    // Each case ends in a report that is not Ok rather than an exception: no manifest, an empty
    // object, and text that is no JSON.
    std::filesystem::remove(ManifestPathFor(avi_));
    EXPECT_FALSE(VerifyAvi(avi_).Ok());
    WriteManifest(nlohmann::json::object());
    EXPECT_FALSE(VerifyAvi(avi_).Ok());
    std::ofstream(ManifestPathFor(avi_)) << "{ not json";
    EXPECT_FALSE(VerifyAvi(avi_).Ok());
}

// The files of a folder other than `except`.
std::vector<std::string> OtherFiles(const std::filesystem::path& folder,
                                    const std::set<std::string>& except) {
    // Only names directly in the folder, in the order the directory gives them; callers use only
    // whether the list is empty.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!except.contains(name)) names.push_back(name);
    }
    return names;
}

// An unfinished manifest goes; the manifest of an older AVI of that name stays with that AVI.
TEST(ManifestWriterTest, DiscardLeavesNoTemporaryFileAndKeepsTheOlderManifest) {
    TempDir dir;
    const std::filesystem::path avi = dir / "older.avi";
    const std::string manifestName = ManifestPathFor(avi).filename().string();
    // An older manifest holding "{}" stands for the manifest of an earlier AVI with the same name.
    camvex::test_support::WriteFile(ManifestPathFor(avi), std::vector<std::uint8_t>{'{', '}'});
    {
        ManifestWriter manifest(avi, Header(dir.Path()));
        EXPECT_FALSE(OtherFiles(dir.Path(), {manifestName}).empty());  // the temporary file (and its lock)
        // Discard removes the temporary file and its lock, and leaves the older manifest's two
        // bytes unchanged.
        manifest.Discard();
    }
    EXPECT_EQ(camvex::test_support::ReadFile(ManifestPathFor(avi)), (std::vector<std::uint8_t>{'{', '}'}));
    EXPECT_TRUE(OtherFiles(dir.Path(), {manifestName}).empty());
    std::filesystem::remove(ManifestPathFor(avi));
    { ManifestWriter abandoned(avi, Header(dir.Path())); }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The temporary file is never a name someone else can plant a link at, and a name as long as the
// longest archive name still gets its manifest.
TEST(ManifestWriterTest, TemporaryFileFollowsNoPlantedLinkAndFitsLongNames) {
    TempDir dir;
    const std::vector<std::uint8_t> victimBytes{'k', 'e', 'e', 'p'};
    camvex::test_support::WriteFile(dir / "victim", victimBytes);
    // 233 'n' plus ".avi" makes a 237-character file name; the manifest and temporary names built
    // from it are longer still.
    const std::filesystem::path avi =
        dir / (std::string(233, 'n') + ".avi");  // as long as a 237-byte archive name
    // A link where a fixed temporary name would be.
    std::filesystem::create_symlink(dir / "victim", ManifestPathFor(dir / "short.avi").string() + ".part");
    for (const std::filesystem::path& target : {avi, dir / "short.avi"}) {
        camvex::test_support::WriteFile(target, std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
        // Each target is a four-byte AVI and gets a manifest with no frames, committed and then
        // matched against it.
        ManifestWriter manifest(target, Header(dir.Path()));
        manifest.Commit();
        EXPECT_TRUE(ManifestMatches(target)) << target.filename();
    }
    EXPECT_EQ(camvex::test_support::ReadFile(dir / "victim"), victimBytes);
}

// Two writers of one manifest at once: the second gives way instead of writing into the first's file.
TEST(ManifestWriterTest, ASecondWriterOfTheSameManifestIsRefused) {
    TempDir dir;
    const std::filesystem::path avi = dir / "day.avi";
    ManifestWriter first(avi, Header(dir.Path()));
    // The first writer is still alive, holding its temporary file, so a second writer for the same
    // AVI throws in its constructor.
    EXPECT_THROW(ManifestWriter(avi, Header(dir.Path())), Exception);
}

// The AVI's record is checked against the AVI as it is now.
TEST(ManifestWriterTest, ManifestMatchesOnlyTheAviItWasWrittenFor) {
    TempDir dir;
    const std::filesystem::path avi = dir / "day.avi";
    // No AVI and no manifest, then an AVI without a manifest, both fail to match.
    EXPECT_FALSE(ManifestMatches(avi));
    camvex::test_support::WriteFile(avi, std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
    EXPECT_FALSE(ManifestMatches(avi));
    {
        ManifestWriter manifest(avi, Header(dir.Path()));
        manifest.Commit();
    }
    EXPECT_TRUE(ManifestMatches(avi));
    // A changed byte at the same size fails, and so does one extra byte.
    camvex::test_support::WriteFile(avi, std::vector<std::uint8_t>{'R', 'I', 'F', 'X'});
    EXPECT_FALSE(ManifestMatches(avi));
    camvex::test_support::WriteFile(avi, std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0});
    EXPECT_FALSE(ManifestMatches(avi));
    std::filesystem::copy_file(ManifestPathFor(avi), ManifestPathFor(dir / "other.avi"));
    std::filesystem::copy_file(avi, dir / "other.avi");
    // A manifest copied beside an identical copy of the AVI under another name does not match it.
    EXPECT_FALSE(ManifestMatches(dir / "other.avi"));
}

struct IsoCase {
    const char* zone;
    // Local calendar time, encoded by EncodeDateTime, then shown in the zone set from zone.
    CalendarTime time;
    const char* expected;
};

void PrintTo(const IsoCase& c, std::ostream* out) { *out << c.expected << " in TZ=" << c.zone; }

class IsoLocalTimeTest : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoLocalTimeTest, CarriesMillisecondsAndTheOffsetOfThatMoment) {
    // setenv changes the whole process's zone, so the old TZ, or its absence, is saved here and
    // restored at the end. tzset makes the C library read the variable again each time.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous == nullptr ? "" : previous;
    ::setenv("TZ", GetParam().zone, 1);
    ::tzset();
    // The POSIX rules fix the expected offsets: CET ends winter time on the last Sunday of March,
    // so 10 January is +01:00 and 1 July +02:00. EST5EDT gives -05:00 in February. IST-5:30 gives
    // +05:30, since POSIX writes offsets west-positive.
    EXPECT_EQ(IsoLocalTime(EncodeDateTime(GetParam().time)), GetParam().expected);
    if (previous == nullptr) {
        ::unsetenv("TZ");
    } else {
        ::setenv("TZ", saved.c_str(), 1);
    }
    ::tzset();
}

// POSIX rules, so the test needs no time-zone database.
INSTANTIATE_TEST_SUITE_P(
    Zones, IsoLocalTimeTest,
    ::testing::Values(
        IsoCase{"UTC0", {2026, 12, 13, 4, 20, 22, 7}, "2026-12-13T04:20:22.007+00:00"},
        IsoCase{"CET-1CEST,M3.5.0,M10.5.0/3", {2026, 1, 10, 12, 0, 0, 500}, "2026-01-10T12:00:00.500+01:00"},
        IsoCase{"CET-1CEST,M3.5.0,M10.5.0/3", {2026, 7, 1, 23, 59, 59, 999}, "2026-07-01T23:59:59.999+02:00"},
        IsoCase{"EST5EDT,M3.2.0,M11.1.0", {2026, 2, 1, 8, 0, 0, 0}, "2026-02-01T08:00:00.000-05:00"},
        IsoCase{"IST-5:30", {2026, 2, 1, 8, 0, 0, 0}, "2026-02-01T08:00:00.000+05:30"}));

TEST(IsoLocalTimeInputTest, NoCalendarDateGivesEmptyText) {
    // NaN has no date, and 1e12 days is about 2.7 billion years, beyond any calendar year; both
    // give empty text instead of throwing.
    EXPECT_EQ(IsoLocalTime(std::nan("")), "");
    EXPECT_EQ(IsoLocalTime(1e12), "");
}

}  // namespace
}  // namespace camvex::evidence
