// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus for the fuzz targets from pictures the program encodes itself:
//   make_fuzz_seeds CORPUS_FOLDER
// Each target gets a folder named after it with a handful of small, valid inputs.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "SceneFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using camvex::test_support::AppendLe32;
using camvex::test_support::ArchiveBytes;
using camvex::test_support::EvenlySpaced;
using camvex::test_support::IndexBytes;
using camvex::test_support::LayOutArchive;
using camvex::test_support::MakeJpeg;

// A scene archive the way a recorder writes it, in the scene fuzzer's input layout
// (4-byte index length, index, data).
Bytes SceneInput(const std::vector<Bytes>& frames) {
    const ArchiveBytes archive = LayOutArchive(EvenlySpaced(frames, 38061.5, 0.2 / 86400.0));
    const Bytes index = IndexBytes(archive.records);
    Bytes input;
    AppendLe32(input, static_cast<std::int32_t>(index.size()));
    input.insert(input.end(), index.begin(), index.end());
    input.insert(input.end(), archive.data.begin(), archive.data.end());
    return input;
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    camvex::test_support::WriteFile(path, bytes);
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    Write(path, Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds CORPUS_FOLDER\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const Bytes colour = MakeJpeg(24, 16);
    const Bytes gray = MakeJpeg(16, 8, {.quality = 60, .gray = true});
    const Bytes progressive = MakeJpeg(20, 12, {.quality = 60, .progressive = true});
    const Bytes noTables = camvex::test_support::StripHuffmanTables(MakeJpeg(16, 16));

    const std::vector<std::pair<std::string, Bytes>> jpegs = {
        {"colour", colour}, {"gray", gray}, {"progressive", progressive}, {"no-huffman", noTables}};
    std::uint8_t settings = 0;
    for (const auto& [name, jpeg] : jpegs) {
        Bytes seed = jpeg;
        seed.push_back(settings++);  // the jpeg fuzzer's last byte picks the decode settings
        Write(corpus / "jpeg_fuzzer" / name, seed);
        Write(corpus / "sourcejpeg_fuzzer" / name, jpeg);
    }
    Write(corpus / "scene_archive_fuzzer" / "three-frames", SceneInput({colour, gray, progressive}));
    Write(corpus / "scene_archive_fuzzer" / "one-frame", SceneInput({noTables}));
    Write(corpus / "scene_archive_fuzzer" / "empty", SceneInput({}));
    WriteText(corpus / "ini_fuzzer" / "window",
              "[General]\nActiveLanguage=GERMAN\n[Integer]\ncamvexAVIForm.QualityValue.ScrollBar=0x5A\n"
              "[Boolean]\ncamvexAVIForm.SkipCheckBox=1\n[String]\ncamvexAVIForm.SourceDirEdit=/rec\n");
    WriteText(corpus / "ini_fuzzer" / "comments",
              "; comment\r\n[ a ]\r\nkey = value ; not a comment\r\n=\r\n[b\r\n");
    std::cout << "seeds written to " << corpus.string() << "\n";
    return 0;
}
