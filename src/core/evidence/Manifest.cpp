// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/Manifest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/DateTime.h"
#include "base/Errors.h"
#include "evidence/Sha256.h"
#include "evidence/SshSignature.h"

namespace camvex::evidence {
namespace {

// The temporary file is written in pieces of this size.
constexpr std::size_t kFlushBytes = 64 * 1024;
// The AVI's record at the manifest's end: its name (escaped, at most 255 bytes) and three numbers.
constexpr std::streamoff kTailBytes = 4096;

// The accepted range is half-open: the first day is allowed, the last bound is not.
constexpr double kFirstDateTime = -693593.0;  // 0001-01-01
constexpr double kLastDateTime = 2958466.0;   // 10000-01-01

// The offset from UTC of a local wall-clock time, in minutes (the system's time-zone rules).
int LocalOffsetMinutes(const CalendarTime& time) {
    // mktime fills tm_gmtoff from the system zone rules; tm_isdst = -1 lets those rules decide
    // daylight saving, and a failed conversion is written as offset zero.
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

// Appends to the whole name: scene.avi becomes scene.avi.manifest.json.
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
    // The offset is printed as sign, hours and minutes, e.g. -330 minutes as -05:30.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond, offset < 0 ? '-' : '+',
                  absolute / 60, absolute % 60);
    return text;
}

ManifestWriter::ManifestWriter(const std::filesystem::path& aviPath, const ManifestHeader& header,
                               const ManifestSigner* signer)
    : aviPath_(aviPath), signer_(signer) {
    const std::filesystem::path finalName = ManifestPathFor(aviPath);
    try {
        // An empty result means another run holds the temporary file; thrown errors are rewrapped
        // as write errors.
        file_ = PartialAviFile::Create(finalName);
    } catch (const Exception& error) {
        throw EWriteError(std::string("ManifestWriter: ") + error.what());
    }
    if (!file_)
        throw EWriteError("ManifestWriter: " + finalName.string() + " is being written by another run");
    std::string head = "{\n\"format\": " + nlohmann::json(kManifestFormat).dump() + ",\n";
    head += "\"program\": \"camvexAVI\",\n";
    head += "\"program_version\": " + nlohmann::json(header.programVersion).dump() + ",\n";
    head += "\"codec\": " + nlohmann::json(header.codec).dump() + ",\n";
    head += "\"settings\": {";
    for (std::size_t i = 0; i < header.settings.size(); ++i) {
        // Only the keys are escaped; each setting's value is appended as it is and so must already
        // be JSON text.
        head += (i == 0 ? "" : ", ") + nlohmann::json(header.settings[i].first).dump() + ": " +
                header.settings[i].second;
    }
    head += "},\n";
    head += "\"source_folder\": " + nlohmann::json(header.sourceFolder.generic_string()).dump() + ",\n";
    // Ordered JSON keeps the keys in the order they are set here.
    nlohmann::ordered_json stamp;
    stamp["renderer"] = header.renderer;
    stamp["locale"] = header.locale;
    stamp["date_format"] = header.dateFormat;
    stamp["time_format"] = header.timeFormat;
    head +=
        "\"texts\": " + stamp.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ",\n";
    head += "\"frames\": [\n";
    Put(head);
}

ManifestWriter::~ManifestWriter() = default;  // an uncommitted temporary file removes itself

// Fails once Commit or Discard has released the file; text is buffered and written out in pieces
// of at least 64 KiB.
void ManifestWriter::Put(const std::string& text) {
    if (!file_) throw Exception("ManifestWriter: manifest already closed");
    buffer_ += text;
    if (buffer_.size() >= kFlushBytes) Flush();
}

void ManifestWriter::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = ::write(file_->Descriptor(), buffer_.data() + done, buffer_.size() - done);
        // Interrupted writes are retried, partial writes continue from where they stopped, and a
        // write of zero bytes is reported as ENOSPC.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            throw EWriteError("ManifestWriter: cannot write " + ManifestPathFor(aviPath_).string() + ": " +
                              std::strerror(error));
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void ManifestWriter::AddFrame(const ManifestFrame& frame) {
    nlohmann::ordered_json entry;
    // Indexes run from zero in the order frames are added.
    entry["index"] = frameCount_;
    entry["archive"] = frame.sourceArchive;
    entry["frame"] = frame.sourceFrame;
    const std::string captured = IsoLocalTime(frame.captureTime);
    // A capture time outside the date range or not finite is written as null.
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

void ManifestWriter::Commit(const std::filesystem::path& aviContent) {
    if (!file_) throw Exception("ManifestWriter: manifest already closed");
    // The hash and size come from aviContent, while the record names aviPath_.
    const FileDigest digest = Sha256OfFile(aviContent);
    nlohmann::ordered_json avi;
    avi["file"] = aviPath_.filename().string();
    avi["sha256"] = digest.sha256;
    avi["size"] = digest.sizeBytes;
    avi["frame_count"] = frameCount_;
    // This key and its record are what ManifestMatches looks for at the end of the file.
    Put("\n],\n\"avi\": " + avi.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
        "\n}\n");
    Flush();
    try {
        // The signature goes into place before its manifest, the manifest before its AVI.
        if (signer_ != nullptr) {
            const std::string signature = signer_->SignFile(file_->Name());
            std::optional<PartialAviFile> signatureFile = PartialAviFile::Create(SignaturePathFor(aviPath_));
            if (!signatureFile)
                throw Exception(SignaturePathFor(aviPath_).string() + " is being written by another run");
            for (std::size_t done = 0; done < signature.size();) {
                const ssize_t written =
                    ::write(signatureFile->Descriptor(), signature.data() + done, signature.size() - done);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0)
                    throw EWriteError("cannot write " + SignaturePathFor(aviPath_).string() + ": " +
                                      std::strerror(written < 0 ? errno : ENOSPC));
                done += static_cast<std::size_t>(written);
            }
            signatureFile->Commit(std::nullopt);
        } else {
            std::error_code ignored;
            // Without a signer, a signature from an earlier run is removed so it does not sit
            // beside this manifest.
            std::filesystem::remove(SignaturePathFor(aviPath_), ignored);
        }
        file_->Commit(std::nullopt);
    } catch (const Exception& error) {
        // On failure the temporary file is dropped before the error goes on.
        file_.reset();
        throw EWriteError(std::string("ManifestWriter: ") + error.what());
    }
    file_.reset();
}

