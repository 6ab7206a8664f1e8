// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a RIFF file front to back: little-endian values, chunks whose size is back-patched when
// they end, and in-place patches of values written earlier. Writes go through a large buffer.
// Every failure is an EWriteError naming the file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace camvex {

class RiffWriter {
public:
    // The start of an open chunk: where its size field lies.
    struct Mark {
        std::uint64_t sizeFieldPosition = 0;
    };

    // Creates (or truncates) the file.
    explicit RiffWriter(const std::filesystem::path& name);
    // Writes into an open file (from its start) through a descriptor of its own; `name` is the
    // file's name in messages. The caller's descriptor stays open.
    RiffWriter(int descriptor, const std::filesystem::path& name);
    ~RiffWriter();
    RiffWriter(const RiffWriter&) = delete;
    RiffWriter& operator=(const RiffWriter&) = delete;

    // Writes the chunk id and a placeholder size; EndChunk fills in the size and pads to even length.
    [[nodiscard]] Mark BeginChunk(std::string_view fourcc);
    // A "RIFF" or "LIST" chunk with its form or list type.
    [[nodiscard]] Mark BeginList(std::string_view listFourcc, std::string_view typeFourcc);
    void EndChunk(Mark mark);
    // A whole chunk whose data is known: id, size, data and pad byte in one pass, no size to patch
    // (a patch seeks, which empties the write buffer into the file every time).
    void WriteChunk(std::string_view fourcc, std::span<const std::uint8_t> data);

    void WriteFourCC(std::string_view fourcc);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteU64(std::uint64_t value);
    void WriteBytes(std::span<const std::uint8_t> bytes);
    void WriteZeros(std::size_t count);

    // Overwrites bytes written earlier and comes back to the end.
    void PatchU32(std::uint64_t position, std::uint32_t value);
    void PatchFourCC(std::uint64_t position, std::string_view fourcc);
    void PatchBytes(std::uint64_t position, std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::uint64_t Position() const { return position_; }
    [[nodiscard]] const std::filesystem::path& Name() const { return name_; }

    // Hands what is buffered to the file; fails when it does not take it (a full disk).
    void Flush();
    // Flushes and closes the file; fails when the data did not reach it.
    void Close();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    [[noreturn]] void Fail() const;
    void SeekTo(std::uint64_t position);

    std::filesystem::path name_;
    // The buffer is declared before the file so that it outlives it: closing the file flushes
    // what is still buffered, from the buffer.
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t position_ = 0;
};

}  // namespace camvex
