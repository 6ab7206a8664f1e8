// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test helpers: raw files and scene archives written on the spot (and the temporary folder to hold them).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "TempDir.h"
#include "scene/SceneArchiveWriter.h"
#include "scene/SceneIndexRecord.h"

namespace camvex::test_support {

inline void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The bytes of an index file holding these records.
inline std::vector<std::uint8_t> IndexBytes(const std::vector<SceneIndexRecord>& records) {
    std::vector<std::uint8_t> bytes;
    for (const SceneIndexRecord& record : records) {
        const auto recordBytes = record.ToBytes();
        bytes.insert(bytes.end(), recordBytes.begin(), recordBytes.end());
    }
    return bytes;
}

inline void AppendLe32(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

struct FrameRecipe {
    std::vector<std::uint8_t> jpeg;
    double captureTime = 0;
    double intervalDays = 0;
};

// These pictures stamped as a recorder does: the first at `startTime` with no interval, each next one
// `intervalDays` after the one before.
inline std::vector<FrameRecipe> EvenlySpaced(const std::vector<std::vector<std::uint8_t>>& jpegs,
                                             double startTime, double intervalDays) {
    std::vector<FrameRecipe> frames;
    double time = startTime;
    for (const std::vector<std::uint8_t>& jpeg : jpegs) {
        const double interval = frames.empty() ? 0.0 : intervalDays;
        time += interval;
        frames.push_back({jpeg, time, interval});
    }
    return frames;
}

// A scene archive's two files as a recorder lays them out: each frame behind its 4-byte length in the
// data file, one index record per frame pointing at the frame's bytes.
struct ArchiveBytes {
    std::vector<std::uint8_t> data;
    std::vector<SceneIndexRecord> records;
};

inline ArchiveBytes LayOutArchive(const std::vector<FrameRecipe>& frames) {
    ArchiveBytes archive;
    for (const FrameRecipe& frame : frames) {
        AppendLe32(archive.data, static_cast<std::int32_t>(frame.jpeg.size()));
        archive.records.push_back({static_cast<std::int32_t>(archive.data.size()),
                                   static_cast<std::int32_t>(frame.jpeg.size()), frame.intervalDays,
                                   frame.captureTime});
        archive.data.insert(archive.data.end(), frame.jpeg.begin(), frame.jpeg.end());
    }
    return archive;
}

// Writes a scene archive through the program's own writer, as a recorder does.
inline void WriteArchive(const std::filesystem::path& dataFileName, const std::vector<FrameRecipe>& frames) {
    std::filesystem::create_directories(dataFileName.parent_path());
    SceneArchiveWriter writer(dataFileName);
    for (const FrameRecipe& frame : frames)
        writer.AppendFrame(frame.jpeg, frame.captureTime, frame.intervalDays);
    writer.Close();
}

// Writes a data file of exactly these bytes and an index of exactly these records (for archives
// a recorder would never write: corrupt sizes, gaps, partial records appended afterwards).
inline void WriteRawArchive(const std::filesystem::path& dataFileName,
                            std::span<const std::uint8_t> dataBytes,
                            const std::vector<SceneIndexRecord>& records) {
    std::filesystem::create_directories(dataFileName.parent_path());
    WriteFile(dataFileName, dataBytes);
    std::string indexName = dataFileName.string();
    indexName.back() = 'd';
    WriteFile(indexName, IndexBytes(records));
}

inline void WriteRawArchive(const std::filesystem::path& dataFileName, const ArchiveBytes& archive) {
    WriteRawArchive(dataFileName, archive.data, archive.records);
}

}  // namespace camvex::test_support
