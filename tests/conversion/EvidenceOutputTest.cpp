// SPDX-License-Identifier: GPL-3.0-or-later
// The run's evidence plumbing with the real codec list: frames through mjpeg-source, manifests
// that follow their AVI, and a video that VerifyAvi accepts.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "CompressorFixture.h"
#include "ConversionFixtures.h"
#include "SceneFixtures.h"
#include "SourceJpegFixtures.h"
#include "compressor/CompressorList.h"
#include "compressor/TCompressor.h"
#include "conversion/EvidenceOutput.h"
#include "conversion/Overlay.h"
#include "verification/ManifestVerifier.h"

namespace camvex {
namespace {

// Fixture with one flow: SetUp writes a two-frame archive, Convert turns it into out.avi through a
// named codec while an EvidenceOutput watches, and Verify checks that AVI using the same canvas
// and formatter type that stamped it.
class EvidenceOutputTest : public camvex::test_support::CompressorTest {
protected:
    // Verify draws the texts again with the same fake renderer and formats.
    evidence::VerifyReport Verify(const std::filesystem::path& avi) {
        evidence::VerifyOptions options;
        options.canvas = &canvas_;
        options.formatter = [](const std::string&, const std::string&, const std::string&) {
            return std::make_unique<conversiontest::FakeTimeFormatter>();
        };
        return evidence::VerifyAvi(avi, options);
    }

    // Writes frames 0 (three times, as 5 fps real-time output does for 0.6 s) and 1 (once, the
    // last) of the archive into out.avi, with the program's time stamps; returns the AVI.
    std::filesystem::path Convert(const std::string& codec, bool complete) {
        const std::filesystem::path avi = dir_ / "out.avi";
        TCompressor* compressor = FindCompressor(codec);
        // gtest's fatal ASSERT macros need a void function, so a codec missing from the list is
        // recorded with a non-fatal expectation.
        EXPECT_NE(compressor, nullptr);
        // The header records the settings the run uses (5 fps, 75 percent quality, stamps, real
        // time) together with the renderer name and the formatter's locale, date and time formats.
        EvidenceOutput evidence(canvas_, evidence::ManifestHeader{"0.1",
                                                                  codec,
                                                                  {{"frame_rate", "5"},
                                                                   {"quality_percent", "75"},
                                                                   {"time_stamp", "true"},
                                                                   {"real_time", "true"}},
                                                                  dir_.Path(),
                                                                  canvas_.RendererName(),
                                                                  formatter_.LocaleName(),
                                                                  formatter_.DateFormat(),
                                                                  formatter_.TimeFormat()});
        // Lives until Convert returns, so it covers BeginAVI through EndAVI or DiscardAVI and
        // CompressEnd.
        const AviObserverScope observing(*compressor, evidence);
        compressor->SetQuality(7500);
        compressor->SetFrameRate(5);
        Bitmap first = test_support::DecodePlain(jpegs_[0]);
        // Order matters: prepare with a decoded first frame, then open the AVI, then begin
        // compressing; frames follow, and EndAVI or DiscardAVI comes before CompressEnd.
        compressor->PrepareCompressor(first);
        compressor->BeginAVI(avi);
        compressor->CompressBegin();
        // Frame 0 is written three times and frame 1 once, so the AVI holds 4 frames, the count
        // the tests expect.
        const int writes[] = {3, 1};
        for (int frame = 0; frame < 2; ++frame) {
            for (int i = 0; i < writes[frame]; ++i) {
                const std::string stamp = TimeStampText(formatter_, kCaptured[frame], writes[frame], i);
                // Only a frame's first write passes true; when CompressSourceFrame returns false,
                // the frame is decoded, stamped with the overlay and compressed as a bitmap
                // instead.
                if (!evidence.CompressSourceFrame(*compressor, jpegs_[frame], i == 0, stamp)) {
                    Bitmap work = test_support::DecodePlain(jpegs_[frame]);
                    DrawOverlay(canvas_, work, stamp);
                    compressor->CompressBitmap(work);
                }
                (void)compressor->WriteFrame();
                // Write numbers count from 1, so frame 0 records 1 of 3, 2 of 3 and 3 of 3, and
                // frame 1 records 1 of 1.
                evidence.RecordWrite("/cam/scene.sce", frame, kCaptured[frame], i + 1, writes[frame]);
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
        test_support::WriteArchive(
            dir_ / "cam/scene.sce",
            {{jpegs_[0], kCaptured[0], 0}, {jpegs_[1], kCaptured[1], kCaptured[1] - kCaptured[0]}});
    }

    test_support::TempDir dir_;
    // Capture times are in days: the second frame is 0.6 s later, which is three output frames at
    // 5 fps.
    static constexpr double kCaptured[] = {46000.5, 46000.5 + 0.6 / 86400};
    conversiontest::FakeCanvas canvas_;
    conversiontest::FakeTimeFormatter formatter_;
    std::vector<std::vector<std::uint8_t>> jpegs_;
};

TEST_F(EvidenceOutputTest, SourcePreservingVideoPassesVerify) {
    const std::filesystem::path avi = Convert("mjpeg-source", true);
    const evidence::VerifyReport report = Verify(avi);
    EXPECT_TRUE(report.Ok()) << (report.problems.empty() ? "" : report.problems.front());
    // Four AVI frames are 3 writes of frame 0 plus 1 of frame 1; with mjpeg-source, every one of
    // them is checked by coefficients as well.
    EXPECT_EQ(report.aviFrames, 4);
    EXPECT_EQ(report.sourceFramesChecked, 4);
    EXPECT_EQ(report.coefficientFramesChecked, 4);
}

TEST_F(EvidenceOutputTest, OtherCodecsRecordWhyFramesWereEncodedAgain) {
    const std::filesystem::path avi = Convert("mjpeg", true);
    const evidence::VerifyReport report = Verify(avi);
    EXPECT_TRUE(report.Ok()) << (report.problems.empty() ? "" : report.problems.front());
    EXPECT_EQ(report.sourceFramesChecked, 4);
    // mjpeg encodes every frame again, so no frame is checked by coefficients, and the manifest
    // has to say so.
    EXPECT_EQ(report.coefficientFramesChecked, 0);
    const std::vector<std::uint8_t> manifest = test_support::ReadFile(evidence::ManifestPathFor(avi));
    EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("codec mjpeg encodes every frame again"),
              std::string::npos);
}

TEST_F(EvidenceOutputTest, ADiscardedAviLeavesNoManifest) {
    const std::filesystem::path avi = Convert("mjpeg-source", false);
    EXPECT_FALSE(std::filesystem::exists(avi));
    EXPECT_FALSE(std::filesystem::exists(evidence::ManifestPathFor(avi)));
    // No temporary file stays either: only the archives' folder is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(avi.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace camvex
