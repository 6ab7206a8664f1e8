// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's own lines on the log page, registered as messages so that the language files
// translate them (section "General").

#include <QString>

namespace camvex {

enum class WindowMessage {
    SourceMissing,    // "Source folder not found: <folder>"
    NoSceneArchives,  // "No scene archives in <folder>"
};

// The message in the active language followed by a blank and the folder; the built-in English text
// when the unit has not started (a window in a test).
[[nodiscard]] QString WindowMessageLine(WindowMessage message, const QString& folder);

inline constexpr const char* kSourceMissingKey = "CAMVEXAVI_MSG_SOURCEMISSING";
inline constexpr const char* kNoSceneArchivesKey = "CAMVEXAVI_MSG_NOSCENEARCHIVES";

// The unit's steps: registers the messages (and applies the selected language to them), forgets them.
void WindowMessagesStartUp();
void WindowMessagesShutDown();

}  // namespace camvex
