// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a case export asks for: a time window in local time, the cameras (named from the archives'
// paths), and rectangles to hide. Everything here reads text a user typed: bad text fails with a
// message, never with a crash, and a pattern never makes matching slow.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sourcejpeg/BlockGeometry.h"

namespace camvex::caseexport {

// Capture times are stamped to the millisecond; the window is read to the millisecond as well.
// Milliseconds since 1899-12-30 00:00 local time (the DateTime epoch).
using Milliseconds = std::int64_t;

// "2006-05-04T12:00:45" or "2006-05-04 12:00:45", seconds optionally with a fraction of up to
// nine digits (rounded to the millisecond); nullopt when the text is not such a time.
[[nodiscard]] std::optional<Milliseconds> ParseLocalTime(std::string_view text);
// A DateTime (days) as milliseconds, nullopt when it is not finite or beyond the years 1..9999.
[[nodiscard]] std::optional<Milliseconds> MillisecondsOfDateTime(double dateTime);
[[nodiscard]] double DateTimeOfMilliseconds(Milliseconds ms);
// "2006-05-04 12:00:45.000"
[[nodiscard]] std::string FormatMilliseconds(Milliseconds ms);

// The camera an archive belongs to, from its path below the source folder ('/' separated): the
// folders without day folders (named as a date: 2006-05-04, 2006_05_04 or 20060504), then the
// file name without ".sce" and without its time suffix (the digits after the last '_' or '-').
// "2006-05-04/cam1_120000.sce" -> "cam1", "north/2006-05-04/gate-1200.sce" -> "north/gate",
// "cam3/2006-05-04/120000.sce" -> "cam3". An archive whose path leaves nothing is camera "camera".
[[nodiscard]] std::string CameraOf(const std::string& relativePath);
// The AVI's file name for a camera: the '/' of its folders become '_', then ".avi".
[[nodiscard]] std::string AviNameOf(const std::string& camera);

// Shell-style pattern: '*' any text (also '/'), '?' one character, everything else itself.
// Matching takes time in proportion to the pattern's and the text's length at worst.
[[nodiscard]] bool GlobMatches(std::string_view pattern, std::string_view text);

enum class MaskStyle { Fill, Pixelate };
// The side of a pixelation cell in pixels.
inline constexpr int kPixelCell = 16;

struct Mask {
    sourcejpeg::PixelRect rect;
    std::string cameraGlob;  // empty: every camera
    std::string text;        // as given, for the contents list and the manifest
};

// "X,Y,W,H" or "X,Y,W,H@GLOB" (pixels of the source picture, X and Y from 0, W and H from 1, each at
// most 65535); throws camvex::Exception with the reason otherwise.
[[nodiscard]] Mask ParseMask(std::string_view text);
[[nodiscard]] MaskStyle ParseMaskStyle(std::string_view text);
[[nodiscard]] std::string_view MaskStyleName(MaskStyle style);
// The masks that apply to a camera.
[[nodiscard]] std::vector<Mask> MasksFor(const std::vector<Mask>& masks, const std::string& camera);

}  // namespace camvex::caseexport
