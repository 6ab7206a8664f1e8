// SPDX-License-Identifier: GPL-3.0-or-later
// Source-preserving MJPEG against decode-draw-encode: time per source frame (first write, with
// watermark and time stamp), time per repetition (a later write of the same frame with another
// time stamp) and output size against the sources, at 768 x 576 and 1920 x 1080. The sources are
// camera-like: baseline 4:2:0, quality 80, standard Huffman tables, with texture in every block (the
// test suite's source pictures).
// Drawing is a stripe pattern over the texts' rectangles (the glyph drawing costs both paths the
// same and is left out).
//
// Each path runs ROUNDS times, alternating, and the best round counts (the machine is shared).
//
// usage: source_preserving_bench [FRAMES=20] [REPETITIONS=10] [ROUNDS=3]

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "SourceJpegFixtures.h"
#include "avi/AviWriter.h"
#include "bitmap/Bitmap.h"
#include "codec/CodecInfo.h"
#include "compressor/CompressorList.h"
#include "compressor/TCompressor.h"
#include "jpeg/TJPEGImage.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace {

using camvex::Bitmap;
using camvex::PixelFormat;
using camvex::sourcejpeg::PixelRect;
using camvex::test_support::MakeSourceJpeg;
using camvex::test_support::MakeStreetPicture;
using camvex::test_support::SourceKind;
using Clock = std::chrono::steady_clock;

// The rect is in picture coordinates, while pixels holds a region whose top-left pixel is (left,
// top), hence the subtraction. The rect must lie inside that region. Columns alternate in pairs: x
// 0 and 1 are white, 2 and 3 are black.
void Stripes(Bitmap& pixels, int left, int top, const PixelRect& rect) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            std::uint8_t* pixel = pixels.Row(y - top) + 3 * (x - left);
            pixel[0] = pixel[1] = pixel[2] = (x / 2) % 2 == 0 ? 255 : 0;
        }
    }
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Averages of one source path run: milliseconds per first write and per repetition, and the bytes
// of the first writes.
struct Figures {
    double perFrameMs = 0;
    double perRepetitionMs = 0;
    std::uint64_t bytes = 0;  // frames of the first writes
};

// The time stamp of write i: "[i/t]" grows by a digit's width when i gains a digit (digits have
// one width in the fonts used).
PixelRect StampRect(int width, int height, int repetition) {
    // Counts the digits of repetition + 1: 0 gives 1 digit, 9 gives 2, 99 gives 3, and anything
    // larger also gives 3. The right edge is always width - 2. At 768 x 576 with repetition 0, the
    // rect is x 609, y 561, 157 x 13.
    const int digits = repetition + 1 < 10 ? 1 : (repetition + 1 < 100 ? 2 : 3);
    return {width - 152 - 7 * digits, height - 15, 150 + 7 * digits, 13};
}
// The watermark is identical on every frame, so the source-preserving path draws it once per
// source via DrawFixed.
const PixelRect kWatermark{1, 1, 121, 13};

// Writes the AVI directly through AviWriter with an MJPG video stream at dwRate / dwScale = 10 / 1
// frames per second. The stream is set before any frame is written.
Figures SourcePreserving(const std::vector<std::vector<std::uint8_t>>& sources, int width, int height,
                         int repetitions, const std::filesystem::path& avi) {
    camvex::AviWriter writer(avi);
    camvex::AviStreamInfo info;
    info.fccType = camvex::MakeFourCC("vids");
    info.fccHandler = camvex::MakeFourCC("MJPG");
    info.dwScale = 1;
    info.dwRate = 10;
    camvex::BitmapInfoHeader format;
    format.biWidth = width;
    format.biHeight = height;
    format.biBitCount = 24;
    format.biCompression = camvex::MakeFourCC("MJPG");
    const auto formatBytes = format.ToBytes();
    writer.SetStream(info, formatBytes);
    camvex::sourcejpeg::SourceFrameWriter frames;
    Figures figures;
    Clock::duration firstWrites{};
    Clock::duration laterWrites{};
    // Frame positions run on across all sources. With 20 sources and 10 repetitions they go from 0
    // to 219.
    std::int64_t position = 0;
    for (const auto& source : sources) {
        auto start = Clock::now();
        // Any result other than Fallback::None aborts the bench, because the figures would then no
        // longer be of the source-preserving path.
        if (frames.Load(source) != camvex::sourcejpeg::Fallback::None) throw camvex::Exception("fallback");
        frames.DrawFixed(kWatermark, [](Bitmap& p, int l, int t) { Stripes(p, l, t, kWatermark); });
        const PixelRect stamp = StampRect(width, height, 0);
        // Only the stamp is drawn per write, since the watermark was fixed above. The size counts
        // only this first write, so the comparison is one output frame per source.
        const auto& first = frames.Write(stamp, [&](Bitmap& p, int l, int t) { Stripes(p, l, t, stamp); });
        writer.WriteFrame(position++, first, true);
        figures.bytes += first.size();
        firstWrites += Clock::now() - start;
        // The clock restarts here, so repetitions are timed apart from the first write.
        start = Clock::now();
        for (int i = 1; i <= repetitions; ++i) {
            const PixelRect later = StampRect(width, height, i);
            writer.WriteFrame(position++,
                              frames.Write(later, [&](Bitmap& p, int l, int t) { Stripes(p, l, t, later); }),
                              true);
        }
        laterWrites += Clock::now() - start;
    }
    // Finish lies outside both timed spans.
    writer.Finish();
    figures.perFrameMs = Milliseconds(firstWrites) / static_cast<double>(sources.size());
    // Divided by the total number of repetitions, e.g. 20 x 10 = 200 by default.
    figures.perRepetitionMs = Milliseconds(laterWrites) / static_cast<double>(sources.size() * repetitions);
    return figures;
}

