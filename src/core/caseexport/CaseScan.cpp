// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/CaseScan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "base/Errors.h"
#include "base/Paths.h"
#include "base/ReadOnlyFile.h"
#include "conversion/PathListing.h"
#include "scene/SceneIndexRecord.h"
#include "scene/TSceneArchive.h"

namespace camvex::caseexport {
namespace {

// Records are read 4096 at a time, so memory stays bounded however long an index is.
constexpr std::size_t kRecordsPerChunk = 4096;

// Ends the scan: not one archive's fault, so it is not listed as a problem of one.
struct TooManyFrames {};

// Reads one index in chunks and adds the frames within the window.
void ScanIndex(const std::filesystem::path& indexPath, std::int32_t archive, Milliseconds from,
               Milliseconds to, CameraRecording& camera, std::int64_t& recordsRead,
               std::int64_t& framesLeft) {
    const ReadOnlyFile index(indexPath);
    // The record count comes from the file size, so a trailing partial record is ignored; it is
    // capped to the int32 range because record numbers are stored as int32 in each frame.
    const std::int64_t records = std::min<std::int64_t>(index.SizeBytes() / SceneIndexRecord::kSizeBytes,
                                                        std::numeric_limits<std::int32_t>::max());
    std::vector<std::uint8_t> chunk(kRecordsPerChunk * SceneIndexRecord::kSizeBytes);
    for (std::int64_t first = 0; first < records; first += kRecordsPerChunk) {
        const std::int64_t count = std::min<std::int64_t>(kRecordsPerChunk, records - first);
        // ReadAt may return fewer bytes than asked; only the whole records that arrived are
        // decoded.
        const std::size_t got = index.ReadAt(first * SceneIndexRecord::kSizeBytes, chunk.data(),
                                             static_cast<std::size_t>(count * SceneIndexRecord::kSizeBytes));
        const std::int64_t complete = static_cast<std::int64_t>(got) / SceneIndexRecord::kSizeBytes;
        for (std::int64_t i = 0; i < complete; ++i) {
            const SceneIndexRecord record =
                SceneIndexRecord::FromBytes(chunk.data() + i * SceneIndexRecord::kSizeBytes);
            const std::optional<Milliseconds> captured = MillisecondsOfDateTime(record.CaptureTime);
            if (!captured) continue;  // a time that is no date cannot meet any window
            // Frames after the window are not kept, but the earliest of their times is, across
            // every archive of the camera.
            if (*captured > to) {
                if (!camera.nextAfterWindow || *captured < *camera.nextAfterWindow)
                    camera.nextAfterWindow = *captured;
            } else if (*captured >= from) {
                // framesLeft is one budget shared by every camera and archive: with mostFrames 3,
                // the fourth frame in the window throws, wherever it is found.
                if (--framesLeft < 0) throw TooManyFrames();
                // Each frame records its archive's number and its record's position in the index,
                // counted across chunks from 0.
                camera.frames.push_back({*captured, archive, static_cast<std::int32_t>(first + i)});
            }
        }
        recordsRead += complete;
        if (complete < count) break;  // the index became shorter while it was read
    }
}

}  // namespace

WindowScan ScanWindow(const std::filesystem::path& source, Milliseconds from, Milliseconds to,
                      const std::vector<std::string>& only, std::int64_t mostFrames) {
    std::int64_t framesLeft = mostFrames;
    WindowScan scan;
    std::vector<std::string> entries;
    std::vector<UnreadableFolder> unreadable;
    ListFiles(source.string(), "*.sce", entries, std::string(1, kPathSeparator), &unreadable);
    SortSceneFiles(entries);
    for (std::string& entry : entries) entry.erase(0, 1);  // paths below the source folder
    // Folders that could not be listed become scan problems rather than stopping the scan.
    for (const UnreadableFolder& folder : unreadable)
        scan.problems.push_back({folder.folder, "could not read the folder: " + folder.reason});
    scan.archivesListed = static_cast<std::int64_t>(entries.size());

    // A std::map keeps cameras in name order, the order scan.cameras and the clips get.
    std::map<std::string, CameraRecording> cameras;
    for (const std::string& entry : entries) {
        const std::string name = CameraOf(entry);
        // An empty pattern list keeps every camera; otherwise a camera is kept when any pattern
        // matches its name.
        if (!only.empty() && std::none_of(only.begin(), only.end(),
                                          [&](const std::string& glob) { return GlobMatches(glob, name); }))
            continue;
        CameraRecording& camera = cameras[name];
        camera.name = name;
        // The archive number is the index this archive will have in camera.archives; since an
        // archive is added only when it gave frames, every frame's number points at its own entry.
        const auto archive = static_cast<std::int32_t>(camera.archives.size());
        const std::size_t framesBefore = camera.frames.size();
        const std::filesystem::path data = source / entry;
        try {
            ScanIndex(TSceneArchive::IndexFileNameFor(data), archive, from, to, camera, scan.recordsRead,
                      framesLeft);
        } catch (const TooManyFrames&) {
            throw Exception("the window holds more than " + std::to_string(mostFrames) +
                            " recorded frames; export a shorter window or fewer cameras");
        } catch (const std::exception& error) {
            scan.problems.push_back({data.string(), error.what()});
        }
        // Only archives with frames in the window are read again.
        if (camera.frames.size() > framesBefore) camera.archives.push_back(entry);
    }
    for (auto& [name, camera] : cameras) {
        // A camera with no frame in the window is dropped, even if it recorded after the window.
        if (camera.frames.empty()) continue;
        // Archives are listed in name order, which is recording order for a recorder that names
        // them by their start; stable, so equal times keep that order.
        std::stable_sort(camera.frames.begin(), camera.frames.end(),
                         [](const FrameRef& a, const FrameRef& b) { return a.captured < b.captured; });
        scan.cameras.push_back(std::move(camera));
    }
    return scan;
}

// The frames must be in capture order, as ScanWindow leaves them, for the gaps below to mean
// anything.
std::vector<RecordedSpan> SpansOf(const CameraRecording& camera, Milliseconds maxGap) {
    std::vector<RecordedSpan> spans;
    for (const FrameRef& frame : camera.frames) {
        // A new span starts when the gap from the previous frame exceeds maxGap: with maxGap 10000
        // and frames at 0, 4000 and 20000 the spans are 0 to 4000 with 2 frames and 20000 to 20000
        // with 1; a gap of exactly maxGap stays in one span.
        if (spans.empty() || frame.captured - spans.back().last > maxGap) {
            spans.push_back({frame.captured, frame.captured, 0});
        }
        spans.back().last = frame.captured;
        ++spans.back().frames;
    }
    return spans;
}

}  // namespace camvex::caseexport
