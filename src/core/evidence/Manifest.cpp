// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/Manifest.h"

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "evidence/Sha256.h"
#include "general/DateTime.h"
#include "general/Errors.h"

namespace camvex::evidence {
namespace {

constexpr double kFirstDateTime = -693593.0;  // 0001-01-01
constexpr double kLastDateTime = 2958466.0;   // 10000-01-01

// The offset from UTC of a local wall-clock time, in minutes (the system's time-zone rules).
int LocalOffsetMinutes(const CalendarTime& time) {
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_isdst = -1;
    if (std::mktime(&fields) == static_cast<std::time_t>(-1)) return 0;
    return static_cast<int>(fields.tm_gmtoff / 60);
}

}  // namespace

std::filesystem::path ManifestPathFor(const std::filesystem::path& aviPath) {
    std::filesystem::path path = aviPath;
    path += ".manifest.json";
    return path;
}

std::string IsoLocalTime(double dateTime) {
    if (!std::isfinite(dateTime) || dateTime < kFirstDateTime || dateTime >= kLastDateTime) return {};
    const CalendarTime time = DecodeDateTime(dateTime);
    const int offset = LocalOffsetMinutes(time);
    const int absolute = std::abs(offset);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond, offset < 0 ? '-' : '+',
                  absolute / 60, absolute % 60);
    return text;
}

ManifestWriter::ManifestWriter(const std::filesystem::path& aviPath, const ManifestHeader& header)
    : aviPath_(aviPath), temporaryPath_(ManifestPathFor(aviPath)) {
    temporaryPath_ += ".part";
    file_ = std::fopen(temporaryPath_.c_str(), "wb");
    if (file_ == nullptr) throw Exception("ManifestWriter: cannot create " + temporaryPath_.string());
    std::string head = "{\n\"format\": " + nlohmann::json(kManifestFormat).dump() + ",\n";
    head += "\"program\": \"camvexAVI\",\n";
    head += "\"program_version\": " + nlohmann::json(header.programVersion).dump() + ",\n";
    head += "\"codec\": " + nlohmann::json(header.codec).dump() + ",\n";
    head += "\"settings\": {";
    for (std::size_t i = 0; i < header.settings.size(); ++i) {
        head += (i == 0 ? "" : ", ") + nlohmann::json(header.settings[i].first).dump() + ": " +
                header.settings[i].second;
    }
    head += "},\n";
    head += "\"source_folder\": " + nlohmann::json(header.sourceFolder.generic_string()).dump() + ",\n";
    head += "\"frames\": [\n";
    Put(head);
}

ManifestWriter::~ManifestWriter() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporaryPath_, ignored);
    }
}

void ManifestWriter::Put(const std::string& text) {
    if (file_ == nullptr) throw Exception("ManifestWriter: manifest already closed");
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        throw EWriteError("ManifestWriter: cannot write " + temporaryPath_.string());
    }
}

void ManifestWriter::AddFrame(const ManifestFrame& frame) {
    nlohmann::ordered_json entry;
    entry["index"] = frameCount_;
    entry["archive"] = frame.sourceArchive;
    entry["frame"] = frame.sourceFrame;
    const std::string captured = IsoLocalTime(frame.captureTime);
    entry["capture_time"] =
        captured.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(captured);
    entry["repetition"] = frame.repetition;
    entry["repetitions"] = frame.repetitions;
    entry["source_sha256"] = frame.sourceSha256;
    entry["made"] = frame.sourcePreserving ? kSourcePreserving : kReencoded;
    if (!frame.sourcePreserving) entry["reason"] = frame.reason;
    nlohmann::ordered_json drawn = nlohmann::ordered_json::array();
    for (const sourcejpeg::PixelRect& rect : frame.drawn)
        drawn.push_back({rect.x, rect.y, rect.width, rect.height});
    entry["drawn"] = drawn;
    if (!frame.masked.empty()) {
        nlohmann::ordered_json masked = nlohmann::ordered_json::array();
        for (const sourcejpeg::PixelRect& rect : frame.masked)
            masked.push_back({rect.x, rect.y, rect.width, rect.height});
        entry["masked"] = masked;
    }
    // Invalid UTF-8 in a file name must not stop the run: replace it.
    Put(std::string(frameCount_ == 0 ? "" : ",\n") +
        entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    ++frameCount_;
}

void ManifestWriter::Commit() {
    const FileDigest digest = Sha256OfFile(aviPath_);
    nlohmann::ordered_json avi;
    avi["file"] = aviPath_.filename().string();
    avi["sha256"] = digest.sha256;
    avi["size"] = digest.sizeBytes;
    avi["frame_count"] = frameCount_;
    Put("\n],\n\"avi\": " + avi.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
        "\n}\n");
    const bool flushed = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) throw EWriteError("ManifestWriter: cannot write " + temporaryPath_.string());
    std::error_code error;
    std::filesystem::rename(temporaryPath_, ManifestPathFor(aviPath_), error);
    if (error)
        throw EWriteError("ManifestWriter: cannot rename " + temporaryPath_.string() + ": " +
                          error.message());
    committed_ = true;
}

void ManifestWriter::Discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
}

}  // namespace camvex::evidence
