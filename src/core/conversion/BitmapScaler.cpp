// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/BitmapScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "codec/LibavLibrary.h"

namespace camvex {

BitmapScaler::BitmapScaler() = default;
BitmapScaler::~BitmapScaler() = default;

// The context is freed through the same libav function table that created it.
void BitmapScaler::ContextDeleter::operator()(SwsContext* context) const { Libav().sws_freeContext(context); }

void BitmapScaler::Scale(const Bitmap& source, Bitmap& target, int width, int height) {
    // Everything is checked before the target is touched, so a refused call leaves the target
    // unchanged.
    if (source.Format() != PixelFormat::Bgr24 || source.Empty() || width <= 0 || height <= 0) {
        throw EInvalidGraphicOperation("BitmapScaler.Scale needs a 24-bit picture and a target size");
    }
    if (target.Format() != PixelFormat::Bgr24) target.SetPixelFormat(PixelFormat::Bgr24);
    // The target is reshaped only when its format or size differs from the one asked for.
    if (target.Width() != width || target.Height() != height) target.SetSize(width, height);
    // sws_getCachedContext keeps the context while the sizes stay the same; it frees the old one
    // itself when it has to make a new one.
    SwsContext* context =
        Libav().sws_getCachedContext(context_.release(), source.Width(), source.Height(), AV_PIX_FMT_BGR24,
                                     width, height, AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr);
    // The old context was handed to the call by release(), so context_ now owns whatever came
    // back, even a null pointer.
    context_.reset(context);
    if (!context) throw EInvalidGraphicOperation("BitmapScaler.Scale sws_getCachedContext failed");
    // Packed BGR24 is a single plane; the other plane pointers stay null and their strides zero.
    const std::uint8_t* sourcePlanes[4] = {source.Data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(source.Stride()), 0, 0, 0};
    std::uint8_t* targetPlanes[4] = {target.Data(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {static_cast<int>(target.Stride()), 0, 0, 0};
    // The whole source goes in as one slice starting at row 0; sws_scale returns the number of
    // rows written, so 640x480 scaled to 320x240 must return 240.
    if (Libav().sws_scale(context, sourcePlanes, sourceStrides, 0, source.Height(), targetPlanes,
                          targetStrides) != height) {
        throw EInvalidGraphicOperation("BitmapScaler.Scale sws_scale failed");
    }
}

}  // namespace camvex
