// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/SceneArchiveWriter.h"

#include <array>
#include <limits>

#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "scene/TSceneArchive.h"

namespace camvex {

// The index name comes from IndexFileNameFor, which replaces the name's last character with 'd',
// so "run.sce" pairs with "run.scd".
SceneArchiveWriter::SceneArchiveWriter(const std::filesystem::path& dataFileName)
    : dataFileName_(dataFileName), indexFileName_(TSceneArchive::IndexFileNameFor(dataFileName)) {
    // The extension is checked before either file is opened, so a wrong name creates or truncates
    // nothing.
    if (!TSceneArchive::HasSceneExtension(dataFileName)) throw Exception("Wrong Extension in TSceneArchive");
    data_.open(dataFileName_, std::ios::binary | std::ios::trunc);
    if (!data_) throw EFOpenError(dataFileName_.string());
    index_.open(indexFileName_, std::ios::binary | std::ios::trunc);
    if (!index_) throw EFOpenError(indexFileName_.string());
}

void SceneArchiveWriter::AppendFrame(std::span<const std::uint8_t> jpegBytes, double captureTime,
                                     double intervalDays) {
    const auto sizeBytes = static_cast<std::int64_t>(jpegBytes.size());
    // Every offset and size of the format is a signed 32-bit number.
    if (dataSizeBytes_ + 4 + sizeBytes > std::numeric_limits<std::int32_t>::max()) {
        throw EWriteError("SceneArchiveWriter: " + dataFileName_.string() + " would exceed 2 GiB");
    }
    const auto lengthBytes = LeBytes(static_cast<std::uint32_t>(sizeBytes));
    data_.write(reinterpret_cast<const char*>(lengthBytes.data()), lengthBytes.size());
    data_.write(reinterpret_cast<const char*>(jpegBytes.data()),
                static_cast<std::streamsize>(jpegBytes.size()));
    // The data is flushed and checked before the index record is written, so a failed frame write
    // throws without adding a record.
    data_.flush();
    if (!data_) throw EWriteError("SceneArchiveWriter: writing " + dataFileName_.string() + " failed");

    SceneIndexRecord record;
    // The offset points past the length prefix: a first frame of 1000 bytes gets offset 4, and the
    // next frame gets offset 1008.
    record.DataOffset = static_cast<std::int32_t>(dataSizeBytes_ + 4);
    record.DataSize = static_cast<std::int32_t>(sizeBytes);
    record.Interval = intervalDays;
    record.CaptureTime = captureTime;
    const auto recordBytes = record.ToBytes();
    index_.write(reinterpret_cast<const char*>(recordBytes.data()), recordBytes.size());
    index_.flush();
    if (!index_) throw EWriteError("SceneArchiveWriter: writing " + indexFileName_.string() + " failed");
    // The counters advance only after both writes succeeded.
    dataSizeBytes_ += 4 + sizeBytes;
    ++frameCount_;
}

void SceneArchiveWriter::Close() {
    // Returns at once once the files are closed, so a second call does nothing.
    if (!data_.is_open()) return;
    data_.close();
    // A failure here means buffered bytes could not be written.
    if (data_.fail()) throw EWriteError("SceneArchiveWriter: closing " + dataFileName_.string() + " failed");
    index_.close();
    if (index_.fail())
        throw EWriteError("SceneArchiveWriter: closing " + indexFileName_.string() + " failed");
}

}  // namespace camvex
