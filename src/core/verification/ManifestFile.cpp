// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/ManifestFile.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "base/Errors.h"

namespace camvex::evidence {
namespace {

// An entry a run writes takes a few hundred bytes; anything far longer is no entry of ours and
// is not held in memory.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

// Counts the bytes the parser has taken, so that the frame list's place in the file is known.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    CountingIterator() = default;
    CountingIterator(std::istreambuf_iterator<char> at, std::uint64_t* count) : at_(at), count_(count) {}
    char operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*count_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    std::istreambuf_iterator<char> at_;
    std::uint64_t* count_ = nullptr;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

ManifestFile::ManifestFile(const std::filesystem::path& path, const FrameVisitor& visitor) : path_(path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Exception("cannot read " + path.string());
    std::uint64_t taken = 0;
    bool inFrames = false;
    using Event = nlohmann::json::parse_event_t;
    // Depth 1 holds the manifest's members, depth 2 the entries of its lists.
    const auto callback = [&](int depth, Event event, nlohmann::json& parsed) {
        if (depth == 1 && event == Event::key) {
            inFrames = parsed == "frames";
            if (inFrames) {
                framesAt_.reset();
                frameCount_ = 0;
            }
            return true;
        }
        if (!inFrames) return true;
        if (depth == 1 && event == Event::array_start) {
            framesAt_ = taken;
            return true;
        }
        if (depth == 2 &&
            (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            ++frameCount_;
            visitor(parsed);
            return false;  // not kept
        }
        return true;
    };
    header_ = nlohmann::json::parse(CountingIterator(std::istreambuf_iterator<char>(file), &taken),
                                    CountingIterator(std::istreambuf_iterator<char>(), &taken), callback);
    if (file.bad()) throw Exception("cannot read " + path.string());
}

ManifestFile::FrameReader ManifestFile::Frames() const {
    if (!framesAt_) throw Exception("the manifest has no frame list");
    return FrameReader(path_, *framesAt_);
}

ManifestFile::FrameReader::FrameReader(const std::filesystem::path& path, std::uint64_t at)
    : file_(path, std::ios::binary) {
    file_.seekg(static_cast<std::streamoff>(at));
    if (!file_) throw Exception("cannot read " + path.string());
}

nlohmann::json ManifestFile::FrameReader::Next() {
    // Between entries: white space and, after the first, one comma.
    char c = 0;
    bool comma = first_;
    while (file_.get(c) && (IsSpace(c) || (!comma && c == ','))) comma = comma || c == ',';
    first_ = false;
    if (!file_ || !comma || c == ']') throw Exception("the manifest changed while it was read");
    // One JSON value: up to its closing bracket, or a string, number or word up to what follows it.
    std::string text(1, c);
    int depth = c == '{' || c == '[' ? 1 : 0;
    bool inString = c == '"';
    bool escaped = false;
    const bool scalar = depth == 0 && !inString;
    while ((depth > 0 || inString || scalar) && file_.get(c)) {
        if (scalar && (c == ',' || c == ']' || c == '}' || IsSpace(c))) {
            file_.unget();
            break;
        }
        if (text.size() >= kMaxEntryBytes) throw Exception("a frame entry of the manifest is too long");
        text += c;
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return nlohmann::json::parse(text);
}

}  // namespace camvex::evidence
