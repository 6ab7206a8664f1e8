// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool convert --codec mjpeg-source --manifest and scenetool verify, end to end: archives of
// camera-like frames in, AVIs with manifests out, checked by the program a recipient would run.

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "AviTestSupport.h"
#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "SourceJpegFixtures.h"
#include "avi/AviWriter.h"
#include "codec/CodecInfo.h"
#include "evidence/AviFrames.h"
#include "evidence/Manifest.h"
#include "evidence/Sha256.h"
#include "evidence/SshSignature.h"
#include "sourcejpeg/SourceFrameWriter.h"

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

// Each test gets its own temporary folder with recordings under rec/day: cam1 holds five frames
// one second apart (three colour, one gray, one CMYK), cam3 holds the same still twice two seconds
// apart, and cam2 holds a single frame.
class ManifestRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const test_support::SourceKind colour{"4:2:0", 2, 2};
        const test_support::SourceKind gray{"gray", 1, 1, true};
        // Capture times are day counts, so every offset below is a multiple of kSecond added to
        // this start. Only the differences between frames matter to the schedules written at 2
        // fps.
        const double start = 46000.5;
        std::vector<FrameRecipe> day;
        for (int i = 0; i < 3; ++i) {
            // The third field is 0 for the first frame and one second for the others, matching the
            // gap between the capture times.
            day.push_back({MakeSourceJpeg(MakeStreetPicture(320, 240, i), colour), start + i * kSecond,
                           i ? kSecond : 0});
        }
        // A gray frame among colour ones is encoded again, and the manifest says so.
        day.push_back({MakeSourceJpeg(MakeStreetPicture(320, 240, 5), gray), start + 3 * kSecond, kSecond});
        // So is a CMYK frame (inverted, with the Adobe marker), which no AVI frame can carry.
        test_support::SourceKind cmyk{"cmyk", 1, 1};
        // The CMYK flag is set after construction, unlike the gray kind, which takes it as the
        // fourth initialiser.
        cmyk.cmyk = true;
        day.push_back({MakeSourceJpeg(MakeStreetPicture(320, 240, 6), cmyk), start + 4 * kSecond, kSecond});
        // The day folder must exist before WriteArchive puts cam1.sce into it.
        std::filesystem::create_directories(Source() / "day");
        test_support::WriteArchive(Source() / "day/cam1.sce", day);
        // Two recordings of the same picture two seconds apart: their kept frames differ only in
        // the time stamp.
        const std::vector<std::uint8_t> still = MakeSourceJpeg(MakeStreetPicture(320, 240, 3), colour);
        // The second frame's interval of two seconds matches its capture time, 22 s against 20 s,
        // so the schedule repeats the still for the whole gap.
        test_support::WriteArchive(Source() / "day/cam3.sce", {{still, start + 20 * kSecond, 0},
                                                               {still, start + 22 * kSecond, 2 * kSecond}});
        // cam2 is the smallest recording; the playlist and repair tests overwrite or damage its
        // AVI without touching cam1's.
        test_support::WriteArchive(
            Source() / "day/cam2.sce",
            {{MakeSourceJpeg(MakeStreetPicture(320, 240, 7), colour), start + 10 * kSecond, 0}});
    }
    std::filesystem::path Source() const { return dir_.Path() / "rec"; }
    std::filesystem::path Dest() const { return dir_.Path() / "avi"; }

    // Runs scenetool with these arguments, passing the fixture's folder along, and returns its
    // exit code and captured stdout and stderr.
    test_support::ProgramOutcome Scenetool(std::vector<std::string> arguments) const {
        return test_support::RunProgram(arguments, dir_.Path());
    }

    // Builds the common command: the mjpeg-source codec at 2 fps, with the caller's options after
    // it. With frames one second apart, each kept frame but the last is written twice.
    std::vector<std::string> Convert(std::vector<std::string> options) const {
        std::vector<std::string> convert{
            "convert", Source().string(), Dest().string(), "--codec", "mjpeg-source", "--fps", "2"};
        convert.insert(convert.end(), options.begin(), options.end());
        return convert;
    }

    test_support::TempDir dir_;
};

