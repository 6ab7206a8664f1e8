// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/SshSignature.h"

#include <nettle/base64.h>
#include <nettle/bignum.h>
#include <nettle/eddsa.h>
#include <nettle/rsa.h>
#include <nettle/sha2.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "base/Errors.h"
#include "base/UniqueFd.h"
#include "evidence/Manifest.h"

namespace camvex::evidence {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Key files, signatures and allowed-signers files are small; a larger one is refused unread.
constexpr std::uintmax_t kMaxKeyFileBytes = 1 << 20;
// An agent reply longer than this is refused, so a reply's length field cannot make the reader
// allocate without bound.
constexpr std::size_t kMaxAgentReply = 256 * 1024;
constexpr const char* kMagic = "SSHSIG";
// Base64 lines of an armored signature hold at most 70 characters.
constexpr int kArmorColumns = 70;
// Message type bytes of the agent protocol: the first byte of each request and of each reply this
// code accepts.
constexpr std::uint8_t kAgentListKeys = 11;
constexpr std::uint8_t kAgentKeyList = 12;
constexpr std::uint8_t kAgentSignRequest = 13;
constexpr std::uint8_t kAgentSignResponse = 14;
// Flag sent with an RSA sign request; 0 is sent for Ed25519.
constexpr std::uint32_t kAgentRsaSha512 = 4;

// Big-endian: 258 gives the bytes 00 00 01 02.
void PutUint32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// A wire string is its length as a big-endian uint32 followed by its bytes, so "abc" takes 7
// bytes.
void PutString(Bytes& out, std::span<const std::uint8_t> bytes) {
    PutUint32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}
void PutString(Bytes& out, const std::string& text) {
    PutString(out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reads the SSH wire format; every read is bounded by the data.
class WireReader {
public:
    // The span is not copied, so its data must outlive the reader and every span it returns.
    // `what` names the data in the error thrown on a short read.
    WireReader(std::span<const std::uint8_t> data, std::string what) : data_(data), what_(std::move(what)) {}
    std::uint32_t Uint32() {
        Need(4);
        std::uint32_t value = 0;
        // Big-endian, as PutUint32 writes it.
        for (int i = 0; i < 4; ++i) value = (value << 8) | data_[at_++];
        return value;
    }
    std::span<const std::uint8_t> String() {
        const std::uint32_t size = Uint32();
        Need(size);
        const auto bytes = data_.subspan(at_, size);
        at_ += size;
        return bytes;
    }
    std::string Text() {
        const auto bytes = String();
        return {bytes.begin(), bytes.end()};
    }
    std::span<const std::uint8_t> Raw(std::size_t size) {
        Need(size);
        const auto bytes = data_.subspan(at_, size);
        at_ += size;
        return bytes;
    }

private:
    void Need(std::size_t size) const {
        // The check is written as a subtraction because at_ never exceeds the size, while at_ plus
        // a huge length could wrap around.
        if (size > data_.size() - at_) throw Exception(what_ + " is cut short");
    }
    std::span<const std::uint8_t> data_;
    std::string what_;
    std::size_t at_ = 0;
};

// Checks the size before reading, so a file above 1 MiB is refused without being read.
std::string ReadSmallFile(const std::filesystem::path& path, const std::string& what) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw Exception("cannot read " + what + " " + path.string() + ": " + error.message());
    if (size > kMaxKeyFileBytes) throw Exception(what + " " + path.string() + " is too large");
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) throw Exception("cannot read " + what + " " + path.string());
    return text.str();
}

// base64_decode_final fails on input that ends mid-group. The vector is then shrunk to the bytes
// actually decoded.
Bytes Base64Decode(const std::string& text, const std::string& what) {
    Bytes out(BASE64_DECODE_LENGTH(text.size()) + 1);
    base64_decode_ctx context;
    base64_decode_init(&context);
    std::size_t length = out.size();
    if (!base64_decode_update(&context, &length, out.data(), text.size(), text.data()) ||
        !base64_decode_final(&context))
        throw Exception(what + " is no base64 text");
    out.resize(length);
    return out;
}

// Raw encoding pads with '=' to a multiple of 4: 32 bytes give 44 characters.
std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(text.data(), bytes.size(), bytes.data());
    return text;
}

