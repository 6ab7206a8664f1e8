// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Smooth scaling of 24-bit frames (libswscale, area averaging), for frames whose size differs
// from the first frame of their AVI file: every frame of one file must have one size.

#include <memory>

struct SwsContext;

namespace camvex {

class Bitmap;

class BitmapScaler {
public:
    BitmapScaler();
    ~BitmapScaler();
    BitmapScaler(const BitmapScaler&) = delete;
    BitmapScaler& operator=(const BitmapScaler&) = delete;

    // target becomes a width x height 24-bit bitmap holding source (24-bit) scaled to fit exactly.
    void Scale(const Bitmap& source, Bitmap& target, int width, int height);

private:
    struct ContextDeleter {
        void operator()(SwsContext* context) const;
    };
    std::unique_ptr<SwsContext, ContextDeleter> context_;
};

}  // namespace camvex
