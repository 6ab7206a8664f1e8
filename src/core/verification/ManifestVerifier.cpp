// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/ManifestVerifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <stdexcept>

#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "caseexport/MaskPainter.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"
#include "conversion/SourceOverlay.h"
#include "conversion/WriteSchedule.h"
#include "evidence/AviFrames.h"
#include "evidence/Manifest.h"
#include "evidence/Sha256.h"
#include "evidence/SshSignature.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"
#include "sourcejpeg/CoefficientCheck.h"
#include "sourcejpeg/SourceFrameWriter.h"
#include "verification/ManifestFile.h"

namespace camvex::evidence {
namespace {

// A long list of differing frames says no more than its first entries.
constexpr std::size_t kMaxProblems = 20;
// The program's limits for the settings a manifest states.
constexpr std::int64_t kMaxFrameRate = 100;
// Frame numbers and write counts are carried as std::int32_t in Recording::Write and passed to
// TimeStampText, so the manifest's values are bounded to that type's range (2147483647): Whole
// refuses a larger value as out of range instead of letting it narrow.
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
// Without a redraw, the texts may only have changed the bands they are drawn in: the top rows
// (the watermark) and the bottom rows (the time stamp).
constexpr int kTextBandRows = 48;
// Frames encoded again wait this long for their decoded picture (a decoder's delay is shorter).
constexpr std::size_t kMaxPendingPictures = 64;
// Pictures are compared in squares of this many pixels.
constexpr int kCompareBlock = 16;
// 64 * 1024 = 65536 bytes, the most CheckSignatureOf reads from the signature file before handing
// the text to CheckFileSignature.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;

// A manifest that breaks its own rules: the check stops at the first such fault.
class ManifestFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps the first kMaxProblems messages and then one closing note. The 21st call, with 20 stored,
// appends the note and the size becomes 21. From then on neither branch matches and every later
// problem is dropped. The report still counts as failed, because Status only asks whether the list
// is empty.
void AddProblem(VerifyReport& report, const std::string& problem) {
    if (report.problems.size() < kMaxProblems) {
        report.problems.push_back(problem);
    } else if (report.problems.size() == kMaxProblems) {
        report.problems.push_back("further problems not listed");
    }
}

// Reads an integer member and keeps it within [low, high], throwing ManifestFault otherwise.
// nlohmann stores a non-negative integer as unsigned, so that branch handles most values.
// Comparing there as std::uint64_t rejects a value above the int64 range, such as 2^63, as out of
// range instead of letting it wrap negative. A number written with a fraction or exponent (5.0), a
// string or a boolean fails is_number_integer and is reported as no whole number.
std::int64_t Whole(const nlohmann::json& object, const char* key, std::int64_t low, std::int64_t high,
                   const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) throw ManifestFault(where + ": \"" + key + "\" missing");
    // Built once for both range messages, e.g. " (1 to 100)" for quality_percent.
    const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    if (found->is_number_unsigned()) {
        const std::uint64_t value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(high))
            throw ManifestFault(where + ": \"" + key + "\" out of range" + range);
        return static_cast<std::int64_t>(value);
    }
    if (!found->is_number_integer()) throw ManifestFault(where + ": \"" + key + "\" is no whole number");
    const std::int64_t value = found->get<std::int64_t>();
    if (value < low || value > high) throw ManifestFault(where + ": \"" + key + "\" out of range" + range);
    return value;
}

// A member that is absent and one that is not a string are both reported as "missing". An empty
// string is returned as it is, and each caller decides what that means.
std::string Text(const nlohmann::json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw ManifestFault(where + ": \"" + key + "\" missing");
    return found->get<std::string>();
}

// Only JSON true or false is accepted; 0, 1 or "true" are reported as missing.
bool Flag(const nlohmann::json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean())
        throw ManifestFault(where + ": \"" + key + "\" missing");
    return found->get<bool>();
}

// An archive name stays inside the source folder: relative, without "..".
std::filesystem::path ArchivePath(const std::string& archive) {
    // Refuses an empty name, any root name or root directory, and any ".." component.
    // "day/a.scene" passes, while "day/../../x.scene" and an absolute path are refused. Links are
    // not resolved here: Recording::Open compares the canonical paths.
    const std::filesystem::path path(archive);
    if (archive.empty() || path.has_root_name() || path.has_root_directory())
        throw ManifestFault("archive \"" + archive + "\" is no path inside the source folder");
    // Iterating a path yields its components one by one, so ".." is caught at any depth, not just
    // at the start.
    for (const std::filesystem::path& part : path) {
        if (part == "..")
            throw ManifestFault("archive \"" + archive + "\" is no path inside the source folder");
    }
    return path;
}

// A format the manifest names must show the date and time it is given, not a fixed text.
bool ShowsFields(const std::string& format, const std::string& fields) {
    // Apostrophes toggle a quoted span whose letters are literal text and are dropped. A doubled
    // apostrophe toggles twice and so quotes nothing. "dd.MM.yyyy" keeps d, M and y and passes for
    // "dMy". "'dd.MM.yyyy'" keeps nothing and fails.
    std::string unquoted;
    bool quoted = false;
    for (const char c : format) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted) {
            unquoted += c;
        }
    }
    // Every requested letter must appear outside quotes. 'h' accepts either case, so 12- and
    // 24-hour formats both count as showing the hour.
    return std::all_of(fields.begin(), fields.end(), [&](char field) {
        return field == 'h' ? unquoted.find_first_of("hH") != std::string::npos
                            : unquoted.find(field) != std::string::npos;
    });
}

// The recorded frames the video must show, in the order the program writes them: every frame of
// each archive, each as often as the schedule gives, archive after archive.
class Recording {
public:
    // One expected write. When reachable is false the other members keep their defaults. write
    // counts from 1 up to writes. bytes points at the Recording's own buffer, which stays valid
    // until the call to Next after the following one reloads a frame.
    struct Write {
        bool reachable = false;
        std::int32_t frame = 0;
        std::int32_t write = 1;
        std::int32_t writes = 1;
        double captureTime = 0;
        const std::vector<std::uint8_t>* bytes = nullptr;
    };

