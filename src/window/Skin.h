// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A skin is a Qt style sheet with its pictures, in one folder ("SkinCurrent" below the program folder).
// Its "skin.ini" names the style sheet in the key "StyleSheet" of section "Skin"; the style sheet names
// its pictures as url(skin:<file>), and "skin:" is resolved to the skin's folder. The skin applies to
// the whole application, so the directory dialog and the message boxes take it too. A skin draws the
// window frames as well (title bar, its buttons and the border; see SkinFrame.h) unless its "skin.ini"
// says DrawFrame=0 in section "Skin"; then, as while no skin is loaded, the frames are the desktop's.

#include <cstdint>
#include <string>

namespace camvex {

// A style sheet larger than this is no skin of ours: it is not loaded.
inline constexpr std::uintmax_t kMaxStyleSheetBytes = 1024u * 1024u;

// Loads the skin described by skinIniFileName into the application. Returns false and changes nothing
// when the description file is missing, names no style sheet, names one outside its folder, or the
// style sheet cannot be read or is too large.
bool LoadSkin(const std::string& skinIniFileName);

// Whether the skin in use draws the window frames. False while no skin is loaded.
[[nodiscard]] bool SkinDrawsFrames();

// Back to no skin: the application's style sheet is cleared and the frames are the desktop's.
void UnloadSkin();

}  // namespace camvex
