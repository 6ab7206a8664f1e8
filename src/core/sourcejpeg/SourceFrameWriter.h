// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes video frames that keep the camera's own compressed picture: only the 8 x 8 blocks under
// the drawn texts are decoded, drawn on and quantised again with the source's own tables and
// sampling; every other block is the source's.
//
// A source of the plain shape cameras write (one baseline Huffman-coded scan, see ScanIndex) keeps
// its scan bits: the frame is the source's stream with the MCUs that hold drawn blocks coded
// again, everything else copied bit for bit, with the source's Huffman tables and restart
// interval. Any other source (progressive, without usable tables, damaged...) is re-assembled
// from its quantised coefficients as baseline JPEG with the standard Huffman tables and a restart
// marker after every MCU row; there the restart markers make repeated writes of one frame cheap:
// the rows the per-write text does not touch are the same bytes in every write, so only that
// text's rows are encoded again.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bitmap/Bitmap.h"
#include "sourcejpeg/BlockGeometry.h"
#include "sourcejpeg/CoefficientJpeg.h"
#include "sourcejpeg/KeptScan.h"
#include "sourcejpeg/ScanIndex.h"

namespace camvex::sourcejpeg {

// Draws onto a piece of the picture: `pixels` hold the picture's pixels from (left, top) on, in
// picture coordinates; what it draws must lie in the rectangle it was given for.
using BandPainter = std::function<void(Bitmap& pixels, int left, int top)>;

class SourceFrameWriter {
public:
    // Without `keepScan` every frame is re-assembled, as this program wrote all kept frames before
    // it copied the camera's scan bits: what a check of such videos makes them again with.
    explicit SourceFrameWriter(bool keepScan = true) : keepScan_(keepScan) {}

    // Takes the next source frame (the bytes are copied). Returns why its coefficients cannot be
    // kept, or Fallback::None. The first frame given after construction or Reset fixes the size,
    // sampling and colour of all later ones. Throws EJPEG for a stream that is no JPEG.
    Fallback Load(std::span<const std::uint8_t> jpeg);

    // Draws what every write of the loaded frame shows (the watermark) under `rect`.
    void DrawFixed(const PixelRect& rect, const BandPainter& painter);

    // One write of the loaded frame with the per-write text (the time stamp) drawn under `rect`
    // (an empty rect draws nothing). The result stays valid until the next call.
    [[nodiscard]] const std::vector<std::uint8_t>& Write(const PixelRect& rect, const BandPainter& painter);

    // Whether the loaded frame keeps the source's scan bits (rather than being re-assembled).
    [[nodiscard]] bool KeepsScan() const { return scan_.has_value(); }
    // The loaded frame's block layout.
    [[nodiscard]] const BlockLayout& Layout() const;
    // Forgets the first frame (a new video begins).
    void Reset();

private:
    struct SavedBlock {
        int component;
        int column;
        int row;
        std::array<JCOEF, DCTSIZE2> coefficients;
    };

    // `saved` null: a fixed drawing. Otherwise the per-write one: the re-assembled path saves the
    // blocks it overwrites there, the scan-keeping path collects its blocks in writeEdits_.
    void Draw(const PixelRect& rect, const BandPainter& painter, std::vector<SavedBlock>* saved);
    [[nodiscard]] Bitmap DecodeContext(const McuRegion& context);
    void RestorePerWrite();
    void SpliceRows(McuRowSpan rows);

    bool keepScan_;
    std::optional<BlockLayout> first_;
    std::vector<std::uint8_t> source_;
    std::unique_ptr<CoefficientImage> image_;  // with its coefficients read unless scan_ is set
    // The scan-keeping path: the source's scan and the blocks drawn over it.
    std::optional<ScanIndex> scan_;
    BlockEdits fixedEdits_;
    BlockEdits writeEdits_;
    std::vector<SavedBlock> perWrite_;
    // The first write of the frame and where each MCU row's entropy-coded bytes lie in it.
    std::vector<std::uint8_t> whole_;
    std::vector<std::pair<std::size_t, std::size_t>> rowSegments_;
    McuRowSpan wholeRows_;
    std::vector<std::uint8_t> output_;
    // The pixels last decoded for a per-write text: every write of a frame starts from the same
    // blocks, so later writes over the same MCUs need not decode them again.
    std::optional<McuRegion> cachedRegion_;
    Bitmap cachedPixels_;
};

// Where each MCU row's entropy-coded bytes lie in a baseline JPEG with a restart marker after
// every row (the markers excluded). Throws camvex::Exception when the stream has another shape.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> RowSegments(std::span<const std::uint8_t> jpeg,
                                                                           int rowCount);

}  // namespace camvex::sourcejpeg
