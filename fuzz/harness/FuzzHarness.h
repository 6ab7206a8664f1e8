// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each fuzz target does with one input, shared with the regression test that replays every
// input a fuzzer ever found a fault with (tests/robustness). Each function returns normally for any
// input the program handles; a fault shows as a sanitizer report or a crash.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SceneFuzzInput.h"
#include "base/Errors.h"
#include "config/IniDocument.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex::fuzz {

// How much work one input may cost. A fuzzer explores only while each input takes microseconds, so
// it skips pictures over one megapixel (as libjpeg-turbo's own targets do); the regression replay
// decodes everything, so the program's real limits stay covered by the stored inputs.
enum class WorkBound { Explore, Full };

inline constexpr std::int64_t kExploreMaxPixels = 1'000'000;

// Whether the picture loaded into the image may be decoded under the bound.
inline bool WithinBound(TJPEGImage& image, WorkBound bound) {
    if (bound == WorkBound::Full) return true;
    return static_cast<std::int64_t>(image.Width()) * image.Height() <= kExploreMaxPixels;
}

inline void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The reader works on real files; a memory file system keeps that fast.
inline std::filesystem::path SceneWorkFolder() {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto folder = base / ("camvex-scene-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Reads and decodes every frame the index names, the way the conversion run does, plus the indices
// just outside the archive, which the reader must refuse cleanly.
inline void RunSceneArchiveInput(std::span<const std::uint8_t> input, WorkBound bound) {
    static const std::filesystem::path folder = SceneWorkFolder();
    const auto parts = SplitSceneFuzzInput(input);
    const auto dataFile = folder / "scene.sce";
    WriteWholeFile(dataFile, parts.data);
    WriteWholeFile(folder / "scene.scd", parts.index);

    TSceneArchive archive(dataFile);
    TJPEGImage image;
    double time = 0;
    double gap = 0;
    try {
        archive.ReadFirstFrame(image, time, gap);
        if (WithinBound(image, bound)) (void)image.DecodedBitmap();
    } catch (const Exception&) {
    }
    const std::int32_t frames = archive.GetFrameCount();
    for (std::int32_t k = -1; k <= frames && k < 64; ++k) {
        try {
            archive.ReadFrame(k, image, time, gap);
            if (!WithinBound(image, bound)) continue;
            (void)image.DecodedBitmap().Width();
            (void)image.LastDecodeClean();
        } catch (const Exception&) {
        }
    }
    (void)archive.GetFileSize();
}

// One JPEG frame; its last byte picks the decode settings, so the corpus explores them with the data.
inline void RunJpegInput(std::span<const std::uint8_t> input, WorkBound bound) {
    if (input.empty()) return;
    const std::uint8_t settings = input.back();
    TJPEGImage image;
    image.SetPaletteOutput((settings & 1) != 0);
    image.SetFastDecode((settings & 2) != 0);
    image.SetShowProgressive((settings & 4) != 0);
    image.SetForceGray((settings & 8) != 0);
    image.SetScaleShift((settings >> 4) & 3);
    try {
        image.LoadJPEG(std::vector<std::uint8_t>(input.begin(), input.end() - 1));
        if (!WithinBound(image, bound)) return;
        (void)image.DecodedBitmap();
        (void)image.LastDecodeClean();
    } catch (const Exception&) {
    }
}

// A configuration file: parse, read typed values, write one back; the written key must survive a
// round trip through the text.
inline void RunIniInput(std::span<const std::uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    IniDocument document = IniDocument::FromText(text);
    (void)document.ReadInteger("Integer", "camvexAVIForm.QualityValue.ScrollBar", 90);
    (void)document.ReadBool("Boolean", "camvexAVIForm.SkipCheckBox", true);
    (void)document.ReadString("String", "camvexAVIForm.SourceDirEdit", "");
    (void)ParseIniInteger(text.substr(0, 64));

    const std::string value(text.substr(0, std::min<std::size_t>(text.find('\n'), 200)));
    document.SetValue("String", "Fuzz.Value", value);
    const IniDocument reread = IniDocument::FromText(document.ToText());
    if (!reread.Value("string", "FUZZ.value")) std::abort();  // a written key vanished
}

}  // namespace camvex::fuzz