// Drops the temporary file unwritten; later calls to Put or Commit throw.
void ManifestWriter::Discard() {
    file_.reset();
    buffer_.clear();
}

bool ManifestMatches(const std::filesystem::path& avi) {
    // The AVI's record is the manifest's last member: read the end of the file only, however many
    // frames it lists.
    std::ifstream file(ManifestPathFor(avi), std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size <= 0) return false;
    // At most the last 4096 bytes are read, however long the frame list.
    const std::streamoff tail = std::min<std::streamoff>(size, kTailBytes);
    file.seekg(size - tail);
    std::string text(static_cast<std::size_t>(tail), '\0');
    if (!file.read(text.data(), tail)) return false;
    const std::string key = "\n\"avi\": ";
    const std::size_t at = text.rfind(key);
    if (at == std::string::npos) return false;
    // The last brace closes the whole manifest, so the substring is the AVI record plus trailing
    // whitespace.
    const std::size_t end = text.rfind('}');
    if (end == std::string::npos || end <= at) return false;
    const std::string record = text.substr(at + key.size(), end - at - key.size());
    try {
        const nlohmann::json recorded = nlohmann::json::parse(record);
        // Name, size and hash must all match; any parse or type error counts as no match.
        if (recorded.at("file").get<std::string>() != avi.filename().string()) return false;
        std::error_code error;
        const std::uintmax_t aviSize = std::filesystem::file_size(avi, error);
        if (error || aviSize != recorded.at("size").get<std::uint64_t>()) return false;
        return Sha256OfFile(avi).sha256 == recorded.at("sha256").get<std::string>();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace camvex::evidence