    // frameRate is handed to a fresh WriteSchedule for each archive, and realTime decides whether
    // that schedule is consulted at all.
    Recording(std::filesystem::path folder, bool realTime, int frameRate)
        : folder_(std::move(folder)), realTime_(realTime), frameRate_(frameRate) {}

    // The move to the next write is deferred to the start of the following call, so the bytes
    // handed out last time stay valid while they are checked. Example: archive A with 2 frames of
    // one write each. Call 1 opens A and returns frame 0. Call 2 advances to frame 1 and loads it.
    // Call 3 naming B finds frame_ == count_ and opens B with no complaint. Call 3 naming A
    // instead reopens A and reports it as listed twice.
    Write Next(const std::string& archive, VerifyReport& report, const std::string& where) {
        // The previous write's frame stays loaded until now: its bytes were in use.
        if (advance_) {
            advance_ = false;
            // Repeated writes of one frame only raise the counter and reuse the bytes already
            // loaded. When the last frame's writes run out, frame_ reaches count_ without a Load.
            if (write_ < writes_) {
                ++write_;
            } else if (++frame_ < count_) {
                Load();
            }
        }
        // Reopens on the first call, on a change of archive name, or when the open archive has no
        // frames left. An unreachable archive is not retried while entries keep naming it, so each
        // of those entries comes back unreachable.
        if (!open_ || archive != archive_ || (reachable_ && frame_ >= count_)) {
            // Switching away from an archive that still had frames means the manifest skipped part
            // of the recording.
            if (open_ && reachable_ && frame_ < count_) {
                AddProblem(report, where + ": the manifest leaves " + archive_ + " at frame " +
                                       std::to_string(frame_) + " of " + std::to_string(count_));
            }
            Open(archive, report, where);
        }
        Write write;
        write.reachable = reachable_;
        // Nothing is marked to advance, so an unreachable archive never moves its counters.
        if (!reachable_) return write;
        write.frame = frame_;
        write.write = write_;
        write.writes = writes_;
        write.captureTime = time_;
        write.bytes = &bytes_;
        advance_ = true;
        return write;
    }

    // After the last entry, the recording counts as complete if the last handed-out write was the
    // final write of the final frame, or if nothing is pending. Example: 3 frames of one write
    // each, manifest stopping after frame 1: frame_ = 1, not whole, and a problem names frame 1.
    // An archive with no frames has frame_ == count_ and adds nothing here.
    void Finish(VerifyReport& report) const {
        const bool whole = !advance_ || (write_ == writes_ && frame_ + 1 == count_);
        if (open_ && reachable_ && frame_ < count_ && !whole) {
            AddProblem(report, "the manifest ends before frame " + std::to_string(frame_) + " of " +
                                   archive_ + " (" + std::to_string(count_) + " frames)");
        }
    }

    [[nodiscard]] bool AnyUnreachable() const { return anyUnreachable_; }

private:
    // Every open resets the archive state before any check. Because of this, a missing or refused
    // file never leaves the previous archive's frames in use. The name goes into seen_ before the
    // file is looked at, so a repeated name is reported even when the file is missing. ArchivePath
    // and the containment test throw ManifestFault, which ends the whole check.
    void Open(const std::string& archive, VerifyReport& report, const std::string& where) {
        const std::filesystem::path relative = ArchivePath(archive);
        if (!seen_.insert(archive).second) AddProblem(report, where + ": " + archive + " is listed twice");
        open_ = true;
        archive_ = archive;
        scene_.reset();
        reachable_ = false;
        advance_ = false;
        const std::filesystem::path path = folder_ / relative;
        std::error_code error;
        // The error_code overload does not throw; a missing path or one that is no regular file
        // just gives false.
        if (!std::filesystem::is_regular_file(path, error)) {
            anyUnreachable_ = true;
            return;
        }
        // A link inside the folder must not lead out of it either.
        const std::filesystem::path real = std::filesystem::canonical(path, error);
        // canonical resolves every link in both paths. The archive must then begin with all of the
        // folder's components: with a base of /src, /src/day/a.scene passes and /other/a.scene is
        // refused.
        const std::filesystem::path base = std::filesystem::canonical(folder_, error);
        if (error || std::mismatch(base.begin(), base.end(), real.begin(), real.end()).first != base.end())
            throw ManifestFault(where + ": archive " + archive + " leads outside the source folder");
        scene_ = std::make_unique<TSceneArchive>(path);
        scene_->Hold();
        reachable_ = true;
        count_ = scene_->GetFrameCount();
        frame_ = 0;
        // A new WriteSchedule per archive, so each archive's write counts are worked out from a
        // fresh schedule.
        schedule_.emplace(frameRate_);
        // An empty archive is reported and left without a Load.
        if (count_ == 0) {
            AddProblem(report, where + ": " + archive + " holds no frames");
            return;
        }
        Load();
    }

    // Reads frame_ into image_ and keeps its JPEG bytes. It also resets the write counter and
    // works out how many times the run wrote the frame, which is always 1 unless the run was real
    // time.
    void Load() {
        double gap = 0;
        if (frame_ == 0) {
            scene_->ReadFirstFrame(image_, time_, gap);
        } else {
            scene_->ReadFrame(frame_, image_, time_, gap);
        }
        bytes_ = image_.JpegBytes();
        write_ = 1;
        // The next record's capture time as the run read it (NaN after the last frame), so the
        // replay counts the writes the run made.
        const double nextTime = frame_ + 1 < count_ ? scene_->CaptureTimeOf(frame_ + 1)
                                                    : std::numeric_limits<double>::quiet_NaN();
        // The final argument tells the schedule that this is the archive's last frame, whose next
        // capture time is NaN.
        writes_ =
            realTime_ ? schedule_->WritesOfFrame(frame_, time_, nextTime, gap, frame_ == count_ - 1) : 1;
    }

