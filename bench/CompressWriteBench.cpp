// SPDX-License-Identifier: GPL-3.0-or-later
// Compress-and-write rate of TCompressor against the ffmpeg program encoding the same frames with
// the same codec and quality, for MJPEG and the lossless HuffYUV.
//
// usage: CompressWriteBench [frames] [work folder]
// Prints frames per second of both (best of three runs each) and the ratio ours / theirs in time
// (1.0 or less: ours is not slower). Ours includes opening the codec and the file.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "bitmap/Bitmap.h"
#include "codec/CodecDescriptor.h"
#include "compressor/CompressorList.h"

namespace {

constexpr int kWidth = 768;
constexpr int kHeight = 576;
constexpr int kFrameRate = 25;
constexpr int kDistinctFrames = 25;

// Camera-like content: gradients that move, plus fixed sensor noise, so the codec has work to do.
std::vector<camvex::Bitmap> MakeFrames() {
    std::mt19937 random(42);
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto& value : noise) value = static_cast<std::uint8_t>(random() % 24);
    std::vector<camvex::Bitmap> frames;
    for (int f = 0; f < kDistinctFrames; ++f) {
        camvex::Bitmap bitmap(kWidth, kHeight, camvex::PixelFormat::Bgr24);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bitmap.Row(y);
            const std::uint8_t* n = noise.data() + static_cast<std::size_t>(y) * kWidth * 3;
            for (int x = 0; x < kWidth; ++x) {
                row[3 * x + 0] = static_cast<std::uint8_t>(20 + (x + 4 * f) % 200 + n[3 * x]);
                row[3 * x + 1] = static_cast<std::uint8_t>(20 + (y + 2 * f) % 200 + n[3 * x + 1]);
                row[3 * x + 2] = static_cast<std::uint8_t>(20 + ((x + y) / 2 + 6 * f) % 200 + n[3 * x + 2]);
            }
        }
        frames.push_back(std::move(bitmap));
    }
    return frames;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Processor time of this process (user + system): other load on the machine does not count in it.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double realSeconds = 1e9;
    double cpuSeconds = 1e9;
    void Keep(double real, double cpu) {
        realSeconds = std::min(realSeconds, real);
        cpuSeconds = std::min(cpuSeconds, cpu);
    }
};

void RunOurs(camvex::TCompressor& compressor, const std::vector<camvex::Bitmap>& frames, int frameCount,
             std::int32_t quality, const std::filesystem::path& file, Timing& timing) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    compressor.SetActive(true);
    compressor.SetQuality(quality);
    compressor.SetFrameRate(kFrameRate);
    compressor.PrepareCompressor(frames[0]);
    compressor.BeginAVI(file);
    compressor.CompressBegin();
    for (int i = 0; i < frameCount; ++i) {
        compressor.CompressBitmap(frames[static_cast<std::size_t>(i % kDistinctFrames)]);
        (void)compressor.WriteFrame();
    }
    compressor.EndAVI();
    compressor.CompressEnd();
    timing.Keep(Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpuStart);
}

// ffmpeg reads the same frames as raw 24-bit BGR; -benchmark reports its own real and processor
// times, which leave out starting the program.
void RunTheirs(const std::string& codecArguments, const std::filesystem::path& raw,
               const std::filesystem::path& file, std::string& command, Timing& timing) {
    std::vector<std::string> arguments = {
        "-hide_banner", "-nostdin",
        "-benchmark",   "-y",
        "-f",           "rawvideo",
        "-pix_fmt",     "bgr24",
        "-s",           std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "-r",           std::to_string(kFrameRate),
        "-i",           raw.string()};
    std::istringstream codecWords(codecArguments);
    for (std::string word; codecWords >> word;) arguments.push_back(word);
    arguments.push_back(file.string());
    command = "ffmpeg";
    for (const std::string& argument : arguments) command += " " + argument;
    const camvex::test_support::ProgramOutcome outcome = camvex::test_support::RunTool("ffmpeg", arguments);
    const std::string output = outcome.out + outcome.err;
    const std::size_t real = output.find("rtime=");
    const std::size_t user = output.find("utime=");
    const std::size_t system = output.find("stime=");
    if (real == std::string::npos || user == std::string::npos || system == std::string::npos) {
        std::cerr << output;
        return;
    }
    timing.Keep(std::stod(output.substr(real + 6)),
                std::stod(output.substr(user + 6)) + std::stod(output.substr(system + 6)));
}

}  // namespace

