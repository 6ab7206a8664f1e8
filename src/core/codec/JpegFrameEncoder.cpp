// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/JpegFrameEncoder.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <future>
#include <string>
#include <system_error>

// jpeglib.h needs FILE from <cstdio> first, and jerror.h's macros need jpeglib.h's types.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "base/Errors.h"
#include "bitmap/YuvFrame.h"

namespace camvex {
namespace {

// libavcodec's MJPEG intra matrix (MPEG-1's default), natural order.
constexpr unsigned kIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};
// libjpeg rounds coefficients to the nearest step where libavcodec rounds towards zero (a dead
// zone of 5/8 step), so at the same steps it keeps more coefficients and writes larger files. Steps
// 5/4 as large as libavcodec's bring the files to its size: on the benchmark's moving test picture
// (100 frames, quantiser 4, against libavcodec's MJPEG of the same frames) 0.998 of its size at
// 768 x 576 and 0.992 at 1920 x 1080, with luma PSNR still 0.45 and 0.17 dB above its own (chroma
// 0.5 to 1.5 dB below). Libavcodec's own steps gave 5 % larger files for +0.4 dB.
constexpr unsigned kStepNumerator = 5;
constexpr unsigned kStepDenominator = 4;
// The DC coefficient's step does not follow the scale.
constexpr unsigned kDcStep = 8;

// Code lengths for symbol counts, limited to 16 bits and with no code of all ones (the construction
// of the JPEG standard's annex K.2). Symbols with a count of 0 get no code.
void BuildHuffmanTable(const long (&counts)[256], std::uint8_t (&bits)[17], std::uint8_t (&values)[256]) {
    long freq[257];
    std::copy(std::begin(counts), std::end(counts), freq);
    freq[256] = 1;  // reserves one code point, so no real code is all ones
    int codeSize[257] = {};
    int others[257];
    std::fill(std::begin(others), std::end(others), -1);
    for (;;) {
        int c1 = -1;
        int c2 = -1;
        long v1 = 0;
        long v2 = 0;
        for (int i = 0; i <= 256; ++i) {
            if (freq[i] == 0) continue;
            if (c1 < 0 || freq[i] <= v1) {
                c2 = c1;
                v2 = v1;
                c1 = i;
                v1 = freq[i];
            } else if (c2 < 0 || freq[i] <= v2) {
                c2 = i;
                v2 = freq[i];
            }
        }
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codeSize[c1];
        while (others[c1] >= 0) ++codeSize[c1 = others[c1]];
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) ++codeSize[c2 = others[c2]];
    }
    int lengths[33] = {};
    for (int i = 0; i <= 256; ++i) {
        if (codeSize[i] > 0) ++lengths[std::min(codeSize[i], 32)];
    }
    // Codes longer than 16 bits move up the tree.
    for (int i = 32; i > 16; --i) {
        while (lengths[i] > 0) {
            int j = i - 2;
            while (lengths[j] == 0) --j;
            lengths[i] -= 2;
            ++lengths[i - 1];
            lengths[j + 1] += 2;
            --lengths[j];
        }
    }
    int longest = 16;
    while (lengths[longest] == 0) --longest;
    --lengths[longest];  // the reserved code point
    std::fill(std::begin(bits), std::end(bits), std::uint8_t{0});
    for (int i = 1; i <= 16; ++i) bits[i] = static_cast<std::uint8_t>(lengths[i]);
    int p = 0;
    for (int length = 1; length <= 32; ++length) {
        for (int symbol = 0; symbol < 256; ++symbol) {
            if (codeSize[symbol] == length) values[p++] = static_cast<std::uint8_t>(symbol);
        }
    }
}

// The symbols a baseline table may have to code: DC sizes 0..11; AC end of block, a run of 16
// zeros and every run 0..15 with a size 1..10.
bool Codable(bool ac, int symbol) {
    if (!ac) return symbol <= 11;
    const int size = symbol & 15;
    return symbol == 0x00 || symbol == 0xF0 || (size >= 1 && size <= 10);
}

// A table from a gathering frame's optimal one that codes every symbol: used symbols keep about
// their code length (a count of 2^(16 - length)), unused ones get the longest codes.
void CompleteTable(const JHUFF_TBL& optimal, bool ac, std::uint8_t (&bits)[17], std::uint8_t (&values)[256]) {
    long counts[256] = {};
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int k = 0; k < optimal.bits[length]; ++k) counts[optimal.huffval[p++]] = 1L << (16 - length);
    }
    for (int symbol = 0; symbol < 256; ++symbol) {
        if (counts[symbol] == 0 && Codable(ac, symbol)) counts[symbol] = 1;
    }
    BuildHuffmanTable(counts, bits, values);
}

}  // namespace