    std::filesystem::path folder_;
    bool realTime_;
    int frameRate_;
    bool open_ = false;
    // True once a write has been handed out and not yet moved past; Finish relies on it to tell a
    // fully used archive from one cut short.
    bool advance_ = false;
    bool anyUnreachable_ = false;
    // Every archive name opened so far, including reopenings of the same name and missing files.
    std::set<std::string> seen_;
    std::string archive_;
    std::unique_ptr<TSceneArchive> scene_;
    bool reachable_ = false;
    std::int32_t count_ = 0;
    std::int32_t frame_ = 0;
    std::int32_t write_ = 1;
    std::int32_t writes_ = 1;
    double time_ = 0;
    std::optional<WriteSchedule> schedule_;
    TJPEGImage image_;
    // The current frame's JPEG bytes, which each Write's bytes pointer refers to.
    std::vector<std::uint8_t> bytes_;
};

// The largest mean difference of brightness over any square of the two pictures, the rows of
// `skipTop` and `skipBottom` left out. Brightness, not colour: codecs halve the colour resolution,
// which blurs saturated edges far more than any change of content would show in brightness.
double LargestDifference(const Bitmap& a, const Bitmap& b, int skipTop, int skipBottom) {
    // Walks blocks of kCompareBlock pixels across the rows left between the two skipped bands.
    // Blocks at the right and bottom edges are smaller. The three bytes of a pixel are weighted
    // 29, 150 and 77, which sum to 256, and dividing by 256 gives the mean brightness difference
    // on a 0 to 255 scale. Example: every channel differing by 10 in a block gives 2560 per pixel
    // and a result of 10. The pictures must have the same size, which Picture checks first.
    double largest = 0;
    for (int top = skipTop; top < a.Height() - skipBottom; top += kCompareBlock) {
        const int bottom = std::min(top + kCompareBlock, a.Height() - skipBottom);
        for (int left = 0; left < a.Width(); left += kCompareBlock) {
            const int right = std::min(left + kCompareBlock, a.Width());
            // At most 255 * 256 = 65280 per pixel and 256 pixels per block, about 16.7 million, so
            // the sum stays small.
            long sum = 0;
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* rowA = a.Row(y) + 3 * left;
                const std::uint8_t* rowB = b.Row(y) + 3 * left;
                for (int i = 0; i < 3 * (right - left); i += 3) {
                    const int lumaA = 29 * rowA[i] + 150 * rowA[i + 1] + 77 * rowA[i + 2];
                    const int lumaB = 29 * rowB[i] + 150 * rowB[i + 1] + 77 * rowB[i + 2];
                    sum += std::abs(lumaA - lumaB);
                }
            }
            largest = std::max(largest, static_cast<double>(sum) / (256.0 * (bottom - top) * (right - left)));
        }
    }
    return largest;
}

// How far a frame encoded at `qualityPercent` may lie from its source in any square: the codec's
// error, which grows as the quality falls.
double AllowedDifference(std::int64_t qualityPercent) {
    // Quality 100 allows 24, quality 50 allows 36.5 and quality 1 allows 48.75, on
    // LargestDifference's 0 to 255 scale.
    return 24.0 + 0.25 * static_cast<double>(100 - qualityPercent);
}

// Reads the entry's "drawn" list: up to four rectangles of four integers each, in the order x, y,
// width, height. Every number must be within ±65535 so that get<int> holds it. These rectangles
// are the only areas CoefficientDifference may find changed, so each one must stay inside a text
// band. `height` is the source picture's height.
std::vector<sourcejpeg::PixelRect> ClaimedRects(const nlohmann::json& entry, int height,
                                                const std::string& where) {
    std::vector<sourcejpeg::PixelRect> rects;
    const auto drawn = entry.find("drawn");
    if (drawn == entry.end() || !drawn->is_array() || drawn->size() > 4)
        throw ManifestFault(where + ": \"drawn\" unreadable");
    for (const nlohmann::json& rect : *drawn) {
        if (!rect.is_array() || rect.size() != 4) throw ManifestFault(where + ": \"drawn\" unreadable");
        for (const nlohmann::json& number : rect) {
            if (!number.is_number_integer() || std::abs(number.get<std::int64_t>()) > 65535)
                throw ManifestFault(where + ": \"drawn\" out of range");
        }
        const sourcejpeg::PixelRect r{rect[0].get<int>(), rect[1].get<int>(), rect[2].get<int>(),
                                      rect[3].get<int>()};
        // Texts are drawn in the top and bottom bands only: a wider claim would hide a change.
        if (r.height > kTextBandRows || (r.y > kTextBandRows && r.y + r.height < height - kTextBandRows))
            throw ManifestFault(where + ": \"drawn\" covers more than the texts");
        rects.push_back(r);
    }
    return rects;
}

// The canvas and time formatter that draw the manifest's texts again exactly (nothing, with the
// reason in the report, when this program cannot).
std::unique_ptr<TimeFormatter> TextRenderer(const nlohmann::json& manifest, const VerifyOptions& options,
                                            VerifyReport& report, OverlayCanvas*& canvas) {
    // The texts are drawn again only if a canvas and a formatter are given and the manifest's
    // renderer name equals the canvas's. In every other case the reason goes into
    // stampNotRechecked and canvas stays null. A "texts" object without a string "renderer" throws
    // ManifestFault from Text and ends the check. An empty name only marks the stamp as not
    // re-checked.
    canvas = nullptr;
    const auto texts = manifest.find("texts");
    if (options.canvas == nullptr || !options.formatter) {
        report.stampNotRechecked = "no renderer to draw the texts with";
    } else if (texts == manifest.end() || !texts->is_object() || Text(*texts, "renderer", "texts").empty()) {
        report.stampNotRechecked = "the manifest names no renderer";
    } else if (Text(*texts, "renderer", "texts") != options.canvas->RendererName()) {
        report.stampNotRechecked = "the manifest's texts were drawn by " + Text(*texts, "renderer", "texts") +
                                   ", this program draws with " + options.canvas->RendererName();
    } else {
        const std::string date = Text(*texts, "date_format", "texts");
        const std::string time = Text(*texts, "time_format", "texts");
        // The date format must show day, month and year, and the time format hour, minute and
        // second. A format without them is a fault, not just a stamp left unchecked.
        if (!ShowsFields(date, "dMy") || !ShowsFields(time, "hms"))
            throw ManifestFault("texts: the time stamp's format does not show the date and time");
        // Callers read a non-null canvas as "the texts can be drawn again" and compare whole
        // frames instead of skipping the text bands.
        canvas = options.canvas;
        return options.formatter(Text(*texts, "locale", "texts"), date, time);
    }
    return nullptr;
}

