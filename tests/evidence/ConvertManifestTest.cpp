// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool convert --codec mjpeg-source --manifest and scenetool verify, end to end: archives of
// camera-like frames in, AVIs with manifests out, checked by the program a recipient would run.

#include <gtest/gtest.h>

#include "AviTestSupport.h"
#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "SourceJpegFixtures.h"
#include "evidence/Manifest.h"

namespace camvex {
namespace {

using test_support::FrameRecipe;
using test_support::MakeSourceJpeg;
using test_support::MakeStreetPicture;

constexpr double kSecond = 1.0 / 86400.0;

struct ConvertCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> avis;  // relative to the destination
};

void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.name; }

class ConvertManifestTest : public ::testing::TestWithParam<ConvertCase> {
protected:
    void SetUp() override {
        const test_support::SourceKind colour{"4:2:0", 2, 2};
        const test_support::SourceKind gray{"gray", 1, 1, true};
        const double start = 46000.5;
        std::vector<FrameRecipe> day;
        for (int i = 0; i < 3; ++i) {
            day.push_back({MakeSourceJpeg(MakeStreetPicture(320, 240, i), colour), start + i * kSecond,
                           i ? kSecond : 0});
        }
        // A gray frame among colour ones is encoded again, and the manifest says so.
        day.push_back({MakeSourceJpeg(MakeStreetPicture(320, 240, 5), gray), start + 3 * kSecond, kSecond});
        // So is a CMYK frame (inverted, with the Adobe marker), which no AVI frame can carry.
        test_support::SourceKind cmyk{"cmyk", 1, 1};
        cmyk.cmyk = true;
        day.push_back({MakeSourceJpeg(MakeStreetPicture(320, 240, 6), cmyk), start + 4 * kSecond, kSecond});
        std::filesystem::create_directories(Source() / "day");
        test_support::WriteArchive(Source() / "day/cam1.sce", day);
        test_support::WriteArchive(
            Source() / "day/cam2.sce",
            {{MakeSourceJpeg(MakeStreetPicture(320, 240, 7), colour), start + 10 * kSecond, 0}});
    }
    std::filesystem::path Source() const { return dir_.Path() / "rec"; }
    std::filesystem::path Dest() const { return dir_.Path() / "avi"; }

    test_support::ProgramOutcome Scenetool(std::vector<std::string> arguments) const {
        return test_support::RunProgram(arguments, dir_.Path());
    }

    test_support::TempDir dir_;
};

TEST_P(ConvertManifestTest, VerifyAcceptsWhatConvertWrote) {
    std::vector<std::string> convert{"convert",      Source().string(), Dest().string(), "--codec",
                                     "mjpeg-source", "--manifest",      "--fps",         "2"};
    convert.insert(convert.end(), GetParam().options.begin(), GetParam().options.end());
    const auto converted = Scenetool(convert);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    std::vector<std::string> verify{"verify", "--json"};
    for (const std::string& avi : GetParam().avis) {
        const std::filesystem::path path = Dest() / avi;
        ASSERT_TRUE(std::filesystem::exists(evidence::ManifestPathFor(path))) << avi;
        const auto probed = avitest::Probe(path);
        ASSERT_TRUE(probed.has_value());
        EXPECT_GT(probed->decodedFrames, 0);
        verify.push_back(path.string());
    }
    const auto verified = Scenetool(verify);
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_NE(verified.out.find("\"ok\": true}"), std::string::npos) << verified.out;
    EXPECT_EQ(verified.out.find("\"ok\": false"), std::string::npos) << verified.out;
    const std::string manifest =
        test_support::ReadText(evidence::ManifestPathFor(Dest() / GetParam().avis[0]));
    EXPECT_NE(manifest.find("\"reason\":\"gray frame in a colour video\""), std::string::npos);
    EXPECT_NE(manifest.find("\"reason\":\"CMYK source\""), std::string::npos);
    EXPECT_NE(manifest.find("\"made\":\"source-preserving\""), std::string::npos);

    // A second run skips the AVIs and leaves their manifests as they are.
    const auto again = Scenetool(convert);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(test_support::ReadText(evidence::ManifestPathFor(Dest() / GetParam().avis[0])), manifest);

    // One flipped byte fails the check.
    std::vector<std::uint8_t> bytes = test_support::ReadFile(Dest() / GetParam().avis[0]);
    bytes[bytes.size() / 3] ^= 0x10;
    test_support::WriteFile(Dest() / GetParam().avis[0], bytes);
    const auto tampered = Scenetool({"verify", (Dest() / GetParam().avis[0]).string()});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_EQ(tampered.out.rfind("FAIL", 0), 0u) << tampered.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ConvertManifestTest,
    ::testing::Values(ConvertCase{"one AVI per file", {}, {"day/cam1.avi", "day/cam2.avi"}},
                      ConvertCase{"one AVI per day", {"--one-avi-per-day"}, {"day.avi"}},
                      ConvertCase{"no real time", {"--no-realtime"}, {"day/cam1.avi", "day/cam2.avi"}}));

}  // namespace
}  // namespace camvex
