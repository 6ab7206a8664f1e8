// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ManifestVerifier.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "caseexport/MaskPainter.h"
#include "evidence/AviFrames.h"
#include "evidence/Manifest.h"
#include "evidence/Sha256.h"
#include "general/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"
#include "sourcejpeg/CoefficientCheck.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace camvex::evidence {
namespace {

// A long list of differing frames says no more than its first entries.
constexpr std::size_t kMaxProblems = 20;

// Keeps the list short: the first 20 problems are listed, the 21st adds the closing note in their
// place and later ones are dropped. With 25 problems the list holds 20 entries and the note, 21 in
// all. Ok() stays false either way.
void AddProblem(VerifyReport& report, const std::string& problem) {
    if (report.problems.size() < kMaxProblems) {
        report.problems.push_back(problem);
    } else if (report.problems.size() == kMaxProblems) {
        report.problems.push_back("further problems not listed");
    }
}

// The recorded frame a manifest entry names, read once for all repetitions of it.
class SourceFrames {
public:
    // Remembers only the last frame asked for. Repetitions of one recorded frame follow one
    // another in the manifest, so each is read once; another frame in between forces a new read.
    explicit SourceFrames(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The frame's bytes, or nullptr when its archive cannot be reached.
    const std::vector<std::uint8_t>* Get(const std::string& archive, std::int32_t index) {
        // A repeat ask answers from the cache, including the answer that the archive could not be
        // reached.
        if (archive == archive_ && index == index_) return reachable_ ? &bytes_ : nullptr;
        archive_ = archive;
        index_ = index;
        // The key is stored before reading. If the archive read below throws, the next ask for the
        // same frame returns nullptr without reading again.
        reachable_ = false;
        bytes_.clear();
        const std::filesystem::path path = folder_ / std::filesystem::path(archive);
        std::error_code error;
        // A missing archive, or one whose status cannot be read, gives nullptr. The caller counts
        // that as unreachable, not as a problem.
        if (!std::filesystem::is_regular_file(path, error)) return nullptr;
        TSceneArchive scene(path);
        TJPEGImage image;
        double time = 0;
        double gap = 0;
        // Frame 0 goes through ReadFirstFrame and any other index through ReadFrame. The time and
        // gap read here are not used.
        if (index == 0) {
            scene.ReadFirstFrame(image, time, gap);
        } else {
            scene.ReadFrame(index, image, time, gap);
        }
        // These are the JPEG bytes whose SHA-256 must equal the entry's "source_sha256".
        bytes_ = image.JpegBytes();
        reachable_ = true;
        return &bytes_;
    }

private:
    std::filesystem::path folder_;
    std::string archive_;
    std::int32_t index_ = -1;
    bool reachable_ = false;
    std::vector<std::uint8_t> bytes_;
};

// Each rectangle is a four-number array read as x, y, width, height. A missing "drawn" key or a
// short array throws a json exception.
std::vector<sourcejpeg::PixelRect> DrawnRects(const nlohmann::json& entry) {
    std::vector<sourcejpeg::PixelRect> rects;
    for (const nlohmann::json& rect : entry.at("drawn")) {
        rects.push_back(
            {rect.at(0).get<int>(), rect.at(1).get<int>(), rect.at(2).get<int>(), rect.at(3).get<int>()});
    }
    return rects;
}

// The privacy masks a manifest's settings name, as its export drew them.
struct MaskOptions {
    std::vector<sourcejpeg::PixelRect> rects;
    caseexport::MaskStyle style = caseexport::MaskStyle::Fill;
};

// Settings without "masks" give no rectangles, and settings without "mask_style" keep Fill. A
// missing "settings" key throws a json exception.
MaskOptions MaskOptionsOf(const nlohmann::json& manifest) {
    MaskOptions options;
    const nlohmann::json& settings = manifest.at("settings");
    if (settings.contains("masks")) {
        for (const nlohmann::json& rect : settings.at("masks")) {
            options.rects.push_back(
                {rect.at(0).get<int>(), rect.at(1).get<int>(), rect.at(2).get<int>(), rect.at(3).get<int>()});
        }
    }
    if (settings.contains("mask_style"))
        options.style = caseexport::ParseMaskStyle(settings.at("mask_style").get<std::string>());
    return options;
}

// The source frame with the masks drawn into it as the export draws them: every block but those
// under the texts must then be the video frame's.
std::vector<std::uint8_t> MaskedSource(const std::vector<std::uint8_t>& source, const MaskOptions& masks) {
    // Load must keep the source's data (Fallback::None). Otherwise the frame cannot be rewritten
    // with its coefficients and this throws; CheckFrames turns that into a "masks cannot be
    // recomputed" difference.
    sourcejpeg::SourceFrameWriter writer;
    if (writer.Load(source) != sourcejpeg::Fallback::None)
        throw Exception("the source frame cannot keep its data");
    const sourcejpeg::BlockLayout& layout = writer.Layout();
    for (const sourcejpeg::PixelRect& mask : masks.rects) {
        // Clipped to the picture, as the export clips them.
        const std::int64_t right =
            std::min<std::int64_t>(static_cast<std::int64_t>(mask.x) + mask.width, layout.width);
        const std::int64_t bottom =
            std::min<std::int64_t>(static_cast<std::int64_t>(mask.y) + mask.height, layout.height);
        // A mask with a negative corner is skipped whole rather than clipped. So is one that is
        // empty after clipping, such as one starting at or beyond the right edge.
        if (mask.x < 0 || mask.y < 0 || mask.x >= right || mask.y >= bottom) continue;
        const sourcejpeg::PixelRect rect{mask.x, mask.y, static_cast<int>(right - mask.x),
                                         static_cast<int>(bottom - mask.y)};
        const caseexport::MaskStyle style = masks.style;
        // The painter draws the mask's pixels into the block area whose top-left corner is (left,
        // top).
        writer.DrawFixed(rect, [rect, style](Bitmap& pixels, int left, int top) {
            caseexport::PaintMask(pixels, left, top, rect, style);
        });
    }
    // No texts and a painter that draws nothing, so only the mask blocks differ from the source
    // frame.
    return writer.Write({}, [](Bitmap&, int, int) {});
}

// Walks the AVI's frames in order and pairs frame N with manifest entry N. Counts go into the
// report and any mismatch becomes a problem.
void CheckFrames(const std::filesystem::path& avi, const nlohmann::json& manifest,
                 const VerifyOptions& options, VerifyReport& report) {
    const nlohmann::json& frames = manifest.at("frames");
    report.manifestFrames = static_cast<std::int64_t>(frames.size());
    const MaskOptions masks = MaskOptionsOf(manifest);
    SourceFrames sources(options.sourceFolder.value_or(
        std::filesystem::path(manifest.at("source_folder").get<std::string>())));
    report.aviFrames = ForEachAviFrame(avi, [&](std::int64_t index, std::span<const std::uint8_t> bytes) {
        // AVI frames past the end of the list are counted but not checked; the count mismatch is
        // reported after the walk.
        if (index >= report.manifestFrames) return;
        const nlohmann::json& entry = frames[static_cast<std::size_t>(index)];
        const std::string where = "frame " + std::to_string(index);
        // Entries are matched by position, so an entry whose "index" differs is not used at all.
        if (entry.at("index").get<std::int64_t>() != index) {
            AddProblem(report, where + ": manifest entry out of order");
            return;
        }
        // A frame that says nothing was recorded at its moment shows no source frame.
        if (entry.at("archive").get<std::string>().empty() && entry.at("frame").get<std::int32_t>() < 0)
            return;
        const std::vector<std::uint8_t>* source = nullptr;
        // Only Exception from reading the archive is caught here. Other exceptions leave
        // CheckFrames and end the whole check in VerifyAvi's handlers.
        try {
            source =
                sources.Get(entry.at("archive").get<std::string>(), entry.at("frame").get<std::int32_t>());
        } catch (const Exception& error) {
            AddProblem(report, where + ": source frame unreadable: " + error.what());
            return;
        }
        // Unreachable sources are only counted. A report can therefore be Ok while no frame was
        // checked against its source.
        if (source == nullptr) {
            ++report.sourceFramesUnreachable;
            return;
        }
        ++report.sourceFramesChecked;
        // A source whose hash differs stops this frame: comparing coefficients against different
        // bytes would say nothing.
        if (Sha256Hex(*source) != entry.at("source_sha256").get<std::string>()) {
            AddProblem(report, where + ": source frame " + entry.at("archive").get<std::string>() + " #" +
                                   std::to_string(entry.at("frame").get<std::int32_t>()) +
                                   " does not match its hash");
            return;
        }
        // Re-encoded frames are checked only through their source's hash.
        if (entry.at("made").get<std::string>() != kSourcePreserving) return;
        ++report.coefficientFramesChecked;
        std::string difference;
        // The "masked" key only selects this path. The rectangles it lists are not read; the masks
        // come from the settings.
        if (entry.contains("masked")) {
            // The masked blocks are recomputed from the mask options; a manifest whose masks were
            // changed afterwards does not match the video.
            try {
                difference =
                    sourcejpeg::CoefficientDifference(MaskedSource(*source, masks), bytes, DrawnRects(entry));
            } catch (const std::exception& error) {
                difference = std::string("masks cannot be recomputed: ") + error.what();
            }
            if (!difference.empty()) difference = "masked frame: " + difference;
        } else {
            // An empty result means every block outside the drawn rectangles matches the source.
            difference = sourcejpeg::CoefficientDifference(*source, bytes, DrawnRects(entry));
        }
        if (!difference.empty()) AddProblem(report, where + ": " + difference);
    });
    if (report.aviFrames != report.manifestFrames) {
        AddProblem(report, "the AVI holds " + std::to_string(report.aviFrames) +
                               " frames, the manifest lists " + std::to_string(report.manifestFrames));
    }
}

}  // namespace

// Checks in order: the manifest exists and is readable, its format, the AVI's size and hash, the
// frame count, then the frames. Size and hash differences do not stop the frame check, so the
// report also tells which frames differ.
VerifyReport VerifyAvi(const std::filesystem::path& avi, const VerifyOptions& options) {
    VerifyReport report;
    report.avi = avi;
    const std::filesystem::path manifestPath = ManifestPathFor(avi);
    std::error_code error;
    // Without a manifest the AVI is not read at all.
    if (!std::filesystem::is_regular_file(manifestPath, error)) {
        AddProblem(report, "manifest " + manifestPath.filename().string() + " missing");
        return report;
    }
    try {
        std::ifstream file(manifestPath, std::ios::binary);
        const nlohmann::json manifest = nlohmann::json::parse(file);
        if (manifest.at("format").get<std::string>() != kManifestFormat) {
            AddProblem(report, "manifest format unknown");
            return report;
        }
        const nlohmann::json& recorded = manifest.at("avi");
        // A missing or unreadable AVI throws EFOpenError or EReadError here, which the
        // std::exception handler turns into a problem.
        const FileDigest digest = Sha256OfFile(avi);
        if (digest.sizeBytes != recorded.at("size").get<std::uint64_t>()) {
            AddProblem(report, "AVI size " + std::to_string(digest.sizeBytes) +
                                   " differs from the manifest's " +
                                   std::to_string(recorded.at("size").get<std::uint64_t>()));
        }
        if (digest.sha256 != recorded.at("sha256").get<std::string>()) {
            AddProblem(report, "AVI SHA-256 differs from the manifest");
        }
        // "frame_count" is the number the writer completed with; a shorter list means the
        // manifest's frames do not match it.
        if (recorded.at("frame_count").get<std::int64_t>() !=
            static_cast<std::int64_t>(manifest.at("frames").size())) {
            AddProblem(report, "manifest frame list is incomplete");
        }
        CheckFrames(avi, manifest, options, report);
    } catch (const nlohmann::json::exception& failure) {
        AddProblem(report, std::string("manifest unreadable: ") + failure.what());
    } catch (const std::exception& failure) {
        AddProblem(report, failure.what());
    }
    return report;
}

}  // namespace camvex::evidence
