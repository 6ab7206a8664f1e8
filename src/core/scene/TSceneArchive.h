// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a scene archive: the data file (".sce", the JPEG frames) and the index file beside it
// (same name, last character "d", 24 bytes per frame). No file stays open between calls, so a pair
// the recorder is still extending can be read; every call sees the files as they are right then.
// A converter holds both files open instead (Hold), so that all frames come from one recording.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "scene/SceneIndexRecord.h"

namespace camvex {

class TJPEGImage;

class TSceneArchive {
public:
    // Fails with "Wrong Extension in TSceneArchive" unless the name ends in ".sce" (any case).
    explicit TSceneArchive(const std::filesystem::path& dataFileName);

    // Opens both files and keeps them open while the archive lives: every later call reads these
    // files, and fails with kChangedMessage once either name leads to another file or either file
    // has become shorter (a recording rewritten under the same name). Fails when a file is missing
    // or is not a regular file (a FIFO, a device), without waiting on it.
    void Hold();
    static constexpr const char* kChangedMessage = "the recording changed while it was converted";
    // The newer modification time of the two files when Hold opened them, in nanoseconds since
    // the epoch; 0 before Hold.
    [[nodiscard]] std::int64_t HeldModificationNs() const;

    // Loads frame 0 (the length-prefixed stream at the start of the data file) into the image;
    // time = its capture time, gap = the interval of record 1 (0 without a complete record 1).
    // An archive without frames loads an empty stream and reports 0 and 0.
    void ReadFirstFrame(TJPEGImage& image, double& time, double& gap);
    // Loads frame `index` through its index record; gap = interval of the next record, or 0.
    void ReadFrame(std::int32_t index, TJPEGImage& image, double& time, double& gap);

    // The capture time of record `frameIndex`; NaN when the index holds no complete record there.
    [[nodiscard]] double CaptureTimeOf(std::int32_t frameIndex) const;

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
    struct HeldFiles;
    struct CallFiles;
    void CheckHeld() const;

    std::filesystem::path dataFileName_;
    std::filesystem::path indexFileName_;
    std::shared_ptr<const HeldFiles> held_;
};

}  // namespace camvex
