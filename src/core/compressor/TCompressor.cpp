// SPDX-License-Identifier: GPL-3.0-or-later
#include "compressor/TCompressor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "avi/AviWriter.h"
#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "bitmap/YuvFrame.h"
#include "codec/BitmapFormat.h"
#include "codec/CodecEngine.h"
#include "codec/CodecHandle.h"
#include "codec/CompressionManager.h"
#include "codec/SourceJpegCodec.h"
#include "compressor/AviObserver.h"

namespace camvex {
namespace {

constexpr std::uint32_t kStreamTypeVideo = MakeFourCC("vids");

std::string Hex8(std::int32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The header of 24-bit uncompressed rows of this bitmap.
BitmapInfoHeader InputHeader(const Bitmap& bitmap) {
    BitmapInfoHeader header;
    header.biWidth = bitmap.Width();
    header.biHeight = bitmap.Height();
    header.biBitCount = 24;
    header.biCompression = 0;
    header.biSizeImage = static_cast<std::uint32_t>(Bgr24ImageBytes(bitmap.Width(), bitmap.Height()));
    return header;
}

}  // namespace

TCompressor::TCompressor(const CodecInfo& info) : TCompressor(info, &CompressionManager::Open) {}

TCompressor::TCompressor(const CodecInfo& info, CodecOpener openCodec)
    : codecInfo_(info),
      openCodec_(std::move(openCodec)),
      segmentSizeBytes_(AviWriter::kDefaultSegmentSizeBytes) {}

TCompressor::~TCompressor() {
    SetActive(false);
    stateStream_.clear();
    try {
        EndAVI();
    } catch (const std::exception&) {
        DiscardAVI();  // a file that cannot be completed must not stay behind as if it were
    }
}

void TCompressor::SetActive(bool value) {
    if (value == active_) return;
    if (value) {
        codecHandle_ = openCodec_(codecInfo_);
        if (!codecHandle_) return;  // the codec does not open: no failure, the compressor stays inactive
        active_ = true;
        codecHandle_->GetInfo(codecInfo_);
        defaultKeyFrameRate_ = codecHandle_->DefaultKeyFrameRate();
        defaultQuality_ = codecHandle_->DefaultQuality();
        if (stateStream_.empty()) CaptureState();
        return;
    }
    codecHandle_.reset();  // closes the codec, and with it any running sequence
    active_ = false;
    compressing_ = false;
    ReleaseBuffers();
}

void TCompressor::CaptureState() {
    const std::int32_t sizeBytes = codecHandle_->GetStateSize();
    if (sizeBytes <= 0) return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(sizeBytes), 0);
    const std::int32_t answer = codecHandle_->GetState(buffer);
    if (answer < 0) throw Exception("ICGetState nBack<0 " + std::to_string(answer));
    stateStream_ = std::move(buffer);
}

void TCompressor::SendFramesInfo() { codecHandle_->CompressFramesInfo(frameRate_, keyFrameRate_); }

void TCompressor::ReleaseBuffers() {
    inFormat_.clear();
    outFormat_.clear();
    outBuffer_.reset();
    outBufferBytes_ = 0;
    inFormat_.shrink_to_fit();
    outFormat_.shrink_to_fit();
    frameCompressed_ = false;
}

void TCompressor::RequireOpenCodec(const char* operation) const {
    if (!active_) {
        throw Exception(std::string("TCompressor.") + operation + ": the codec " + ShortName() +
                        " could not be opened for compression");
    }
}

void TCompressor::PrepareCompressor(const Bitmap& bitmap) {
    SetActive(true);
    RequireOpenCodec("PrepareCompressor");
    ReleaseBuffers();
    if (bitmap.Format() != PixelFormat::Bgr24 || bitmap.Empty()) {
        throw Exception("TCompressor.PrepareCompressor needs a 24-bit bitmap");
    }
    inFormat_.assign(kBitmapInfoHeaderBytes, 0);
    WriteBitmapInfoHeader(InputHeader(bitmap), inFormat_);

    std::int32_t outFormatBytes = 0;
    try {
        SendFramesInfo();
        outFormatBytes = codecHandle_->CompressGetFormatSize(inFormat_);
        outFormat_.assign(static_cast<std::size_t>(outFormatBytes), 0);
        codecHandle_->CompressGetFormat(inFormat_, outFormat_);
    } catch (const Exception& error) {
        // The program's message first, then the codec's reason.
        throw Exception(std::string("TCompressor.PrepareCompressor -> ICCompressGetFormat failed: ") +
                        error.what());
    }
    // Room for the largest frame the codec may give, which is far more than frames need: left
    // unwritten (not zeroed), only the pages a frame fills ever take memory.
    outBufferBytes_ = static_cast<std::size_t>(codecHandle_->CompressGetSize(inFormat_, outFormat_));
    outBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(outBufferBytes_);
}

void TCompressor::CompressBegin() {
    SetActive(true);
    RequireOpenCodec("CompressBegin");
    CompressEnd();
    try {
        SendFramesInfo();
        codecHandle_->CompressBegin(inFormat_, outFormat_);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.CompressBegin failed: ") + error.what());
    }
    compressing_ = true;
}

void TCompressor::CompressEnd() {
    if (!compressing_) return;
    codecHandle_->CompressEnd();
    compressing_ = false;
}

void TCompressor::CompressBitmap(const Bitmap& bitmap) {
    RequireOpenCodec("CompressBitmap");
    frameCompressed_ = false;
    // Only a picture of the prepared size and depth fits the buffers and the codec's formats.
    const bool fits = !inFormat_.empty() && bitmap.Format() == PixelFormat::Bgr24 &&
                      bitmap.Width() == ReadBitmapInfoHeader(inFormat_).biWidth &&
                      bitmap.Height() == ReadBitmapInfoHeader(inFormat_).biHeight &&
                      bitmap.SizeBytes() == Bgr24ImageBytes(bitmap.Width(), bitmap.Height());
    if (!fits) throw Exception("TCompressor.CompressBitmap failed");
    // The codec takes the bitmap's own rows, top row first (a negative height says so): no copy.
    BitmapInfoHeader topDown = InputHeader(bitmap);
    topDown.biHeight = -bitmap.Height();
    const auto topDownFormat = topDown.ToBytes();
    try {
        lastFrameKey_ =
            codecHandle_->Compress(outFormat_, std::span(outBuffer_.get(), outBufferBytes_), topDownFormat,
                                   std::span(bitmap.Data(), bitmap.SizeBytes()), frameIndex_, quality_);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.CompressBitmap failed: ") + error.what());
    }
    frameCompressed_ = true;
}

bool TCompressor::TakesPlanes() const { return active_ && codecHandle_ && codecHandle_->TakesPlanes(); }

void TCompressor::CompressPlanes(const YuvFrame& planes) {
    RequireOpenCodec("CompressPlanes");
    frameCompressed_ = false;
    if (inFormat_.empty()) throw Exception("TCompressor.CompressPlanes failed");
    const BitmapInfoHeader input = ReadBitmapInfoHeader(inFormat_);
    if (planes.Width() != input.biWidth || planes.Height() != input.biHeight)
        throw Exception("TCompressor.CompressPlanes failed");
    try {
        lastFrameKey_ = codecHandle_->CompressPlanes(outFormat_, std::span(outBuffer_.get(), outBufferBytes_),
                                                     planes, quality_);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.CompressPlanes failed: ") + error.what());
    }
    frameCompressed_ = true;
}

bool TCompressor::TakesJpegFrames() const { return codecInfo_.driver == kSourceJpegDriver; }

void TCompressor::CompressJpeg(std::span<const std::uint8_t> jpeg) {
    RequireOpenCodec("CompressJpeg");
    frameCompressed_ = false;
    if (!TakesJpegFrames() || outFormat_.empty() || jpeg.empty())
        throw Exception("TCompressor.CompressJpeg failed");
    if (outBufferBytes_ < jpeg.size()) {
        outBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(jpeg.size());
        outBufferBytes_ = jpeg.size();
    }
    std::copy(jpeg.begin(), jpeg.end(), outBuffer_.get());
    WriteBiSizeImage(static_cast<std::uint32_t>(jpeg.size()), outFormat_);
    lastFrameKey_ = true;
    frameCompressed_ = true;
}

std::uint32_t TCompressor::LastFrameSizeBytes() const {
    return outFormat_.empty() ? 0 : ReadBiSizeImage(outFormat_);
}

bool TCompressor::ReserveAVI(const std::filesystem::path& name) {
    if (outFile_) EndAVI();
    if (partial_ && partial_->FinalName() == name) return true;
    partial_.reset();
    try {
        partial_ = PartialAviFile::Create(name);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.BeginAVI AVIFileOpen failed: ") + error.what());
    }
    return partial_.has_value();
}

void TCompressor::BeginAVI(const std::filesystem::path& name) {
    EndAVI();
    frameIndex_ = 0;
    RequireOpenCodec("BeginAVI");
    if (inFormat_.empty() || outFormat_.empty()) {
        throw Exception("TCompressor.BeginAVI needs PrepareCompressor with the first frame");
    }
    // A stream without a rate cannot be played: no file rather than a broken one.
    if (frameRate_ <= 0) throw Exception("TCompressor.BeginAVI needs a frame rate above 0");
    const BitmapInfoHeader input = ReadBitmapInfoHeader(inFormat_);
    AviStreamInfo info;
    info.fccType = kStreamTypeVideo;
    info.fccHandler = codecInfo_.fccHandler;
    info.dwScale = 1;
    info.dwRate = static_cast<std::uint32_t>(frameRate_);
    // One uncompressed 24-bit frame, whatever the codec makes of it.
    info.dwSuggestedBufferSize = static_cast<std::uint32_t>(Bgr24ImageBytes(input.biWidth, input.biHeight));
    info.rcFrame.right = input.biWidth;
    info.rcFrame.bottom = input.biHeight;

    if (!partial_ || partial_->FinalName() != name) {
        if (!ReserveAVI(name))
            throw Exception("TCompressor.BeginAVI: " + name.string() + " is being written by another run");
    }
    try {
        outFile_ = std::make_unique<AviWriter>(partial_->Descriptor(), name, segmentSizeBytes_);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.BeginAVI AVIFileOpen failed: ") + error.what());
    }
    // The writer sets the stream and its format in one step: a format it could only write as a
    // broken header is refused first, under the name of the format step.
    try {
        CheckStreamFormat(outFormat_);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.BeginAVI AVIStreamSetFormat failed: ") + error.what());
    }
    try {
        // The whole output format: decoders need the codec's data behind the header.
        outFile_->SetStream(info, outFormat_);
    } catch (const Exception& error) {
        throw Exception(std::string("TCompressor.BeginAVI AVIFileCreateStream failed: ") + error.what());
    }
    outStream_ = true;
    if (aviObserver_ != nullptr) aviObserver_->AviBegun(name);
}

std::int32_t TCompressor::WriteFrame() {
    if (!outFile_ || !outStream_ || !frameCompressed_)
        throw Exception("Could not add frame " + Hex8(frameIndex_));
    std::uint32_t grownBytes = 0;
    try {
        const std::uint32_t sizeBytes = ReadBiSizeImage(outFormat_);
        if (sizeBytes > outBufferBytes_) throw Exception("frame larger than its buffer");
        grownBytes = outFile_->WriteFrame(frameIndex_, std::span(outBuffer_.get(), sizeBytes), lastFrameKey_);
    } catch (const Exception& error) {
        // The program's message first, then what the system said and about which file.
        throw Exception("Could not add frame " + Hex8(frameIndex_) + ": " + error.what());
    }
    frameCompressed_ = false;
    ++frameIndex_;
    return static_cast<std::int32_t>(grownBytes);
}

void TCompressor::EndAVI() {
    if (!outFile_) return;
    if (!outStream_) {
        DiscardAVI();  // no stream was created: there is nothing to complete
        return;
    }
    const std::string name = partial_->FinalName().string();
    try {
        outFile_->Finish();
        outStream_ = false;
        outFile_.reset();
        // The manifest goes into place before the AVI does, while the AVI's lock is held.
        if (aviObserver_ != nullptr) aviObserver_->AviFinishing(partial_->Name(), name);
        partial_->Commit(std::exchange(aviModificationNs_, std::nullopt));
    } catch (const Exception& error) {
        DiscardAVI();
        if (aviObserver_ != nullptr) aviObserver_->AviDiscarded(name);
        throw EWriteError("TCompressor.EndAVI could not complete " + name + ": " + error.what());
    }
    partial_.reset();
    if (aviObserver_ != nullptr) aviObserver_->AviCompleted(name);
}

void TCompressor::DiscardAVI() {
    outStream_ = false;
    // Only a begun AVI has a companion to drop; a claim alone leaves everything as it was.
    const bool begun = outFile_ != nullptr;
    const std::filesystem::path finalName = partial_ ? partial_->FinalName() : std::filesystem::path();
    outFile_.reset();
    partial_.reset();  // removes the unfinished file
    aviModificationNs_.reset();
    if (begun && aviObserver_ != nullptr) aviObserver_->AviDiscarded(finalName);
}

std::string TCompressor::ShortName() const { return codecInfo_.name.substr(0, codecInfo_.name.find('\0')); }

std::string TCompressor::Description() const {
    return codecInfo_.description.substr(0, codecInfo_.description.find('\0'));
}

std::string TCompressor::DisplayText() const { return ShortName() + " [" + Description() + "]"; }

std::string TCompressor::FourCC() const { return FourCCToString(codecInfo_.fccHandler); }

}  // namespace camvex
