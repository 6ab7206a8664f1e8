// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Huffman coding of a baseline JPEG scan, at the level of bits: tables as a DHT segment holds
// them, a decoder that reads symbols from un-stuffed scan bytes, an encoder, and a bit writer
// that stuffs a zero byte after every 0xFF as it goes. What lets a frame keep the camera's scan
// bits: the rows nobody drew on are copied bit for bit, only the drawn ones are coded again.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace camvex::sourcejpeg {

// One Huffman table as a DHT segment carries it: how many codes have each length 1..16, and the
// symbols in code order.
struct HuffmanSpec {
    std::array<std::uint8_t, 16> counts{};
    std::vector<std::uint8_t> symbols;
    friend bool operator==(const HuffmanSpec&, const HuffmanSpec&) = default;
};

// The tables a decoder uses when the stream defines none (table 0: luma, 1: chroma), as
// libjpeg has them.
[[nodiscard]] const HuffmanSpec& StandardHuffmanSpec(bool dc, int table);

// Un-stuffed scan bytes with room past their end, so a read of up to 32 bits never leaves the
// buffer even at the last bit: readers check positions against the data's length instead.
class ScanBits {
public:
    static constexpr std::size_t kTailBytes = 512;
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes + kTailBytes); }
    void Append(std::uint8_t byte) { bytes_.push_back(byte); }
    void Append(const std::uint8_t* begin, const std::uint8_t* end) {
        bytes_.insert(bytes_.end(), begin, end);
    }
    // Bytes appended so far.
    [[nodiscard]] std::size_t Size() const { return bytes_.size(); }
    [[nodiscard]] const std::uint8_t* Data() const { return bytes_.data(); }
    // Ends the data: pads with zero bytes for the readers.
    void Finish() {
        dataBytes_ = bytes_.size();
        bytes_.resize(dataBytes_ + kTailBytes, 0);
    }
    [[nodiscard]] std::uint64_t DataBits() const { return 8 * static_cast<std::uint64_t>(dataBytes_); }
    // The 32 bits from bit `position` on (at most 8 * (kTailBytes - 8) bits past the data).
    [[nodiscard]] std::uint32_t Peek32(std::uint64_t position) const {
        return static_cast<std::uint32_t>((Load64(position >> 3) << (position & 7)) >> 32);
    }
    // The 8 bytes from `byte` on, big-endian.
    [[nodiscard]] std::uint64_t Load64(std::uint64_t byte) const {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes_.data() + byte, sizeof word);
        return __builtin_bswap64(word);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t dataBytes_ = 0;
};