// Parameterised by ConvertCase; shares the recordings and helpers of ManifestRunFixture.
class ConvertManifestTest : public ManifestRunFixture, public ::testing::WithParamInterface<ConvertCase> {};

// Convert with manifests, check that verify accepts every AVI, then show that a second run leaves
// the manifest unchanged and that a flipped byte makes verify fail.
TEST_P(ConvertManifestTest, VerifyAcceptsWhatConvertWrote) {
    // Built by hand rather than with Convert because --manifest must always be present; the case's
    // options are appended at the end.
    std::vector<std::string> convert{"convert",      Source().string(), Dest().string(), "--codec",
                                     "mjpeg-source", "--manifest",      "--fps",         "2"};
    convert.insert(convert.end(), GetParam().options.begin(), GetParam().options.end());
    const auto converted = Scenetool(convert);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    std::vector<std::string> verify{"verify", "--json"};
    // Each expected AVI must have a manifest beside it and must decode to at least one frame
    // before it is passed to verify.
    for (const std::string& avi : GetParam().avis) {
        const std::filesystem::path path = Dest() / avi;
        ASSERT_TRUE(std::filesystem::exists(evidence::ManifestPathFor(path))) << avi;
        const auto probed = avitest::Probe(path);
        ASSERT_TRUE(probed.has_value());
        EXPECT_GT(probed->decodedFrames, 0);
        verify.push_back(path.string());
    }
    const auto verified = Scenetool(verify);
    // With --json the output is checked for at least one passing entry and no failing one, so one
    // bad AVI among several still fails the test.
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_NE(verified.out.find("\"ok\": true}"), std::string::npos) << verified.out;
    EXPECT_EQ(verified.out.find("\"ok\": false"), std::string::npos) << verified.out;
    // The first listed AVI is the one holding cam1's frames, the gray and CMYK ones among them.
    // Its manifest must give both reasons for re-encoding and mark at least one frame as kept.
    const std::string manifest =
        test_support::ReadText(evidence::ManifestPathFor(Dest() / GetParam().avis[0]));
    EXPECT_NE(manifest.find("\"reason\":\"gray frame in a colour video\""), std::string::npos);
    EXPECT_NE(manifest.find("\"reason\":\"CMYK source\""), std::string::npos);
    EXPECT_NE(manifest.find("\"made\":\"source-preserving\""), std::string::npos);

    // A second run skips the AVIs and leaves their manifests as they are.
    const auto again = Scenetool(convert);
    // The manifest text is compared byte for byte, so any rewrite by the second run, even an
    // identical-looking one, would have to reproduce it exactly.
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(test_support::ReadText(evidence::ManifestPathFor(Dest() / GetParam().avis[0])), manifest);

    // One flipped byte fails the check.
    std::vector<std::uint8_t> bytes = test_support::ReadFile(Dest() / GetParam().avis[0]);
    // XOR with 0x10 always changes the byte, so the file's hash no longer matches its manifest.
    // rfind with position 0 tests that the output starts with FAIL.
    bytes[bytes.size() / 3] ^= 0x10;
    test_support::WriteFile(Dest() / GetParam().avis[0], bytes);
    const auto tampered = Scenetool({"verify", (Dest() / GetParam().avis[0]).string()});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_EQ(tampered.out.rfind("FAIL", 0), 0u) << tampered.out;
}

// What an adversary who can edit both files does: changes the video's frames and the manifest,
// then writes the AVI again and gives the manifest the new file's hash and size.
using Frames = std::vector<std::vector<std::uint8_t>>;
// One tampering: the function edits the frames and the manifest together. verify must then exit
// with exitCode and print a line starting with status.
struct TamperCase {
    const char* name;
    const char* avi;
    std::function<void(Frames& frames, nlohmann::json& manifest)> tamper;
    int exitCode;  // of verify
    const char* status;
};

void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.name; }

