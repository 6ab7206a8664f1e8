// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/TSceneArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "base/Errors.h"
#include "base/LittleEndian.h"
#include "base/ReadOnlyFile.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

constexpr std::int64_t kRecordBytes = SceneIndexRecord::kSizeBytes;

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t FrameCountOf(const ReadOnlyFile& index) {
    return ClampToInt32(index.SizeBytes() / kRecordBytes);
}

SceneIndexRecord ReadRecord(const ReadOnlyFile& index, std::int64_t recordIndex) {
    std::array<std::uint8_t, kRecordBytes> bytes{};
    index.ReadExactAt(recordIndex * kRecordBytes, bytes.data(), bytes.size());
    return SceneIndexRecord::FromBytes(bytes.data());
}

// The interval of the record after `recordIndex`, or 0 when the index holds no complete one.
double GapAfter(const ReadOnlyFile& index, std::int64_t indexSizeBytes, std::int64_t recordIndex) {
    const std::int64_t nextAt = (recordIndex + 1) * kRecordBytes;
    if (nextAt + kRecordBytes > indexSizeBytes) return 0.0;
    return ReadRecord(index, recordIndex + 1).Interval;
}

// Reads a frame's bytes after checking the range against the file: a corrupt size costs nothing.
std::vector<std::uint8_t> ReadFrameBytes(const ReadOnlyFile& data, std::int64_t offset,
                                         std::int64_t sizeBytes) {
    if (offset < 0 || sizeBytes < 0 || offset + sizeBytes > data.SizeBytes()) throw EReadError();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sizeBytes));
    data.ReadExactAt(offset, bytes.data(), bytes.size());
    return bytes;
}

// What a reader has taken from a held archive so far, kept small whatever the recording's length:
// the first and the latest frame read (a hash of their bytes and their index records). A recording
// that only grew still holds them unchanged; one rewritten in place does not.
struct SeenFrames {
    std::uint64_t firstHash = 0;
    std::int64_t firstBytes = -1;   // -1: the first frame was not read
    std::int64_t latestIndex = -1;  // -1: no frame was read through its record
    std::array<std::uint8_t, kRecordBytes> latestRecord{};
    std::uint64_t latestHash = 0;
    std::array<std::uint8_t, kRecordBytes> firstRecord{};
    bool firstRecordRead = false;
};

// A hash of a run of bytes, fed in pieces of any size (a frame's bytes in memory, or read back
// from the file in chunks), the same for the same bytes whatever the pieces. It takes the bytes
// eight at a time: hashing runs over every frame of a held recording, and a byte at a time cost
// as much as a tenth of what converting a frame costs. Every step is a bijection of the running
// value, so bytes that differ in one word always give another hash.
class StreamHash {
public:
    void Add(const std::uint8_t* bytes, std::size_t count) {
        total_ += count;
        while (count > 0 && pending_ != 0) {
            AddToPending(*bytes++);
            --count;
        }
        for (; count >= 8; bytes += 8, count -= 8) {
            Mix(GetLe64(bytes));
        }
        while (count-- > 0) AddToPending(*bytes++);
    }
    [[nodiscard]] std::uint64_t Value() const {
        std::uint64_t hash = hash_;
        if (pending_ != 0) hash = (hash ^ partial_) * kPrime;
        return (hash ^ total_) * kPrime;
    }

private:
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    void Mix(std::uint64_t word) { hash_ = (hash_ ^ word) * kPrime; }
    void AddToPending(std::uint8_t byte) {
        partial_ |= static_cast<std::uint64_t>(byte) << (8 * pending_);
        if (++pending_ == 8) {
            Mix(partial_);
            partial_ = 0;
            pending_ = 0;
        }
    }

    std::uint64_t hash_ = 14695981039346656037ull;
    std::uint64_t partial_ = 0;
    unsigned pending_ = 0;
    std::uint64_t total_ = 0;
};

std::uint64_t HashOf(const std::uint8_t* bytes, std::size_t count) {
    StreamHash hash;
    hash.Add(bytes, count);
    return hash.Value();
}

}  // namespace

struct TSceneArchive::HeldFiles {
    HeldFiles(const std::filesystem::path& dataName, const std::filesystem::path& indexName)
        : data(dataName), index(indexName), dataStatus(data.Status()), indexStatus(index.Status()) {
        dataChecked = dataStatus;
        indexChecked = indexStatus;
    }
    ReadOnlyFile data;
    ReadOnlyFile index;
    struct stat dataStatus;  // as opened
    struct stat indexStatus;
    // The files' status when what was seen was last found unchanged, and what was seen. One reader
    // at a time (the converter, then its prefetcher) changes them; the lock keeps that true anyway.
    mutable std::mutex seenLock;
    mutable struct stat dataChecked {};
    mutable struct stat indexChecked {};
    mutable SeenFrames seen;
};

