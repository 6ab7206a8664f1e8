// SPDX-License-Identifier: GPL-3.0-or-later
// A manifest read in two passes: the members without the frame list, then the entries one after
// the other from the file. Both must give what one parse of the whole text gives, however the
// text is laid out.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "base/Errors.h"
#include "verification/ManifestFile.h"

namespace camvex::evidence {
namespace {

// One layout to test: the name is what a failure report shows, and the text is written to the file
// unchanged as the manifest.
struct LayoutCase {
    const char* name;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints only the case name, so a failing
// case is reported by its description rather than by the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class ManifestFileLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    // Writes in binary mode so the line endings stay exactly as the case gives them; the temporary
    // stream is flushed and closed at the end of its full expression, before the returned path is
    // opened by ManifestFile.
    std::filesystem::path Write(const std::string& text) const {
        const std::filesystem::path path = dir_.Path() / "cam.avi.manifest.json";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    // One temporary folder per test instance, so each layout writes its own cam.avi.manifest.json.
    test_support::TempDir dir_{"camvex-manifest-file"};
};

TEST_P(ManifestFileLayout, GivesWhatOneParseOfTheWholeTextGives) {
    // The reference is nlohmann's parse of the whole text; for the duplicate-key case it keeps the
    // last "frames" value, [{"index":0}].
    const nlohmann::json whole = nlohmann::json::parse(GetParam().text);
    std::vector<nlohmann::json> visited;
    const ManifestFile file(Write(GetParam().text),
                            [&](const nlohmann::json& entry) { visited.push_back(entry); });

    // The expected header is the whole document with only the frame list emptied; every other
    // member keeps its place and value, wherever it stands relative to the list.
    nlohmann::json header = whole;
    header["frames"] = nlohmann::json::array();
    EXPECT_EQ(file.Header(), header);
    ASSERT_TRUE(file.HasFrameList());
    const nlohmann::json& frames = whole.at("frames");
    ASSERT_EQ(file.FrameCount(), static_cast<std::int64_t>(frames.size()));
    // A list named twice shows the visitor both; the last list's entries come last.
    ASSERT_GE(visited.size(), frames.size());
    // Only the trailing entries are compared: in the duplicate case the visitor sees 3 entries and
    // the last list holds 1, so earlier = 2 and only visited[2] is checked against {"index":0}.
    const std::size_t earlier = visited.size() - frames.size();
    // The reader reads the entries again from the file, separately from the visitor called during
    // construction, and must give the same sequence.
    ManifestFile::FrameReader reader = file.Frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(visited[earlier + i], frames[i]) << i;
        EXPECT_EQ(reader.Next(), frames[i]) << i;
    }
    // Running past the last entry throws instead of returning a value; this matters because a null
    // entry is a legal element, as in the non-object case.
    EXPECT_THROW((void)reader.Next(), Exception);
}

// The layouts cover spaces before commas, members after the list, escaped quotes and backslashes
// beside brackets inside strings, entries of every JSON type including nested arrays and an empty
// object, an empty list, and a repeated key.
INSTANTIATE_TEST_SUITE_P(
    Texts, ManifestFileLayout,
    ::testing::Values(
        LayoutCase{"one entry a line, as a run writes it",
                   "{\n\"format\": \"camvex-avi-manifest/1\",\n\"frames\": [\n"
                   "{\"index\":0,\"drawn\":[[-1,-1,143,18],[629,559,140,18]]},\n"
                   "{\"index\":1,\"drawn\":[]}\n],\n\"avi\": {\"file\":\"cam.avi\",\"size\":12}\n}\n"},
        LayoutCase{"indented, members after the list", R"({
  "frames": [
    {
      "index": 0,
      "made": "re-encoded"
    } ,
    {
      "index": 1
    }
  ],
  "settings": {"frame_rate": 10},
  "avi": {"frame_count": 2}
})"},
        LayoutCase{
            "brackets, braces and quotes inside strings",
            R"({"frames":[{"reason":"a } and a ] and a \" and a \\"},{"archive":"day/[1]{2}.sce"}],"x":"]"})"},
        LayoutCase{"entries that are no objects",
                   R"({"frames":[5, "text", [1, [2]], null, true, -1.5e3, {}],"avi":{}})"},
        LayoutCase{"an empty list", R"({"frames": [ ], "avi": {"frame_count": 0}})"},
        LayoutCase{"the list named twice: the last counts",
                   R"({"frames":[{"index":9},{"index":8}],"frames":[{"index":0}]})"}));

TEST(ManifestFile, WithoutAFrameListThereAreNoEntries) {
    test_support::TempDir dir("camvex-manifest-file");
    const std::filesystem::path path = dir.Path() / "m.json";
    // The three texts give a "frames" member that is no array, no "frames" member at all, and a
    // top-level array; in each case the header is the whole parse, unchanged.
    for (const char* text : {R"({"frames": 5})", R"({"avi": {}})", R"([1, 2])"}) {
        // Truncating makes each text replace the previous one completely before the next
        // ManifestFile opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        int visited = 0;
        const ManifestFile file(path, [&](const nlohmann::json&) { ++visited; });
        EXPECT_FALSE(file.HasFrameList()) << text;
        EXPECT_EQ(visited, 0) << text;
        EXPECT_EQ(file.Header(), nlohmann::json::parse(text)) << text;
        EXPECT_THROW((void)file.Frames(), Exception) << text;
    }
}

TEST(ManifestFile, TextThatIsNoJsonIsRefused) {
    test_support::TempDir dir("camvex-manifest-file");
    const std::filesystem::path path = dir.Path() / "m.json";
    // Empty text, a list cut off after a comma, two entries without a comma, and two top-level
    // values all fail in nlohmann's parser, so its own exception type comes through.
    for (const char* text : {"", R"({"frames": [{"index": 0},)", R"({"frames": [1 2]})", "{} {}"}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        EXPECT_THROW(ManifestFile(path, [](const nlohmann::json&) {}), nlohmann::json::exception) << text;
    }
    // A missing file is refused with the project's Exception instead of a parse error.
    EXPECT_THROW(ManifestFile(dir.Path() / "missing.json", [](const nlohmann::json&) {}), Exception);
}

// An entry far longer than any a run writes is not held when the entries are read again.
TEST(ManifestFile, AnOverlongEntryIsRefusedWhenReadAgain) {
    test_support::TempDir dir("camvex-manifest-file");
    const std::filesystem::path path = dir.Path() / "m.json";
    // 3 << 20 is 3,145,728 'x' characters in the first entry; construction and FrameCount still
    // accept the file, and only the second reading refuses it.
    std::ofstream(path, std::ios::binary)
        << R"({"frames": [{"reason": ")" << std::string(3 << 20, 'x') << R"("}, {"index": 1}]})";
    const ManifestFile file(path, [](const nlohmann::json&) {});
    ASSERT_EQ(file.FrameCount(), 2);
    ManifestFile::FrameReader reader = file.Frames();
    // The very first Next throws, so the overlong entry is refused rather than skipped in favour
    // of {"index": 1}.
    EXPECT_THROW((void)reader.Next(), Exception);
}

}  // namespace
}  // namespace camvex::evidence
