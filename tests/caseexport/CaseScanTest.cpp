// SPDX-License-Identifier: GPL-3.0-or-later
// Finding what a window holds from the index files alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SceneFixtures.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "caseexport/CaseScan.h"
#include "scene/TSceneArchive.h"

namespace camvex::caseexport {
namespace {

constexpr Milliseconds kMs = 1;

// An index of frames captured at these milliseconds after 2006-05-04 12:00:00, and a data file
// that must never be read: a FIFO, which would block whoever opened it.
void IndexOnlyArchive(const std::filesystem::path& dataFile, const std::vector<Milliseconds>& captured) {
    std::filesystem::create_directories(dataFile.parent_path());
    ASSERT_EQ(::mkfifo(dataFile.c_str(), 0600), 0);
    std::vector<SceneIndexRecord> records;
    for (const Milliseconds ms : captured)
        records.push_back(
            {4, 100, 0.0, EncodeDateTime({2006, 5, 4, 12, 0, 0, 0}) + static_cast<double>(ms) / 86400000.0});
    test_support::WriteFile(TSceneArchive::IndexFileNameFor(dataFile), test_support::IndexBytes(records));
}

Milliseconds Noon() { return *ParseLocalTime("2006-05-04T12:00:00"); }

TEST(CaseScan, FindsTheWindowsFramesOfEveryCameraFromTheIndexesAlone) {
    const test_support::TempDir temp("camvex-case-scan");
    const std::filesystem::path source = temp.Path();
    IndexOnlyArchive(source / "2006-05-04/cam1_115900.sce", {-60'000, -1, 0, 500});
    IndexOnlyArchive(source / "2006-05-04/cam1_120001.sce", {1'000, 2'000, 2'001, 9'000});
    IndexOnlyArchive(source / "2006-05-04/cam2_120000.sce", {1'500, 800});  // its clock stepped back
    IndexOnlyArchive(source / "2006-05-04/cam3_110000.sce", {-3'600'000});  // before the window
    test_support::WriteFile(source / "2006-05-04/broken_1.sce", std::vector<std::uint8_t>(8, 0));  // no index

    const WindowScan scan = ScanWindow(source, Noon(), Noon() + 2'000 * kMs, {});
    ASSERT_EQ(scan.cameras.size(), 2u);
    const CameraRecording& cam1 = scan.cameras[0];
    EXPECT_EQ(cam1.name, "cam1");
    EXPECT_EQ(cam1.archives,
              (std::vector<std::string>{"2006-05-04/cam1_115900.sce", "2006-05-04/cam1_120001.sce"}));
    std::vector<std::tuple<Milliseconds, int, int>> frames;
    for (const FrameRef& frame : cam1.frames)
        frames.emplace_back(frame.captured - Noon(), frame.archive, frame.frame);
    EXPECT_EQ(frames, (std::vector<std::tuple<Milliseconds, int, int>>{
                          {0, 0, 2}, {500, 0, 3}, {1'000, 1, 0}, {2'000, 1, 1}}));
    EXPECT_EQ(cam1.nextAfterWindow, Noon() + 2'001);
    // In capture order, whatever order the camera wrote them in.
    EXPECT_EQ(scan.cameras[1].frames.front().captured, Noon() + 800);
    EXPECT_FALSE(scan.cameras[1].nextAfterWindow);
    ASSERT_EQ(scan.problems.size(), 1u);
    EXPECT_NE(scan.problems[0].path.find("broken_1.sce"), std::string::npos);

    EXPECT_EQ(ScanWindow(source, Noon(), Noon() + 2'000, {"cam2", "x*"}).cameras.size(), 1u);
    const std::vector<RecordedSpan> spans = SpansOf(cam1, 600);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].frames, 3);
    EXPECT_EQ(spans[1].first, Noon() + 2'000);
}

TEST(CaseScan, AWindowWithTooManyFramesIsRefusedBeforeItFillsTheMemory) {
    const test_support::TempDir temp("camvex-case-scan");
    // A damaged index that claims one moment for every frame.
    IndexOnlyArchive(temp.Path() / "cam1.sce", std::vector<Milliseconds>(1000, 0));
    EXPECT_EQ(ScanWindow(temp.Path(), Noon(), Noon(), {}, 1000).cameras.at(0).frames.size(), 1000u);
    EXPECT_THROW((void)ScanWindow(temp.Path(), Noon(), Noon(), {}, 999), Exception);
}

}  // namespace
}  // namespace camvex::caseexport