// Kept frames written before the program copied the camera's scan bits were re-assembled from
// their coefficients (the standard Huffman tables, a restart marker after every MCU row): such a
// frame must be the very bytes the re-assembling writer makes of the recorded frame again.
bool MatchesReassembled(const std::vector<std::uint8_t>& source,
                        const std::function<void(sourcejpeg::SourceFrameWriter&)>& drawFixed,
                        OverlayCanvas& canvas, const std::string& stamp,
                        std::span<const std::uint8_t> bytes) {
    // A fresh writer per call, so the shared writer's state is never disturbed. A frame that
    // cannot keep its data, or any camvex Exception, gives false, leaving the caller to report the
    // difference. The four-iterator std::equal also requires the two lengths to match.
    sourcejpeg::SourceFrameWriter writer(false);
    try {
        if (writer.Load(source) != sourcejpeg::Fallback::None) return false;
        drawFixed(writer);
        sourcejpeg::PixelRect drawn;
        const std::vector<std::uint8_t>& made = WriteSourceFrame(writer, canvas, stamp, drawn);
        return std::equal(made.begin(), made.end(), bytes.begin(), bytes.end());
    } catch (const Exception&) {
        return false;
    }
}

// The frame list's entries as the AVI's packets ask for them: in order, each read from the file
// when its packet comes, so that no more than one is held.
class FrameEntries {
public:
    // Reads forward only: each index may be asked for once, and in increasing order.
    explicit FrameEntries(const ManifestFile& file) : count_(file.FrameCount()), reader_(file.Frames()) {}
    [[nodiscard]] std::int64_t Count() const { return count_; }
    // Entry `index`; entries before it that were not asked for are passed over.
    [[nodiscard]] nlohmann::json At(std::int64_t index) {
        // Example: At(0) then At(3) reads and discards entries 1 and 2 and returns 3. A later
        // At(2) throws, as does any index at or past the count.
        if (index < next_ || index >= count_)
            throw ManifestFault("frame " + std::to_string(index) + ": no such entry");
        nlohmann::json entry;
        while (next_ <= index) {
            entry = reader_.Next();
            ++next_;
        }
        return entry;
    }

private:
    std::int64_t count_;
    ManifestFile::FrameReader reader_;
    std::int64_t next_ = 0;
};

// A re-encoded frame waiting for its decoded picture. source is copied by value because the
// Recording replaces its bytes as it moves on, and stamp is the text drawn on this particular
// write.
struct PendingPicture {
    std::int64_t index;
    std::vector<std::uint8_t> source;
    std::string stamp;
};

// Checks an ordinary recording's video. Packet is called for each AVI packet in order, and Picture
// later for each decoded picture. Finish must come after the last of them, to report pictures that
// never came and a recording left unfinished.
class FrameChecker {
public:
    // Any missing or ill-typed setting throws before a frame is read. value_or evaluates its
    // argument in every case, so "source_folder" must be a string even when options.sourceFolder
    // replaces it.
    FrameChecker(const nlohmann::json& manifest, FrameEntries& frames, const VerifyOptions& options,
                 VerifyReport& report)
        : frames_(frames),
          report_(report),
          recording_(
              options.sourceFolder.value_or(
                  std::filesystem::path(Text(manifest, "source_folder", "manifest"))),
              Flag(manifest.at("settings"), "real_time", "settings"),
              static_cast<int>(Whole(manifest.at("settings"), "frame_rate", 1, kMaxFrameRate, "settings"))) {
        const nlohmann::json& settings = manifest.at("settings");
        quality_ = Whole(settings, "quality_percent", 1, 100, "settings");
        timeStamp_ = Flag(settings, "time_stamp", "settings");
        keepsBlocks_ = Text(manifest, "codec", "manifest") == "mjpeg-source";
        // The formatter is kept here, while canvas_ is set through the out parameter; both stay
        // empty when the texts cannot be drawn again.
        formatter_ = TextRenderer(manifest, options, report_, canvas_);
    }