namespace {

std::int64_t ModificationNs(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

void RequireRegularFile(const std::filesystem::path& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw Exception(name.string() + " is not a regular file");
}

bool SameTimesAndSize(const struct stat& first, const struct stat& second) {
    return first.st_size == second.st_size && first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
           first.st_mtim.tv_nsec == second.st_mtim.tv_nsec && first.st_ctim.tv_sec == second.st_ctim.tv_sec &&
           first.st_ctim.tv_nsec == second.st_ctim.tv_nsec;
}

std::array<std::uint8_t, kRecordBytes> RecordBytesAt(const ReadOnlyFile& index, std::int64_t recordIndex) {
    std::array<std::uint8_t, kRecordBytes> bytes{};
    if (index.ReadAt(recordIndex * kRecordBytes, bytes.data(), bytes.size()) != bytes.size())
        throw Exception(TSceneArchive::kChangedMessage);
    return bytes;
}

std::uint64_t HashAt(const ReadOnlyFile& data, std::int64_t offset, std::int64_t sizeBytes) {
    if (offset < 0 || sizeBytes < 0 || offset + sizeBytes > data.SizeBytes())
        throw Exception(TSceneArchive::kChangedMessage);
    StreamHash hash;
    std::array<std::uint8_t, 65536> chunk{};
    for (std::int64_t at = 0; at < sizeBytes;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(sizeBytes - at, chunk.size()));
        if (data.ReadAt(offset + at, chunk.data(), count) != count)
            throw Exception(TSceneArchive::kChangedMessage);
        hash.Add(chunk.data(), count);
        at += static_cast<std::int64_t>(count);
    }
    return hash.Value();
}

// Still the file that was opened, and no shorter than it was.
bool Unchanged(const std::filesystem::path& name, const ReadOnlyFile& file, const struct stat& opened) {
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    return file.SizeBytes() >= opened.st_size;
}

}  // namespace

void TSceneArchive::Hold() {
    if (held_) return;
    RequireRegularFile(dataFileName_);
    RequireRegularFile(indexFileName_);
    held_ = std::make_shared<const HeldFiles>(dataFileName_, indexFileName_);
}

std::int64_t TSceneArchive::HeldModificationNs() const {
    if (!held_) return 0;
    return std::max(ModificationNs(held_->dataStatus), ModificationNs(held_->indexStatus));
}

void TSceneArchive::CheckHeld() const {
    if (!Unchanged(dataFileName_, held_->data, held_->dataStatus) ||
        !Unchanged(indexFileName_, held_->index, held_->indexStatus)) {
        throw Exception(kChangedMessage);
    }
    // Written to since the last look: a recorder appending is fine, a recording copied over the
    // same files is not. What was already read must still be there, byte for byte.
    const std::lock_guard lock(held_->seenLock);
    const struct stat data = held_->data.Status();
    const struct stat index = held_->index.Status();
    if (SameTimesAndSize(data, held_->dataChecked) && SameTimesAndSize(index, held_->indexChecked)) return;
    const SeenFrames& seen = held_->seen;
    if (seen.firstBytes >= 0 && HashAt(held_->data, 0, seen.firstBytes) != seen.firstHash)
        throw Exception(kChangedMessage);
    if (seen.firstRecordRead && RecordBytesAt(held_->index, 0) != seen.firstRecord)
        throw Exception(kChangedMessage);
    if (seen.latestIndex >= 0) {
        if (RecordBytesAt(held_->index, seen.latestIndex) != seen.latestRecord)
            throw Exception(kChangedMessage);
        const SceneIndexRecord record = SceneIndexRecord::FromBytes(seen.latestRecord.data());
        if (HashAt(held_->data, record.DataOffset, record.DataSize) != seen.latestHash)
            throw Exception(kChangedMessage);
    }
    held_->dataChecked = data;
    held_->indexChecked = index;
}

bool TSceneArchive::HasSceneExtension(const std::filesystem::path& fileName) {
    const std::string name = fileName.string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of("\\:/", dot) != std::string::npos) return false;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".sce";
}

std::filesystem::path TSceneArchive::IndexFileNameFor(const std::filesystem::path& dataFileName) {
    std::string name = dataFileName.string();
    if (!name.empty()) name.back() = 'd';
    return name;
}

TSceneArchive::TSceneArchive(const std::filesystem::path& dataFileName) {
    if (!HasSceneExtension(dataFileName)) throw Exception("Wrong Extension in TSceneArchive");
    dataFileName_ = dataFileName;
    indexFileName_ = IndexFileNameFor(dataFileName);
}

// The two files of one call: those the archive holds, or both opened (data first) for this call alone.
struct TSceneArchive::CallFiles {
    explicit CallFiles(const TSceneArchive& archive) {
        if (archive.held_) {
            archive.CheckHeld();
            data = &archive.held_->data;
            index = &archive.held_->index;
        } else {
            data = &ownData.emplace(archive.dataFileName_);
            index = &ownIndex.emplace(archive.indexFileName_);
        }
    }
    std::optional<ReadOnlyFile> ownData;
    std::optional<ReadOnlyFile> ownIndex;
    const ReadOnlyFile* data = nullptr;
    const ReadOnlyFile* index = nullptr;
};