// The conversion run's way: decode, copy into the work bitmap, draw, compress with the MJPEG codec.
Figures DecodeDrawEncode(const std::vector<std::vector<std::uint8_t>>& sources, int width, int height,
                         int repetitions, const std::filesystem::path& avi) {
    // Quality 7500 is the setting the report prints as "quality 75".
    camvex::TCompressor* compressor = camvex::FindCompressor("mjpeg");
    if (compressor == nullptr) throw camvex::Exception("no MJPEG codec");
    compressor->SetActive(true);
    compressor->SetQuality(7500);
    compressor->SetFrameRate(10);
    Figures figures;
    Clock::duration firstWrites{};
    Clock::duration laterWrites{};
    Bitmap work;
    bool begun = false;
    for (const auto& source : sources) {
        auto start = Clock::now();
        camvex::TJPEGImage image;
        image.LoadJPEG(source);
        work.AssignAs24Bit(image.DecodedBitmap());
        // The codec is started on the first decoded picture, because PrepareCompressor takes a
        // bitmap of the output format. Later sources reuse the open file.
        if (!begun) {
            compressor->PrepareCompressor(work);
            compressor->BeginAVI(avi.string());
            compressor->CompressBegin();
            begun = true;
        }
        // The origin is 0, 0 because work is the whole picture.
        Stripes(work, 0, 0, kWatermark);
        Stripes(work, 0, 0, StampRect(width, height, 0));
        compressor->CompressBitmap(work);
        figures.bytes += compressor->WriteFrame();
        firstWrites += Clock::now() - start;
        start = Clock::now();
        for (int i = 1; i <= repetitions; ++i) {
            // Each repetition copies the decoded picture afresh. Otherwise the previous stamp's
            // stripes, whose rect width changes with the digit count, would stay in the frame.
            work.AssignAs24Bit(image.DecodedBitmap());
            Stripes(work, 0, 0, kWatermark);
            Stripes(work, 0, 0, StampRect(width, height, i));
            compressor->CompressBitmap(work);
            (void)compressor->WriteFrame();
        }
        laterWrites += Clock::now() - start;
    }
    // EndAVI comes before CompressEnd, in the same order as the other benches.
    compressor->EndAVI();
    compressor->CompressEnd();
    figures.perFrameMs = Milliseconds(firstWrites) / static_cast<double>(sources.size());
    figures.perRepetitionMs = Milliseconds(laterWrites) / static_cast<double>(sources.size() * repetitions);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int frameCount = argc > 1 ? std::atoi(argv[1]) : 20;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 10;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // Keeps the lower of each time. The bytes stay those of the first round.
    auto best = [](Figures a, const Figures& b) {
        a.perFrameMs = std::min(a.perFrameMs, b.perFrameMs);
        a.perRepetitionMs = std::min(a.perRepetitionMs, b.perRepetitionMs);
        return a;
    };
    try {
        camvex::CompressorUnitStartUp();
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        for (const auto& [width, height] : {std::pair{768, 576}, std::pair{1920, 1080}}) {
            std::vector<std::vector<std::uint8_t>> sources;
            std::uint64_t sourceBytes = 0;
            for (int i = 0; i < frameCount; ++i) {
                // Each source index gives a different picture, all of the default SourceKind.
                sources.push_back(MakeSourceJpeg(MakeStreetPicture(width, height, i), SourceKind{}));
                sourceBytes += sources.back().size();
            }
            Figures preserving =
                SourcePreserving(sources, width, height, repetitions, folder / "camvex-bench-sp.avi");
            Figures reencoding =
                DecodeDrawEncode(sources, width, height, repetitions, folder / "camvex-bench-mj.avi");
            // The first round ran above, so the total is rounds runs per path. A rounds value of 1
            // or less means a single run.
            for (int round = 1; round < rounds; ++round) {
                preserving = best(preserving, SourcePreserving(sources, width, height, repetitions,
                                                               folder / "camvex-bench-sp.avi"));
                reencoding = best(reencoding, DecodeDrawEncode(sources, width, height, repetitions,
                                                               folder / "camvex-bench-mj.avi"));
            }
            std::printf("%dx%d, %d source frames (%.1f KiB each), %d repetitions each\n", width, height,
                        frameCount, static_cast<double>(sourceBytes) / frameCount / 1024.0, repetitions);
            std::printf(
                "  source-preserving : %6.2f ms/frame  %6.3f ms/repetition  size %+.1f %% vs sources\n",
                preserving.perFrameMs, preserving.perRepetitionMs,
                100.0 * (static_cast<double>(preserving.bytes) / static_cast<double>(sourceBytes) - 1.0));
            std::printf(
                "  decode-draw-encode: %6.2f ms/frame  %6.3f ms/repetition  size %+.1f %% vs sources (MJPEG, "
                "quality 75)\n",
                reencoding.perFrameMs, reencoding.perRepetitionMs,
                100.0 * (static_cast<double>(reencoding.bytes) / static_cast<double>(sourceBytes) - 1.0));
            // Re-encoding time over source-preserving time, so values above 1 mean
            // source-preserving is faster.
            std::printf("  speed-up          : %6.2f x per frame, %6.1f x per repetition\n",
                        reencoding.perFrameMs / preserving.perFrameMs,
                        reencoding.perRepetitionMs / preserving.perRepetitionMs);
            // Both file names are reused across rounds and sizes, and are removed after each size.
            std::filesystem::remove(folder / "camvex-bench-sp.avi");
            std::filesystem::remove(folder / "camvex-bench-mj.avi");
        }
        camvex::CompressorUnitShutDown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "source_preserving_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