    void Packet(std::int64_t index, std::span<const std::uint8_t> bytes) {
        // Packets past the manifest's list are not checked one by one; the difference in counts is
        // reported once after the AVI is read.
        if (index >= frames_.Count()) return;
        const nlohmann::json entry = frames_.At(index);
        const std::string where = "frame " + std::to_string(index);
        if (!entry.is_object()) throw ManifestFault(where + ": entry unreadable");
        // The entry must carry its own position, so a shuffled or shortened list cannot pass for
        // the AVI's.
        if (Whole(entry, "index", 0, std::numeric_limits<std::int64_t>::max(), where) != index)
            throw ManifestFault(where + ": manifest entry out of order");
        const std::string archive = Text(entry, "archive", where);
        const std::int64_t frame = Whole(entry, "frame", 0, kMaxCount, where);
        const std::int64_t repetition = Whole(entry, "repetition", 1, kMaxCount, where);
        const std::int64_t repetitions = Whole(entry, "repetitions", 1, kMaxCount, where);
        const std::string made = Text(entry, "made", where);
        if (made != kSourcePreserving && made != kReencoded)
            throw ManifestFault(where + ": \"made\" unknown");

        // Must be called exactly once per checked packet, in packet order, because each call moves
        // the replayed recording one write on.
        const Recording::Write expected = recording_.Next(archive, report_, where);
        if (!expected.reachable) {
            ++report_.sourceFramesUnreachable;
            return;
        }
        ++report_.sourceFramesChecked;
        // A different frame or write number is reported, but the checks go on with the frame the
        // recording gives.
        if (frame != expected.frame || repetition != expected.write || repetitions != expected.writes) {
            AddProblem(report_,
                       where + ": the recording gives " + archive + " #" + std::to_string(expected.frame) +
                           ", write " + std::to_string(expected.write) + " of " +
                           std::to_string(expected.writes) + "; the manifest says #" + std::to_string(frame) +
                           ", write " + std::to_string(repetition) + " of " + std::to_string(repetitions));
        }
        // The hash is taken of the recorded frame itself, not of anything the manifest supplies; a
        // missing "source_sha256" throws.
        if (Sha256Hex(*expected.bytes) != Text(entry, "source_sha256", where))
            AddProblem(report_, where + ": source frame " + archive + " #" + std::to_string(expected.frame) +
                                    " does not match its hash");
        const auto captured = entry.find("capture_time");
        const std::string claimed =
            captured != entry.end() && captured->is_string() ? captured->get<std::string>() : "";
        // The wall-clock part: the offset depends on the zone rules of the machine that wrote it.
        const std::string recorded = IsoLocalTime(expected.captureTime);
        // Only the first 23 characters are compared. A missing or non-string capture_time becomes
        // "", and a claim shorter than 23 characters is compared whole, so either one differs from
        // a full recorded time.
        if (claimed.substr(0, 23) != recorded.substr(0, 23))
            AddProblem(report_,
                       where + ": capture time " + claimed + " differs from the recording's " + recorded);

        // The writer is loaded and the watermark drawn once per source frame; later writes of the
        // same frame reuse that state and kept_.
        if (expected.write == 1) LoadSource(*expected.bytes);
        // Whether the frame keeps its data is decided by the program's own writer. A manifest
        // claiming otherwise is reported and this frame is not compared.
        if ((made == kSourcePreserving) != kept_) {
            AddProblem(report_, where + ": made \"" + made + "\", but the program " +
                                    (kept_ ? "keeps this frame's data" : "encodes this frame again"));
            return;
        }
        // The write's zero-based position is passed along, so each repeated write gets its own
        // stamp; the stamp is empty when stamping is off or the texts cannot be drawn again.
        const std::string stamp =
            timeStamp_ && formatter_
                ? TimeStampText(*formatter_, expected.captureTime, expected.writes, expected.write - 1)
                : std::string();
        if (kept_) {
            CheckKept(entry, where, *expected.bytes, bytes, stamp);
        } else {
            // At most 64 pictures wait. The oldest is given up and reported before a new one is
            // queued.
            if (pending_.size() >= kMaxPendingPictures) {
                AddProblem(report_,
                           "frame " + std::to_string(pending_.front().index) + ": no picture decoded");
                pending_.pop_front();
            }
            pending_.push_back({index, *expected.bytes, stamp});
        }
    }

    // Pictures arrive in index order. Any waiting frame with a lower index got no picture and is
    // reported. A picture for a kept frame, or for an index nothing waits for, is ignored.
    void Picture(std::int64_t index, const Bitmap& picture) {
        while (!pending_.empty() && pending_.front().index < index) {
            AddProblem(report_, "frame " + std::to_string(pending_.front().index) + ": no picture decoded");
            pending_.pop_front();
        }
        if (pending_.empty() || pending_.front().index != index) return;
        const PendingPicture pending = std::move(pending_.front());
        pending_.pop_front();
        const std::string where = "frame " + std::to_string(index);
        Bitmap expected;
        // A source that cannot be decoded, or one whose size differs from the video's, is counted
        // as not compared, which leaves the status at not verified.
        try {
            TJPEGImage source;
            source.LoadJPEG(pending.source);
            expected.AssignAs24Bit(source.DecodedBitmap());
        } catch (const Exception&) {
            ++report_.picturesNotCompared;
            return;
        }
        if (expected.Width() != picture.Width() || expected.Height() != picture.Height()) {
            ++report_.picturesNotCompared;  // scaled to the video's size: no like-for-like picture
            return;
        }
        // With a canvas the texts are drawn on the expected picture, so the full height is
        // compared. Without one, the two 48-row bands where texts may differ are left out.
        const int skip = canvas_ != nullptr ? 0 : kTextBandRows;
        if (canvas_ != nullptr) DrawOverlay(*canvas_, expected, pending.stamp);
        ++report_.picturesCompared;
        if (canvas_ != nullptr) ++report_.stampsChecked;
        const double difference = LargestDifference(expected, picture, skip, skip);
        if (difference > AllowedDifference(quality_)) {
            // 160 bytes hold the fixed text of about 80 characters and two numbers with one
            // decimal.
            char text[160];
            std::snprintf(text, sizeof text,
                          ": differs from the recorded frame beyond the codec's error (%.1f, at most %.1f)",
                          difference, AllowedDifference(quality_));
            AddProblem(report_, where + text);
        }
    }

    // Anything still waiting when the AVI ends never got a picture.
    void Finish() {
        for (const PendingPicture& pending : pending_)
            AddProblem(report_, "frame " + std::to_string(pending.index) + ": no picture decoded");
        pending_.clear();
        recording_.Finish(report_);
    }

private:
    // A frame keeps its data only when the codec is "mjpeg-source" and the writer loads it with no
    // fallback; a load that throws counts as not kept. The watermark is drawn into writer_ here
    // once, before any write of this frame.
    void LoadSource(const std::vector<std::uint8_t>& source) {
        kept_ = false;
        if (!keepsBlocks_) return;
        try {
            kept_ = writer_.Load(source) == sourcejpeg::Fallback::None;
        } catch (const Exception&) {
            kept_ = false;
        }
        if (kept_ && canvas_ != nullptr) watermark_ = DrawSourceWatermark(writer_, *canvas_);
    }

    // With a canvas the frame is written again with its stamp and must equal the packet byte for
    // byte. Failing that, it must equal the output of the re-assembling writer. Without a canvas,
    // only the coefficients are compared, with the entry's claimed text rectangles left out.
    void CheckKept(const nlohmann::json& entry, const std::string& where,
                   const std::vector<std::uint8_t>& source, std::span<const std::uint8_t> bytes,
                   const std::string& stamp) {
        ++report_.coefficientFramesChecked;
        if (canvas_ != nullptr) {
            sourcejpeg::PixelRect drawn;
            const std::vector<std::uint8_t>& made = WriteSourceFrame(writer_, *canvas_, stamp, drawn);
            if (std::equal(made.begin(), made.end(), bytes.begin(), bytes.end()) ||
                MatchesReassembled(
                    source,
                    [this](sourcejpeg::SourceFrameWriter& w) { (void)DrawSourceWatermark(w, *canvas_); },
                    *canvas_, stamp, bytes)) {
                ++report_.stampsChecked;
            } else {
                AddProblem(report_, where + ": differs from the recorded frame with its texts drawn again");
            }
            return;
        }
        const std::string difference = sourcejpeg::CoefficientDifference(
            source, bytes, ClaimedRects(entry, writer_.Layout().height, where));
        if (!difference.empty()) AddProblem(report_, where + ": " + difference);
    }

