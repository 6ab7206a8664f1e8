// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes small zip archives for the unpacking tests, hostile entry names included.

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace camvex::test_support {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, contents

inline void WriteZip(const std::filesystem::path& archiveFile, const ZipEntries& entries) {
    std::filesystem::create_directories(archiveFile.parent_path());
    int error = 0;
    zip_t* archive = zip_open(archiveFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& entry : entries) {
        // Named references rather than a structured binding: clang 14 cannot capture those in a lambda.
        const std::string& name = entry.first;
        const auto& contents = entry.second;
        const bool isFolder = !name.empty() && name.back() == '/';
        const zip_int64_t added = isFolder ? zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) : [&] {
            // libzip reads the bytes when the archive is closed; entries outlive that.
            zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
            return zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }();
        if (added < 0) {
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed for " + name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed");
    }
}

}  // namespace camvex::test_support
