// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool info: a scene archive as the reader sees it, as a table or as JSON.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "JsonText.h"
#include "base/DateTime.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace {

using camvex::SceneIndexRecord;

// What --decode learned of one frame: either decoded, with picture size, depth and clean flag, or
// not, with the exception's text in error and the numbers left at 0.
struct DecodeResult {
    bool decoded = false;
    int width = 0;
    int height = 0;
    int bits = 0;
    bool clean = false;
    std::string error;
};

// Any std::exception from reading or decoding becomes the error text, so one bad frame does not
// end the listing. The caller passes in one TJPEGImage, which is reused for every frame.
DecodeResult Decode(camvex::TSceneArchive& archive, std::int32_t index, camvex::TJPEGImage& image) {
    DecodeResult result;
    try {
        double time = 0;
        double gap = 0;
        archive.ReadFrame(index, image, time, gap);
        const camvex::Bitmap& bitmap = image.DecodedBitmap();
        result.decoded = true;
        result.width = bitmap.Width();
        result.height = bitmap.Height();
        result.bits = bitmap.BitsPerPixel();
        result.clean = image.LastDecodeClean();
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

// A frame's gap is the Interval stored on the record after it, and the last frame gets 0. Example:
// with three records, k = 2 fails 3 < 3 and gives 0.0.
double GapOf(const std::vector<SceneIndexRecord>& records, std::size_t k) {
    return k + 1 < records.size() ? records[k + 1].Interval : 0.0;
}

void PrintJson(camvex::TSceneArchive& archive, const std::vector<SceneIndexRecord>& records, bool decode) {
    using scenetool::Json;
    camvex::TJPEGImage image;
    const Json head{{"data_file", archive.DataFileName().string()},
                    {"index_file", archive.IndexFileName().string()},
                    {"frame_count", archive.GetFrameCount()},
                    {"data_size", archive.GetFileSize()}};
    // One frame per line, written as it is read: the output of a long recording never sits in memory.
    const std::string headLine = scenetool::JsonLine(head);
    // The last character of the head's line, its closing brace, is dropped so that the frames
    // array continues the same object; "]}" after the loop closes both.
    std::cout << headLine.substr(0, headLine.size() - 1) << ", \"frames\": [";
    for (std::size_t k = 0; k < records.size(); ++k) {
        const SceneIndexRecord& record = records[k];
        Json frame{{"index", k},
                   {"offset", record.DataOffset},
                   {"size", record.DataSize},
                   {"time", record.CaptureTime},
                   {"time_text", camvex::FormatDateTime(record.CaptureTime)},
                   {"gap", GapOf(records, k)}};
        if (decode) {
            const DecodeResult result = Decode(archive, static_cast<std::int32_t>(k), image);
            if (result.decoded) {
                frame["width"] = result.width;
                frame["height"] = result.height;
                frame["bits"] = result.bits;
                frame["clean"] = result.clean;
            } else {
                frame["error"] = result.error;
            }
        }
        // The first frame gets only a line break and each later one a comma first, so the array
        // never ends in a trailing comma.
        std::cout << (k ? ",\n" : "\n") << "  " << scenetool::JsonLine(frame);
    }
    // An archive without frames ends as "frames": []} on the head's line.
    std::cout << (records.empty() ? "]}\n" : "\n]}\n");
}

void PrintTable(camvex::TSceneArchive& archive, const std::vector<SceneIndexRecord>& records, bool decode) {
    camvex::TJPEGImage image;
    std::cout << "data file   " << archive.DataFileName().string() << " (" << archive.GetFileSize()
              << " bytes)\n"
              << "index file  " << archive.IndexFileName().string() << "\n\n";
    // These header widths match the row format below, column for column; the picture column exists
    // only with --decode.
    std::printf("%7s %10s %8s  %-23s %12s%s\n", "frame", "offset", "size", "capture time", "gap",
                decode ? "  picture" : "");
    // Only a strictly larger gap replaces the record, so a tie keeps the earlier frame, and an
    // archive whose gaps are all 0 reports gap 0 after frame 0.
    double largestGap = 0;
    std::size_t largestGapFrame = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const SceneIndexRecord& record = records[k];
        const double gap = GapOf(records, k);
        if (gap > largestGap) {
            largestGap = gap;
            largestGapFrame = k;
        }
        std::string picture;
        if (decode) {
            const DecodeResult result = Decode(archive, static_cast<std::int32_t>(k), image);
            picture = result.decoded
                          ? "  " + std::to_string(result.width) + " x " + std::to_string(result.height) +
                                ", " + std::to_string(result.bits) + " bits" +
                                (result.clean ? "" : ", damaged data")
                          : "  error: " + result.error;
        }
        // picture is empty without --decode, so each row then ends after the gap column.
        std::printf("%7zu %10d %8d  %-23s %12s%s\n", k, record.DataOffset, record.DataSize,
                    camvex::FormatDateTime(record.CaptureTime).c_str(),
                    camvex::FormatDurationSeconds(gap).c_str(), picture.c_str());
    }
    // The first, last and largest-gap lines need at least one record, so they are left out for an
    // empty index.
    std::cout << "\nframes       " << records.size() << "\n";
    if (!records.empty()) {
        std::cout << "first frame  " << camvex::FormatDateTime(records.front().CaptureTime) << "\n"
                  << "last frame   " << camvex::FormatDateTime(records.back().CaptureTime) << "\n"
                  << "largest gap  " << camvex::FormatDurationSeconds(largestGap) << " (after frame "
                  << largestGapFrame << ")\n";
    }
}

const scenetool::CommandRegistration kInfo{
    "info",
    {.summary =
         "Shows the frames of a scene archive: offsets, sizes, capture times and the gaps between them.",
     .synopses = {"[OPTION]... FILE.sce"},
     .options = {{"json", "", "one JSON object on stdout instead of the table; numbers read back bit-exact"},
                 {"decode", "", "decode every frame and show its size and depth, or why it does not decode"}},
     .run =
         [](const scenetool::ParsedArguments& parsed) {
             if (parsed.positional.size() != 1) throw scenetool::UsageError{"expects one FILE.sce"};
             scenetool::RequireExistingFile(parsed.positional[0]);
             camvex::TSceneArchive archive(parsed.positional[0]);
             // The index is read once; both printers take their frames from these records, not
             // from GetFrameCount.
             const std::vector<SceneIndexRecord> records = archive.ReadIndex();
             // --json picks the printer, and --decode works with either.
             if (parsed.Has("--json")) {
                 PrintJson(archive, records, parsed.Has("--decode"));
             } else {
                 PrintTable(archive, records, parsed.Has("--decode"));
             }
             return scenetool::kExitOk;
         },
     .notes = "FILE.sce is the data file; its index file lies beside it (same name, last letter d).",
     .examples = {"info cam1.sce", "info --json --decode cam1.sce"}}};

}  // namespace