// Writes the frames as a fresh MJPG stream of 320 by 240 at 2 frames a second (dwRate over
// dwScale), the size of the fixture pictures and the rate Convert uses. The old file is removed
// first, so nothing of it survives.
void RewriteAvi(const std::filesystem::path& path, const Frames& frames) {
    std::filesystem::remove(path);
    AviWriter avi(path);
    AviStreamInfo info;
    info.fccType = MakeFourCC("vids");
    info.fccHandler = MakeFourCC("MJPG");
    info.dwScale = 1;
    info.dwRate = 2;
    info.rcFrame.right = 320;
    info.rcFrame.bottom = 240;
    BitmapInfoHeader format;
    format.biWidth = 320;
    format.biHeight = 240;
    format.biBitCount = 24;
    format.biCompression = MakeFourCC("MJPG");
    // The image size is given as uncompressed 24-bit, three bytes for each of the 320 by 240
    // pixels.
    format.biSizeImage = 320 * 240 * 3;
    avi.SetStream(info, format.ToBytes());
    for (std::size_t i = 0; i < frames.size(); ++i)
        avi.WriteFrame(static_cast<std::int64_t>(i), frames[i], true);
    avi.Finish();
}

class TamperTest : public ManifestRunFixture, public ::testing::WithParamInterface<TamperCase> {};

// Convert, read every frame and the manifest, tamper, write the AVI again, then give the manifest
// the new file's hash, size and frame count. The file-level checks then pass, and only the deeper
// checks of verify can catch the change.
TEST_P(TamperTest, VerifyFailsOnEveryTamperingAndPassesTheUntouchedFile) {
    ASSERT_EQ(Scenetool(Convert({"--manifest"})).exitCode, 0);
    const std::filesystem::path avi = Dest() / GetParam().avi;
    Frames frames;
    // Copies each frame's bytes in file order; the frame number passed to the callback is ignored,
    // and the second callback is left empty.
    evidence::ForEachAviFrame(avi, {[&](std::int64_t, std::span<const std::uint8_t> bytes) {
                                        frames.emplace_back(bytes.begin(), bytes.end());
                                    },
                                    nullptr});
    nlohmann::json manifest = nlohmann::json::parse(test_support::ReadText(evidence::ManifestPathFor(avi)));
    GetParam().tamper(frames, manifest);
    RewriteAvi(avi, frames);
    const evidence::FileDigest digest = evidence::Sha256OfFile(avi);
    manifest["avi"]["sha256"] = digest.sha256;
    manifest["avi"]["size"] = digest.sizeBytes;
    // The count comes from the edited manifest, so a case that drops an entry, together with its
    // frame, stays consistent.
    manifest["avi"]["frame_count"] = manifest["frames"].size();
    std::ofstream(evidence::ManifestPathFor(avi)) << manifest.dump(1);

    const auto verified = Scenetool({"verify", avi.string()});
    EXPECT_EQ(verified.exitCode, GetParam().exitCode) << verified.out << verified.err;
    EXPECT_EQ(verified.out.rfind(GetParam().status, 0), 0u) << verified.out;
    // Verify reports a failure on stdout; any text on stderr would mean it failed in some other
    // way.
    EXPECT_TRUE(verified.err.empty()) << verified.err;
}

// A kept frame as the program wrote it before it copied the camera's scan bits: the same
// coefficients re-assembled with the standard tables and a restart marker after every MCU row.
std::vector<std::uint8_t> Reassembled(const std::vector<std::uint8_t>& frame) {
    // Loading must succeed without a fallback; otherwise the case fails by exception rather than
    // testing a frame that was not re-assembled.
    sourcejpeg::SourceFrameWriter writer(false);
    if (writer.Load(frame) != sourcejpeg::Fallback::None) throw std::runtime_error("frame not re-assembled");
    // An empty stamp and a drawing callback that does nothing, so the output differs from the
    // input only in how the coefficients are assembled.
    return writer.Write({}, [](Bitmap&, int, int) {});
}

// Only entries marked source-preserving are re-assembled; re-encoded frames keep their bytes. The
// throw makes sure each such frame really changed, so the OK case tests something.
void ReassembleKeptFrames(Frames& frames, const nlohmann::json& manifest) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (manifest["frames"][i]["made"] == "source-preserving") {
            const std::vector<std::uint8_t> before = frames[i];
            frames[i] = Reassembled(frames[i]);
            if (frames[i] == before) throw std::runtime_error("re-assembling changed nothing");
        }
    }
}

