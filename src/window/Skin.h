// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A skin is a Qt style sheet with its pictures, in one folder ("SkinCurrent" below the program folder).
// Its "skin.ini" names the style sheet in the key "StyleSheet" of section "Skin"; the style sheet names
// its pictures as url(skin:<file>), and "skin:" is resolved to the skin's folder. The skin applies to
// the whole application, so the directory dialog and the message boxes take it too; the window frames
// stay the desktop's own.

#include <cstdint>
#include <string>

namespace camvex {

// A style sheet larger than this is no skin of ours: it is not loaded.
inline constexpr std::uintmax_t kMaxStyleSheetBytes = 1024u * 1024u;

// Loads the skin described by skinIniFileName into the application. Returns false and changes nothing
// when the description file is missing, names no style sheet, names one outside its folder, or the
// style sheet cannot be read or is too large.
bool LoadSkin(const std::string& skinIniFileName);

}  // namespace camvex
