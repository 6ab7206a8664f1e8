// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 digests as lower-case hex text (nettle does the hashing).

#include <nettle/sha2.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace camvex::evidence {

class Sha256 {
public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the hash starts again afterwards.
    [[nodiscard]] std::string HexDigest();

private:
    sha256_ctx context_{};
};

[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);

struct FileDigest {
    std::string sha256;
    std::uint64_t sizeBytes = 0;
};
// Reads the file in pieces (memory stays small for any size). Throws EFOpenError / EReadError.
[[nodiscard]] FileDigest Sha256OfFile(const std::filesystem::path& path);

}  // namespace camvex::evidence
