// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "ExportJpg" switch's product: each action's image as a bitmap file and a JPEG (quality 95) named
// after the action, for the documentation.

#include <QString>

namespace camvex {

class TkvAction;

inline constexpr int kActionImageJpegQuality = 95;

// Writes "<name>.bmp" and "<name>.jpg" into `folder`. false (nothing written) when the action has no
// icon, or its name is empty or could leave the folder. Raises camvex exceptions on write failures.
bool WriteActionImage(const TkvAction& action, const QString& folder);
// Into "Jpg/Action" below the program folder (created when missing).
bool ExportActionImage(const TkvAction& action);

}  // namespace camvex