    FrameEntries& frames_;
    VerifyReport& report_;
    Recording recording_;
    // Starts at 100 but is always replaced by the manifest's quality_percent in the constructor.
    std::int64_t quality_ = 100;
    bool timeStamp_ = false;
    bool keepsBlocks_ = false;
    OverlayCanvas* canvas_ = nullptr;
    std::unique_ptr<TimeFormatter> formatter_;
    // Holds the current source frame, with its watermark, from LoadSource until the next frame's
    // first write.
    sourcejpeg::SourceFrameWriter writer_;
    bool kept_ = false;
    sourcejpeg::PixelRect watermark_;
    std::deque<PendingPicture> pending_;
};

// The privacy masks a case clip's manifest names in its settings, as its export drew them.
struct MaskOptions {
    std::vector<sourcejpeg::PixelRect> rects;
    caseexport::MaskStyle style = caseexport::MaskStyle::Fill;
};

// Reads the mask list and style from the settings; both are optional. A malformed mask, or a
// number that does not fit an int, throws a json exception that VerifyAvi reports as an unreadable
// manifest.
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

// Draws the masks into a source frame as the export draws them, clipped to the picture as the
// export clips them.
void DrawMasks(sourcejpeg::SourceFrameWriter& writer, const MaskOptions& masks) {
    // Clips each mask to the picture in 64-bit arithmetic, so a large x plus width cannot
    // overflow. Example: picture 640 wide, mask x 600 width 100, giving a right edge of 640 and a
    // drawn width of 40. A mask with a negative x or y, or one left empty after clipping, is
    // skipped whole, not clipped.
    const sourcejpeg::BlockLayout& layout = writer.Layout();
    for (const sourcejpeg::PixelRect& mask : masks.rects) {
        const std::int64_t right =
            std::min<std::int64_t>(static_cast<std::int64_t>(mask.x) + mask.width, layout.width);
        const std::int64_t bottom =
            std::min<std::int64_t>(static_cast<std::int64_t>(mask.y) + mask.height, layout.height);
        if (mask.x < 0 || mask.y < 0 || mask.x >= right || mask.y >= bottom) continue;
        const sourcejpeg::PixelRect rect{mask.x, mask.y, static_cast<int>(right - mask.x),
                                         static_cast<int>(bottom - mask.y)};
        const caseexport::MaskStyle style = masks.style;
        writer.DrawFixed(rect, [rect, style](Bitmap& pixels, int left, int top) {
            caseexport::PaintMask(pixels, left, top, rect, style);
        });
    }
}

// The source frame with the masks drawn into it as the export draws them: every block but those
// under the texts must then be the video frame's.
std::vector<std::uint8_t> MaskedSource(const std::vector<std::uint8_t>& source, const MaskOptions& masks) {
    // Writes the masked frame with no texts and a painter that draws nothing. A frame that cannot
    // keep its data throws Exception; the caller turns that into a problem text.
    sourcejpeg::SourceFrameWriter writer;
    if (writer.Load(source) != sourcejpeg::Fallback::None)
        throw Exception("the source frame cannot keep its data");
    DrawMasks(writer, masks);
    return writer.Write({}, [](Bitmap&, int, int) {});
}

