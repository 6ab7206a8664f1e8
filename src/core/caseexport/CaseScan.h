// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds what a time window holds below a source folder, from the index files alone: every archive
// is listed, its index read in fixed-size chunks (the data files are not opened), and each frame
// captured within the window is noted by its time, archive and position. Memory grows with the
// frames in the window, never with the length of the recordings around it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "caseexport/CaseWindow.h"

namespace camvex::caseexport {

struct FrameRef {
    Milliseconds captured = 0;
    std::int32_t archive = 0;  // into CameraRecording::archives
    std::int32_t frame = 0;    // index record in that archive
};

struct CameraRecording {
    std::string name;
    std::vector<std::string> archives;  // paths below the source folder, '/' separated
    // In capture order (ties, as after a camera's clock stepped back, in recording order).
    std::vector<FrameRef> frames;
    // The first capture after the window (nullopt: none), so that the window's last frame is known
    // to stand until the end of the window or not.
    std::optional<Milliseconds> nextAfterWindow;
};

struct ScanProblem {
    std::string path;
    std::string message;
};

struct WindowScan {
    std::vector<CameraRecording> cameras;  // by name
    std::vector<ScanProblem> problems;     // folders and indexes that could not be read
    std::int64_t archivesListed = 0;
    std::int64_t recordsRead = 0;
};

// The most frames a window may hold (all cameras together, 16 bytes each while the clips are
// written): a day of 8 cameras at 20 frames a second. An index full of records that all claim one
// moment cannot make the scan take more.
inline constexpr std::int64_t kMostFramesInWindow = 16'000'000;

// The cameras below `source` that recorded within [from, to] and whose names match one of `only`
// (all when empty). Fails (camvex::Exception) when the window holds more than `mostFrames` frames.
[[nodiscard]] WindowScan ScanWindow(const std::filesystem::path& source, Milliseconds from, Milliseconds to,
                                    const std::vector<std::string>& only,
                                    std::int64_t mostFrames = kMostFramesInWindow);

// The runs of frames without a gap longer than maxGap between them: what `--list` prints.
struct RecordedSpan {
    Milliseconds first = 0;
    Milliseconds last = 0;
    std::int64_t frames = 0;
};
[[nodiscard]] std::vector<RecordedSpan> SpansOf(const CameraRecording& camera, Milliseconds maxGap);

}  // namespace camvex::caseexport
