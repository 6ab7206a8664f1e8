// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Both encoders of this folder take the picture as 24-bit BGR rows.

#include "jpeg/JpegSession.h"

namespace camvex::sourcejpeg {

// A compressor for width x height BGR rows, everything else at libjpeg's defaults (to be adjusted
// after this call: jpeg_set_defaults resets them).
inline void SetBgrInput(jpeg_compress_struct& cinfo, int width, int height) {
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
}

}  // namespace camvex::sourcejpeg
