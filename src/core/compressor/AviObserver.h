// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Told when the compressor's AVI file begins, is completed under its final name, or is discarded,
// so that a companion file (the manifest) can follow the AVI wherever the run ends it.

#include <filesystem>

namespace camvex {

class AviObserver {
public:
    virtual ~AviObserver() = default;
    // The file is being written under a temporary name; `finalName` is the name it gets.
    virtual void AviBegun(const std::filesystem::path& finalName) = 0;
    // The file is complete and durable under its temporary name `content` and about to be renamed
    // to `finalName`. A companion that must never be missing beside the AVI is put in place here;
    // an exception leaves the AVI unfinished (it is discarded).
    virtual void AviFinishing(const std::filesystem::path& content,
                              const std::filesystem::path& finalName) = 0;
    // The file is complete under `finalName`.
    virtual void AviCompleted(const std::filesystem::path& finalName) = 0;
    // The unfinished file was removed.
    virtual void AviDiscarded(const std::filesystem::path& finalName) = 0;
};

}  // namespace camvex