int main(int argc, char** argv) {
    const int frameCount = argc > 1 ? std::stoi(argv[1]) : 500;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const auto frames = MakeFrames();

    // The raw input ffmpeg reads: the same frames in the same order, rows top-down, no padding.
    const std::filesystem::path raw = folder / "bench-input.bgr";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < frameCount; ++i) {
            const auto& bitmap = frames[static_cast<std::size_t>(i % kDistinctFrames)];
            for (int y = 0; y < kHeight; ++y)
                out.write(reinterpret_cast<const char*>(bitmap.Row(y)), kWidth * 3);
        }
    }

    camvex::CompressorUnitStartUp();
    constexpr std::int32_t kQuality = 7500;
    const int quantiser = camvex::EncoderQualityValue(camvex::QualityScale::Quantiser, kQuality);
    struct Case {
        const char* codec;
        std::string ffmpegArguments;
    };
    const Case cases[] = {
        {"mjpeg", "-c:v mjpeg -pix_fmt yuvj420p -q:v " + std::to_string(quantiser)},
        // Lossless: ffmpeg picks the same pixel format as ours (the encoder's nearest to 24-bit BGR).
        {"huffyuv", "-c:v huffyuv"},
    };
    std::cout << frameCount << " frames of " << kWidth << "x" << kHeight << ", quality " << kQuality
              << " (MJPEG quantiser " << quantiser << ")\n";
    for (const Case& c : cases) {
        camvex::TCompressor* compressor = camvex::FindCompressor(c.codec);
        if (compressor == nullptr) {
            std::cout << c.codec << ": not listed\n";
            continue;
        }
        const auto oursFile = folder / (std::string("bench-ours-") + c.codec + ".avi");
        const auto theirsFile = folder / (std::string("bench-ffmpeg-") + c.codec + ".avi");
        // Best of three, taken in turns, so that other load on the machine hits both sides alike.
        Timing ours;
        Timing theirs;
        std::string command;
        for (int round = 0; round < 3; ++round) {
            RunOurs(*compressor, frames, frameCount, kQuality, oursFile, ours);
            RunTheirs(c.ffmpegArguments, raw, theirsFile, command, theirs);
        }
        std::printf(
            "%-8s ours %6.1f fps (%5.2f s, cpu %5.2f s, %6.1f MB)  ffmpeg %6.1f fps (%5.2f s, cpu %5.2f s, "
            "%6.1f MB)\n",
            c.codec, frameCount / ours.realSeconds, ours.realSeconds, ours.cpuSeconds,
            static_cast<double>(std::filesystem::file_size(oursFile)) / 1e6, frameCount / theirs.realSeconds,
            theirs.realSeconds, theirs.cpuSeconds,
            static_cast<double>(std::filesystem::file_size(theirsFile)) / 1e6);
        std::printf("         ratio ours/theirs: time %.2f, processor time %.2f\n",
                    ours.realSeconds / theirs.realSeconds, ours.cpuSeconds / theirs.cpuSeconds);
        std::cout << "         ffmpeg command: " << command << "\n";
        if (std::getenv("KEEP_BENCH_FILES") == nullptr) {
            std::filesystem::remove(oursFile);
            std::filesystem::remove(theirsFile);
        }
    }
    if (std::getenv("KEEP_BENCH_FILES") == nullptr) std::filesystem::remove(raw);
    camvex::CompressorUnitShutDown();
    return 0;
}
