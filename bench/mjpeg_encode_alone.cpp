// SPDX-License-Identifier: GPL-3.0-or-later
// MJPEG encoding alone: one decoded frame compressed and appended to an AVI file again and again,
// the way a real-time run repeats a frame, but without reading, copying or drawing. Prints frames
// per second; bench/convert_vs_ffmpeg.sh sets the conversion run's writes per second against it.
//
// usage: mjpeg_encode_alone FRAME.jpg COUNT QUALITY_PERCENT OUT.avi

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "compressor/CompressorList.h"
#include "jpeg/TJPEGImage.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: mjpeg_encode_alone FRAME.jpg COUNT QUALITY_PERCENT OUT.avi\n");
        return 2;
    }
    try {
        camvex::CompressorUnitStartUp();
        camvex::TCompressor* compressor = camvex::FindCompressor("mjpeg");
        if (compressor == nullptr) throw camvex::Exception("no MJPEG codec");
        camvex::TJPEGImage image;
        image.LoadFromFile(argv[1]);
        camvex::Bitmap frame;
        frame.AssignAs24Bit(image.DecodedBitmap());
        const int count = std::atoi(argv[2]);
        compressor->SetActive(true);
        compressor->SetQuality(std::atoi(argv[3]) * 100);
        compressor->SetFrameRate(10);
        compressor->PrepareCompressor(frame);
        compressor->BeginAVI(argv[4]);
        compressor->CompressBegin();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            compressor->CompressBitmap(frame);
            (void)compressor->WriteFrame();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        compressor->EndAVI();
        compressor->CompressEnd();
        std::printf("%.1f\n", count / seconds);
        camvex::CompressorUnitShutDown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mjpeg_encode_alone: %s\n", error.what());
        return 1;
    }
    return 0;
}
