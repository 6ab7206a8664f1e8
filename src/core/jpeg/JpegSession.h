// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The libjpeg plumbing behind TJPEGImage: error manager, memory destination, progress monitor, and
// the decompression and compression objects as RAII owners.
//
// libjpeg reports a fatal error by calling error_exit, which must not return. Throwing a C++
// exception through the library's C frames is not safe (they carry no unwind tables), so
// error_exit longjmps back to the setjmp in Guarded(), whose callers turn the recorded failure
// into an exception once the library call has returned. The frames between the setjmp and the
// longjmp hold no object with a destructor.

#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace camvex::jpeg {

enum class Failure { None, Library, Aborted, TooManyScans };

struct ErrorState {
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    Failure failure = Failure::None;
    int messageCode = 0;
    bool corruptData = false;  // a corrupt-data warning was emitted during this session
};

// Runs a libjpeg call; returns false when the library raised a fatal error (or the progress
// monitor stopped it), with the reason in errors.failure.
template <class Call>
[[nodiscard]] bool Guarded(ErrorState& errors, Call&& call) {
    if (setjmp(errors.jump) != 0) return false;
    call();
    return true;
}

// Calls the image's progress handler (at most every 500 ms, only when the percentage changed)
// and bounds the number of scans an untrusted stream may make the decoder work through.
struct ProgressState {
    jpeg_progress_mgr pub{};
    const std::function<bool(int percentDone)>* report = nullptr;
    std::chrono::steady_clock::time_point lastReport{};
    bool firstCall = true;
    int lastPercent = -1;
};

// Collects the compressed bytes through a 4096-byte buffer. libjpeg's own memory destination
// (jpeg_mem_dest) is not used: it grows a malloc'ed buffer and tells the caller where the bytes
// are only when the compression finishes, so a compression that fails or is aborted after the
// buffer first grew leaves the caller a pointer to memory already freed and the current buffer
// leaked.
struct MemoryDestination {
    static constexpr std::size_t kBufferBytes = 4096;
    jpeg_destination_mgr pub{};
    std::vector<std::uint8_t>* output = nullptr;
    JOCTET buffer[kBufferBytes]{};
};

// Scans a stream may have before the decoder gives up (a crafted stream of many scans would
// otherwise keep it busy for minutes).
inline constexpr int kMaxScans = 500;
[[noreturn]] void ThrowTooManyScans();
// Memory the library may take for its whole-image buffers (progressive and two-pass decoding).
inline constexpr long kMaxLibraryMemoryBytes = 1L << 30;

class Decompressor {
public:
    // Creates the decompression object over the bytes (which must outlive this object).
    Decompressor(const std::uint8_t* data, std::size_t sizeBytes, const std::function<bool(int)>* report);
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct cinfo{};
    ErrorState errors;

    // Throws EJPEG for the failure the last Guarded call recorded (not for an abort).
    [[noreturn]] void ThrowFailure() const;

private:
    ProgressState progress_;
    bool created_ = false;
};

class Compressor {
public:
    Compressor(std::vector<std::uint8_t>& output, const std::function<bool(int)>* report);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct cinfo{};
    ErrorState errors;

    [[noreturn]] void ThrowFailure() const;

private:
    MemoryDestination destination_;
    ProgressState progress_;
    bool created_ = false;
};

}  // namespace camvex::jpeg