// Reads the un-stuffed bits from a position on through a 64-bit buffer that is topped up without
// a branch before every symbol (Refill), so that a symbol costs a shift and a table look-up.
class BitCursor {
public:
    BitCursor(const ScanBits& bits, std::uint64_t position)
        : data_(bits.Data()), next_(bits.Data() + (position >> 3)) {
        Refill();
        Skip(static_cast<int>(position & 7));
    }
    // At least 56 bits in the buffer afterwards: a symbol and its value take at most 27.
    void Refill() {
        std::uint64_t word = 0;
        std::memcpy(&word, next_, sizeof word);
        buffer_ |= __builtin_bswap64(word) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    // The next 32 bits (at most 24 bits after a Refill).
    [[nodiscard]] std::uint32_t Peek32() const { return static_cast<std::uint32_t>(buffer_ >> 32); }
    void Skip(int count) {
        buffer_ <<= count;
        count_ -= static_cast<unsigned>(count);
    }
    [[nodiscard]] std::uint64_t Position() const {
        return 8 * static_cast<std::uint64_t>(next_ - data_) - count_;
    }

private:
    const std::uint8_t* data_;
    const std::uint8_t* next_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

class HuffmanDecoder {
public:
    // False when the table is no valid prefix code (more codes than a length allows, more than
    // 256 symbols). `forSkipping`: an AC table, whose symbols the index passes over (SkipEntry).
    [[nodiscard]] bool Build(const HuffmanSpec& spec, bool forSkipping);
    // Decodes one symbol and moves past it; -1 for a code the table lacks.
    // Refills the cursor first: the symbol's value can be read right after it.
    template <class Cursor>
    [[nodiscard]] int Decode(Cursor& cursor) const {
        cursor.Refill();
        const std::uint32_t peek = cursor.Peek32();
        const std::uint16_t entry = fast_[peek >> (32 - kLookahead)];
        if (entry != 0) {
            cursor.Skip(entry >> 8);
            return entry & 0xFF;
        }
        for (int length = kLookahead + 1; length <= 16; ++length) {
            const auto code = static_cast<std::int32_t>(peek >> (32 - length));
            if (code <= maxCode_[length]) {
                cursor.Skip(length);
                return symbols_[static_cast<std::size_t>(code + offset_[length])];
            }
        }
        return -1;
    }

    // For skipping AC symbols without their values: looked up by the next kSkipBits bits, the
    // bits of the first symbol and its value together and how far it moves along the block, and
    // when the next symbol's code lies within those bits too, the same for both. Advance
    // kEndOfBlock ends the block; a first advance of 0 means the symbol is longer or unusual:
    // decode it the long way; pairBits 0 means no pair.
    static constexpr int kSkipBits = 12;
    static constexpr std::uint8_t kEndOfBlock = 0xFF;
    struct Skip {
        std::uint8_t bits;
        std::uint8_t advance;
        std::uint8_t pairBits;
        std::uint8_t pairAdvance;  // kEndOfBlock: the second symbol ends the block
    };
    [[nodiscard]] Skip SkipEntry(std::uint32_t peek) const { return skip_[peek >> (32 - kSkipBits)]; }

private:
    static constexpr int kLookahead = 9;
    std::array<Skip, 1 << kSkipBits> skip_{};
    std::array<std::uint16_t, 1 << kLookahead> fast_{};  // (length << 8) | symbol; 0: longer code
    std::array<std::int32_t, 17> maxCode_{};
    std::array<std::int32_t, 17> offset_{};
    std::vector<std::uint8_t> symbols_;
};

// The decoder built from `spec`, or nothing when the table is no valid prefix code. Cameras code
// every frame with the same tables: the calling thread keeps the decoders of the last few tables
// it met, so a frame's tables cost a comparison, not the filling of their look-up tables.
[[nodiscard]] std::shared_ptr<const HuffmanDecoder> SharedDecoder(const HuffmanSpec& spec, bool forSkipping);

class HuffmanEncoder {
public:
    // False when the table is no valid prefix code.
    [[nodiscard]] bool Build(const HuffmanSpec& spec);
    [[nodiscard]] bool Has(int symbol) const { return lengths_[static_cast<std::size_t>(symbol)] != 0; }
    [[nodiscard]] std::uint32_t Code(int symbol) const { return codes_[static_cast<std::size_t>(symbol)]; }
    [[nodiscard]] int Length(int symbol) const { return lengths_[static_cast<std::size_t>(symbol)]; }

private:
    std::array<std::uint32_t, 256> codes_{};
    std::array<std::uint8_t, 256> lengths_{};
};

// Collects entropy-coded bytes, a zero byte stuffed after every 0xFF, into a buffer it keeps
// large enough for the worst case of stuffing; Finish trims it to what was written.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), size_(out.size()) {}
    // The low `count` bits of `bits`, count <= 32.
    void Put(std::uint32_t bits, int count) {
        accumulator_ = (accumulator_ << count) | (bits & ((std::uint64_t{1} << count) - 1));
        pending_ += count;
        if (pending_ < 32) return;
        Reserve(8);
        std::uint8_t* at = out_.data() + size_;
        while (pending_ >= 8) {
            pending_ -= 8;
            const auto byte = static_cast<std::uint8_t>(accumulator_ >> pending_);
            *at++ = byte;
            if (byte == 0xFF) *at++ = 0x00;
        }
        size_ = static_cast<std::size_t>(at - out_.data());
    }
    // Bits [from, to) of the un-stuffed data.
    void Copy(const ScanBits& bits, std::uint64_t from, std::uint64_t to) {
        Flush();
        if (to - from >= 32) Reserve(static_cast<std::size_t>((to - from) / 8) + 16);
        // 32 bits at a time: the fewer than 8 bits pending and the word's first bits make 4 bytes
        // out, written at once unless one is 0xFF (which needs its stuffed zero byte after it).
        std::uint8_t* at = out_.data() + size_;
        while (to - from >= 32) {
            const std::uint64_t combined = (accumulator_ << 32) | bits.Peek32(from);
            const auto word = static_cast<std::uint32_t>(combined >> pending_);
            accumulator_ = combined;
            // A byte of ~word is zero where word has 0xFF: the usual test for a zero byte.
            if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
                const std::uint32_t big = __builtin_bswap32(word);
                std::memcpy(at, &big, 4);
                at += 4;
            } else {
                for (int shift = 24; shift >= 0; shift -= 8) {
                    const auto byte = static_cast<std::uint8_t>(word >> shift);
                    *at++ = byte;
                    if (byte == 0xFF) *at++ = 0x00;
                }
            }
            from += 32;
        }
        size_ = static_cast<std::size_t>(at - out_.data());
        if (to > from) {
            const int count = static_cast<int>(to - from);
            Put(bits.Peek32(from) >> (32 - count), count);
        }
    }
    // Fills the last byte with 1 bits, as before a marker or at the end of the scan.
    void PadToByte() {
        if (pending_ % 8 != 0) Put(0x7F, 8 - pending_ % 8);
        Flush();
    }
    // A marker (after PadToByte): not stuffed.
    void Marker(std::uint8_t code) {
        Reserve(2);
        out_[size_++] = 0xFF;
        out_[size_++] = code;
    }
    // Trims the buffer to the bytes written.
    void Finish() {
        Flush();
        out_.resize(size_);
    }

private:
    // Room for `bytes` more bytes and their stuffing.
    void Reserve(std::size_t bytes) {
        if (out_.size() < size_ + 2 * bytes) out_.resize(std::max(2 * out_.size(), size_ + 2 * bytes));
    }
    // Writes the whole bytes pending.
    void Flush() {
        Reserve(8);
        while (pending_ >= 8) {
            pending_ -= 8;
            const auto byte = static_cast<std::uint8_t>(accumulator_ >> pending_);
            out_[size_++] = byte;
            if (byte == 0xFF) out_[size_++] = 0x00;
        }
    }

    std::vector<std::uint8_t>& out_;
    std::size_t size_;
    std::uint64_t accumulator_ = 0;
    int pending_ = 0;
};

// The number of bits a coefficient's magnitude needs (its Huffman category).
[[nodiscard]] inline int Category(int value) {
    const unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// A coefficient's category bits as they follow its symbol (one's complement for negatives).
[[nodiscard]] inline std::uint32_t CategoryBits(int value, int category) {
    return static_cast<std::uint32_t>(value < 0 ? value - 1 : value) & ((1u << category) - 1);
}

// The value of `category` bits read after a symbol.
[[nodiscard]] inline int ExtendCategory(std::uint32_t bits, int category) {
    if (category == 0) return 0;
    const auto value = static_cast<int>(bits);
    return value < (1 << (category - 1)) ? value - (1 << category) + 1 : value;
}

}  // namespace camvex::sourcejpeg