// libjpeg reports a fatal error through error_exit, which must not return; throwing through the
// library's C frames is not safe, so it longjmps back to Run's setjmp. No object with a
// destructor lives in the frames between.
struct JpegFrameEncoder::Session {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_destination_mgr destination{};
    bool overflow = false;
    bool created = false;

    Session() {
        cinfo.err = jpeg_std_error(&errors);
        errors.error_exit = ErrorExit;
        errors.output_message = OutputMessage;
        cinfo.client_data = this;
        destination.init_destination = InitDestination;
        destination.empty_output_buffer = EmptyOutputBuffer;
        destination.term_destination = TermDestination;
        if (setjmp(jump) != 0) throw Exception(std::string("JPEG encoder does not start: ") + message);
        jpeg_create_compress(&cinfo);
        created = true;
        cinfo.dest = &destination;
    }
    ~Session() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Encodes `height` rows into a whole JPEG in `output`; returns its byte count. With `tables`
    // the frame takes those Huffman tables, else it gathers optimal ones and leaves them completed
    // in `gathered`.
    std::size_t Run(const Source& source, int width, int height, const std::vector<unsigned>& quant,
                    const Table* tables, Table* gathered, std::span<std::uint8_t> output) {
        overflow = false;
        destination.next_output_byte = output.data();
        destination.free_in_buffer = output.size();
        if (setjmp(jump) != 0) {
            jpeg_abort_compress(&cinfo);
            if (overflow) throw Exception("Compressed frame larger than the frame buffer");
            throw Exception(std::string("JPEG encoder failed: ") + message);
        }
        jpeg_compress_struct& c = cinfo;
        c.image_width = static_cast<JDIMENSION>(width);
        c.image_height = static_cast<JDIMENSION>(height);
        c.input_components = 3;
        c.in_color_space = source.planes != nullptr ? JCS_YCbCr : JCS_EXT_BGR;
        jpeg_set_defaults(&c);  // YCbCr, luma 2x2 against chroma 1x1: 4:2:0
        c.raw_data_in = source.planes != nullptr ? TRUE : FALSE;
        c.dct_method = JDCT_ISLOW;
        jpeg_add_quant_table(&c, 0, quant.data(), 100, TRUE);
        for (int component = 0; component < c.num_components; ++component)
            c.comp_info[component].quant_tbl_no = 0;
        c.optimize_coding = tables == nullptr ? TRUE : FALSE;
        JHUFF_TBL* const huffman[4] = {c.dc_huff_tbl_ptrs[0], c.dc_huff_tbl_ptrs[1], c.ac_huff_tbl_ptrs[0],
                                       c.ac_huff_tbl_ptrs[1]};
        if (tables != nullptr) {
            for (int t = 0; t < 4; ++t) {
                std::copy(std::begin(tables[t].bits), std::end(tables[t].bits), huffman[t]->bits);
                std::copy(std::begin(tables[t].values), std::end(tables[t].values), huffman[t]->huffval);
            }
        }
        jpeg_start_compress(&c, TRUE);
        if (source.planes != nullptr) {
            WritePlanes(*source.planes, source.firstRow);
        } else {
            // libjpeg's row pointers are not const, but it only reads the source rows.
            auto** sourceRows = const_cast<JSAMPARRAY>(reinterpret_cast<const JSAMPLE* const*>(source.rows));
            while (c.next_scanline < c.image_height) {
                (void)jpeg_write_scanlines(&c, sourceRows + c.next_scanline,
                                           c.image_height - c.next_scanline);
            }
        }
        jpeg_finish_compress(&c);
        if (tables == nullptr && gathered != nullptr) {
            for (int t = 0; t < 4; ++t)
                CompleteTable(*huffman[t], t >= 2, gathered[t].bits, gathered[t].values);
        }
        return output.size() - destination.free_in_buffer;
    }

