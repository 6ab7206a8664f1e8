// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one 16 x 16 picture of the main window's image list, shown by the two folder-selection buttons:
// an open folder, drawn here. And the program's icon (the menu entry's), which the windows show.

#include <QIcon>
#include <QPixmap>

namespace camvex {

[[nodiscard]] QPixmap FolderPicture();
[[nodiscard]] QIcon ProgramIcon();

}  // namespace camvex
