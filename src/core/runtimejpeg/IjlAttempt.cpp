// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtimejpeg/IjlAttempt.h"

#include <limits>
#include <memory>

namespace camvex::jpeg {
namespace {

// Zero-filled on creation; ijlFree runs once ijlInit succeeded, whatever happens after.
class PropertyBlock {
public:
    explicit PropertyBlock(const IjlEntryPoints& ijl)
        : ijl_(ijl), block_(std::make_unique<IJL15_CORE_PROPERTIES>()) {}
    ~PropertyBlock() {
        if (initialised_) ijl_.free(block_.get());
    }
    PropertyBlock(const PropertyBlock&) = delete;
    PropertyBlock& operator=(const PropertyBlock&) = delete;

    [[nodiscard]] bool Init() {
        initialised_ = ijl_.init(block_.get()) == 0;
        return initialised_;
    }
    IJL15_CORE_PROPERTIES* operator->() { return block_.get(); }
    IJL15_CORE_PROPERTIES* get() { return block_.get(); }

private:
    const IjlEntryPoints& ijl_;
    std::unique_ptr<IJL15_CORE_PROPERTIES> block_;
    bool initialised_ = false;
};

bool WithinBitmapLimits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && Bitmap::WithinLimits(width, height);
}

// The block's pixel address is not const; for an encode the library only reads through it.
void DescribeRows(IJL15_CORE_PROPERTIES& block, const Bitmap& bitmap, int channels) {
    block.DIBWidth = bitmap.Width();
    block.DIBHeight = -bitmap.Height();
    block.DIBChannels = channels;
    block.DIBColor = channels == 3 ? IJL15_COLOR_BGR : IJL15_COLOR_GRAY;
    block.DIBPadBytes = static_cast<std::int32_t>(bitmap.Stride()) - bitmap.Width() * channels;
    block.DIBBytes = const_cast<std::uint8_t*>(bitmap.Data());
}

}  // namespace

IjlDecodeOutcome TryIjlDecode(const IjlEntryPoints& ijl, const IjlJpegInput& jpeg, Bitmap& bitmap) noexcept {
    IjlDecodeOutcome outcome;
    if (jpeg.bytes.size() > std::numeric_limits<std::uint32_t>::max()) return outcome;
    try {
        PropertyBlock block(ijl);
        if (block.Init()) {
            block->JPGFile = nullptr;
            block->JPGBytes = const_cast<std::uint8_t*>(jpeg.bytes.data());
            block->JPGSizeBytes = static_cast<std::uint32_t>(jpeg.bytes.size());
            if (ijl.read(block.get(), IJL15_JBUFF_READPARAMS) == 0) {
                const std::int32_t width = block->JPGWidth;
                const std::int32_t height = block->JPGHeight;
                const std::int32_t channels = block->JPGChannels;
                // The library's word decides how much memory is taken and how far it will write:
                // it must agree with the header libjpeg read and stay within what libjpeg may decode.
                const bool trusted = (channels == 1 || channels == 3) && width == jpeg.width &&
                                     height == jpeg.height && channels == jpeg.components &&
                                     WithinBitmapLimits(width, height);
                if (trusted) {
                    // A bitmap of this size and format from the previous frame is reused: the
                    // library writes every row of a picture it completes.
                    const PixelFormat format = channels == 1 ? PixelFormat::Indexed8 : PixelFormat::Bgr24;
                    if (bitmap.Format() != format || bitmap.Width() != width || bitmap.Height() != height) {
                        bitmap.SetSize(0, 0);
                        bitmap.SetPixelFormat(format);
                        bitmap.SetSize(width, height);
                    }
                    auto& palette = bitmap.Palette();
                    palette.clear();
                    if (channels == 1) {
                        for (int level = 0; level < 256; ++level) {
                            const auto value = static_cast<std::uint8_t>(level);
                            palette.push_back(PaletteEntry{value, value, value, 0});
                        }
                    }
                    DescribeRows(*block.get(), bitmap, channels);
                    block->JPGBytes = block->LowLevelBytes;
                    outcome.completed = ijl.read(block.get(), IJL15_JBUFF_READWHOLEIMAGE) >= 0;
                }
            }
        }
    } catch (...) {
        outcome.completed = false;
        return outcome;
    }
    outcome.noErrorEscaped = true;
    if (outcome.completed) CountIjlCompletion(true);
    return outcome;
}

bool TryIjlEncode(const IjlEntryPoints& ijl, const Bitmap& bgr24, int quality,
                  std::vector<std::uint8_t>& jpeg) noexcept {
    if (bgr24.Format() != PixelFormat::Bgr24 || bgr24.Empty()) return false;
    const std::uint64_t bufferBytes = static_cast<std::uint64_t>(bgr24.Width()) * bgr24.Height() * 3 + 1024;
    if (bufferBytes > std::numeric_limits<std::uint32_t>::max()) return false;
    try {
        // Not zero-filled: the library writes it, and only what it reports written is read.
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bufferBytes);
        PropertyBlock block(ijl);
        if (!block.Init()) return false;
        DescribeRows(*block.get(), bgr24, 3);
        block->JPGFile = nullptr;
        block->JPGWidth = bgr24.Width();
        block->JPGHeight = bgr24.Height();
        block->JPGChannels = 3;
        block->JPGColor = IJL15_COLOR_YCBCR;
        block->jquality = quality;
        block->JPGBytes = buffer.get();
        block->JPGSizeBytes = static_cast<std::uint32_t>(bufferBytes);
        if (ijl.write(block.get(), IJL15_JBUFF_WRITEWHOLEIMAGE) != 0) return false;
        // A length beyond the buffer would copy memory that is not the picture.
        const std::uint32_t written = block->JPGSizeBytes;
        if (written == 0 || written > bufferBytes) return false;
        jpeg.assign(buffer.get(), buffer.get() + written);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace camvex::jpeg
