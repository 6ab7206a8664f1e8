// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of compressors, one per installed codec that opens for compression, in the order the
// user should see them. It lives from the unit's start-up to its shut-down.

#include <memory>
#include <string_view>
#include <vector>

#include "compressor/TCompressor.h"

namespace camvex {

[[nodiscard]] std::vector<std::unique_ptr<TCompressor>>& CompressorList();

// Fills CompressorList: every codec the compression manager lists that opens for compression.
void EnumerateCompressors();

// Fills CompressorList with the codecs whose listing matches the text, opening no other: a program
// that compresses with one named codec does not probe them all. When none matches this way (or
// the text could be a FourCC an encoder reports only once open), fills it with every codec.
void EnumerateCompressorsMatching(std::string_view nameFourccOrDisplayText);

// Start-up: initialises the AVI file layer and fills CompressorList. Shut-down: ends the file
// layer, then frees every compressor (each closes its codec and any file still open).
void CompressorUnitStartUp();
void CompressorUnitShutDown();

// The compressor whose short name, FourCC or display text matches (without regard to case); the
// first match in list order, or none.
[[nodiscard]] TCompressor* FindCompressor(std::string_view nameFourccOrDisplayText);

}  // namespace camvex
