// Writes the seed corpus for the fuzz targets from pictures the program encodes itself:
//   make_fuzz_seeds CORPUS_FOLDER
// Each target gets a folder named after it with a handful of small, valid inputs.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "SceneFuzzInput.h"
#include "bitmap/Bitmap.h"
#include "jpeg/TJPEGImage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes EncodeFrame(int width, int height, int seed, bool gray, bool progressive) {
    camvex::Bitmap bitmap(width, height, camvex::PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 7 + seed);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 5 + seed);
            row[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) + seed);
        }
    }
    camvex::TJPEGImage image;
    image.Assign(bitmap);
    image.SetJpegQuality(50);
    image.SetForceGray(gray);
    image.SetProgressiveFile(progressive);
    image.Compress();
    return image.JpegBytes();
}

// Motion-JPEG cameras leave the Huffman tables out: drop every DHT segment.
Bytes WithoutHuffmanTables(const Bytes& jpeg) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA) break;  // entropy-coded data follows: copy the rest
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return out;
}

void PutLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutDouble(Bytes& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutLe(out, bits, 8);
}

// A scene archive the way a recorder writes it, in the fuzzer's input layout.
Bytes SceneInput(const std::vector<Bytes>& frames) {
    Bytes index;
    Bytes data;
    double time = 38061.5;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        PutLe(data, frames[k].size(), 4);
        const std::size_t offset = data.size();
        data.insert(data.end(), frames[k].begin(), frames[k].end());
        const double interval = k == 0 ? 0.0 : 0.2 / 86400.0;
        time += interval;
        PutLe(index, offset, 4);
        PutLe(index, frames[k].size(), 4);
        PutDouble(index, interval);
        PutDouble(index, time);
    }
    Bytes input;
    PutLe(input, index.size(), 4);
    input.insert(input.end(), index.begin(), index.end());
    input.insert(input.end(), data.begin(), data.end());
    return input;
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds CORPUS_FOLDER\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const Bytes colour = EncodeFrame(24, 16, 1, false, false);
    const Bytes gray = EncodeFrame(16, 8, 2, true, false);
    const Bytes progressive = EncodeFrame(20, 12, 3, false, true);
    const Bytes noTables = WithoutHuffmanTables(EncodeFrame(16, 16, 4, false, false));

    const std::vector<std::pair<std::string, Bytes>> jpegs = {
        {"colour", colour}, {"gray", gray}, {"progressive", progressive}, {"no-huffman", noTables}};
    std::uint8_t settings = 0;
    for (const auto& [name, jpeg] : jpegs) {
        Bytes seed = jpeg;
        seed.push_back(settings++);  // the jpeg fuzzer's last byte picks the decode settings
        Write(corpus / "jpeg_fuzzer" / name, seed);
    }
    Write(corpus / "scene_archive_fuzzer" / "three-frames", SceneInput({colour, gray, progressive}));
    Write(corpus / "scene_archive_fuzzer" / "one-frame", SceneInput({noTables}));
    Write(corpus / "scene_archive_fuzzer" / "empty", SceneInput({}));
    std::cout << "seeds written to " << corpus.string() << "\n";
    return 0;
}