// Swaps both the frames and their manifest entries, then restores the index fields to the new
// positions. Only the order of contents changes, not the numbering.
void Swap(Frames& frames, nlohmann::json& manifest, std::size_t a, std::size_t b) {
    std::swap(frames[a], frames[b]);
    std::swap(manifest["frames"][a], manifest["frames"][b]);
    manifest["frames"][a]["index"] = a;
    manifest["frames"][b]["index"] = b;
}

// day/cam1.avi at 2 fps: recorded frames 0, 1 and 2 (kept) twice each, then frame 3 (gray, encoded
// again) once. day/cam3.avi: the same picture four times, then once more two seconds later.
INSTANTIATE_TEST_SUITE_P(
    Cases, TamperTest,
    ::
        testing::
            Values(TamperCase{"untouched, only written again", "day/cam1.avi",
                              [](Frames&, nlohmann::json&) {}, 0, "OK"},
                   // Videos written before kept frames copied the camera's scan bits still verify...
                   TamperCase{"kept frames re-assembled, as earlier versions wrote them", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) {
                                  // Verify must still exit 0 and print OK for frames that differ
                                  // in bytes but not in the coefficients they carry.
                                  ReassembleKeptFrames(frames, manifest);
                              },
                              0, "OK"},
                   // ... but not when a frame was replaced.
                   TamperCase{"kept frames re-assembled, one replaced by another", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) {
                                  ReassembleKeptFrames(frames, manifest);
                                  // After re-assembly, index 4 holds a copy of recorded frame 2,
                                  // so frame 0's slot now shows another picture.
                                  frames[0] = frames[4];
                              },
                              1, "FAIL"},
                   TamperCase{
                       "a frame encoded again changed", "day/cam1.avi",
                       [](Frames& frames, nlohmann::json&) {
                           // Index 6 is the gray frame; a gray encoding of another picture
                           // replaces it.
                           frames[6] = MakeSourceJpeg(MakeStreetPicture(320, 240, 9), {"gray", 1, 1, true});
                       },
                       1, "FAIL"},
                   TamperCase{"a frame replaced by another", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json&) { frames[0] = frames[4]; }, 1, "FAIL"},
                   TamperCase{"two frames swapped", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) { Swap(frames, manifest, 1, 2); },
                              1, "FAIL"},
                   TamperCase{"a kept frame changed and called encoded again", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) {
                                  // The manifest now calls frame 0 re-encoded, with the gray
                                  // reason, to escape the comparison with the kept source. Verify
                                  // must still fail.
                                  frames[0] = frames[4];
                                  manifest["frames"][0]["made"] = "re-encoded";
                                  manifest["frames"][0]["reason"] = "gray frame in a colour video";
                              },
                              1, "FAIL"},
                   TamperCase{"a kept frame changed under a drawn area of the whole picture", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) {
                                  frames[0] = frames[4];
                                  // A drawn area covering the whole frame claims every pixel was
                                  // drawn over; the swapped picture must still be caught.
                                  manifest["frames"][0]["drawn"] = nlohmann::json::array({{0, 0, 320, 240}});
                              },
                              1, "FAIL"},
                   TamperCase{"a kept frame changed and its archive named missing", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) {
                                  frames[0] = frames[4];
                                  // Pointing the frame at an archive that does not exist must fail
                                  // rather than skip the frame.
                                  manifest["frames"][0]["archive"] = "day/gone.sce";
                              },
                              1, "FAIL"},
                   TamperCase{"a capture time changed", "day/cam1.avi",
                              [](Frames&, nlohmann::json& manifest) {
                                  // Character 18 of the capture time is raised by one digit,
                                  // wrapping 9 to 0, so the string keeps its form but names
                                  // another time.
                                  std::string time = manifest["frames"][2]["capture_time"];
                                  time[18] = time[18] == '9' ? '0' : static_cast<char>(time[18] + 1);
                                  manifest["frames"][2]["capture_time"] = time;
                              },
                              1, "FAIL"},
                   TamperCase{"repetitions changed", "day/cam1.avi",
                              [](Frames& frames, nlohmann::json& manifest) {
                                  // Drops the second copy of frame 0, claims one repetition and
                                  // renumbers every entry, so the manifest agrees with itself. The
                                  // repetitions no longer follow from the capture times at the
                                  // stated rate.
                                  frames.erase(frames.begin() + 1);
                                  manifest["frames"].erase(1);
                                  manifest["frames"][0]["repetitions"] = 1;
                                  for (std::size_t i = 0; i < manifest["frames"].size(); ++i)
                                      manifest["frames"][i]["index"] = i;
                              },
                              1, "FAIL"},
                   TamperCase{
                       "the frame rate setting changed", "day/cam1.avi",
                       [](Frames&, nlohmann::json& manifest) { manifest["settings"]["frame_rate"] = 1; }, 1,
                       "FAIL"},
                   TamperCase{
                       "the time stamp setting changed", "day/cam1.avi",
                       [](Frames&, nlohmann::json& manifest) { manifest["settings"]["time_stamp"] = false; },
                       1, "FAIL"},
                   TamperCase{"a frame number past 32 bits", "day/cam1.avi",
                              [](Frames&, nlohmann::json& manifest) {
                                  // 2^32 is one past the largest 32-bit unsigned value.
                                  manifest["frames"][0]["frame"] = 4294967296ULL;
                              },
                              1, "FAIL"},
                   TamperCase{"an archive outside the source folder", "day/cam1.avi",
                              [](Frames&, nlohmann::json& manifest) {
                                  // A relative name with .. that leaves the source folder must be
                                  // refused even though it names the real archive.
                                  for (auto& entry : manifest["frames"])
                                      entry["archive"] = "../rec/day/cam1.sce";
                              },
                              1, "FAIL"},
                   TamperCase{"an absolute archive name", "day/cam1.avi",
                              [](Frames&, nlohmann::json& manifest) {
                                  // The same archive named by an absolute path, built from the
                                  // manifest's own source folder, must also be refused.
                                  for (auto& entry : manifest["frames"])
                                      entry["archive"] =
                                          manifest["source_folder"].get<std::string>() + "/day/cam1.sce";
                              },
                              1, "FAIL"},
                   TamperCase{"the stamp of two seconds later", "day/cam3.avi",
                              [](Frames& frames, nlohmann::json&) { frames[0] = frames[4]; }, 1, "FAIL"},
                   TamperCase{"the recordings out of reach", "day/cam1.avi",
                              [](Frames&, nlohmann::json& manifest) {
                                  // Verify cannot reach the recordings here, so it exits 3 and
                                  // reports the file as not checked against them, rather than
                                  // passing or failing it.
                                  manifest["source_folder"] = "/nonexistent/rec";
                              },
                              3, "not verified against the recordings"},
                   TamperCase{
                       "texts drawn by another renderer", "day/cam1.avi",
                       [](Frames&, nlohmann::json& manifest) { manifest["texts"]["renderer"] = "another"; },
                       4, "stamp not re-checked"}));

