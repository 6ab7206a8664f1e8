// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/BitmapFile.h"

#include <array>
#include <fstream>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace camvex {
namespace {

// Palette entries go to the file straight from memory, so each must occupy exactly the four bytes
// of a file entry.
static_assert(sizeof(PaletteEntry) == 4, "palette entries are written as stored");
constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;

}  // namespace

void WriteBitmapFile(const Bitmap& bitmap, std::ostream& stream) {
    const BitmapInfoHeader info = bitmap.InfoHeader();
    // Four bytes per palette colour: with biClrUsed 256 the palette takes 1024 bytes and the
    // pixels start at 14 + 40 + 1024 = 1078; with no palette they start at 54.
    const std::uint32_t paletteBytes = 4 * info.biClrUsed;
    const std::uint32_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
    // Bytes not given here start as zero, which leaves the reserved fields between the size and
    // the offset zero.
    std::array<std::uint8_t, kFileHeaderBytes> fileHeader{'B', 'M'};
    // The file size is the pixel offset plus the pixel bytes the info header reports.
    PutLe32(std::span(fileHeader).subspan(2), pixelOffset + info.biSizeImage);  // bfSize
    PutLe32(std::span(fileHeader).subspan(10), pixelOffset);                    // bfOffBits
    const auto infoBytes = info.ToBytes();
    stream.write(reinterpret_cast<const char*>(fileHeader.data()), fileHeader.size());
    stream.write(reinterpret_cast<const char*>(infoBytes.data()), infoBytes.size());
    if (info.biClrUsed > 0) {
        stream.write(reinterpret_cast<const char*>(bitmap.Palette().data()),
                     static_cast<std::streamsize>(paletteBytes));
    }
    // The file stores the bottom row first.
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        stream.write(reinterpret_cast<const char*>(bitmap.Row(y)),
                     static_cast<std::streamsize>(bitmap.Stride()));
    }
    // A failed write leaves the stream in a failed state, so one check after all the writes
    // catches any of them.
    if (!stream) throw EWriteError("WriteBitmapFile: write failed");
}

void WriteBitmapFile(const Bitmap& bitmap, const std::filesystem::path& fileName) {
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw EFOpenError(fileName.string());
    WriteBitmapFile(bitmap, file);
    // Closing flushes the buffer, and a failure during that flush shows only in the state checked
    // after it.
    file.close();
    if (!file) throw EWriteError("WriteBitmapFile: writing " + fileName.string() + " failed");
}

}  // namespace camvex
