#pragma once
// Reads a scene archive: the data file (".sce", the JPEG frames) and the index file beside it
// (same name, last character "d", 24 bytes per frame). No file stays open between calls, so a pair
// the recorder is still extending can be read; every call sees the files as they are right then.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "scene/SceneIndexRecord.h"

namespace camvex {

class TJPEGImage;

class TSceneArchive {
public:
    // Fails with "Wrong Extension in TSceneArchive" unless the name ends in ".sce" (any case).
    explicit TSceneArchive(const std::filesystem::path& dataFileName);

    // Loads frame 0 (the length-prefixed stream at the start of the data file) into the image;
    // time = its capture time, gap = the interval of record 1 (0 without a complete record 1).
    // An archive without frames loads an empty stream and reports 0 and 0.
    void ReadFirstFrame(TJPEGImage& image, double& time, double& gap);
    // Loads frame `index` through its index record; gap = interval of the next record, or 0.
    void ReadFrame(std::int32_t index, TJPEGImage& image, double& time, double& gap);

    // Complete records in the index.
    [[nodiscard]] std::int32_t GetFrameCount() const;
    // Bytes in the data file; 0 when it does not exist.
    [[nodiscard]] std::int32_t GetFileSize() const;
    // Every complete record of the index, in frame order.
    [[nodiscard]] std::vector<SceneIndexRecord> ReadIndex() const;

    [[nodiscard]] const std::filesystem::path& DataFileName() const { return dataFileName_; }
    [[nodiscard]] const std::filesystem::path& IndexFileName() const { return indexFileName_; }

    // The index file's name for a data file's name: the last character replaced by "d".
    [[nodiscard]] static std::filesystem::path IndexFileNameFor(const std::filesystem::path& dataFileName);
    // True when the name's extension is ".sce" without regard to case.
    [[nodiscard]] static bool HasSceneExtension(const std::filesystem::path& fileName);

private:
    std::filesystem::path dataFileName_;
    std::filesystem::path indexFileName_;
};

}  // namespace camvex
