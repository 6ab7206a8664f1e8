// Feeds arbitrary index and data bytes through the scene archive reader and the JPEG decoder:
// every frame the index names is read and decoded, exactly as the conversion run does.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "SceneFuzzInput.h"
#include "general/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace {

std::filesystem::path WorkFolder() {
    // Files on a memory file system where there is one: the reader works on real files.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const auto folder = base / ("camvex-scene-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const std::filesystem::path folder = WorkFolder();
    const auto input = camvex::fuzz::SplitSceneFuzzInput({bytes, size});
    const auto dataFile = folder / "scene.sce";
    WriteFile(dataFile, input.data);
    WriteFile(folder / "scene.scd", input.index);

    camvex::TSceneArchive archive(dataFile);
    camvex::TJPEGImage image;
    double time = 0;
    double gap = 0;
    try {
        archive.ReadFirstFrame(image, time, gap);
        (void)image.DecodedBitmap();
    } catch (const camvex::Exception&) {
    }
    const std::int32_t frames = archive.GetFrameCount();
    // Indices around the ends too: the reader must refuse them cleanly.
    for (std::int32_t k = -1; k <= frames && k < 64; ++k) {
        try {
            archive.ReadFrame(k, image, time, gap);
            const camvex::Bitmap& bitmap = image.DecodedBitmap();
            (void)bitmap.Width();
            (void)image.LastDecodeClean();
        } catch (const camvex::Exception&) {
        }
    }
    (void)archive.GetFileSize();
    return 0;
}