// A playlist named .avi is not followed wherever it points, and the media libraries say nothing
// on the user's terminal.
TEST_F(ManifestRunFixture, VerifyReadsAnAviAsAviOnly) {
    // cam2.avi is replaced by an HLS playlist pointing at cam1.avi, and the manifest gets the
    // playlist's hash and size. The file-level checks then pass, and only the reading of the
    // content decides.
    ASSERT_EQ(Scenetool(Convert({"--manifest"})).exitCode, 0);
    const std::filesystem::path avi = Dest() / "day/cam2.avi";
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" +
                                 (Dest() / "day/cam1.avi").string() + "\n#EXT-X-ENDLIST\n";
    std::ofstream(avi, std::ios::binary) << playlist;
    nlohmann::json manifest = nlohmann::json::parse(test_support::ReadText(evidence::ManifestPathFor(avi)));
    const evidence::FileDigest digest = evidence::Sha256OfFile(avi);
    manifest["avi"]["sha256"] = digest.sha256;
    manifest["avi"]["size"] = digest.sizeBytes;
    std::ofstream(evidence::ManifestPathFor(avi)) << manifest.dump(1);
    const auto verified = Scenetool({"verify", avi.string()});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.out.rfind("FAIL", 0), 0u) << verified.out;
    // Nothing may reach stderr, including any output from the media libraries while they read the
    // file.
    EXPECT_TRUE(verified.err.empty()) << verified.err;
}

