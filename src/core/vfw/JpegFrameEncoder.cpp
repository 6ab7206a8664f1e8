#include "vfw/JpegFrameEncoder.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

#include "general/Errors.h"

namespace camvex {
namespace {

// libavcodec's MJPEG intra matrix (MPEG-1's default), natural order.
constexpr unsigned kIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};
// libjpeg rounds coefficients to the nearest step where libavcodec rounds towards zero (a dead
// zone of 5/8 step), so at the same steps it keeps more coefficients: files 9 % larger on a
// synthetic test picture (PSNR +1.3 dB) and 10 % on a photo (+0.2 dB). Steps 5/4 as large bring
// both below libavcodec's size at quantiser 4 (PSNR +0.2 dB synthetic, -0.6 dB photo).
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
// library's C frames is not safe, so it longjmps back to Encode's setjmp. No object with a
// destructor lives in the frames between.
struct JpegFrameEncoder::Session {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_destination_mgr destination{};
    bool overflow = false;
    bool created = false;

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
    : width_(width),
      height_(height),
      session_(std::make_unique<Session>()),
      rows_(static_cast<std::size_t>(height)) {
    Session& s = *session_;
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = Session::ErrorExit;
    s.errors.output_message = Session::OutputMessage;
    s.cinfo.client_data = &s;
    s.destination.init_destination = Session::InitDestination;
    s.destination.empty_output_buffer = Session::EmptyOutputBuffer;
    s.destination.term_destination = Session::TermDestination;
    if (setjmp(s.jump) != 0) throw Exception(std::string("JPEG encoder does not start: ") + s.message);
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    s.cinfo.dest = &s.destination;
}

JpegFrameEncoder::~JpegFrameEncoder() {
    if (session_->created) jpeg_destroy_compress(&session_->cinfo);
}

std::uint32_t JpegFrameEncoder::Encode(const std::uint8_t* topRow, std::ptrdiff_t strideBytes, int quantiser,
                                       std::span<std::uint8_t> output) {
    for (int y = 0; y < height_; ++y) rows_[static_cast<std::size_t>(y)] = topRow + strideBytes * y;
    const std::vector<unsigned> table = QuantisationTable(quantiser);
    Session& s = *session_;
    s.overflow = false;
    s.destination.next_output_byte = output.data();
    s.destination.free_in_buffer = output.size();
    if (setjmp(s.jump) != 0) {
        jpeg_abort_compress(&s.cinfo);
        if (s.overflow) throw Exception("Compressed frame larger than the frame buffer");
        throw Exception(std::string("JPEG encoder failed: ") + s.message);
    }
    jpeg_compress_struct& c = s.cinfo;
    c.image_width = static_cast<JDIMENSION>(width_);
    c.image_height = static_cast<JDIMENSION>(height_);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);  // YCbCr, luma 2x2 against chroma 1x1: 4:2:0
    c.dct_method = JDCT_ISLOW;
    jpeg_add_quant_table(&c, 0, table.data(), 100, TRUE);
    for (int component = 0; component < c.num_components; ++component)
        c.comp_info[component].quant_tbl_no = 0;
    const bool gather = framesSinceTables_ == 0;
    c.optimize_coding = gather ? TRUE : FALSE;
    if (!gather) {
        JHUFF_TBL* const targets[4] = {c.dc_huff_tbl_ptrs[0], c.dc_huff_tbl_ptrs[1], c.ac_huff_tbl_ptrs[0],
                                       c.ac_huff_tbl_ptrs[1]};
        for (int t = 0; t < 4; ++t) {
            std::copy(std::begin(tables_[t].bits), std::end(tables_[t].bits), targets[t]->bits);
            std::copy(std::begin(tables_[t].values), std::end(tables_[t].values), targets[t]->huffval);
        }
    }
    jpeg_start_compress(&c, TRUE);
    // libjpeg's row pointers are not const, but it only reads the source rows.
    auto** rows = const_cast<JSAMPARRAY>(reinterpret_cast<const JSAMPLE* const*>(rows_.data()));
    while (c.next_scanline < c.image_height) {
        (void)jpeg_write_scanlines(&c, rows + c.next_scanline, c.image_height - c.next_scanline);
    }
    jpeg_finish_compress(&c);
    if (gather) {
        const JHUFF_TBL* const optimal[4] = {c.dc_huff_tbl_ptrs[0], c.dc_huff_tbl_ptrs[1],
                                             c.ac_huff_tbl_ptrs[0], c.ac_huff_tbl_ptrs[1]};
        for (int t = 0; t < 4; ++t) CompleteTable(*optimal[t], t >= 2, tables_[t].bits, tables_[t].values);
    }
    framesSinceTables_ = (framesSinceTables_ + 1) % kTableFrames;
    return static_cast<std::uint32_t>(output.size() - s.destination.free_in_buffer);
}

}  // namespace camvex
