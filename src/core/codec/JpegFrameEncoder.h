// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MJPEG frames through libjpeg-turbo's SIMD encoder, straight from 24-bit blue-green-red rows or
// from 4:2:0 planes: full-range 4:2:0 with each chroma sample the mean of its 2x2 block, Huffman tables
// optimised gathered over a whole frame, written directly into the caller's buffer.
//
// Gathering the Huffman statistics costs libjpeg as much again as the rest of the encoding, so
// only the first frame of a sequence and every kTableFrames-th one after it gather them; the
// frames between take the tables of the last gathering frame, completed with long codes for the
// symbols it did not use. Every frame still carries its own tables and decodes alone, and the
// choice depends on the frame's place in the sequence only, so output stays the same run to run.
//
// The frames between gatherings are encoded as two horizontal bands at once, on two threads, and
// joined by a restart marker into one JPEG (every decoder takes restart markers). The split
// depends on the frame size only, never on the processor count. The
// quantiser scale runs 1..31 as in libavcodec's MJPEG encoder and gives the same quantisation table (its
// intra matrix times the scale over 8, DC step 8, one table for all three components), so a quality setting
// keeps meaning the same picture and about the same file size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace camvex {

class YuvFrame;

class JpegFrameEncoder {
public:
    JpegFrameEncoder(int width, int height);
    ~JpegFrameEncoder();
    JpegFrameEncoder(const JpegFrameEncoder&) = delete;
    JpegFrameEncoder& operator=(const JpegFrameEncoder&) = delete;

    // `topRow` is the picture's top row, `strideBytes` leads to the row below (negative for
    // bottom-up rows). Returns the JPEG's byte count; fails (camvex::Exception) when the library
    // refuses or the JPEG does not fit into `output`.
    [[nodiscard]] std::uint32_t Encode(const std::uint8_t* topRow, std::ptrdiff_t strideBytes, int quantiser,
                                       std::span<std::uint8_t> output);

    // The same from YCbCr planes of the frame's size, taken as they are (no colour conversion).
    [[nodiscard]] std::uint32_t EncodePlanes(const YuvFrame& planes, int quantiser,
                                             std::span<std::uint8_t> output);

    // Whether the lower band of a frame is encoded on a thread of its own (the default) or after
    // the upper one on the caller's thread, for every encoder of the process. The bytes are the
    // same either way; a process that shares the cores with others doing the same work (a worker
    // of a conversion with several jobs) spends less processor time without the thread.
    static void SetBandThreads(bool value);

    // Frames from one gathering of Huffman statistics to the next.
    static constexpr int kTableFrames = 16;

    // The 64 quantisation steps (natural order) for a quantiser scale, clamped to 1..255.
    [[nodiscard]] static std::vector<unsigned> QuantisationTable(int quantiser);

private:
    struct Session;
    // A frame's pixels: 24-bit rows, or planes from row `firstRow` on.
    struct Source {
        const std::uint8_t* const* rows = nullptr;
        const YuvFrame* planes = nullptr;
        int firstRow = 0;
    };
    [[nodiscard]] std::size_t MaxBandBytes(int rows) const;
    [[nodiscard]] std::uint32_t EncodeFrame(const Source& source, int quantiser,
                                            std::span<std::uint8_t> output);
    [[nodiscard]] std::size_t EncodeInBands(const Source& source, const std::vector<unsigned>& quant,
                                            std::span<std::uint8_t> output);

    int width_;
    int height_;
    std::vector<const std::uint8_t*> rows_;
    int framesSinceTables_ = 0;
    // Rows of the upper band; 0 where the frame is too small to split.
    int upperRows_ = 0;
    std::vector<std::uint8_t> bands_[2];
    // The completed tables of the last gathering frame: luma DC, chroma DC, luma AC, chroma AC;
    // 16 code counts by length, then the symbols.
    struct Table {
        std::uint8_t bits[17] = {};
        std::uint8_t values[256] = {};
    };
    Table tables_[4];
    std::unique_ptr<Session> sessions_[2];
};

}  // namespace camvex