// A case clip follows the export's window clock, which this check does not work out again: every
// entry's recorded frame is read as the entry names it (inside the source folder), its hash and
// capture time checked, whether it keeps the camera's data worked out, and a kept frame made again
// with its masks (from the settings) and its texts drawn again and compared byte for byte.
void CheckCaseClipFrames(const std::filesystem::path& avi, const nlohmann::json& manifest,
                         FrameEntries& frames, const VerifyOptions& options, VerifyReport& report) {
    // The entries here are not matched against a replayed recording. Each packet's entry names its
    // own archive and frame, and the archive is reopened only when the name changes.
    report.manifestFrames = frames.Count();
    const MaskOptions masks = MaskOptionsOf(manifest);
    const bool timeStamp = Flag(manifest.at("settings"), "time_stamp", "settings");
    const bool keepsBlocks = Text(manifest, "codec", "manifest") == "mjpeg-source";
    OverlayCanvas* canvas = nullptr;
    const std::unique_ptr<TimeFormatter> formatter = TextRenderer(manifest, options, report, canvas);
    const std::filesystem::path folder =
        options.sourceFolder.value_or(std::filesystem::path(Text(manifest, "source_folder", "manifest")));
    std::string archive;
    std::unique_ptr<TSceneArchive> scene;
    TJPEGImage image;
    double captureTime = 0;
    std::vector<std::uint8_t> source;
    sourcejpeg::SourceFrameWriter writer;
    bool kept = false;
    AviFrameVisitor visitor;
    visitor.packet = [&](std::int64_t index, std::span<const std::uint8_t> bytes) {
        if (index >= report.manifestFrames) return;
        const nlohmann::json entry = frames.At(index);
        const std::string where = "frame " + std::to_string(index);
        if (!entry.is_object() ||
            Whole(entry, "index", 0, std::numeric_limits<std::int64_t>::max(), where) != index)
            throw ManifestFault(where + ": manifest entry out of order");
        const std::string name = Text(entry, "archive", where);
        // -1 is allowed so that an entry can mark a moment where nothing was recorded.
        const std::int64_t frame = Whole(entry, "frame", -1, kMaxCount, where);
        const std::int64_t repetitions = Whole(entry, "repetitions", 1, kMaxCount, where);
        // Bounded by the entry's own repetitions, so write 3 of 2 is refused.
        const std::int64_t repetition = Whole(entry, "repetition", 1, repetitions, where);
        // A frame that says nothing was recorded at its moment shows no source frame.
        if (name.empty() && frame < 0) return;
        if (frame < 0) throw ManifestFault(where + ": \"frame\" out of range");
        const std::filesystem::path path = folder / ArchivePath(name);
        // A name that cannot be opened leaves scene empty. Every following entry with the same
        // name is then counted unreachable without trying again.
        if (name != archive) {
            scene.reset();
            archive = name;
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error)) {
                scene = std::make_unique<TSceneArchive>(path);
                scene->Hold();
            }
        }
        if (!scene) {
            ++report.sourceFramesUnreachable;
            return;
        }
        // A frame past the archive's end is reported and the entry is passed over.
        if (frame >= scene->GetFrameCount()) {
            AddProblem(report, where + ": " + name + " holds no frame " + std::to_string(frame));
            return;
        }
        double gap = 0;
        scene->ReadFrame(static_cast<std::int32_t>(frame), image, captureTime, gap);
        source = image.JpegBytes();
        ++report.sourceFramesChecked;
        // A hash mismatch ends this entry's checks: bytes that are not the recorded frame are not
        // compared further.
        if (Sha256Hex(source) != Text(entry, "source_sha256", where)) {
            AddProblem(report, where + ": source frame " + name + " #" + std::to_string(frame) +
                                   " does not match its hash");
            return;
        }
        const auto captured = entry.find("capture_time");
        const std::string claimed =
            captured != entry.end() && captured->is_string() ? captured->get<std::string>() : "";
        if (claimed.substr(0, 23) != IsoLocalTime(captureTime).substr(0, 23))
            AddProblem(report, where + ": capture time " + claimed + " differs from the recording's");
        // "masked frame: " is put before the entry's problems when the entry has a "masked"
        // member, whatever its value.
        const std::string label = entry.contains("masked") ? "masked frame: " : "";
        // Only the first write loads the writer and draws masks and watermark. Later repetitions
        // reuse the writer as that first write left it.
        if (repetition == 1) {
            kept = false;
            if (keepsBlocks) {
                try {
                    // A camvex Exception while loading leaves kept false, so the frame is treated
                    // as encoded again.
                    kept = writer.Load(source) == sourcejpeg::Fallback::None;
                } catch (const Exception&) {
                }
            }
            if (kept && canvas != nullptr) {
                // Masks first, then the watermark, as the export draws them.
                DrawMasks(writer, masks);
                (void)DrawSourceWatermark(writer, *canvas);
            }
        }
        const std::string made = Text(entry, "made", where);
        if ((made == kSourcePreserving) != kept) {
            AddProblem(report, where + ": made \"" + made + "\", but the program " +
                                   (kept ? "keeps this frame's data" : "encodes this frame again"));
            return;
        }
        // A re-encoded frame here is only counted as not compared, which keeps the status at not
        // verified.
        if (!kept) {
            ++report.picturesNotCompared;  // the clip's own clock decides its pictures: not compared here
            return;
        }
        ++report.coefficientFramesChecked;
        if (canvas != nullptr) {
            const std::string stamp =
                timeStamp && formatter
                    ? TimeStampText(*formatter, captureTime, static_cast<std::int32_t>(repetitions),
                                    static_cast<std::int32_t>(repetition - 1))
                    : std::string();
            sourcejpeg::PixelRect drawn;
            const std::vector<std::uint8_t>& again = WriteSourceFrame(writer, *canvas, stamp, drawn);
            // The same drawing order the shared writer received on the first write: masks, then
            // watermark.
            const auto drawFixed = [&](sourcejpeg::SourceFrameWriter& w) {
                DrawMasks(w, masks);
                (void)DrawSourceWatermark(w, *canvas);
            };
            if (std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()) ||
                MatchesReassembled(source, drawFixed, *canvas, stamp, bytes)) {
                ++report.stampsChecked;
            } else {
                AddProblem(report, where + ": " + label +
                                       "differs from the recorded frame with its texts drawn again");
            }
            return;
        }
        std::string difference;
        try {
            // Without masks the source is compared as it is. With masks it is first written with
            // the masks drawn in, so the painted blocks count as expected.
            difference =
                sourcejpeg::CoefficientDifference(masks.rects.empty() ? source : MaskedSource(source, masks),
                                                  bytes, ClaimedRects(entry, writer.Layout().height, where));
        } catch (const ManifestFault&) {
            throw;
        } catch (const std::exception& error) {
            difference = std::string("masks cannot be recomputed: ") + error.what();
        }
        if (!difference.empty()) AddProblem(report, where + ": " + label + difference);
    };
    // The AVI is read once, packet by packet; its frame count is compared with the list's
    // afterwards.
    report.aviFrames = ForEachAviFrame(avi, visitor);
    if (report.aviFrames != report.manifestFrames) {
        AddProblem(report, "the AVI holds " + std::to_string(report.aviFrames) +
                               " frames, the manifest lists " + std::to_string(report.manifestFrames));
    }
}

// `decodesPictures`: some entry is no frame that keeps the camera's data.
void CheckFrames(const std::filesystem::path& avi, const ManifestFile& file, bool decodesPictures,
                 const VerifyOptions& options, VerifyReport& report) {
    const nlohmann::json& manifest = file.Header();
    (void)manifest.at("frames");  // no such member: the failure of any other missing member
    // The header holds "frames" as an empty list when the file has one, so the member exists; this
    // catches a "frames" member that is no list.
    if (!file.HasFrameList()) throw ManifestFault("manifest: \"frames\" is no list");
    FrameEntries frames(file);
    // A "window_from" setting marks a case clip, whose frames follow the export's clock and are
    // checked entry by entry instead of replayed.
    if (manifest.at("settings").contains("window_from")) {
        CheckCaseClipFrames(avi, manifest, frames, options, report);
        return;
    }
    report.manifestFrames = frames.Count();
    FrameChecker checker(manifest, frames, options, report);
    AviFrameVisitor visitor;
    visitor.packet = [&](std::int64_t index, std::span<const std::uint8_t> bytes) {
        checker.Packet(index, bytes);
    };
    // Decoded pictures are asked for only when some frame was encoded again; when every entry
    // keeps the camera's data, the AVI's pictures are not decoded.
    if (decodesPictures)
        visitor.picture = [&](std::int64_t index, const Bitmap& picture) { checker.Picture(index, picture); };
    report.aviFrames = ForEachAviFrame(avi, visitor);
    checker.Finish();
    if (report.aviFrames != report.manifestFrames) {
        AddProblem(report, "the AVI holds " + std::to_string(report.aviFrames) +
                               " frames, the manifest lists " + std::to_string(report.manifestFrames));
    }
}