void TSceneArchive::ReadFirstFrame(TJPEGImage& image, double& time, double& gap) {
    const CallFiles files(*this);
    const ReadOnlyFile& data = *files.data;
    const ReadOnlyFile& index = *files.index;
    const std::int64_t dataSizeBytes = data.SizeBytes();
    const std::int64_t indexSizeBytes = index.SizeBytes();
    // No frame written yet: an empty stream, so the run sees a scene without frames.
    if (dataSizeBytes < 4 && indexSizeBytes < kRecordBytes) {
        image.LoadJPEG(std::vector<std::uint8_t>{});
        time = 0.0;
        gap = 0.0;
        return;
    }
    std::array<std::uint8_t, 4> lengthBytes{};
    data.ReadExactAt(0, lengthBytes.data(), lengthBytes.size());
    const auto firstLength = static_cast<std::int32_t>(GetLe32(lengthBytes.data()));
    std::vector<std::uint8_t> bytes = ReadFrameBytes(data, 4, firstLength);
    // A frame whose record the recorder has not written yet has no time.
    const double captureTime = indexSizeBytes >= kRecordBytes ? ReadRecord(index, 0).CaptureTime : 0.0;
    gap = GapAfter(index, indexSizeBytes, 0);
    if (held_) {
        const std::lock_guard lock(held_->seenLock);
        SeenFrames& seen = held_->seen;
        StreamHash hash;
        hash.Add(lengthBytes.data(), lengthBytes.size());
        hash.Add(bytes.data(), bytes.size());
        seen.firstHash = hash.Value();
        seen.firstBytes = 4 + static_cast<std::int64_t>(bytes.size());
        if (indexSizeBytes >= kRecordBytes) {
            seen.firstRecord = RecordBytesAt(index, 0);
            seen.firstRecordRead = true;
        }
    }
    image.LoadJPEG(std::move(bytes));
    time = captureTime;
    // Copied over while it was read: the frame may be half of each recording.
    if (held_) CheckHeld();
}

void TSceneArchive::ReadFrame(std::int32_t frameIndex, TJPEGImage& image, double& time, double& gap) {
    const CallFiles files(*this);
    const ReadOnlyFile& data = *files.data;
    const ReadOnlyFile& index = *files.index;
    const std::int64_t indexSizeBytes = index.SizeBytes();
    const std::int64_t frameCount = indexSizeBytes / kRecordBytes;
    if (frameIndex < 0 || frameIndex >= frameCount) {
        throw EReadError("TSceneArchive.ReadFrame: frame " + std::to_string(frameIndex) +
                         " does not exist (" + std::to_string(frameCount) + " frames in " +
                         indexFileName_.string() + ")");
    }
    const std::array<std::uint8_t, kRecordBytes> recordBytes = RecordBytesAt(index, frameIndex);
    const SceneIndexRecord record = SceneIndexRecord::FromBytes(recordBytes.data());
    std::vector<std::uint8_t> bytes = ReadFrameBytes(data, record.DataOffset, record.DataSize);
    gap = GapAfter(index, indexSizeBytes, frameIndex);
    if (held_) {
        const std::lock_guard lock(held_->seenLock);
        SeenFrames& seen = held_->seen;
        seen.latestIndex = frameIndex;
        seen.latestRecord = recordBytes;
        seen.latestHash = HashOf(bytes.data(), bytes.size());
    }
    image.LoadJPEG(std::move(bytes));
    time = record.CaptureTime;
    // Copied over while it was read: the frame may be half of each recording.
    if (held_) CheckHeld();
}

double TSceneArchive::CaptureTimeOf(std::int32_t frameIndex) const {
    const CallFiles files(*this);
    const std::int64_t indexSizeBytes = files.index->SizeBytes();
    if (frameIndex < 0 || (std::int64_t{frameIndex} + 1) * kRecordBytes > indexSizeBytes) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return ReadRecord(*files.index, frameIndex).CaptureTime;
}

std::int32_t TSceneArchive::GetFrameCount() const {
    if (held_) {
        CheckHeld();
        return FrameCountOf(held_->index);
    }
    return FrameCountOf(ReadOnlyFile(indexFileName_));
}

std::int32_t TSceneArchive::GetFileSize() const {
    if (held_) return ClampToInt32(held_->data.SizeBytes());
    std::error_code error;
    if (!std::filesystem::exists(dataFileName_, error)) return 0;
    // Offsets are 32-bit: a data file beyond 2 GiB reports the largest size they can express.
    return ClampToInt32(ReadOnlyFile(dataFileName_).SizeBytes());
}

std::vector<SceneIndexRecord> TSceneArchive::ReadIndex() const {
    const ReadOnlyFile index(indexFileName_);
    const std::int32_t count = FrameCountOf(index);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kRecordBytes);
    bytes.resize(index.ReadAt(0, bytes.data(), bytes.size()) / kRecordBytes * kRecordBytes);
    std::vector<SceneIndexRecord> records;
    records.reserve(bytes.size() / kRecordBytes);
    for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes)
        records.push_back(SceneIndexRecord::FromBytes(&bytes[at]));
    return records;
}

}  // namespace camvex
