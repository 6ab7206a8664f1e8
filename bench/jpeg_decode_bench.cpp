// SPDX-License-Identifier: GPL-3.0-or-later
// Decode rate of TJPEGImage (load + DecodedBitmap, the conversion run's path per frame) against
// a bare libjpeg-turbo decode of the same frames into one reused buffer. Prints both rates and
// their ratio; the goal is 0.9 or better.
//
//   build/bin/jpeg_decode_bench [WIDTH HEIGHT FRAMES ROUNDS]   (default 640 480 40 10)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bitmap/Bitmap.h"
#include "jpeg/TJPEGImage.h"

namespace {

using Clock = std::chrono::steady_clock;

// A camera-like frame: smooth gradients, a moving bright block and sensor noise.
std::vector<std::uint8_t> MakeFrame(int width, int height, int number, std::mt19937& random) {
    camvex::Bitmap bitmap(width, height, camvex::PixelFormat::Bgr24);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            const bool block =
                std::abs(x - (number * 13) % width) < width / 8 && std::abs(y - height / 2) < height / 6;
            const int base[3] = {block ? 230 : x * 200 / width, block ? 220 : y * 180 / height,
                                 block ? 40 : (x + y) * 120 / (width + height)};
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
        }
    }
    camvex::TJPEGImage image;
    image.Assign(bitmap);
    image.SetJpegQuality(85);
    image.Compress();
    return image.JpegBytes();
}

// The least a program can do with libjpeg-turbo: one decompressor, memory source, BGR rows
// straight into a buffer that is reused for every frame.
class BareDecoder {
public:
    BareDecoder() {
        cinfo_.err = jpeg_std_error(&errors_);
        jpeg_create_decompress(&cinfo_);
    }
    ~BareDecoder() { jpeg_destroy_decompress(&cinfo_); }

    std::uint8_t Decode(const std::vector<std::uint8_t>& jpeg) {
        jpeg_mem_src(&cinfo_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo_, TRUE);
        cinfo_.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo_);
        const std::size_t stride = (cinfo_.output_width * 3 + 3) & ~std::size_t{3};
        pixels_.resize(stride * cinfo_.output_height);
        rows_.resize(cinfo_.output_height);
        for (std::size_t y = 0; y < rows_.size(); ++y) rows_[y] = pixels_.data() + y * stride;
        while (cinfo_.output_scanline < cinfo_.output_height) {
            jpeg_read_scanlines(&cinfo_, rows_.data() + cinfo_.output_scanline,
                                cinfo_.output_height - cinfo_.output_scanline);
        }
        jpeg_finish_decompress(&cinfo_);
        return pixels_[pixels_.size() / 2];
    }

private:
    jpeg_decompress_struct cinfo_{};
    jpeg_error_mgr errors_{};
    std::vector<std::uint8_t> pixels_;
    std::vector<JSAMPROW> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 640;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    const int frameCount = argc > 3 ? std::atoi(argv[3]) : 40;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 10;
    if (width <= 0 || height <= 0 || frameCount <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: jpeg_decode_bench [WIDTH HEIGHT FRAMES ROUNDS]\n");
        return 2;
    }
    std::mt19937 random(42);
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t totalBytes = 0;
    for (int k = 0; k < frameCount; ++k) {
        frames.push_back(MakeFrame(width, height, k, random));
        totalBytes += frames.back().size();
    }

    BareDecoder bare;
    camvex::TJPEGImage image;
    unsigned checksum = 0;
    // The machine is shared: the two decoders take turns frame by frame (alternating which goes
    // first) so both see the same load, and the ratio is the median of the per-frame ratios.
    double bareSeconds = 0;
    double imageSeconds = 0;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const auto& frame = frames[k];
            double bareTime = 0;
            double imageTime = 0;
            for (int turn = 0; turn < 2; ++turn) {
                const auto start = Clock::now();
                if ((turn + k + static_cast<std::size_t>(round)) % 2 == 0) {
                    checksum += bare.Decode(frame);
                    bareTime = std::chrono::duration<double>(Clock::now() - start).count();
                } else {
                    image.LoadJPEG(frame);  // the copy stands in for the archive read handing over the bytes
                    checksum += image.DecodedBitmap().Row(height / 2)[0];
                    imageTime = std::chrono::duration<double>(Clock::now() - start).count();
                }
            }
            bareSeconds += bareTime;
            imageSeconds += imageTime;
            ratios.push_back(bareTime / imageTime);
        }
    }
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                     ratios.end());
    const double medianRatio = ratios[ratios.size() / 2];
    const double decodes = static_cast<double>(frameCount) * rounds;
    const double bareRate = decodes / bareSeconds;
    const double imageRate = decodes / imageSeconds;
    std::printf("frames: %d of %d x %d, %.1f KB each on average (checksum %u)\n", frameCount, width, height,
                static_cast<double>(totalBytes) / frameCount / 1024.0, checksum);
    std::printf("bare libjpeg-turbo decode: %8.1f frames/s\n", bareRate);
    std::printf("TJPEGImage load + decode:  %8.1f frames/s\n", imageRate);
    std::printf("ratio of the totals:       %8.3f\n", imageRate / bareRate);
    std::printf("ratio TJPEGImage / bare:   %8.3f (median per frame; goal >= 0.9)\n", medianRatio);
    return 0;
}