// signaturePresent is recorded in every case. The signature is checked only when allowed signers
// are given, and then a missing file is a problem. A camvex Exception from reading or checking
// becomes a problem; other exceptions reach VerifyAvi.
void CheckSignatureOf(const std::filesystem::path& avi, const std::filesystem::path& manifest,
                      const VerifyOptions& options, VerifyReport& report) {
    const std::filesystem::path signaturePath = SignaturePathFor(avi);
    std::error_code error;
    report.signaturePresent = std::filesystem::is_regular_file(signaturePath, error);
    if (!options.allowedSigners) return;
    if (!report.signaturePresent) {
        AddProblem(report, "manifest not signed: " + signaturePath.filename().string() + " missing");
        return;
    }
    try {
        std::ifstream file(signaturePath, std::ios::binary);
        std::string armored;
        // A signature is a few hundred bytes; a larger file is no signature of ours.
        armored.resize(kMaxSignatureBytes);
        file.read(armored.data(), static_cast<std::streamsize>(armored.size()));
        // gcount gives the bytes actually read, so a shorter file shrinks the buffer to its length
        // and an unopened file leaves it empty.
        armored.resize(static_cast<std::size_t>(file.gcount()));
        const SignatureCheck check = CheckFileSignature(armored, manifest, *options.allowedSigners);
        report.signer = check.signer;
        report.signerFingerprint = check.fingerprint;
    } catch (const Exception& failure) {
        AddProblem(report, std::string("signature: ") + failure.what());
    }
}

}  // namespace

// Problems outrank frames that could not be checked, which in turn outrank a stamp not drawn
// again. A report with no problems and nothing unchecked is OK.
VerifyStatus VerifyReport::Status() const {
    if (!problems.empty()) return VerifyStatus::Failed;
    if (sourceFramesUnreachable > 0 || picturesNotCompared > 0) return VerifyStatus::NotVerified;
    if (!stampNotRechecked.empty()) return VerifyStatus::StampNotRechecked;
    return VerifyStatus::Ok;
}

// Failed, and any value outside the four named, gives "FAIL".
const char* StatusText(VerifyStatus status) {
    switch (status) {
        case VerifyStatus::Ok:
            return "OK";
        case VerifyStatus::StampNotRechecked:
            return "stamp not re-checked";
        case VerifyStatus::NotVerified:
            return "not verified against the recordings";
        case VerifyStatus::Failed:
            break;
    }
    return "FAIL";
}

// The steps run in a fixed order. First come the manifest's existence and its signature. The
// manifest is then read once, which also decides whether pictures must be decoded, and its format
// is checked. Next come the AVI's size, hash and the manifest's own frame count, and last the
// frames themselves. Every fault is caught and turned into a problem, so a report is always
// returned.
VerifyReport VerifyAvi(const std::filesystem::path& avi, const VerifyOptions& options) {
    VerifyReport report;
    report.avi = avi;
    const std::filesystem::path manifestPath = ManifestPathFor(avi);
    std::error_code error;
    if (!std::filesystem::is_regular_file(manifestPath, error)) {
        AddProblem(report, "manifest " + manifestPath.filename().string() + " missing");
        return report;
    }
    try {
        CheckSignatureOf(avi, manifestPath, options, report);
        bool decodesPictures = false;
        // Any entry that is no object, has no "made" member, or is made other than
        // kSourcePreserving turns decoding on. Three entries all keeping their data leave it off.
        const ManifestFile file(manifestPath, [&decodesPictures](const nlohmann::json& entry) {
            const auto made = entry.is_object() ? entry.find("made") : entry.end();
            decodesPictures = decodesPictures || made == entry.end() || *made != kSourcePreserving;
        });
        const nlohmann::json& manifest = file.Header();
        // A header that is no object, or has no "format" string, reads as the default and is
        // reported as an unknown format.
        if (!manifest.is_object() || manifest.value("format", std::string()) != kManifestFormat) {
            AddProblem(report, "manifest format unknown");
            return report;
        }
        const nlohmann::json& recorded = manifest.at("avi");
        // Hashes the whole AVI file and reports its size too, so both can be compared with the
        // manifest's values.
        const FileDigest digest = Sha256OfFile(avi);
        const std::int64_t size = Whole(recorded, "size", 0, std::numeric_limits<std::int64_t>::max(), "avi");
        if (digest.sizeBytes != static_cast<std::uint64_t>(size)) {
            AddProblem(report, "AVI size " + std::to_string(digest.sizeBytes) +
                                   " differs from the manifest's " + std::to_string(size));
        }
        if (digest.sha256 != Text(recorded, "sha256", "avi"))
            AddProblem(report, "AVI SHA-256 differs from the manifest");
        // The stated count must equal the entries actually listed. A stated count of 500 against
        // 499 entries means the list was cut short.
        if (Whole(recorded, "frame_count", 0, std::numeric_limits<std::int64_t>::max(), "avi") !=
            (file.HasFrameList() ? file.FrameCount()
                                 : static_cast<std::int64_t>(manifest.at("frames").size()))) {
            AddProblem(report, "manifest frame list is incomplete");
        }
        CheckFrames(avi, file, decodesPictures, options, report);
    } catch (const ManifestFault& fault) {
        AddProblem(report, std::string("manifest: ") + fault.what());
    } catch (const nlohmann::json::exception& failure) {
        AddProblem(report, std::string("manifest unreadable: ") + failure.what());
    } catch (const std::exception& failure) {
        AddProblem(report, failure.what());
    }
    return report;
}

}  // namespace camvex::evidence
