// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the AVI output tests: synthetic frames, running ffprobe/ffmpeg on a written file,
// and reading the chunks of a RIFF file back.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/Bitmap.h"

#include "ProgramRun.h"
#include "SceneFixtures.h"

namespace avitest {

// A frame with smooth gradients that shift with `frame`, so inter codecs see change and lossy
// codecs stay close to it.
inline camvex::Bitmap PatternFrame(int width, int height, int frame) {
    camvex::Bitmap bitmap(width, height, camvex::PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = static_cast<std::uint8_t>(16 + x * 160 / width + frame * 8);
            row[3 * x + 1] = static_cast<std::uint8_t>(16 + y * 160 / height + frame * 4);
            row[3 * x + 2] =
                static_cast<std::uint8_t>(16 + (x + y) * 160 / (width + height) + (frame * 16) % 64);
        }
    }
    return bitmap;
}

struct ProbedStream {
    int width = 0;
    int height = 0;
    std::string frameRate;  // as ffprobe writes it, "10/1"
    long long decodedFrames = -1;
    std::string codecName;
};

// ffprobe decodes the whole stream and counts the frames it got.
inline std::optional<ProbedStream> Probe(const std::filesystem::path& file) {
    const camvex::test_support::ProgramOutcome result = camvex::test_support::RunTool(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1", file.string()});
    if (result.exitCode != 0) return std::nullopt;
    ProbedStream stream;
    std::size_t start = 0;
    while (start < result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        if (end == std::string::npos) end = result.out.size();
        const std::string line = result.out.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name") stream.codecName = value;
        if (key == "width") stream.width = std::stoi(value);
        if (key == "height") stream.height = std::stoi(value);
        if (key == "r_frame_rate") stream.frameRate = value;
        if (key == "nb_read_frames" && value != "N/A") stream.decodedFrames = std::stoll(value);
    }
    return stream;
}

// Decodes the file with ffmpeg into 24-bit BGR frames, top row first, no row padding.
inline std::string DecodeBgr24(const std::filesystem::path& file) {
    return camvex::test_support::RunTool(
               "ffmpeg", {"-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "bgr24", "-"})
        .out;
}

// The bitmap's pixels without row padding, as DecodeBgr24 gives them.
inline std::string PackedPixels(const camvex::Bitmap& bitmap) {
    std::string pixels;
    for (int y = 0; y < bitmap.Height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(bitmap.Row(y)),
                      static_cast<std::size_t>(bitmap.Width()) * 3);
    }
    return pixels;
}

inline double MeanAbsoluteDifference(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<int>(static_cast<std::uint8_t>(a[i])) -
                        static_cast<int>(static_cast<std::uint8_t>(b[i])));
    }
    return sum / static_cast<double>(a.size());
}

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Where the data of the first chunk with this id lies (searching inside lists), or nothing.
struct Chunk {
    std::size_t dataOffset = 0;
    std::uint32_t sizeBytes = 0;
};

inline std::vector<Chunk> FindChunks(const std::vector<std::uint8_t>& bytes, std::string_view id,
                                     std::size_t begin, std::size_t end) {
    std::vector<Chunk> found;
    std::size_t at = begin;
    while (at + 8 <= end) {
        const std::string_view chunkId(reinterpret_cast<const char*>(bytes.data() + at), 4);
        const std::uint32_t size = Le32(bytes, at + 4);
        if (chunkId == id) found.push_back({at + 8, size});
        if (chunkId == "RIFF" || chunkId == "LIST") {
            const auto inner = FindChunks(bytes, id, at + 12, std::min<std::size_t>(at + 8 + size, end));
            found.insert(found.end(), inner.begin(), inner.end());
        }
        at += 8 + size + (size % 2);
    }
    return found;
}

inline std::vector<Chunk> FindChunks(const std::vector<std::uint8_t>& bytes, std::string_view id) {
    return FindChunks(bytes, id, 0, bytes.size());
}

using TempDir = camvex::test_support::TempDir;

}  // namespace avitest