    // The band's rows from `firstRow` of the frame (a multiple of 16) on, an iMCU row of 16 luma
    // and 8 chroma rows per call; the planes' padding covers the last one.
    void WritePlanes(const YuvFrame& planes, int firstRow) {
        JSAMPROW luma[16];
        JSAMPROW blue[8];
        JSAMPROW red[8];
        JSAMPARRAY rows[3] = {luma, blue, red};
        // libjpeg's row pointers are not const, but it only reads the planes.
        const auto row = [&planes](YuvFrame::Plane plane, int y) {
            return const_cast<JSAMPROW>(planes.Row(plane, y));
        };
        while (cinfo.next_scanline < cinfo.image_height) {
            const int top = firstRow + static_cast<int>(cinfo.next_scanline);
            for (int i = 0; i < 16; ++i) luma[i] = row(YuvFrame::kY, top + i);
            for (int i = 0; i < 8; ++i) {
                blue[i] = row(YuvFrame::kCb, top / 2 + i);
                red[i] = row(YuvFrame::kCr, top / 2 + i);
            }
            (void)jpeg_write_raw_data(&cinfo, rows, 16);
        }
    }

    static Session& Of(j_common_ptr cinfo) { return *static_cast<Session*>(cinfo->client_data); }
    static void ErrorExit(j_common_ptr cinfo) {
        Session& session = Of(cinfo);
        cinfo->err->format_message(cinfo, session.message);
        std::longjmp(session.jump, 1);
    }
    static void OutputMessage(j_common_ptr) {}
    static void InitDestination(j_compress_ptr) {}
    // The whole output span is the buffer from the start: running out means the frame does not fit.
    static boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
        Of(reinterpret_cast<j_common_ptr>(cinfo)).overflow = true;
        ERREXIT(cinfo, JERR_BUFFER_SIZE);
        return FALSE;
    }
    static void TermDestination(j_compress_ptr) {}
};

namespace {

std::atomic<bool> bandThreads{true};

// Where a JPEG's scan header starts (its SOS marker) and where its entropy-coded data starts.
struct ScanPosition {
    std::size_t header = 0;
    std::size_t data = 0;
};

ScanPosition FindScan(std::span<const std::uint8_t> jpeg) {
    std::size_t i = 2;  // after SOI
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == 0xDA) return {i, i + 2 + length};
        i += 2 + length;
    }
    throw Exception("JPEG encoder wrote no scan");
}

void Append(std::span<std::uint8_t> output, std::size_t& at, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > output.size() - at) throw Exception("Compressed frame larger than the frame buffer");
    std::copy(bytes.begin(), bytes.end(), output.begin() + static_cast<std::ptrdiff_t>(at));
    at += bytes.size();
}

}  // namespace

void JpegFrameEncoder::SetBandThreads(bool value) { bandThreads = value; }

std::vector<unsigned> JpegFrameEncoder::QuantisationTable(int quantiser) {
    const unsigned scale = static_cast<unsigned>(std::clamp(quantiser, 1, 31));
    std::vector<unsigned> table(64);
    for (std::size_t i = 0; i < 64; ++i) {
        table[i] = std::clamp(kIntraMatrix[i] * scale * kStepNumerator / (8 * kStepDenominator), 1u, 255u);
    }
    table[0] = kDcStep;
    return table;
}

JpegFrameEncoder::JpegFrameEncoder(int width, int height)
    : width_(width), height_(height), rows_(static_cast<std::size_t>(height)) {
    sessions_[0] = std::make_unique<Session>();
    // The upper band: whole MCU rows (16 pixel rows), at least as many as the lower band has (a
    // decoder expects a restart marker after every interval of the upper band's MCUs), and the
    // interval within the 16 bits a DRI segment holds.
    const int mcuColumns = (width + 15) / 16;
    const int upperRows = (height / 2 + 15) / 16 * 16;
    if (upperRows < height && static_cast<long>(upperRows / 16) * mcuColumns <= 0xFFFF) {
        upperRows_ = upperRows;
        sessions_[1] = std::make_unique<Session>();
        bands_[0].resize(MaxBandBytes(upperRows));
        bands_[1].resize(MaxBandBytes(height - upperRows));
    }
}

std::size_t JpegFrameEncoder::MaxBandBytes(int rows) const {
    // Incompressible pixels take under 3 bytes each; headers and tables under 2 KiB.
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(rows) * 4 + 4096;
}

JpegFrameEncoder::~JpegFrameEncoder() = default;

std::uint32_t JpegFrameEncoder::Encode(const std::uint8_t* topRow, std::ptrdiff_t strideBytes, int quantiser,
                                       std::span<std::uint8_t> output) {
    for (int y = 0; y < height_; ++y) rows_[static_cast<std::size_t>(y)] = topRow + strideBytes * y;
    return EncodeFrame(Source{rows_.data(), nullptr, 0}, quantiser, output);
}

