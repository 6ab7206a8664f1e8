// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a Bitmap as a bitmap (".bmp") file: file header, info header, palette, rows bottom-up.

#include <filesystem>
#include <ostream>

#include "bitmap/Bitmap.h"

namespace camvex {

void WriteBitmapFile(const Bitmap& bitmap, std::ostream& stream);
// Fails with EFOpenError when the file cannot be created, EWriteError when writing fails.
void WriteBitmapFile(const Bitmap& bitmap, const std::filesystem::path& fileName);

}  // namespace camvex
