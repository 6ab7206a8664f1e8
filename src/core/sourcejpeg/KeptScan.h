// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A source JPEG written again with some of its blocks replaced, at the speed of copying: the
// output keeps the source's tables, restart interval and the bits of every MCU that holds no
// replaced block; only the MCUs that do are coded again, and after them as many MCUs as it takes
// for the DC predictions to be the source's again (one, unless a block at the MCU's end changed).

#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "sourcejpeg/CoefficientJpeg.h"
#include "sourcejpeg/ScanIndex.h"

namespace camvex::sourcejpeg {

// Blocks drawn over: their new coefficients by component and block position.
class BlockEdits {
public:
    void Set(int component, int column, int row, const Coefficients& coefficients) {
        blocks_[Key(component, column, row)] = coefficients;
    }
    [[nodiscard]] const Coefficients* Find(int component, int column, int row) const {
        const auto found = blocks_.find(Key(component, column, row));
        return found == blocks_.end() ? nullptr : &found->second;
    }
    void Clear() { blocks_.clear(); }
    [[nodiscard]] bool Empty() const { return blocks_.empty(); }
    // Calls visit(component, column, row) for every edited block.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& [key, coefficients] : blocks_)
            visit(static_cast<int>(key >> 48), static_cast<int>(key & 0xFFFFFF),
                  static_cast<int>((key >> 24) & 0xFFFFFF));
    }

private:
    static std::uint64_t Key(int component, int column, int row) {
        return (static_cast<std::uint64_t>(component) << 48) | (static_cast<std::uint64_t>(row) << 24) |
               static_cast<std::uint64_t>(column);
    }
    std::unordered_map<std::uint64_t, Coefficients> blocks_;
};

// Edits to apply, the first that holds a block wins.
using EditLayers = std::initializer_list<const BlockEdits*>;

// The blocks of an MCU-aligned region with the edits in place: component c's blocks row by row,
// Width(c) to a row, the region's top-left block first.
class RegionBlocks {
public:
    RegionBlocks(const ScanIndex& index, const McuRegion& region, EditLayers edits);
    [[nodiscard]] int Width(int component) const { return widths_[static_cast<std::size_t>(component)]; }
    [[nodiscard]] const Coefficients* Row(int component, int row) const {
        return blocks_[static_cast<std::size_t>(component)].data() +
               static_cast<std::size_t>(row) * static_cast<std::size_t>(Width(component));
    }

private:
    std::vector<int> widths_;
    std::vector<std::vector<Coefficients>> blocks_;
};

// The region's blocks as a baseline JPEG of the region alone with the standard tables: what a
// decoder turns into the region's pixels.
[[nodiscard]] std::vector<std::uint8_t> WriteRegionJpeg(const ScanIndex& index, const McuRegion& region,
                                                        const RegionBlocks& blocks);

// The same picture written with the source's tables, the bits of the MCUs without edits copied
// where the DC predictions allow: far less work than coding every block again. False when the
// source's tables cannot code an edited block (WriteRegionJpeg can).
[[nodiscard]] bool WriteKeptRegionJpeg(const ScanIndex& index, const McuRegion& region, EditLayers edits,
                                       std::vector<std::uint8_t>& out);

// Makes a drawn block codable with the AC table: tables optimised for the source picture lack the
// (run, size) pairs it did not need, and a baseline scan has one table for all its MCUs. A
// coefficient whose pair is missing keeps its sign at the largest magnitude a pair of the table
// allows for its run, or becomes 0 when none does. Blocks the table codes stay as they are.
void FitToTable(Coefficients& block, const HuffmanEncoder& ac);

// The indexed stream as a baseline JPEG (JFIF) with the edits in place of the source's blocks.
// False when the source's tables cannot code an MCU that must be coded again (tables optimised
// for the picture lack what was drawn into it); with `recodeAll` every MCU is coded again with
// the standard tables instead, which code everything, so it always succeeds.
[[nodiscard]] bool WriteKeptScan(const ScanIndex& index, EditLayers edits, bool recodeAll,
                                 std::vector<std::uint8_t>& out);

}  // namespace camvex::sourcejpeg
