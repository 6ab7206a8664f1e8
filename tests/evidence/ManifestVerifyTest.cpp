// SPDX-License-Identifier: GPL-3.0-or-later
// Manifests written beside an AVI of source-preserving frames, recomputed by hand and checked by
// VerifyAvi: it passes the untouched video and fails on every kind of tampering.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "AviTestSupport.h"
#include "JpegFixtures.h"
#include "SceneFixtures.h"
#include "SourceJpegFixtures.h"
#include "TextMatch.h"
#include "avi/AviWriter.h"
#include "evidence/Manifest.h"
#include "evidence/ManifestVerifier.h"
#include "evidence/Sha256.h"
#include "general/DateTime.h"
#include "jpeg/TJPEGImage.h"
#include "sourcejpeg/SourceFrameWriter.h"
#include "vfw/CodecInfo.h"

namespace camvex::evidence {
namespace {

using namespace camvex::test_support;  // the source pictures and their JPEGs
using sourcejpeg::Fallback;
using sourcejpeg::PixelRect;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const PixelRect kWatermark{1, 1, 120, 14};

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
    std::int32_t repetition;
    std::int32_t repetitions;
    std::string sourceSha256;
    bool preserving;
};

// A scene archive of three recorded frames (the middle one shown three times, the last one gray
// among colour and so encoded again), its AVI and the AVI's manifest.
class EvidenceVideoTest : public ::testing::Test {
protected:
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
        camvex::test_support::WriteArchive(archive_, {{jpegs_[0], start, 0},
                                                      {jpegs_[1], start + 1.0 / 86400, 1.0 / 86400},
                                                      {jpegs_[2], start + 4.0 / 86400, 3.0 / 86400}});
        WriteVideo(start);
    }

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
        ManifestWriter manifest(
            avi_, {"0.1", "mjpeg-source", {{"frame_rate", "1"}, {"real_time", "true"}}, dir_ / "source"});
        sourcejpeg::SourceFrameWriter writer;
        std::int64_t position = 0;
        const int repetitions[] = {1, 3, 1};
        for (std::int32_t frame = 0; frame < 3; ++frame) {
            const Fallback reason = writer.Load(jpegs_[frame]);
            for (std::int32_t i = 1; i <= repetitions[frame]; ++i) {
                const PixelRect stamp{kWidth - 100 - 8 * i, kHeight - 16, 98 + 8 * i, 14};
                std::vector<std::uint8_t> bytes;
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
                avi.WriteFrame(position++, bytes, true);
                ManifestFrame entry;
                entry.sourceArchive = "cam1/scene.sce";
                entry.sourceFrame = frame;
                entry.captureTime = start + frame / 86400.0;
                entry.repetition = i;
                entry.repetitions = repetitions[frame];
                entry.sourceSha256 = Sha256Hex(jpegs_[frame]);
                entry.sourcePreserving = reason == Fallback::None;
                entry.reason = std::string(sourcejpeg::FallbackText(reason));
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
        return nlohmann::json::parse(file);
    }
    void WriteManifest(const nlohmann::json& manifest) const {
        std::ofstream(ManifestPathFor(avi_)) << manifest.dump(1);
    }

    TempDir dir_;
    std::filesystem::path archive_;
    std::filesystem::path avi_;
    std::vector<std::vector<std::uint8_t>> jpegs_;
    std::vector<WrittenFrame> written_;
};

TEST_F(EvidenceVideoTest, ManifestMatchesARecomputation) {
    const nlohmann::json manifest = ReadManifest();
    const FileDigest digest = Sha256OfFile(avi_);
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
        EXPECT_TRUE(test_support::FullMatch(entry["capture_time"].get<std::string>(),
                                            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)"));
    }
    EXPECT_EQ(manifest["frames"].back()["reason"], "gray frame in a colour video");
    EXPECT_FALSE(std::filesystem::exists(ManifestPathFor(avi_).string() + ".part"));
}

TEST_F(EvidenceVideoTest, FfmpegDecodesEveryFrame) {
    const auto probed = avitest::Probe(avi_);
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->decodedFrames, static_cast<long long>(written_.size()));
    EXPECT_EQ(probed->width, kWidth);
}

TEST_F(EvidenceVideoTest, VerifyPassesTheUntouchedVideo) {
    const VerifyReport report = VerifyAvi(avi_);
    EXPECT_TRUE(report.Ok()) << (report.problems.empty() ? "" : report.problems.front());
    EXPECT_EQ(report.aviFrames, 5);
    EXPECT_EQ(report.sourceFramesChecked, 5);
    EXPECT_EQ(report.coefficientFramesChecked, 4);
}