// The base64 text between "-----BEGIN label-----" and "-----END label-----".
Bytes Dearmor(const std::string& text, const std::string& label, const std::string& what) {
    // Only the first BEGIN and the first END line count; text outside them is ignored.
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----";
    const std::size_t from = text.find(begin);
    const std::size_t to = text.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from)
        throw Exception(what + " is no " + label);
    std::string body;
    // Line breaks and blanks inside the armor are dropped before decoding.
    for (std::size_t i = from + begin.size(); i < to; ++i) {
        if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t') body += text[i];
    }
    return Base64Decode(body, what);
}

Bytes Sha512(std::span<const std::uint8_t> bytes) {
    sha512_ctx context;
    sha512_init(&context);
    sha512_update(&context, bytes.size(), bytes.data());
    Bytes digest(SHA512_DIGEST_SIZE);
    sha512_digest(&context, digest.size(), digest.data());
    return digest;
}

// What the signature covers: the namespace, the hash algorithm and the message's hash.
Bytes SignedData(std::span<const std::uint8_t> messageDigest, const std::string& space) {
    // The six magic letters without their terminating NUL.
    Bytes data(kMagic, kMagic + 6);
    PutString(data, space);
    // The reserved field, always empty.
    PutString(data, std::string());
    PutString(data, std::string("sha512"));
    PutString(data, messageDigest);
    return data;
}

// The SHA-512 of a file, read in pieces (a manifest may be long).
Bytes Sha512OfFile(const std::filesystem::path& path) {
    // Streams the file in 64 KiB pieces so a long manifest is not held in memory.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Exception("cannot read " + path.string());
    sha512_ctx context;
    sha512_init(&context);
    std::vector<char> piece(1 << 16);
    // The last read may be short or empty; its gcount bytes are still hashed.
    while (file) {
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        sha512_update(&context, static_cast<std::size_t>(file.gcount()),
                      reinterpret_cast<const std::uint8_t*>(piece.data()));
    }
    if (file.bad()) throw Exception("cannot read " + path.string());
    Bytes digest(SHA512_DIGEST_SIZE);
    sha512_digest(&context, digest.size(), digest.data());
    return digest;
}

