#pragma once
// Test helpers: temporary folders, raw files and scene archives written on the spot.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "scene/SceneArchiveWriter.h"
#include "scene/SceneIndexRecord.h"

namespace camvex::testing {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("camvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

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

struct FrameSpec {
    std::vector<std::uint8_t> jpeg;
    double captureTime = 0;
    double intervalDays = 0;
};

// Writes a scene archive the way a recorder does (length-prefixed frames, one record each).
inline void WriteArchive(const std::filesystem::path& dataFileName, const std::vector<FrameSpec>& frames) {
    SceneArchiveWriter writer(dataFileName);
    for (const FrameSpec& frame : frames)
        writer.AppendFrame(frame.jpeg, frame.captureTime, frame.intervalDays);
    writer.Close();
}

// Writes a data file of exactly these bytes and an index of exactly these records (for archives
// a recorder would never write: corrupt sizes, gaps, partial records appended afterwards).
inline void WriteRawArchive(const std::filesystem::path& dataFileName,
                            std::span<const std::uint8_t> dataBytes,
                            const std::vector<SceneIndexRecord>& records) {
    WriteFile(dataFileName, dataBytes);
    std::string indexName = dataFileName.string();
    indexName.back() = 'd';
    WriteFile(indexName, IndexBytes(records));
}

}  // namespace camvex::testing
