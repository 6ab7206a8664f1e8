// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A manifest read without holding its list of frames. A day of recording lists millions of
// frames, hundreds of megabytes of text and many times that as one JSON tree: the first reading
// keeps every member but the frames, which it passes to a visitor one at a time and counts; a
// FrameReader then reads them from the file again, one after the other.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace camvex::evidence {

class ManifestFile {
public:
    using FrameVisitor = std::function<void(const nlohmann::json& entry)>;
    // Reads the manifest through once, showing each entry of its frame list to `visitor` (of every
    // such list, should the member be named twice; the last one counts). Throws
    // nlohmann::json::exception for a file that is no JSON, camvex::Exception when it cannot be
    // read.
    ManifestFile(const std::filesystem::path& path, const FrameVisitor& visitor);

    // The manifest with its frame list emptied (or as it is when it has none).
    [[nodiscard]] const nlohmann::json& Header() const { return header_; }
    // Whether the manifest has a "frames" member that is a list.
    [[nodiscard]] bool HasFrameList() const { return framesAt_.has_value(); }
    [[nodiscard]] std::int64_t FrameCount() const { return frameCount_; }

    // The entries of the frame list in order, each read from the file anew.
    class FrameReader {
    public:
        // The next entry. Throws nlohmann::json::exception or camvex::Exception when the file no
        // longer holds one there (it changed since it was first read) or an entry is longer than
        // any entry a run writes.
        [[nodiscard]] nlohmann::json Next();

    private:
        friend class ManifestFile;
        FrameReader(const std::filesystem::path& path, std::uint64_t at);
        std::ifstream file_;
        bool first_ = true;
    };
    [[nodiscard]] FrameReader Frames() const;

private:
    std::filesystem::path path_;
    nlohmann::json header_;
    std::optional<std::uint64_t> framesAt_;  // the byte after the list's opening bracket
    std::int64_t frameCount_ = 0;
};

}  // namespace camvex::evidence
