// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/SourceFrameWriter.h"

#include <algorithm>
#include <cstring>

#include "base/Errors.h"

namespace camvex::sourcejpeg {
namespace {

// Draw copies sizeof(JBLOCK) bytes between libjpeg block rows and Coefficients arrays in both
// directions, so the two types must be the same size for each copy to cover exactly one block.
static_assert(sizeof(Coefficients) == sizeof(JBLOCK), "edited blocks are copied to and from libjpeg's");

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
// Restart markers run from D0 to D7 and repeat in that order, so these two bounds cover every
// restart marker.
constexpr std::uint8_t kRestart0 = 0xD0;
constexpr std::uint8_t kRestart7 = 0xD7;

// The checks run in a fixed order, so a change of colour count is reported before a size change.
// For example, a 640 x 480 colour first frame followed by a 320 x 240 gray one gives
// GrayAmongColour, not SizeMismatch. Any remaining difference in the components counts as a
// sampling mismatch.
Fallback CompareWithFirst(const BlockLayout& first, const BlockLayout& frame) {
    if (first.components.size() == 3 && frame.components.size() == 1) return Fallback::GrayAmongColour;
    if (first.components.size() == 1 && frame.components.size() == 3) return Fallback::ColourAmongGray;
    if (first.width != frame.width || first.height != frame.height) return Fallback::SizeMismatch;
    if (first.components != frame.components) return Fallback::SamplingMismatch;
    return Fallback::None;
}

// Every shape check in RowSegments ends here, so a caller sees one kind of exception for any
// stream it cannot split.
[[noreturn]] void ThrowShape() { throw Exception("SourceFrameWriter: unexpected JPEG stream layout"); }

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> RowSegments(std::span<const std::uint8_t> jpeg,
                                                             int rowCount) {
    const std::size_t size = jpeg.size();
    // The stream must open with the start-of-image marker and be long enough to hold at least one
    // marker with its length.
    if (size < 4 || jpeg[0] != kMarker || jpeg[1] != 0xD8) ThrowShape();
    std::size_t i = 2;
    // Marker segments up to and including the (single) scan header.
    for (;;) {
        // A segment's length counts its own two length bytes, so the next marker lies 2 + length
        // bytes on. Four bytes must remain for a marker and its length; a length running past the
        // end is caught here on the next pass, or by the scan loop below.
        if (i + 4 > size || jpeg[i] != kMarker) ThrowShape();
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        // A length below 2 cannot even cover the length field, so the stream is rejected.
        if (length < 2) ThrowShape();
        i += 2 + length;
        if (marker == kStartOfScan) break;
    }
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::size_t begin = i;
    // The entropy-coded bytes are scanned one by one. FF 00 is data, a restart marker closes a
    // row, end-of-image closes the last row, and any other marker rejects the stream. Each pair
    // excludes the marker's two bytes.
    while (i + 1 < size) {
        if (jpeg[i] != kMarker) {
            ++i;
            continue;
        }
        const std::uint8_t next = jpeg[i + 1];
        if (next == 0x00) {  // a stuffed 0xFF data byte
            i += 2;
        } else if (next >= kRestart0 && next <= kRestart7) {
            rows.emplace_back(begin, i);
            i += 2;
            begin = i;
        } else if (next == kEndOfImage) {
            rows.emplace_back(begin, i);
            // For example, 30 MCU rows give 29 restart markers and the end-of-image marker, which
            // makes 30 segments. Data that stops without end-of-image falls out of the loop and
            // throws.
            if (static_cast<int>(rows.size()) != rowCount) ThrowShape();
            return rows;
        } else {
            ThrowShape();
        }
    }
    ThrowShape();
}

Fallback SourceFrameWriter::Load(std::span<const std::uint8_t> jpeg) {
    image_.reset();
    scan_.reset();
    fixedEdits_.Clear();
    writeEdits_.Clear();
    whole_.clear();
    rowSegments_.clear();
    perWrite_.clear();
    cachedRegion_.reset();
    // The coefficient image and the scan index are both built over source_, which stays unchanged
    // until the next Load.
    source_.assign(jpeg.begin(), jpeg.end());
    auto image = std::make_unique<CoefficientImage>(source_.data(), source_.size());
    // The layout is fixed before any fallback is checked, so a first frame that is itself rejected
    // still decides what later frames are compared with.
    if (!first_) first_ = image->Layout();
    Fallback reason = image->HeaderFallback();
    if (reason == Fallback::None) reason = CompareWithFirst(*first_, image->Layout());
    if (reason != Fallback::None) return reason;
    // The header alone already made the library warn: the full decoder judges such a stream.
    if (keepScan_ && !image->Damaged()) {
        std::optional<ScanIndex> scan = ScanIndex::Build(source_);
        if (scan && scan->Layout() == image->Layout()) {
            scan_ = std::move(scan);
            image_ = std::move(image);
            return Fallback::None;
        }
    }
    image->ReadCoefficients();
    // A stream the decoder had to patch up is not the camera's picture any more.
    if (image->Damaged() || !image->CodableAsBaseline()) return Fallback::DamagedData;
    image_ = std::move(image);
    return Fallback::None;
}

const BlockLayout& SourceFrameWriter::Layout() const {
    // Before any frame has loaded, callers get a default layout. After a rejected Load, they get
    // the first frame's layout.
    static const BlockLayout kNone;
    if (image_) return image_->Layout();
    return first_ ? *first_ : kNone;
}

void SourceFrameWriter::Reset() {
    // Clearing first_ lets the next Load fix a new size, sampling and colour.
    first_.reset();
    image_.reset();
    scan_.reset();
    fixedEdits_.Clear();
    writeEdits_.Clear();
    whole_.clear();
    rowSegments_.clear();
}

void SourceFrameWriter::DrawFixed(const PixelRect& rect, const BandPainter& painter) {
    if (!image_) throw Exception("SourceFrameWriter.DrawFixed: no frame loaded");
    Draw(rect, painter, nullptr);
    // The fixed drawing changes the blocks every later write starts from, so the cached pixels and
    // the first write's bytes are dropped.
    cachedRegion_.reset();
    whole_.clear();
    rowSegments_.clear();
}

void SourceFrameWriter::Draw(const PixelRect& rect, const BandPainter& painter,
                             std::vector<SavedBlock>* saved) {
    const BlockLayout& layout = image_->Layout();
    const PixelRect box = TouchedPixels(layout, rect);
    if (box.Empty()) return;
    const int mcuWidth = layout.McuWidth();
    const int mcuHeight = layout.McuHeight();
    // The touched pixel box is turned into whole MCUs, rounding the right and bottom edges up. For
    // example, with x = 20, width = 30 and 16-pixel MCUs, the columns run from 1 to (50 + 15) / 16
    // = 4.
    const McuRegion inner{box.x / mcuWidth, box.y / mcuHeight, (box.x + box.width + mcuWidth - 1) / mcuWidth,
                          (box.y + box.height + mcuHeight - 1) / mcuHeight};
    // One MCU around the band lets the decoder upsample chroma at the band's edges as it does
    // in the whole picture.
    const McuRegion context{std::max(0, inner.left - 1), std::max(0, inner.top - 1),
                            std::min(layout.McuColumns(), inner.right + 1),
                            std::min(layout.McuRows(), inner.bottom + 1)};
    Bitmap pixels;
    if (saved == nullptr) {
        pixels = DecodeContext(context);
    } else {
        // The cache is keyed on the context region, and DrawFixed resets it. Fixed drawings never
        // use it, because they change the blocks it was decoded from.
        if (cachedRegion_ != context) {
            cachedPixels_ = DecodeContext(context);
            cachedRegion_ = context;
        }
        pixels = cachedPixels_;
    }
    const int originX = context.left * mcuWidth;
    const int originY = context.top * mcuHeight;
    painter(pixels, originX, originY);

    const int innerX = inner.left * mcuWidth;
    const int innerY = inner.top * mcuHeight;
    // Only the inner MCUs are encoded again, taken at their offset within the decoded context. The
    // size is clipped at the picture's edge: with width 1000 and inner.right 63, 63 * 16 = 1008 is
    // clipped to 1000.
    const std::vector<std::uint8_t> bytes =
        EncodeLikeSource(*image_, pixels, innerX - originX, innerY - originY,
                         std::min(layout.width, inner.right * mcuWidth) - innerX,
                         std::min(layout.height, inner.bottom * mcuHeight) - innerY);
    CoefficientImage redrawn(bytes.data(), bytes.size());
    redrawn.ReadCoefficients();
    for (const BlockRange& range : TouchedBlocks(layout, rect)) {
        const int c = range.component;
        // The redrawn stream begins at inner's top-left corner, so its block coordinates are
        // shifted by inner's MCU offset times the sampling. For example, inner.left 2 with
        // horizontal sampling 2 gives a column offset of 4.
        const int columnOffset = inner.left * layout.components[c].horizontal;
        const int rowOffset = inner.top * layout.components[c].vertical;
        for (int row = range.top; row < range.bottom; ++row) {
            JBLOCKROW replacement = redrawn.BlockRow(c, row - rowOffset);
            // On the scan path, image_ holds no coefficients. Blocks go into edit sets instead,
            // fitted to the component's AC table so that the kept tables can code them.
            if (scan_) {
                BlockEdits& edits = saved == nullptr ? fixedEdits_ : writeEdits_;
                for (int column = range.left; column < range.right; ++column) {
                    Coefficients block;
                    std::memcpy(block.data(), replacement[column - columnOffset], sizeof(JBLOCK));
                    FitToTable(block,
                               scan_->AcEncoder(scan_->Components()[static_cast<std::size_t>(c)].acTable));
                    edits.Set(c, column, row, block);
                }
                continue;
            }
            JBLOCKROW target = image_->BlockRow(c, row);
            for (int column = range.left; column < range.right; ++column) {
                // Each block is saved before it is overwritten, so RestorePerWrite can return the
                // coefficients to the state after the fixed drawing.
                if (saved != nullptr) {
                    SavedBlock block{c, column, row, {}};
                    std::memcpy(block.coefficients.data(), target[column], sizeof(JBLOCK));
                    saved->push_back(block);
                }
                std::memcpy(target[column], replacement[column - columnOffset], sizeof(JBLOCK));
            }
        }
    }
}

Bitmap SourceFrameWriter::DecodeContext(const McuRegion& context) {
    if (!scan_) return DecodeRegion(*image_, context);
    // Written by our own coder, which spares the library's encoder a session: the pixels depend on
    // the coefficients, tables and sampling alone.
    std::vector<std::uint8_t> region;
    // Both edit sets are passed, per-write first. If the kept-region writer declines, the region
    // is written from decoded blocks instead.
    if (!WriteKeptRegionJpeg(*scan_, context, {&writeEdits_, &fixedEdits_}, region)) {
        const RegionBlocks blocks(*scan_, context, {&writeEdits_, &fixedEdits_});
        region = WriteRegionJpeg(*scan_, context, blocks);
    }
    return DecodeJpegPixels(region);
}

void SourceFrameWriter::RestorePerWrite() {
    // Blocks are restored in reverse, so a block saved twice ends with its earliest, untouched
    // content.
    for (auto it = perWrite_.rbegin(); it != perWrite_.rend(); ++it) {
        std::memcpy(image_->BlockRow(it->component, it->row)[it->column], it->coefficients.data(),
                    sizeof(JBLOCK));
    }
    perWrite_.clear();
}

const std::vector<std::uint8_t>& SourceFrameWriter::Write(const PixelRect& rect, const BandPainter& painter) {
    if (!image_) throw Exception("SourceFrameWriter.Write: no frame loaded");
    const BlockLayout& layout = image_->Layout();
    if (scan_) {
        try {
            Draw(rect, painter, &perWrite_);
            // Drawn blocks fit the source's AC tables, and DC tables got the categories they lacked
            // where codes were free; should a table still lack a symbol (a DC table without free
            // codes), every MCU is coded again with the standard tables.
            if (!WriteKeptScan(*scan_, {&writeEdits_, &fixedEdits_}, false, output_))
                if (!WriteKeptScan(*scan_, {&writeEdits_, &fixedEdits_}, true, output_))
                    throw Exception("SourceFrameWriter: the standard tables cannot code the frame");
        } catch (...) {
            // The per-write edits are dropped on success and on failure alike, so each write
            // starts from the fixed drawing only.
            writeEdits_.Clear();
            throw;
        }
        writeEdits_.Clear();
        return output_;
    }
    // The rows are taken from the rectangle alone, before anything is drawn.
    const McuRowSpan rows = McuRowsOf(layout, TouchedPixels(layout, rect));
    try {
        Draw(rect, painter, &perWrite_);
        // The first write encodes the whole frame with its text. wholeRows_ records which rows
        // carry that text, so later writes re-encode those rows too and the old text is removed
        // wherever the new text is not.
        if (whole_.empty()) {
            whole_ = WriteRegion(*image_, {0, 0, layout.McuColumns(), layout.McuRows()}, true);
            rowSegments_.clear();
            wholeRows_ = rows;
            RestorePerWrite();
            return whole_;
        }
        // For example, a first write touching rows 2 to 3 followed by one touching rows 3 to 5
        // re-encodes rows 2 to 5.
        SpliceRows(Union(wholeRows_, rows));
    } catch (...) {
        RestorePerWrite();
        throw;
    }
    RestorePerWrite();
    return output_;
}

// The rows of `rows` encoded again (restart markers reset the DC predictions, so a row's bytes
// depend on its own blocks only) and put between the unchanged rows of the first write.
void SourceFrameWriter::SpliceRows(McuRowSpan rows) {
    const BlockLayout& layout = image_->Layout();
    const int rowCount = layout.McuRows();
    if (rows.Empty()) {
        output_ = whole_;
        return;
    }
    // Found on the first repeated write only: a frame written once never needs them.
    if (rowSegments_.empty()) rowSegments_ = RowSegments(whole_, rowCount);
    const std::vector<std::uint8_t> band =
        WriteRegion(*image_, {0, rows.first, layout.McuColumns(), rows.last}, true);
    // The band is a separate JPEG of only these rows. Only its entropy-coded segments are used;
    // its headers are not.
    const auto bandSegments = RowSegments(band, rows.last - rows.first);
    output_.clear();
    // Everything in whole_ before the first replaced row's data is copied: the headers and the
    // earlier rows with their markers.
    output_.insert(output_.end(), whole_.begin(),
                   whole_.begin() + static_cast<std::ptrdiff_t>(rowSegments_[rows.first].first));
    for (int row = rows.first; row < rows.last; ++row) {
        const auto [begin, end] = bandSegments[row - rows.first];
        output_.insert(output_.end(), band.begin() + static_cast<std::ptrdiff_t>(begin),
                       band.begin() + static_cast<std::ptrdiff_t>(end));
        output_.push_back(kMarker);
        // The marker after row r is restart r mod 8, so row 9 is followed by D1. The last row is
        // followed by end-of-image.
        output_.push_back(row + 1 < rowCount ? static_cast<std::uint8_t>(kRestart0 + row % 8) : kEndOfImage);
    }
    // The tail from the next unchanged row's data onward already carries its own markers and
    // end-of-image.
    if (rows.last < rowCount) {
        output_.insert(output_.end(),
                       whole_.begin() + static_cast<std::ptrdiff_t>(rowSegments_[rows.last].first),
                       whole_.end());
    }
}

}  // namespace camvex::sourcejpeg