// The README's commands: convert signs, the standard tool and verify accept the signature.
TEST_F(ManifestRunFixture, SignedManifestsPassTheStandardToolAndVerify) {
    // dir_ is the fixture's TempDir; the key and allowed-signers file stay inside it.
    const std::filesystem::path key = dir_ / "key";
    // Generates an ed25519 key without a passphrase, quietly, with stdin from /dev/null so
    // ssh-keygen cannot wait for input.
    ASSERT_EQ(
        std::system(("ssh-keygen -q -t ed25519 -N '' -C rec -f '" + key.string() + "' </dev/null").c_str()),
        0);
    // Each allowed-signers line gives a principal, then its public key; the key file's own text
    // supplies the key.
    std::ofstream(dir_ / "allowed_signers")
        << "recorder@example.org " << test_support::ReadText(dir_ / "key.pub");
    // Only --sign is passed, yet the test goes on to use the manifest and its signature beside the
    // AVI.
    const auto converted = Scenetool(Convert({"--sign", key.string()}));
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const std::filesystem::path avi = Dest() / "day/cam1.avi";
    ASSERT_TRUE(std::filesystem::exists(evidence::SignaturePathFor(avi)));
    const std::string manifest = evidence::ManifestPathFor(avi).string();
    // The standard tool must accept the signature under the camvex-manifest namespace and the same
    // principal; its output is discarded and only the exit status counts.
    EXPECT_EQ(std::system(("ssh-keygen -Y verify -f '" + (dir_ / "allowed_signers").string() +
                           "' -I recorder@example.org -n camvex-manifest -s '" + manifest + ".sig' < '" +
                           manifest + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto verified =
        Scenetool({"verify", "--allowed-signers", (dir_ / "allowed_signers").string(), avi.string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_NE(verified.out.find("signed by recorder@example.org (SHA256:"), std::string::npos)
        << verified.out;

    // The signature binds the manifest: an edited one fails, and so does a missing signature.
    std::ofstream(manifest, std::ios::app) << " ";
    EXPECT_EQ(Scenetool({"verify", "--allowed-signers", (dir_ / "allowed_signers").string(), avi.string()})
                  .exitCode,
              1);
    // With an allowed-signers file given, a manifest without its signature must fail, not pass as
    // unsigned.
    std::filesystem::remove(evidence::SignaturePathFor(avi));
    EXPECT_EQ(Scenetool({"verify", "--allowed-signers", (dir_ / "allowed_signers").string(), avi.string()})
                  .exitCode,
              1);
}

// Every frame of these codecs is compressed again: verify decodes it and compares it with the
// recorded frame within the codec's error, inter frames and low quality included.
struct CodecCase {
    const char* codec;
    const char* quality;
};

void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.codec << " at " << c.quality; }

class ReencodingVerifyTest : public ManifestRunFixture, public ::testing::WithParamInterface<CodecCase> {};

// Each codec re-compresses every frame; verify must accept the untouched video within the codec's
// error.
TEST_P(ReencodingVerifyTest, UntouchedVideoPasses) {
    std::vector<std::string> convert{
        "convert",   Source().string(),  Dest().string(), "--codec", GetParam().codec,
        "--quality", GetParam().quality, "--fps",         "2",       "--manifest"};
    ASSERT_EQ(Scenetool(convert).exitCode, 0);
    const auto verified = Scenetool({"verify", (Dest() / "day/cam1.avi").string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReencodingVerifyTest,
                         ::testing::Values(CodecCase{"mjpeg", "90"}, CodecCase{"mjpeg", "20"},
                                           CodecCase{"mpeg4", "100"}, CodecCase{"mpeg4", "20"},
                                           CodecCase{"msmpeg4v2", "100"}, CodecCase{"ffv1", "50"}));

// A run that writes manifests leaves no AVI under its final name without its own manifest beside
// it, and repairs one it finds so.
struct RepairCase {
    // One situation at the manifest's place before a --manifest run; fails says whether that run
    // must end without an AVI.
    const char* name;
    bool folderAtManifest;                  // a folder stands where the manifest goes
    std::optional<std::string> earlierRun;  // an earlier run wrote the AVI, with this option
    bool changedAfter;                      // then the AVI was changed
    bool fails;
};

void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }

class ManifestRepairTest : public ManifestRunFixture, public ::testing::WithParamInterface<RepairCase> {};

// Set up the case, check that plan lists the AVI, convert with manifests, then expect either a
// failure with no AVI or an AVI whose manifest matches and verifies.
TEST_P(ManifestRepairTest, NoAviStandsWithoutItsManifest) {
    const std::filesystem::path avi = Dest() / "day/cam2.avi";
    std::filesystem::create_directories(avi.parent_path());
    // Creating a child folder leaves a non-empty folder where the manifest file must go.
    if (GetParam().folderAtManifest)
        std::filesystem::create_directories(evidence::ManifestPathFor(avi) / "x");
    if (GetParam().earlierRun) {
        // The earlier run uses only the given option, so with --no-realtime it writes the AVI
        // without a manifest.
        ASSERT_EQ(Scenetool(Convert({*GetParam().earlierRun})).exitCode, 0);
        ASSERT_TRUE(std::filesystem::exists(avi));
    }
    if (GetParam().changedAfter) {
        std::vector<std::uint8_t> bytes = test_support::ReadFile(avi);
        // XOR with 1 always changes the byte, so the AVI no longer matches the manifest the
        // earlier run wrote.
        bytes[bytes.size() / 2] ^= 0x01;
        test_support::WriteFile(avi, bytes);
    }
    // The plan of such a run lists the AVI, as the run converts it.
    const auto planned = Scenetool({"plan", "--manifest", Source().string(), Dest().string()});
    EXPECT_NE(planned.out.find(avi.string()), std::string::npos) << planned.out;
    // The comparison is false for an empty optional. Only after the run without manifests is a
    // plan without --manifest expected to leave the AVI out.
    if (GetParam().earlierRun == "--no-realtime") {
        const auto withoutManifests = Scenetool({"plan", Source().string(), Dest().string()});
        EXPECT_EQ(withoutManifests.out.find(avi.string()), std::string::npos) << withoutManifests.out;
    }
    const auto converted = Scenetool(Convert({"--manifest"}));
    // On failure no AVI may stand under its final name; the test ends here.
    if (GetParam().fails) {
        EXPECT_NE(converted.exitCode, 0) << converted.out;
        EXPECT_FALSE(std::filesystem::exists(avi));
        return;
    }
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // The repaired or newly written AVI must agree with its manifest before verify is run on it.
    EXPECT_TRUE(evidence::ManifestMatches(avi));
    const auto verified = Scenetool({"verify", avi.string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRepairTest,
    ::testing::Values(RepairCase{"a folder where the manifest goes", true, std::nullopt, false, true},
                      RepairCase{"an AVI written without a manifest", false, "--no-realtime", false, false},
                      RepairCase{"an AVI changed after its manifest", false, "--manifest", true, false}));

// The first AVI of each case must hold cam1's frames, since the test reads its manifest for the
// re-encoding reasons.
INSTANTIATE_TEST_SUITE_P(
    Runs, ConvertManifestTest,
    ::testing::Values(ConvertCase{"one AVI per file", {}, {"day/cam1.avi", "day/cam2.avi"}},
                      ConvertCase{"one AVI per day", {"--one-avi-per-day"}, {"day.avi"}},
                      ConvertCase{"no real time", {"--no-realtime"}, {"day/cam1.avi", "day/cam2.avi"}}));

}  // namespace
}  // namespace camvex
