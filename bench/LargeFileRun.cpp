// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one AVI of more than 4 GiB through TCompressor (uncompressed 768x576 frames, OpenDML
// segments of 1 GiB), has ffprobe decode it whole and count the frames, and deletes it.
//
// usage: LargeFileRun [folder] [frames]   (default: the temporary folder, 3400 frames = 4.5 GB)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "bitmap/Bitmap.h"
#include "compressor/CompressorList.h"

namespace {

// Each uncompressed frame holds 768 x 576 x 3 = 1,327,104 bytes, so the default 3400 frames come
// to about 4.51e9 bytes, which is past 4 GiB (4,294,967,296).
constexpr int kWidth = 768;
constexpr int kHeight = 576;

}  // namespace

// Returns 0 only when ffprobe reports as many decoded frames as were written. Returns 1 when the
// codec is not listed or the count differs.
int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const int frameCount = argc > 2 ? std::stoi(argv[2]) : 3400;
    const std::filesystem::path file = folder / "camvex-large-run.avi";

    camvex::CompressorUnitStartUp();
    // The codec is looked up by name, and a null result means it is not listed.
    camvex::TCompressor* compressor = camvex::FindCompressor("uncompressed");
    if (compressor == nullptr) {
        std::cerr << "uncompressed codec not listed\n";
        return 1;
    }
    camvex::Bitmap bitmap(kWidth, kHeight, camvex::PixelFormat::Bgr24);
    const auto start = std::chrono::steady_clock::now();
    // The calls follow the same order as the other benches. First the settings, then
    // PrepareCompressor with a bitmap of the output size, then BeginAVI and CompressBegin. Each
    // frame then takes CompressBitmap followed by WriteFrame, and EndAVI comes before CompressEnd.
    compressor->SetActive(true);
    compressor->SetFrameRate(25);
    compressor->PrepareCompressor(bitmap);
    compressor->BeginAVI(file);
    compressor->CompressBegin();
    // Sums what WriteFrame returns for each frame. It is printed beside the file size, so the gap
    // between the two is what the file holds besides those counted bytes.
    std::uint64_t grownBytes = 0;
    for (int frame = 0; frame < frameCount; ++frame) {
        // Every frame different: a bar that moves down the picture.
        std::uint8_t* row = bitmap.Row(frame % kHeight);
        // The fill runs over Stride() bytes, so it covers the whole row storage and not only the
        // 768 x 3 pixel bytes.
        for (std::size_t x = 0; x < bitmap.Stride(); ++x) row[x] = static_cast<std::uint8_t>(frame);
        compressor->CompressBitmap(bitmap);
        grownBytes += static_cast<std::uint64_t>(compressor->WriteFrame());
    }
    compressor->EndAVI();
    compressor->CompressEnd();
    // The time includes setup, EndAVI and CompressEnd, not just the frame writes. The MB/s figure
    // uses 1e6 bytes per MB, while the GiB figure uses 2^30.
    const double writeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto sizeBytes = std::filesystem::file_size(file);
    std::printf("wrote %d frames, %.3f GiB (%llu bytes, frames %llu bytes) in %.1f s (%.0f MB/s)\n",
                frameCount, static_cast<double>(sizeBytes) / (1 << 30),
                static_cast<unsigned long long>(sizeBytes), static_cast<unsigned long long>(grownBytes),
                writeSeconds, static_cast<double>(sizeBytes) / 1e6 / writeSeconds);

    // -count_frames makes ffprobe decode every frame to fill nb_read_frames. Without section
    // wrappers, default=nw=1 prints bare key=value lines, which the check below searches.
    const std::vector<std::string> arguments = {
        "-v",
        "error",
        "-select_streams",
        "v:0",
        "-count_frames",
        "-count_packets",
        "-show_entries",
        "stream=nb_frames,nb_read_frames,nb_read_packets,width,height",
        "-of",
        "default=nw=1",
        file.string()};
    std::string command = "ffprobe";
    for (const std::string& argument : arguments) command += " " + argument;
    const auto probeStart = std::chrono::steady_clock::now();
    const camvex::test_support::ProgramOutcome outcome = camvex::test_support::RunTool("ffprobe", arguments);
    const std::string probed = outcome.out + outcome.err;
    std::printf("%s\n%s(%.1f s)\n", command.c_str(), probed.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - probeStart).count());
    // The file is deleted before the verdict, whether or not it read back whole.
    std::filesystem::remove(file);
    camvex::CompressorUnitShutDown();
    // The trailing newline keeps a short count from matching a longer one. Without it, 340 frames
    // would match "nb_read_frames=3400".
    const bool whole =
        probed.find("nb_read_frames=" + std::to_string(frameCount) + "\n") != std::string::npos;
    std::printf("%s\n", whole ? "read back whole" : "NOT read back whole");
    return whole ? 0 : 1;
}
