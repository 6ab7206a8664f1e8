// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/JpegSession.h"

#include <algorithm>
#include <new>

#include "jpeg/JpegError.h"

namespace camvex {

// The library's message code becomes both the text and MessageCode(), which keeps library failures
// apart from the -1 that the own checks use.
EJPEG::EJPEG(int messageCode)
    : EInvalidGraphic(FormatMessage("JPEG error #%d", std::to_string(messageCode))),
      messageCode_(messageCode) {}

EJPEG::EJPEG(int messageCode, const std::string& message)
    : EInvalidGraphic(message), messageCode_(messageCode) {}

}  // namespace camvex

namespace camvex::jpeg {
namespace {

// The cast holds because every session sets cinfo->err to &errors.pub, and pub is ErrorState's
// first member.
ErrorState& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorState*>(cinfo->err); }

// The failure is recorded before the jump, so the caller of Guarded can read it once setjmp
// returns nonzero. The longjmp also means this never returns, as libjpeg requires of error_exit.
[[noreturn]] void FailWith(j_common_ptr cinfo, Failure failure) {
    ErrorState& errors = ErrorsOf(cinfo);
    errors.failure = failure;
    std::longjmp(errors.jump, 1);
}

// The message code is kept before the jump so that Throw can build the EJPEG from it.
void ErrorExit(j_common_ptr cinfo) {
    ErrorsOf(cinfo).messageCode = cinfo->err->msg_code;
    FailWith(cinfo, Failure::Library);
}

// Level -1 is a warning: libjpeg emits those for corrupt or truncated data it decodes anyway.
void EmitMessage(j_common_ptr cinfo, int messageLevel) {
    // Trace messages (levels 0 and up) are ignored, and OutputMessage prints nothing, so a warning
    // only sets the corrupt-data flag.
    if (messageLevel == -1) ErrorsOf(cinfo).corruptData = true;
}

void OutputMessage(j_common_ptr) {}

// Clears the warning count and the last code when libjpeg resets the object for another
// datastream.
void ResetErrorManager(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// This must run before jpeg_create_*, which already reports through cinfo->err.
void InstallErrorManager(ErrorState& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.emit_message = EmitMessage;
    errors.pub.output_message = OutputMessage;
    errors.pub.reset_error_mgr = ResetErrorManager;
}

// Runs the handler with every exception caught: nothing may unwind through the library's frames.
bool ContinueAfterReport(const ProgressState& progress, int percentDone) noexcept {
    try {
        return (*progress.report)(percentDone);
    } catch (...) {
        return false;
    }
}

// The scan limit is checked before the handler test, so it applies even when no report is
// installed.
void ProgressMonitor(j_common_ptr cinfo) {
    auto& progress = *reinterpret_cast<ProgressState*>(cinfo->progress);
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        FailWith(cinfo, Failure::TooManyScans);
    }
    if (progress.report == nullptr || !*progress.report) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call only starts the clock, so the first report comes at least 500 ms into the
    // work.
    if (progress.firstCall) {
        progress.firstCall = false;
        progress.lastReport = now;
        return;
    }
    if (now - progress.lastReport < std::chrono::milliseconds(500)) return;
    const jpeg_progress_mgr& pub = progress.pub;
    // This also keeps the division below from dividing by zero. Example: pass_counter 50 of
    // pass_limit 200 with 1 of 2 passes completed gives (0.25 + 1) * 100 / 2 = 62 percent.
    if (pub.pass_limit <= 0 || pub.total_passes <= 0) return;
    const double passFraction = static_cast<double>(pub.pass_counter) / static_cast<double>(pub.pass_limit);
    const int percent = static_cast<int>((passFraction + pub.completed_passes) * 100.0 / pub.total_passes);
    if (percent == progress.lastPercent) return;
    progress.lastPercent = percent;
    progress.lastReport = now;
    if (!ContinueAfterReport(progress, percent)) FailWith(cinfo, Failure::Aborted);
}

void InstallProgress(ProgressState& progress, const std::function<bool(int)>* report) {
    progress.report = report;
    progress.pub.progress_monitor = ProgressMonitor;
}

MemoryDestination& DestinationOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<MemoryDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
    MemoryDestination& destination = DestinationOf(cinfo);
    destination.pub.next_output_byte = destination.buffer;
    destination.pub.free_in_buffer = MemoryDestination::kBufferBytes;
}

