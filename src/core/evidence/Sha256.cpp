// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/Sha256.h"

#include <array>
#include <fstream>
#include <vector>

#include "base/Errors.h"

namespace camvex::evidence {

// The context is set up once; HexDigest restarts it, so one object can hash several messages in
// turn.
Sha256::Sha256() { sha256_init(&context_); }

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    sha256_update(&context_, bytes.size(), bytes.data());
}

std::string Sha256::HexDigest() {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context_, digest.size(), digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    // Each byte becomes two lower-case hex characters, high half first: 0xA7 gives "a7", and the
    // 32-byte digest 64 characters.
    for (const std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.HexDigest();
}

FileDigest Sha256OfFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw EFOpenError(path.string());
    Sha256 hash;
    FileDigest result;
    // A 1 MiB buffer bounds memory for files of any size.
    std::vector<char> buffer(1 << 20);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        // A read at the exact end of the file returns 0 bytes and ends the loop.
        if (got == 0) break;
        hash.Update({reinterpret_cast<const std::uint8_t*>(buffer.data()), got});
        result.sizeBytes += got;
    }
    // End of file also leaves the stream false; only bad() marks a real read failure. sizeBytes
    // counts just the bytes hashed.
    if (file.bad()) throw EReadError();
    result.sha256 = hash.HexDigest();
    return result;
}

}  // namespace camvex::evidence