// Owns one GMP integer and clears it on destruction. Copying is deleted so the value is cleared
// once.
struct Mpz {
    Mpz() { mpz_init(value); }
    ~Mpz() { mpz_clear(value); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    void Set(std::span<const std::uint8_t> bytes) {
        nettle_mpz_set_str_256_u(value, bytes.size(), bytes.data());
    }
    mpz_t value;
};

// RsaPublic and RsaPrivate tie nettle's key structures to init and clear in the same way.
struct RsaPublic {
    RsaPublic() { rsa_public_key_init(&key); }
    ~RsaPublic() { rsa_public_key_clear(&key); }
    RsaPublic(const RsaPublic&) = delete;
    RsaPublic& operator=(const RsaPublic&) = delete;
    rsa_public_key key;
};

struct RsaPrivate {
    RsaPrivate() { rsa_private_key_init(&key); }
    ~RsaPrivate() { rsa_private_key_clear(&key); }
    RsaPrivate(const RsaPrivate&) = delete;
    RsaPrivate& operator=(const RsaPrivate&) = delete;
    rsa_private_key key;
};

// Random source for RSA signing: it loops until `length` bytes are filled, because getrandom may
// return fewer, and retries when interrupted.
void SystemRandom(void* /*context*/, std::size_t length, std::uint8_t* out) {
    while (length > 0) {
        const ssize_t got = ::getrandom(out, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no randomness: nothing safe to sign with
        }
        out += got;
        length -= static_cast<std::size_t>(got);
    }
}

// Reads an "ssh-rsa" public key blob into a nettle key.
void ReadRsaPublic(WireReader& reader, RsaPublic& rsa) {
    // The blob holds e before n; both are big-endian magnitudes. prepare fails for a key nettle
    // cannot use.
    const auto e = reader.String();
    const auto n = reader.String();
    nettle_mpz_set_str_256_u(rsa.key.e, e.size(), e.data());
    nettle_mpz_set_str_256_u(rsa.key.n, n.size(), n.data());
    if (!rsa_public_key_prepare(&rsa.key)) throw Exception("the RSA key is unusable");
}

// One request to ssh-agent and its answer (without the length); nothing when it cannot be asked.
std::optional<Bytes> AgentExchange(const Bytes& request) {
    const char* socketPath = std::getenv("SSH_AUTH_SOCK");
    // The path and its terminating NUL must fit sun_path, or strcpy below would overrun it.
    if (socketPath == nullptr || std::strlen(socketPath) >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    // A failed socket call is caught by the Get() < 0 test before connect.
    const UniqueFd agent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath);
    if (agent.Get() < 0 ||
        ::connect(agent.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    Bytes framed;
    // Each agent message travels as a wire string: a 4-byte length, then the message.
    PutString(framed, request);
    for (std::size_t sent = 0; sent < framed.size();) {
        const ssize_t done = ::write(agent.Get(), framed.data() + sent, framed.size() - sent);
        if (done <= 0) return std::nullopt;
        sent += static_cast<std::size_t>(done);
    }
    const auto readAll = [&](std::uint8_t* out, std::size_t size) {
        for (std::size_t got = 0; got < size;) {
            const ssize_t done = ::read(agent.Get(), out + got, size - got);
            if (done <= 0) return false;
            got += static_cast<std::size_t>(done);
        }
        return true;
    };
    std::uint8_t header[4];
    if (!readAll(header, 4)) return std::nullopt;
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | header[3];
    // A zero length is refused, so callers may read reply[0] without a size check.
    if (length == 0 || length > kMaxAgentReply) return std::nullopt;
    Bytes reply(length);
    if (!readAll(reply.data(), reply.size())) return std::nullopt;
    return reply;
}

std::string NotInAgent(const std::string& keyName) {
    return keyName + " is protected by a passphrase and ssh-agent does not hold it: add it with ssh-add " +
           keyName + " and run again";
}

// True when the agent holds the key of `publicBlob`.
bool AgentHolds(std::span<const std::uint8_t> publicBlob) {
    // The key-list reply holds a count, then for each key its public blob and its comment.
    const std::optional<Bytes> reply = AgentExchange(Bytes{kAgentListKeys});
    // The reply is at least one byte long (AgentExchange refuses zero), so reading its type byte
    // is always in bounds.
    if (!reply || (*reply)[0] != kAgentKeyList) return false;
    try {
        WireReader reader(std::span<const std::uint8_t>(*reply).subspan(1), "ssh-agent's answer");
        for (std::uint32_t count = reader.Uint32(); count > 0; --count) {
            const auto key = reader.String();
            (void)reader.String();  // comment
            if (std::equal(key.begin(), key.end(), publicBlob.begin(), publicBlob.end())) return true;
        }
    } catch (const Exception&) {
    }
    return false;
}

// The agent is given the data to sign, not its digest. A missing agent, an agent that refuses or
// one without the key all end in the same passphrase message.
Bytes AskAgent(std::span<const std::uint8_t> publicBlob, std::span<const std::uint8_t> data, bool rsa,
               const std::string& keyName) {
    Bytes request;
    request.push_back(kAgentSignRequest);
    PutString(request, publicBlob);
    PutString(request, data);
    // RSA keys are asked for SHA-512 signatures, matching the "rsa-sha2-512" type built locally.
    PutUint32(request, rsa ? kAgentRsaSha512 : 0);
    const std::optional<Bytes> reply = AgentExchange(request);
    if (!reply || (*reply)[0] != kAgentSignResponse) throw Exception(NotInAgent(keyName));
    WireReader reader(std::span<const std::uint8_t>(*reply).subspan(1), "ssh-agent's answer");
    // The agent's signature already holds the type name and the raw signature, the same layout
    // SignDigest builds locally.
    const auto signature = reader.String();
    return {signature.begin(), signature.end()};
}

}  // namespace

// "NAME.avi" gives "NAME.avi.manifest.json.sig".
std::filesystem::path SignaturePathFor(const std::filesystem::path& aviPath) {
    std::filesystem::path path = ManifestPathFor(aviPath);
    path += ".sig";
    return path;
}

// Only the members for its type are filled. For an agent-held key the private parts stay empty,
// and the RSA public part is filled for any RSA key.
struct ManifestSigner::Key {
    std::string type;  // "ssh-ed25519" or "ssh-rsa"
    Bytes publicBlob;
    bool inAgent = false;
    Bytes ed25519Public;
    Bytes ed25519Seed;
    RsaPublic rsaPublic;
    RsaPrivate rsaPrivate;
};

ManifestSigner::ManifestSigner(const std::filesystem::path& keyFile)
    : keyFile_(keyFile), key_(std::make_unique<Key>()) {
    // Reads the key file, checks its "openssh-key-v1" header, and reads the cipher and the single
    // public key. An encrypted key is then taken only when the agent holds it; an unencrypted one
    // has its private half parsed for local signing.
    const std::string what = "signing key " + keyFile.string();
    const Bytes blob = Dearmor(ReadSmallFile(keyFile, "signing key"), "OPENSSH PRIVATE KEY", what);
    const std::string magic = "openssh-key-v1";
    // The size test comes first, so the NUL after the magic is read only when present.
    if (blob.size() < magic.size() + 1 || !std::equal(magic.begin(), magic.end(), blob.begin()) ||
        blob[magic.size()] != 0)
        throw Exception(what + " is no OpenSSH private key");
    WireReader reader(std::span<const std::uint8_t>(blob).subspan(magic.size() + 1), what);
    const std::string cipher = reader.Text();
    (void)reader.Text();    // the key derivation's name
    (void)reader.String();  // and its options
    // The count must be exactly 1; 0 is refused too.
    if (reader.Uint32() != 1) throw Exception(what + " holds more than one key");
    const auto publicBlob = reader.String();
    key_->publicBlob.assign(publicBlob.begin(), publicBlob.end());
    WireReader publicReader(publicBlob, what);
    key_->type = publicReader.Text();
    if (key_->type != "ssh-ed25519" && key_->type != "ssh-rsa")
        throw Exception(what + " is a " + key_->type + " key; Ed25519 and RSA keys can sign");
    // The RSA public half is read for any RSA key; local signing needs n for the size of the
    // signature and both e and n for nettle's signing call.
    if (key_->type == "ssh-rsa") ReadRsaPublic(publicReader, key_->rsaPublic);
    // Any cipher other than "none" means the private section is encrypted, and this code never
    // decrypts it.
    if (cipher != "none") {
        // The private half stays encrypted: the agent signs, when it holds this key.
        key_->inAgent = true;
        if (!AgentHolds(key_->publicBlob)) throw Exception(NotInAgent(keyFile.string()));
        return;
    }
    const auto secret = reader.String();
    WireReader secretReader(secret, what);
    // The two check numbers must be equal; any difference marks the section as damaged.
    if (secretReader.Uint32() != secretReader.Uint32()) throw Exception(what + " is damaged");
    if (secretReader.Text() != key_->type) throw Exception(what + " is damaged");
    if (key_->type == "ssh-ed25519") {
        const auto pub = secretReader.String();
        const auto priv = secretReader.String();
        if (pub.size() != ED25519_KEY_SIZE || priv.size() != 2 * ED25519_KEY_SIZE)
            throw Exception(what + " is damaged");
        key_->ed25519Public.assign(pub.begin(), pub.end());
        // Only the first 32 of the 64 private bytes are kept, as the seed nettle signs with.
        key_->ed25519Seed.assign(priv.begin(), priv.begin() + ED25519_KEY_SIZE);
        return;
    }
    (void)secretReader.String();  // n
    (void)secretReader.String();  // e
    // The private section lists n, e, d, iqmp, p and q in this order; n and e are already known
    // from the public blob.
    const auto d = secretReader.String();
    const auto iqmp = secretReader.String();
    const auto p = secretReader.String();
    const auto q = secretReader.String();
    rsa_private_key& rsa = key_->rsaPrivate.key;
    nettle_mpz_set_str_256_u(rsa.d, d.size(), d.data());
    nettle_mpz_set_str_256_u(rsa.p, p.size(), p.data());
    nettle_mpz_set_str_256_u(rsa.q, q.size(), q.data());
    // iqmp, the inverse of q modulo p, is nettle's c.
    nettle_mpz_set_str_256_u(rsa.c, iqmp.size(), iqmp.data());
    // nettle also needs a = d mod (p - 1) and b = d mod (q - 1); they are derived here since the
    // key file does not hold them.
    Mpz less;
    mpz_sub_ui(less.value, rsa.p, 1);
    mpz_fdiv_r(rsa.a, rsa.d, less.value);
    mpz_sub_ui(less.value, rsa.q, 1);
    mpz_fdiv_r(rsa.b, rsa.d, less.value);
    // Fails for inconsistent values, for example when p or q do not fit the other parts.
    if (!rsa_private_key_prepare(&rsa)) throw Exception(what + " is damaged");
}

ManifestSigner::~ManifestSigner() = default;

// Sign and SignFile both hash the message with SHA-512 before signing. So a signature made from a
// file checks with CheckSignature over the same bytes, and the reverse.
std::string ManifestSigner::Sign(std::span<const std::uint8_t> message) const {
    return SignDigest(Sha512(message));
}

std::string ManifestSigner::SignFile(const std::filesystem::path& file) const {
    return SignDigest(Sha512OfFile(file));
}

std::string ManifestSigner::SignDigest(const std::vector<std::uint8_t>& digest) const {
    // The data that is signed wraps the digest with the namespace and the hash name, so a
    // signature for another namespace does not verify here.
    const Bytes data = SignedData(digest, kSignatureNamespace);
    Bytes signature;
    // An agent-held key never has its private parts in this process; the agent signs the data as
    // given.
    if (key_->inAgent) {
        signature = AskAgent(key_->publicBlob, data, key_->type == "ssh-rsa", keyFile_.string());
    } else if (key_->type == "ssh-ed25519") {
        // Ed25519 signs the data itself and does its own hashing.
        Bytes raw(ED25519_SIGNATURE_SIZE);
        ed25519_sha512_sign(key_->ed25519Public.data(), key_->ed25519Seed.data(), data.size(), data.data(),
                            raw.data());
        PutString(signature, std::string("ssh-ed25519"));
        PutString(signature, raw);
    } else {
        Mpz value;
        // RSA signs the SHA-512 of the data; nettle uses the random source while signing. A false
        // return throws.
        if (!rsa_sha512_sign_digest_tr(&key_->rsaPublic.key, &key_->rsaPrivate.key, nullptr, SystemRandom,
                                       Sha512(data).data(), value.value))
            throw Exception("cannot sign with " + keyFile_.string());
        // The signature is written big-endian, zero-padded to the modulus size in bytes: 256 bytes
        // for a 2048-bit key.
        Bytes raw(key_->rsaPublic.key.size);
        nettle_mpz_get_str_256(raw.size(), raw.data(), value.value);
        PutString(signature, std::string("rsa-sha2-512"));
        PutString(signature, raw);
    }
    // The signature blob is the magic, version 1, the public key, the namespace, the reserved
    // field, the hash name and the signature.
    Bytes blob(kMagic, kMagic + 6);
    PutUint32(blob, 1);
    PutString(blob, key_->publicBlob);
    PutString(blob, std::string(kSignatureNamespace));
    PutString(blob, std::string());
    PutString(blob, std::string("sha512"));
    PutString(blob, signature);
    const std::string text = Base64Encode(blob);
    std::string armored = "-----BEGIN SSH SIGNATURE-----\n";
    // A 150-character base64 text gives lines of 70, 70 and 10 characters.
    for (std::size_t at = 0; at < text.size(); at += kArmorColumns)
        armored += text.substr(at, kArmorColumns) + "\n";
    armored += "-----END SSH SIGNATURE-----\n";
    return armored;
}

namespace {

// The check of a signature over the message with this SHA-512 digest.
SignatureCheck CheckSignatureOfDigest(const std::string& armored, const Bytes& messageDigest,
                                      const std::filesystem::path& allowedSigners) {
    // Parses the signature and checks its namespace and hash, then verifies it against the digest.
    // Only then is the key looked up in the allowed-signers file, so a forged signature fails
    // before the signer's name is sought.
    const Bytes blob = Dearmor(armored, "SSH SIGNATURE", "the signature");
    WireReader reader(blob, "the signature");
    const auto magic = reader.Raw(6);
    // The version must be 1, the only one SignDigest writes.
    if (!std::equal(magic.begin(), magic.end(), kMagic) || reader.Uint32() != 1)
        throw Exception("the signature is no SSH signature");
    const auto publicBlob = reader.String();
    const std::string space = reader.Text();
    // The namespace read from the signature is used to rebuild the signed data below, so this
    // check also fixes what was signed.
    if (space != kSignatureNamespace)
        throw Exception("the signature was made for \"" + space + "\", not for manifests");
    (void)reader.Text();  // reserved
    const std::string hash = reader.Text();
    if (hash != "sha512") throw Exception("the signature's hash " + hash + " is not supported");
    WireReader signatureReader(reader.String(), "the signature");
    const std::string signatureType = signatureReader.Text();
    const auto raw = signatureReader.String();
    // The signed data is rebuilt from the message's digest here; it is never taken from the
    // signature.
    const Bytes data = SignedData(messageDigest, space);

    WireReader publicReader(publicBlob, "the signature's key");
    const std::string keyType = publicReader.Text();
    bool valid = false;
    // The key type and the signature type must form one of the two pairs SignDigest produces; any
    // other pairing throws.
    if (keyType == "ssh-ed25519" && signatureType == "ssh-ed25519") {
        const auto pub = publicReader.String();
        valid = pub.size() == ED25519_KEY_SIZE && raw.size() == ED25519_SIGNATURE_SIZE &&
                ed25519_sha512_verify(pub.data(), data.size(), data.data(), raw.data()) == 1;
    } else if (keyType == "ssh-rsa" && signatureType == "rsa-sha2-512") {
        RsaPublic rsa;
        ReadRsaPublic(publicReader, rsa);
        Mpz value;
        value.Set(raw);
        // The raw signature is read as a big-endian number and checked against the SHA-512 of the
        // signed data, as RSA signing made it.
        valid = rsa_sha512_verify_digest(&rsa.key, Sha512(data).data(), value.value) == 1;
    } else {
        throw Exception("the signature's key type " + keyType + " / " + signatureType + " is not supported");
    }
    if (!valid) throw Exception("the signature does not match the manifest");

    // The fingerprint is the SHA-256 of the public key blob in base64, as it appears in messages.
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, publicBlob.size(), publicBlob.data());
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string fingerprint = Base64Encode(digest);
    // A 32-byte digest gives 44 base64 characters ending in one '='; the '=' is removed, leaving
    // 43.
    fingerprint.erase(fingerprint.find_last_not_of('=') + 1);
    fingerprint = "SHA256:" + fingerprint;

    // Each line holds a principal, possibly options, then a key type and its base64 key, such as
    // "NAME ssh-ed25519 KEY".
    std::istringstream lines(ReadSmallFile(allowedSigners, "allowed-signers file"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // Blank lines and lines whose first word starts with '#' are skipped.
        if (words.empty() || words[0].starts_with('#')) continue;
        // Every word after the first that equals the key type is tried with the word after it as
        // the key, so option words in between are passed over. Keys that fail to decode are
        // skipped.
        for (std::size_t i = 1; i + 1 < words.size(); ++i) {
            if (words[i] != keyType) continue;
            try {
                const Bytes key = Base64Decode(words[i + 1], "key");
                if (std::equal(key.begin(), key.end(), publicBlob.begin(), publicBlob.end()))
                    return {words[0], fingerprint};
            } catch (const Exception&) {
            }
        }
    }
    // A valid signature by a key not listed still fails.
    throw Exception("the signature's key " + fingerprint + " is not in " + allowedSigners.string());
}

}  // namespace

// CheckSignature hashes a message in memory, CheckFileSignature streams a file. Both throw
// Exception on any failure and return the principal and fingerprint only when everything holds.
SignatureCheck CheckSignature(const std::string& armored, std::span<const std::uint8_t> message,
                              const std::filesystem::path& allowedSigners) {
    return CheckSignatureOfDigest(armored, Sha512(message), allowedSigners);
}

// Streams the signed file, so a long manifest is not held in memory.
SignatureCheck CheckFileSignature(const std::string& armored, const std::filesystem::path& signedFile,
                                  const std::filesystem::path& allowedSigners) {
    return CheckSignatureOfDigest(armored, Sha512OfFile(signedFile), allowedSigners);
}

}  // namespace camvex::evidence
