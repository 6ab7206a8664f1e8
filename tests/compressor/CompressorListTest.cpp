// SPDX-License-Identifier: GPL-3.0-or-later
// The codec list: which codecs it holds, in which order, and how the command line finds one.

#include <gtest/gtest.h>

#include <algorithm>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "codec/CompressionManager.h"
#include "compressor/CompressorList.h"

namespace {

using camvex::CompressorList;

class CompressorListTest : public camvex::test_support::CompressorTest {
protected:
    // Gives the list index of the codec whose ShortName equals name exactly, case included, or -1
    // if there is none.
    static long Position(const std::string& name) {
        const auto& list = CompressorList();
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->ShortName() == name; });
        return found == list.end() ? -1 : found - list.begin();
    }
};

// Each family must come after the one before it, with other codecs allowed between them.
TEST_F(CompressorListTest, ListsTheFamiliesInUserOrder) {
    const std::vector<std::string> order = {"mjpeg", "mpeg4", "libx264", "ffv1", "huffyuv", "uncompressed"};
    long previous = -1;
    for (const std::string& name : order) {
        const long position = Position(name);
        ASSERT_GE(position, 0) << name << " is not listed";
        EXPECT_GT(position, previous) << name;
        previous = position;
    }
    EXPECT_EQ(Position("mjpeg"), 0);
    // Everything else follows the named families.
    EXPECT_GT(CompressorList().size(), static_cast<std::size_t>(Position("uncompressed")) + 1);
}

TEST_F(CompressorListTest, LeavesOutEncodersThatCannotWorkHere) {
    // Every encoder in DeniedEncoders must be absent from the list.
    for (const auto& denied : camvex::CompressionManager::DeniedEncoders()) {
        EXPECT_EQ(Position(std::string(denied.name)), -1) << denied.name;
    }
    // Hardware encoders without their device do not open.
    EXPECT_EQ(Position("h264_vaapi"), -1);
    // Every listed codec has its type and a FourCC, and names that fit the record.
    for (const auto& compressor : CompressorList()) {
        EXPECT_EQ(compressor->Info().fccType, camvex::kIcTypeVideo);
        EXPECT_EQ(compressor->FourCC().size(), 4u);
        EXPECT_LE(compressor->ShortName().size(), camvex::CodecInfo::kMaxNameChars);
        EXPECT_LE(compressor->Description().size(), camvex::CodecInfo::kMaxDescriptionChars);
        // Active() being false shows that enumeration leaves no probed codec open.
        EXPECT_FALSE(compressor->Active()) << compressor->ShortName() << " left open after start-up";
    }
}

// Matching ignores case and accepts the short name, the FourCC or the whole display text. "dib"
// and "uncompressed" reach the same codec, and empty text finds nothing.
TEST_F(CompressorListTest, FindsByNameFourccOrDisplayTextWithoutRegardToCase) {
    camvex::TCompressor* mjpeg = CompressorList().front().get();
    EXPECT_EQ(camvex::FindCompressor("MJPEG"), mjpeg);
    EXPECT_EQ(camvex::FindCompressor("mjpg"), mjpeg);
    EXPECT_EQ(camvex::FindCompressor("mjpeg [mjpeg (motion jpeg)]"), mjpeg);
    EXPECT_EQ(camvex::FindCompressor("dib"), camvex::FindCompressor("uncompressed"));
    EXPECT_EQ(camvex::FindCompressor("no such codec"), nullptr);
    EXPECT_EQ(camvex::FindCompressor(""), nullptr);
}

// A program that names its codec opens only the codecs that match; what it finds is what the whole
// list would give, and the list is whole again when nothing matches or the text may be a FourCC.
TEST_F(CompressorListTest, LookingUpOneCodecOpensOnlyThoseThatMatch) {
    struct Case {
        std::string wanted;
        std::size_t listed;  // 0: the whole list
    };
    // "uncompressed " still narrows the list to one codec. "mjpg" and "dib" may be FourCCs, so
    // they keep the whole list, as does a name that matches nothing.
    const std::vector<Case> cases = {
        {"mjpeg-source", 1},  {"MJPEG", 1}, {"mjpeg [mjpeg (motion jpeg)]", 1},
        {"uncompressed ", 1}, {"mjpg", 0},  {"dib", 0},
        {"no such codec", 0},
    };
    camvex::EnumerateCompressors();
    // The expected answers are taken from the whole list before any narrowing.
    const std::size_t whole = CompressorList().size();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const camvex::TCompressor* found = camvex::FindCompressor(c.wanted);
        expected.push_back(found != nullptr ? found->DisplayText() : "none");
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each call rebuilds the list for its text, so the lookup that follows must give what the
        // whole list gave.
        camvex::EnumerateCompressorsMatching(cases[i].wanted);
        EXPECT_EQ(CompressorList().size(), cases[i].listed != 0 ? cases[i].listed : whole) << cases[i].wanted;
        const camvex::TCompressor* found = camvex::FindCompressor(cases[i].wanted);
        EXPECT_EQ(found != nullptr ? found->DisplayText() : "none", expected[i]) << cases[i].wanted;
    }
    // Restores the whole list for tests that run afterwards.
    camvex::EnumerateCompressors();
}

TEST_F(CompressorListTest, StartUpTwiceDoesNotDuplicate) {
    const std::size_t count = CompressorList().size();
    // Enumerating again replaces the list instead of appending to it.
    camvex::EnumerateCompressors();
    EXPECT_EQ(CompressorList().size(), count);
}

}  // namespace

namespace {

using camvex::test_support::RunTool;
using camvex::test_support::Scenetool;

TEST_F(CompressorListTest, ScenetoolListsTheCodecsInOrder) {
    const auto text = RunTool(Scenetool(), {"codecs"});
    ASSERT_EQ(text.exitCode, 0);
    std::string expected;
    // The tool must print the same display texts in the same order as the in-process list.
    for (const auto& compressor : CompressorList()) expected += compressor->DisplayText() + "\n";
    EXPECT_EQ(text.out, expected);

    const auto json = RunTool(Scenetool(), {"codecs", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    // rfind(..., 0) only tests whether the output starts with the text, which fixes both the
    // array's opening and mjpeg as its first object.
    EXPECT_EQ(
        json.out.rfind(
            "[\n  {\"name\": \"mjpeg\", \"fourcc\": \"MJPG\", \"description\": \"MJPEG (Motion JPEG)\", "
            "\"display\": \"mjpeg [MJPEG (Motion JPEG)]\"}",
            0),
        0u);
    // One '{' per object gives the object count, which holds while no field's text contains a
    // brace.
    EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '{')),
              CompressorList().size());
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "]\n");

    // An unknown option exits with code 2.
    EXPECT_EQ(RunTool(Scenetool(), {"codecs", "--xml"}).exitCode, 2);
}

}  // namespace
