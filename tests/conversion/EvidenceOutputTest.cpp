// SPDX-License-Identifier: GPL-3.0-or-later
// The run's evidence plumbing with the real codec list: frames through mjpeg-source, manifests
// that follow their AVI, and a video that VerifyAvi accepts.

#include <gtest/gtest.h>

#include "CompressorFixture.h"
#include "ConversionFixtures.h"
#include "SceneFixtures.h"
#include "SourceJpegFixtures.h"
#include "compressor/CompressorList.h"
#include "compressor/TCompressor.h"
#include "conversion/EvidenceOutput.h"
#include "conversion/Overlay.h"
#include "evidence/ManifestVerifier.h"

namespace camvex {
namespace {

class EvidenceOutputTest : public camvex::test_support::CompressorTest {
protected:
    // Writes frames 0 (once) and 1 (three times) of the archive into out.avi; returns the AVI.
    std::filesystem::path Convert(const std::string& codec, bool complete) {
        const std::filesystem::path avi = dir_ / "out.avi";
        TCompressor* compressor = FindCompressor(codec);
        EXPECT_NE(compressor, nullptr);
        EvidenceOutput evidence(canvas_,
                                evidence::ManifestHeader{"0.1", codec, {}, dir_.Path(), {}, {}, {}, {}});
        const AviObserverScope observing(*compressor, evidence);
        compressor->SetQuality(7500);
        compressor->SetFrameRate(5);
        Bitmap first = test_support::DecodePlain(jpegs_[0]);
        compressor->PrepareCompressor(first);
        compressor->BeginAVI(avi);
        compressor->CompressBegin();
        const int writes[] = {1, 3};
        for (int frame = 0; frame < 2; ++frame) {
            for (int i = 0; i < writes[frame]; ++i) {
                const std::string stamp =
                    "stamp " + std::to_string(frame) + " [" + std::to_string(i + 1) + "]";
                if (!evidence.CompressSourceFrame(*compressor, jpegs_[frame], i == 0, stamp)) {
                    Bitmap work = test_support::DecodePlain(jpegs_[frame]);
                    DrawOverlay(canvas_, work, stamp);
                    compressor->CompressBitmap(work);
                }
                (void)compressor->WriteFrame();
                evidence.RecordWrite("/cam/scene.sce", frame, 46000.5 + frame, i + 1, writes[frame]);
            }
        }
        if (complete) {
            compressor->EndAVI();
        } else {
            compressor->DiscardAVI();
        }
        compressor->CompressEnd();
        return avi;
    }

    void SetUp() override {
        std::filesystem::create_directories(dir_ / "cam");
        jpegs_ = {
            test_support::MakeSourceJpeg(test_support::MakeStreetPicture(320, 240, 1), {"4:2:0", 2, 2}),
            test_support::MakeSourceJpeg(test_support::MakeStreetPicture(320, 240, 2), {"4:2:0", 2, 2})};
        test_support::WriteArchive(dir_ / "cam/scene.sce",
                                   {{jpegs_[0], 46000.5, 0}, {jpegs_[1], 46001.5, 1}});
    }

    test_support::TempDir dir_;
    conversiontest::FakeCanvas canvas_;
    std::vector<std::vector<std::uint8_t>> jpegs_;
};

TEST_F(EvidenceOutputTest, SourcePreservingVideoPassesVerify) {
    const std::filesystem::path avi = Convert("mjpeg-source", true);
    const evidence::VerifyReport report = evidence::VerifyAvi(avi);
    EXPECT_TRUE(report.Ok()) << (report.problems.empty() ? "" : report.problems.front());
    EXPECT_EQ(report.aviFrames, 4);
    EXPECT_EQ(report.sourceFramesChecked, 4);
    EXPECT_EQ(report.coefficientFramesChecked, 4);
}

TEST_F(EvidenceOutputTest, OtherCodecsRecordWhyFramesWereEncodedAgain) {
    const std::filesystem::path avi = Convert("mjpeg", true);
    const evidence::VerifyReport report = evidence::VerifyAvi(avi);
    EXPECT_TRUE(report.Ok()) << (report.problems.empty() ? "" : report.problems.front());
    EXPECT_EQ(report.sourceFramesChecked, 4);
    EXPECT_EQ(report.coefficientFramesChecked, 0);
    const std::vector<std::uint8_t> manifest = test_support::ReadFile(evidence::ManifestPathFor(avi));
    EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("codec mjpeg encodes every frame again"),
              std::string::npos);
}

TEST_F(EvidenceOutputTest, ADiscardedAviLeavesNoManifest) {
    const std::filesystem::path avi = Convert("mjpeg-source", false);
    EXPECT_FALSE(std::filesystem::exists(avi));
    EXPECT_FALSE(std::filesystem::exists(evidence::ManifestPathFor(avi)));
    EXPECT_FALSE(std::filesystem::exists(evidence::ManifestPathFor(avi).string() + ".part"));
}

}  // namespace
}  // namespace camvex
