// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Detached SSH signatures of manifests ("NAME.avi.manifest.json.sig"), in the format of OpenSSH's
// own file signatures, so a recipient checks them with ssh-keygen and no copy of this program:
//   ssh-keygen -Y verify -f allowed_signers -I SIGNER -n camvex-manifest -s NAME.avi.manifest.json.sig
//       < NAME.avi.manifest.json
// Keys are OpenSSH private key files (Ed25519 or RSA). A key protected by a passphrase is used
// through ssh-agent when the agent holds it; nothing ever asks for a passphrase.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace camvex::evidence {

inline constexpr const char* kSignatureNamespace = "camvex-manifest";

// "NAME.avi.manifest.json.sig" for "NAME.avi".
[[nodiscard]] std::filesystem::path SignaturePathFor(const std::filesystem::path& aviPath);

class ManifestSigner {
public:
    // Reads the key. Throws camvex::Exception with the reason when the file is no usable key, or is
    // protected by a passphrase and ssh-agent does not hold it.
    explicit ManifestSigner(const std::filesystem::path& keyFile);
    ~ManifestSigner();
    ManifestSigner(const ManifestSigner&) = delete;
    ManifestSigner& operator=(const ManifestSigner&) = delete;

    // The armored signature of `message` (the manifest's bytes).
    [[nodiscard]] std::string Sign(std::span<const std::uint8_t> message) const;
    // The same for the bytes of a file, read in pieces.
    [[nodiscard]] std::string SignFile(const std::filesystem::path& file) const;

private:
    [[nodiscard]] std::string SignDigest(const std::vector<std::uint8_t>& digest) const;

    struct Key;
    std::filesystem::path keyFile_;
    std::unique_ptr<Key> key_;
};

struct SignatureCheck {
    std::string signer;       // the principals of the allowed-signers line that holds the key
    std::string fingerprint;  // "SHA256:..." as ssh-keygen prints it
};

// Checks an armored signature of `message` with the keys of an allowed-signers file. Throws
// camvex::Exception with the reason when the signature is unreadable, does not match, was made in
// another namespace, or its key is not in the file.
[[nodiscard]] SignatureCheck CheckSignature(const std::string& armored, std::span<const std::uint8_t> message,
                                            const std::filesystem::path& allowedSigners);
// The same for a message held in a file, read in pieces (a manifest may be larger than memory).
[[nodiscard]] SignatureCheck CheckFileSignature(const std::string& armored,
                                                const std::filesystem::path& signedFile,
                                                const std::filesystem::path& allowedSigners);

}  // namespace camvex::evidence