// Catching here keeps a failed allocation from unwinding through libjpeg; EmptyOutputBuffer and
// TermDestination turn false into ERREXIT, which longjmps instead.
bool Append(MemoryDestination& destination, std::size_t count) noexcept {
    try {
        destination.output->insert(destination.output->end(), destination.buffer, destination.buffer + count);
        return true;
    } catch (...) {
        return false;
    }
}

// libjpeg calls this only when the buffer is full, so all kBufferBytes are appended; returning
// TRUE tells it the buffer is free again rather than suspended.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    MemoryDestination& destination = DestinationOf(cinfo);
    if (!Append(destination, MemoryDestination::kBufferBytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    MemoryDestination& destination = DestinationOf(cinfo);
    // Only the filled part goes out: with 1000 bytes still free, 3096 are appended.
    if (!Append(destination, MemoryDestination::kBufferBytes - destination.pub.free_in_buffer)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

[[noreturn]] void Throw(const ErrorState& errors) {
    // Scan overflow gets its readable message with code -1; every other failure reports the
    // library's code.
    if (errors.failure == Failure::TooManyScans) ThrowTooManyScans();
    throw EJPEG(errors.messageCode);
}

}  // namespace

void ThrowTooManyScans() {
    throw EJPEG(-1, "JPEG stream has more than " + std::to_string(kMaxScans) + " scans");
}

Decompressor::Decompressor(const std::uint8_t* data, std::size_t sizeBytes,
                           const std::function<bool(int)>* report) {
    InstallErrorManager(errors);
    cinfo.err = &errors.pub;
    // Nothing has been created yet, so there is nothing to destroy before throwing.
    if (!Guarded(errors, [this] { jpeg_create_decompress(&cinfo); })) ThrowFailure();
    created_ = true;
    cinfo.mem->max_memory_to_use = kMaxLibraryMemoryBytes;
    // libjpeg's memory source hands the whole stream over at once: libjpeg-turbo takes its fast
    // Huffman path only while at least 512 bytes per block of an MCU are buffered, which
    // 4096-byte portions would defeat for most of every frame. When the bytes run out it warns
    // (premature end) and supplies an end-of-image marker, so a truncated stream decodes with its
    // missing part filled; no bytes at all fail with JERR_INPUT_EMPTY.
    if (!Guarded(errors, [&] { jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(sizeBytes)); })) {
        // No destructor runs for an object whose constructor throws.
        jpeg_destroy_decompress(&cinfo);
        // created_ is reset so that the destructor cannot destroy the object a second time.
        created_ = false;
        ThrowFailure();
    }
    // cinfo.progress points into this object, which is why copying is deleted.
    InstallProgress(progress_, report);
    cinfo.progress = &progress_.pub;
}

Decompressor::~Decompressor() {
    // created_ is true only after jpeg_create_decompress has succeeded.
    if (created_) jpeg_destroy_decompress(&cinfo);
}

void Decompressor::ThrowFailure() const { Throw(errors); }

Compressor::Compressor(std::vector<std::uint8_t>& output, const std::function<bool(int)>* report) {
    InstallErrorManager(errors);
    cinfo.err = &errors.pub;
    if (!Guarded(errors, [this] { jpeg_create_compress(&cinfo); })) ThrowFailure();
    created_ = true;
    destination_.output = &output;
    destination_.pub.init_destination = InitDestination;
    destination_.pub.empty_output_buffer = EmptyOutputBuffer;
    destination_.pub.term_destination = TermDestination;
    // DestinationOf casts this pointer back, relying on pub being MemoryDestination's first
    // member; `output` must outlive the session.
    cinfo.dest = &destination_.pub;
    InstallProgress(progress_, report);
    cinfo.progress = &progress_.pub;
}

Compressor::~Compressor() {
    if (created_) jpeg_destroy_compress(&cinfo);
}

void Compressor::ThrowFailure() const { Throw(errors); }

}  // namespace camvex::jpeg
