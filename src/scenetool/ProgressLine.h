// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line progress display of a conversion run on a terminal.

#include <cstddef>
#include <cstdint>
#include <string>

namespace scenetool {

// At most ten progress lines a second, whoever draws them.
inline constexpr std::int64_t kProgressRefreshIntervalMs = 100;

struct ProgressFigures {
    double fraction = 0;  // of the whole run, 0 to 1
    std::int64_t elapsedMs = 0;
    std::int64_t framesWritten = 0;
    std::int64_t bytesRead = 0;  // of the scene archives converted so far
    std::int64_t bytesWritten = 0;
    std::string fileName;  // the current scene archive, without its folder
};

// "[=====>     ]  42%  310 fps  read 12, written 30 MByte  0:12 elapsed, 0:17 left  cam1.sce" in at
// most `width` columns: the bar narrows and then the file name is shortened in the middle to fit;
// on a very narrow terminal the line is cut.
[[nodiscard]] std::string ProgressLine(const ProgressFigures& figures, std::size_t width);

// Draws the progress line on stderr over the one drawn before; `drawnColumns` keeps its width.
void DrawProgressLine(const ProgressFigures& figures, std::size_t& drawnColumns);
// Blanks the line drawn last, if there is one.
void ClearProgressLine(std::size_t& drawnColumns);

// Columns a UTF-8 text takes (one per code point; file names are what it measures).
[[nodiscard]] std::size_t TextColumns(const std::string& text);

// The terminal's width in columns for a descriptor (COLUMNS, then 80, when it does not say).
[[nodiscard]] std::size_t TerminalColumns(int descriptor);

}  // namespace scenetool