TEST_F(EvidenceVideoTest, VerifyWithoutTheSourcesChecksTheVideoAlone) {
    std::filesystem::rename(dir_ / "source", dir_ / "elsewhere");
    VerifyReport report = VerifyAvi(avi_);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.sourceFramesUnreachable, 5);
    report = VerifyAvi(avi_, {dir_ / "elsewhere"});
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.sourceFramesChecked, 5);
}

TEST_F(EvidenceVideoTest, VerifyFailsOnAFlippedByteInTheAvi) {
    std::vector<std::uint8_t> bytes = camvex::test_support::ReadFile(avi_);
    bytes[bytes.size() / 2] ^= 0x01;
    camvex::test_support::WriteFile(avi_, bytes);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("SHA-256"), std::string::npos) << report.problems.front();
}

TEST_F(EvidenceVideoTest, VerifyFailsOnAReplacedSourceFrame) {
    std::vector<FrameRecipe> frames{
        {jpegs_[0], 0, 0},
        {MakeSourceJpeg(MakeStreetPicture(kWidth, kHeight, 9), {"colour", 2, 2}), 0, 0},
        {jpegs_[2], 0, 0}};
    camvex::test_support::WriteArchive(archive_, frames);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("does not match its hash"), std::string::npos)
        << report.problems.front();
}

TEST_F(EvidenceVideoTest, VerifyFailsOnAMissingManifestEntry) {
    nlohmann::json manifest = ReadManifest();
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
    manifest["frames"][4]["made"] = "source-preserving";
    WriteManifest(manifest);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("frame 4"), std::string::npos) << report.problems.front();
}

// Claiming fewer drawn blocks than were drawn shows up as changed coefficients.
TEST_F(EvidenceVideoTest, VerifyFailsWhenTheDrawnBlocksAreUnderstated) {
    nlohmann::json manifest = ReadManifest();
    manifest["frames"][0]["drawn"] = nlohmann::json::array();
    WriteManifest(manifest);
    const VerifyReport report = VerifyAvi(avi_);
    ASSERT_FALSE(report.Ok());
    EXPECT_NE(report.problems.front().find("differs from the source"), std::string::npos)
        << report.problems.front();
}

TEST_F(EvidenceVideoTest, VerifyFailsWithoutAManifest) {
    std::filesystem::remove(ManifestPathFor(avi_));
    EXPECT_FALSE(VerifyAvi(avi_).Ok());
    WriteManifest(nlohmann::json::object());
    EXPECT_FALSE(VerifyAvi(avi_).Ok());
    std::ofstream(ManifestPathFor(avi_)) << "{ not json";
    EXPECT_FALSE(VerifyAvi(avi_).Ok());
}

// An unfinished manifest goes; the manifest of an older AVI of that name stays with that AVI.
TEST(ManifestWriterTest, DiscardLeavesNoTemporaryFileAndKeepsTheOlderManifest) {
    TempDir dir;
    const std::filesystem::path avi = dir / "older.avi";
    camvex::test_support::WriteFile(ManifestPathFor(avi), std::vector<std::uint8_t>{'{', '}'});
    {
        ManifestWriter manifest(avi, {"0.1", "mjpeg-source", {}, dir.Path()});
        EXPECT_TRUE(std::filesystem::exists(ManifestPathFor(avi).string() + ".part"));
        manifest.Discard();
    }
    EXPECT_EQ(camvex::test_support::ReadFile(ManifestPathFor(avi)), (std::vector<std::uint8_t>{'{', '}'}));
    EXPECT_FALSE(std::filesystem::exists(ManifestPathFor(avi).string() + ".part"));
    std::filesystem::remove(ManifestPathFor(avi));
    { ManifestWriter abandoned(avi, {"0.1", "mjpeg-source", {}, dir.Path()}); }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

struct IsoCase {
    const char* zone;
    CalendarTime time;
    const char* expected;
};

void PrintTo(const IsoCase& c, std::ostream* out) { *out << c.expected << " in TZ=" << c.zone; }

class IsoLocalTimeTest : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoLocalTimeTest, CarriesMillisecondsAndTheOffsetOfThatMoment) {
    const char* previous = std::getenv("TZ");
    const std::string saved = previous == nullptr ? "" : previous;
    ::setenv("TZ", GetParam().zone, 1);
    ::tzset();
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
    EXPECT_EQ(IsoLocalTime(std::nan("")), "");
    EXPECT_EQ(IsoLocalTime(1e12), "");
}

}  // namespace
}  // namespace camvex::evidence
