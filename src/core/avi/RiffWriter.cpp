// SPDX-License-Identifier: GPL-3.0-or-later
#include "avi/RiffWriter.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace camvex {
namespace {

// One mebibyte of full buffering, so the many small value writes reach the file in large blocks;
// every patch seeks, which empties the buffer into the file first.
constexpr std::size_t kBufferBytes = 1 << 20;

// Ids are always four bytes: a shorter id is padded with spaces, so "avi" becomes "avi ", and
// characters past the fourth are dropped.
std::array<std::uint8_t, 4> FourCCBytes(std::string_view fourcc) {
    std::array<std::uint8_t, 4> bytes{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < fourcc.size(); ++i) bytes[i] = static_cast<std::uint8_t>(fourcc[i]);
    return bytes;
}

}  // namespace

RiffWriter::RiffWriter(const std::filesystem::path& name)
    : name_(name), buffer_(std::make_unique<char[]>(kBufferBytes)), file_(std::fopen(name.c_str(), "wb")) {
    if (!file_) throw EFOpenError(name.string());
    // setvbuf must come before any other operation on the stream; buffer_ is declared before
    // file_, so it lives until the stream is closed.
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferBytes);
}

RiffWriter::RiffWriter(int descriptor, const std::filesystem::path& name)
    : name_(name), buffer_(std::make_unique<char[]>(kBufferBytes)) {
    // The stream gets a duplicate of its own, so its fclose closes only that duplicate and the
    // caller's descriptor stays open.
    const int own = ::dup(descriptor);
    if (own >= 0) file_.reset(::fdopen(own, "wb"));
    if (!file_) {
        // When fdopen fails, no stream owns the duplicate, so it is closed here rather than
        // leaked.
        if (own >= 0) ::close(own);
        throw EFOpenError(name.string());
    }
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferBytes);
}

RiffWriter::~RiffWriter() = default;

// The system's reason goes with the message: "No space left on device" tells the user what to do.
void RiffWriter::Fail() const {
    // errno is saved before the message is built, since building strings may change it; callers
    // reset errno to 0 first, so a failure that sets no errno gets the bare message rather than an
    // old reason.
    const int error = errno;
    throw EWriteError("Error writing " + name_.string() +
                      (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

RiffWriter::Mark RiffWriter::BeginChunk(std::string_view fourcc) {
    WriteFourCC(fourcc);
    // The mark is the position of the size field, just after the four-byte id.
    const Mark mark{position_};
    WriteU32(0);
    return mark;
}

RiffWriter::Mark RiffWriter::BeginList(std::string_view listFourcc, std::string_view typeFourcc) {
    const Mark mark = BeginChunk(listFourcc);
    WriteFourCC(typeFourcc);
    return mark;
}

void RiffWriter::EndChunk(Mark mark) {
    // The size counts only what follows the size field, including a list's type but not the pad
    // byte. Example: BeginChunk at 100 puts the size field at 104; after 10 data bytes position_
    // is 118, so 118 - 104 - 4 = 10.
    const std::uint64_t dataBytes = position_ - mark.sizeFieldPosition - 4;
    if (dataBytes > std::numeric_limits<std::uint32_t>::max())
        throw EWriteError("RIFF chunk too large in " + name_.string());
    PatchU32(mark.sizeFieldPosition, static_cast<std::uint32_t>(dataBytes));
    // The pad byte comes after the patch, so it is never counted in the chunk's size.
    if (dataBytes % 2 != 0) WriteZeros(1);
}

void RiffWriter::WriteChunk(std::string_view fourcc, std::span<const std::uint8_t> data) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        throw EWriteError("RIFF chunk too large in " + name_.string());
    WriteFourCC(fourcc);
    WriteU32(static_cast<std::uint32_t>(data.size()));
    WriteBytes(data);
    if (data.size() % 2 != 0) WriteZeros(1);
}

void RiffWriter::WriteFourCC(std::string_view fourcc) { WriteBytes(FourCCBytes(fourcc)); }
void RiffWriter::WriteU16(std::uint16_t value) { WriteBytes(LeBytes(value)); }
void RiffWriter::WriteU32(std::uint32_t value) { WriteBytes(LeBytes(value)); }
void RiffWriter::WriteU64(std::uint64_t value) { WriteBytes(LeBytes(value)); }

void RiffWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (!file_) Fail();
    // Reset so Fail reports a reason only when fwrite itself set one.
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) Fail();
    // Fail throws, so position_ advances only over bytes the stream accepted, and it stays the
    // logical end of the file.
    position_ += bytes.size();
}

void RiffWriter::WriteZeros(std::size_t count) {
    // Zeros are written from this static block in pieces of at most 4096 bytes, so any count needs
    // no allocation.
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    while (count > 0) {
        const std::size_t part = std::min(count, kZeros.size());
        WriteBytes(std::span(kZeros.data(), part));
        count -= part;
    }
}

void RiffWriter::SeekTo(std::uint64_t position) {
    // The check keeps the cast to off_t from turning a large position negative.
    if (!file_ || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) != 0) {
        Fail();
    }
}

void RiffWriter::PatchBytes(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    // Only bytes already written may be patched: PatchU32 at 104 needs position_ of at least 108.
    if (position + bytes.size() > position_) throw EWriteError("Patch beyond the end of " + name_.string());
    // The end is remembered and sought back to, so later writes keep appending; position_ does not
    // change.
    const std::uint64_t end = position_;
    SeekTo(position);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) Fail();
    SeekTo(end);
}

void RiffWriter::PatchU32(std::uint64_t position, std::uint32_t value) {
    PatchBytes(position, LeBytes(value));
}

void RiffWriter::PatchFourCC(std::uint64_t position, std::string_view fourcc) {
    PatchBytes(position, FourCCBytes(fourcc));
}

void RiffWriter::Flush() {
    if (!file_) Fail();
    errno = 0;
    if (std::fflush(file_.get()) != 0) Fail();
}

// A stream that is already closed is not closed again, so calling Close twice does nothing.
void RiffWriter::Close() {
    if (!file_) return;
    // The stream is released first, so it is not closed a second time by file_ even when Fail
    // throws below.
    std::FILE* file = file_.release();
    errno = 0;
    const bool flushed = std::fflush(file) == 0;
    // fclose may overwrite errno, so the flush's reason is kept and reported in preference to the
    // close's.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed) errno = flushError;
    if (!flushed || !closed) Fail();
}

}  // namespace camvex
