// SPDX-License-Identifier: GPL-3.0-or-later
// The frame rate a codec stores in its own stream is the AVI's: every listed codec writes a few
// frames at 7, 13 and 25 fps, the stream is copied out of the AVI (ffmpeg -c copy) into its
// elementary format where it has one (the rate then comes from the stream alone) and probed. A codec
// that cannot store the rate is refused before the AVI exists, naming the rates it can store.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "base/Errors.h"
#include "compressor/CompressorList.h"

namespace {

using camvex::CompressorList;
using camvex::TCompressor;

// A size every listed codec takes (whole blocks of 16).
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 3;

struct RateCase {
    int framesPerSecond;
    std::set<std::string> refused;  // the codecs whose streams cannot say this rate
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.framesPerSecond << " fps"; }

// Streams that carry their own rate, and the formats that hold them alone. Streams of other codecs
// carry none; they are copied into NUT, which keeps the timestamps.
const std::map<std::string, std::string> kElementaryFormats = {{"mpeg1video", "mpeg1video"},
                                                               {"mpeg2video", "mpeg2video"},
                                                               {"mpeg4", "m4v"},
                                                               {"h264", "h264"},
                                                               {"hevc", "hevc"},
                                                               {"h263", "h263"},
                                                               {"theora", "ogg"},
                                                               {"dirac", "dirac"},
                                                               {"vp8", "ivf"},
                                                               {"vp9", "ivf"},
                                                               {"av1", "ivf"}};

struct ProbedRate {
    std::string codecName;
    std::string frameRate;  // "25/1"
};

// The first video stream's codec and rate as ffprobe reads them, without decoding the frames.
std::optional<ProbedRate> ProbeRate(const std::filesystem::path& file) {
    const auto result = camvex::test_support::RunTool(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,r_frame_rate", "-of", "default=nw=1", file.string()});
    if (result.exitCode != 0) return std::nullopt;
    ProbedRate probed;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("codec_name=")) probed.codecName = line.substr(11);
        if (line.starts_with("r_frame_rate=")) probed.frameRate = line.substr(13);
    }
    return probed;
}

struct Written {
    std::string name;
    std::filesystem::path file;
    std::string failure;
};

Written WriteAvi(TCompressor& compressor, int framesPerSecond, const avitest::TempDir& folder) {
    Written written{compressor.ShortName(), folder / (compressor.ShortName() + ".avi"), {}};
    try {
        camvex::test_support::WritePatternAvi(compressor, written.file, 7500, framesPerSecond, kFrames,
                                              kWidth, kHeight);
    } catch (const std::exception& error) {
        written.failure = error.what();
        compressor.DiscardAVI();
        compressor.CompressEnd();
    }
    compressor.SetActive(false);
    return written;
}

// What is wrong with a codec's result at this rate; empty when all is right.
std::string Check(const Written& written, const RateCase& c) {
    const std::string rate = std::to_string(c.framesPerSecond);
    if (c.refused.count(written.name) > 0) {
        const std::string reason = written.name + " cannot store " + rate + " fps in its stream; it stores ";
        const std::size_t at = written.failure.find(reason);
        if (at == std::string::npos) return "not refused with the reason: " + written.failure;
        if (std::filesystem::exists(written.file)) return "refused, yet the AVI exists";
        // The list names rates the codec can store, and not this one.
        const std::string rates = ", " + written.failure.substr(at + reason.size());
        if (rates.find(", 25") == std::string::npos) return "25 fps not among " + rates;
        if (rates.find(", " + rate + ",") != std::string::npos) return "the refused rate is listed: " + rates;
        return {};
    }
    if (!written.failure.empty()) return "writing failed: " + written.failure;
    const auto avi = ProbeRate(written.file);
    if (!avi) return "ffprobe cannot read the AVI";
    const auto format = kElementaryFormats.find(avi->codecName);
    const std::string muxer = format == kElementaryFormats.end() ? "nut" : format->second;
    std::filesystem::path copied = written.file;
    copied.replace_extension(muxer);
    const auto copy = camvex::test_support::RunTool(
        "ffmpeg", {"-v", "error", "-i", written.file.string(), "-c", "copy", "-f", muxer, copied.string()});
    if (copy.exitCode != 0) return "ffmpeg -c copy -f " + muxer + " failed: " + copy.err;
    const auto stream = ProbeRate(copied);
    if (!stream) return "ffprobe cannot read the " + muxer + " stream";
    if (stream->frameRate != rate + "/1")
        return "the " + muxer + " stream says " + stream->frameRate + " fps";
    return {};
}

class StreamRateTest : public camvex::test_support::CompressorSuite<::testing::TestWithParam<RateCase>> {};

TEST_P(StreamRateTest, EqualsTheAvisOrTheCodecIsRefusedWithTheReason) {
    const RateCase& c = GetParam();
    ASSERT_FALSE(CompressorList().empty());
    const avitest::TempDir folder;
    std::vector<Written> written;
    for (const auto& compressor : CompressorList())
        written.push_back(WriteAvi(*compressor, c.framesPerSecond, folder));

    // Copying and probing is the slow part: a few ffmpeg processes at a time.
    std::vector<std::string> problems(written.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < written.size(); i = next++) problems[i] = Check(written[i], c);
        });
    }
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_TRUE(problems[i].empty()) << written[i].name << ": " << problems[i];
    }
}

// MPEG-2 stores 30 of the rates 1 to 100 (eight base rates times its extension's fractions), H.263+
// those that divide its 1.8 MHz clock by at most 127: neither stores 7 or 13.
INSTANTIATE_TEST_SUITE_P(Rates, StreamRateTest,
                         ::testing::Values(RateCase{7, {"mpeg2video", "h263p"}},
                                           RateCase{13, {"mpeg2video", "h263p"}}, RateCase{25, {}}));

}  // namespace
