// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A baseline JPEG read at the level of its entropy-coded bits: the tables it was coded with, the
// scan without its byte stuffing and restart markers, and where every MCU's bits begin together
// with the DC predictions in force there. That is all it takes to copy untouched MCUs bit for bit
// into another stream and to decode any single MCU again; decoding the symbols without
// dequantising or transforming costs a fraction of a full decode.
//
// Only the plain shape cameras write is indexed: one Huffman-coded scan of 8-bit samples holding
// every component (gray or three), tables within baseline limits, restart markers in order, nothing after the
// scan but the end of the image. Everything else is left to the library's full decoder.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sourcejpeg/BlockGeometry.h"
#include "sourcejpeg/EntropyCoding.h"

namespace camvex::sourcejpeg {

// The 64 coefficients of a block in natural (row by row) order, quantised, as libjpeg's JBLOCK.
using Coefficients = std::array<std::int16_t, 64>;

// Position k of the zig-zag sequence is coefficient kZigzag[k] in natural order.
extern const std::array<std::uint8_t, 64> kZigzag;

struct ScanComponent {
    int id = 0;  // as the frame header names it
    int horizontal = 1;
    int vertical = 1;
    int quantTable = 0;
    int dcTable = 0;
    int acTable = 0;
};

// One block of an MCU in coding order: the frame component and the block's offset in the MCU.
struct McuBlock {
    int component = 0;
    int dx = 0;
    int dy = 0;
};

class ScanIndex {
public:
    // The index of the stream, or nothing when it needs the library's full decoder (another
    // shape, or any damage: a code the tables lack, data that ends early or runs on, restart
    // markers out of order, values a baseline stream cannot hold). Every read is bounded by the
    // bytes; memory grows with the bytes actually decoded, not with the size the header claims.
    [[nodiscard]] static std::optional<ScanIndex> Build(std::span<const std::uint8_t> jpeg);

    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    // Frame components in frame order, and the order the scan interleaves them in.
    [[nodiscard]] const std::vector<ScanComponent>& Components() const { return components_; }
    [[nodiscard]] const std::vector<int>& ScanOrder() const { return scanOrder_; }
    // The block layout as BlockGeometry describes it (a gray picture's MCU is one block).
    [[nodiscard]] BlockLayout Layout() const;
    [[nodiscard]] int McuColumns() const { return mcuColumns_; }
    [[nodiscard]] int McuRows() const { return mcuRows_; }
    [[nodiscard]] int McuCount() const { return mcuColumns_ * mcuRows_; }
    [[nodiscard]] const std::vector<McuBlock>& BlocksOfMcu() const { return blocks_; }
    [[nodiscard]] int RestartInterval() const { return restartInterval_; }
    // Quantisation table `t` in zig-zag order as the stream stores it.
    [[nodiscard]] const std::array<std::uint16_t, 64>& QuantTable(int t) const { return quant_[t]; }
    [[nodiscard]] const HuffmanSpec& DcSpec(int t) const { return dcSpec_[t]; }
    [[nodiscard]] const HuffmanSpec& AcSpec(int t) const { return acSpec_[t]; }
    [[nodiscard]] const HuffmanEncoder& DcEncoder(int t) const { return dcEncoder_[t]; }
    [[nodiscard]] const HuffmanEncoder& AcEncoder(int t) const { return acEncoder_[t]; }

    [[nodiscard]] const ScanBits& Bits() const { return bits_; }
    // Bits [McuStart(m), McuEnd(m)) of Bits() code MCU m.
    [[nodiscard]] std::uint64_t McuStart(int mcu) const { return starts_[static_cast<std::size_t>(mcu)]; }
    [[nodiscard]] std::uint64_t McuEnd(int mcu) const;
    // The DC predictions (by frame component) in force where MCU m begins.
    [[nodiscard]] const std::array<std::int16_t, 3>& Predictions(int mcu) const {
        return predictions_[static_cast<std::size_t>(mcu)];
    }
    // The MCU's blocks (BlocksOfMcu() order) decoded to coefficients.
    void DecodeMcu(int mcu, std::span<Coefficients> blocks) const;

private:
    ScanIndex() = default;
    [[nodiscard]] bool ParseHeaders(std::span<const std::uint8_t> jpeg, std::size_t& scanStart);
    [[nodiscard]] bool PrepareTables();
    [[nodiscard]] bool Unstuff(std::span<const std::uint8_t> jpeg, std::size_t scanStart);
    [[nodiscard]] bool IndexMcus();

    int width_ = 0;
    int height_ = 0;
    std::vector<ScanComponent> components_;
    std::vector<int> scanOrder_;
    std::vector<McuBlock> blocks_;
    int mcuColumns_ = 0;
    int mcuRows_ = 0;
    int restartInterval_ = 0;
    std::array<std::array<std::uint16_t, 64>, 4> quant_{};
    std::array<bool, 4> quantDefined_{};
    std::array<HuffmanSpec, 4> dcSpec_;
    std::array<HuffmanSpec, 4> acSpec_;
    std::array<bool, 4> dcDefined_{};
    std::array<bool, 4> acDefined_{};
    std::array<std::shared_ptr<const HuffmanDecoder>, 4> dcDecoder_;
    std::array<std::shared_ptr<const HuffmanDecoder>, 4> acDecoder_;
    std::array<HuffmanEncoder, 4> dcEncoder_;
    std::array<HuffmanEncoder, 4> acEncoder_;

    ScanBits bits_;
    std::vector<std::uint64_t> intervalStarts_;  // in bits; each interval begins on a byte
    std::vector<std::uint64_t> intervalEnds_;    // where its last MCU's bits end
    std::vector<std::uint64_t> starts_;
    std::vector<std::array<std::int16_t, 3>> predictions_;
};

}  // namespace camvex::sourcejpeg