std::uint32_t JpegFrameEncoder::EncodePlanes(const YuvFrame& planes, int quantiser,
                                             std::span<std::uint8_t> output) {
    if (planes.Width() != width_ || planes.Height() != height_)
        throw Exception("Frame does not fit the compression sequence");
    return EncodeFrame(Source{nullptr, &planes, 0}, quantiser, output);
}

std::uint32_t JpegFrameEncoder::EncodeFrame(const Source& source, int quantiser,
                                            std::span<std::uint8_t> output) {
    const std::vector<unsigned> quant = QuantisationTable(quantiser);
    const bool gather = framesSinceTables_ == 0;
    std::size_t bytes = 0;
    if (gather || upperRows_ == 0) {
        bytes =
            sessions_[0]->Run(source, width_, height_, quant, gather ? nullptr : tables_, tables_, output);
    } else {
        bytes = EncodeInBands(source, quant, output);
    }
    framesSinceTables_ = (framesSinceTables_ + 1) % kTableFrames;
    return static_cast<std::uint32_t>(bytes);
}

// The two bands are whole JPEGs of their own with the same tables, encoded at once on two threads;
// the frame is the upper band's headers (its height set to the frame's, a restart interval of the
// upper band's MCUs declared), the upper band's entropy-coded data, a restart marker (which resets
// the DC predictions as the lower band's own start did) and the lower band's data.
std::size_t JpegFrameEncoder::EncodeInBands(const Source& source, const std::vector<unsigned>& quant,
                                            std::span<std::uint8_t> output) {
    const int lowerRows = height_ - upperRows_;
    const Source lowerSource{source.rows != nullptr ? source.rows + upperRows_ : nullptr, source.planes,
                             upperRows_};
    const auto encodeLower = [&] {
        return sessions_[1]->Run(lowerSource, width_, lowerRows, quant, tables_, nullptr, bands_[1]);
    };
    std::future<std::size_t> lower;
    try {
        lower = std::async(bandThreads.load() ? std::launch::async : std::launch::deferred, encodeLower);
    } catch (const std::system_error&) {
        // No thread to be had: the lower band follows on this one, to the same bytes.
        lower = std::async(std::launch::deferred, encodeLower);
    }
    std::size_t upperBytes = 0;
    try {
        upperBytes = sessions_[0]->Run(source, width_, upperRows_, quant, tables_, nullptr, bands_[0]);
    } catch (...) {
        lower.wait();
        throw;
    }
    const std::size_t lowerBytes = lower.get();
    const std::span<std::uint8_t> upper(bands_[0].data(), upperBytes);
    const std::span<const std::uint8_t> lowerBand(bands_[1].data(), lowerBytes);
    const ScanPosition upperScan = FindScan(upper);
    const ScanPosition lowerScan = FindScan(lowerBand);
    // The frame's height in the SOF0 segment (FF C0, length, precision, height).
    for (std::size_t i = 2; i + 4 <= upperScan.header;) {
        const std::size_t length = static_cast<std::size_t>(upper[i + 2] << 8 | upper[i + 3]);
        if (upper[i + 1] == 0xC0) {
            upper[i + 5] = static_cast<std::uint8_t>(height_ >> 8);
            upper[i + 6] = static_cast<std::uint8_t>(height_ & 0xFF);
        }
        i += 2 + length;
    }
    const unsigned interval = static_cast<unsigned>(upperRows_ / 16 * ((width_ + 15) / 16));
    const std::uint8_t restartInterval[6] = {0xFF,
                                             0xDD,
                                             0x00,
                                             0x04,
                                             static_cast<std::uint8_t>(interval >> 8),
                                             static_cast<std::uint8_t>(interval & 0xFF)};
    constexpr std::uint8_t kRestart0[2] = {0xFF, 0xD0};
    constexpr std::uint8_t kEndOfImage[2] = {0xFF, 0xD9};
    std::size_t at = 0;
    Append(output, at, upper.first(upperScan.header));
    Append(output, at, restartInterval);
    // Each band ends with its end-of-image marker, which the joined frame has once.
    Append(output, at, upper.subspan(upperScan.header, upperBytes - 2 - upperScan.header));
    Append(output, at, kRestart0);
    Append(output, at, lowerBand.subspan(lowerScan.data, lowerBytes - 2 - lowerScan.data));
    Append(output, at, kEndOfImage);
    return at;
}

}  // namespace camvex
