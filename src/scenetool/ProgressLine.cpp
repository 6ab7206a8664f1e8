// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace scenetool {
namespace {

constexpr std::size_t kMostBarCells = 20;
constexpr std::size_t kFewestBarCells = 5;
constexpr std::int64_t kBytesPerMByte = 1024 * 1024;

bool StartsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The first `columns` code points of a UTF-8 text.
std::string Head(const std::string& text, std::size_t columns) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        if (StartsCodePoint(text[end]) && seen++ == columns) break;
    }
    return text.substr(0, end);
}

// The last `columns` code points of a UTF-8 text.
std::string Tail(const std::string& text, std::size_t columns) {
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < columns;) {
        --start;
        if (StartsCodePoint(text[start])) ++seen;
    }
    return text.substr(start);
}

// A long name keeps its beginning and its end, so both the camera and the extension stay visible.
std::string Shortened(const std::string& name, std::size_t columns) {
    const std::size_t length = TextColumns(name);
    if (length <= columns) return name;
    if (columns < 4) return Head(name, columns);
    const std::size_t kept = columns - 3;
    return Head(name, kept - kept / 2) + "..." + Tail(name, kept / 2);
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string Bar(double fraction, std::size_t cells) {
    const auto filled = std::min(static_cast<std::size_t>(fraction * static_cast<double>(cells)), cells);
    std::string bar(1, '[');
    bar.append(filled, '=');
    if (filled < cells) bar += '>';
    bar.resize(cells + 1, ' ');
    bar += ']';
    return bar;
}

}  // namespace

std::size_t TextColumns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCodePoint));
}

std::size_t TerminalColumns(int descriptor) {
    winsize size{};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0 && value < 10000) return static_cast<std::size_t>(value);
    }
    return 80;
}

std::string ProgressLine(const ProgressFigures& figures, std::size_t width) {
    const double fraction = std::clamp(figures.fraction, 0.0, 1.0);
    const double seconds = static_cast<double>(figures.elapsedMs) / 1000.0;
    const auto fps = seconds > 0 ? std::llround(static_cast<double>(figures.framesWritten) / seconds) : 0;
    const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + "%  ";
    const std::string rate = std::to_string(fps) + " fps  ";
    const std::string read = std::to_string(figures.bytesRead / kBytesPerMByte);
    const std::string written = std::to_string(figures.bytesWritten / kBytesPerMByte);
    const std::string elapsed = Duration(figures.elapsedMs);
    // The estimate needs some progress to go by; before that it would only jump about.
    const std::string left =
        fraction >= 0.01 && figures.elapsedMs >= 1000
            ? Duration(std::llround(static_cast<double>(figures.elapsedMs) * (1.0 - fraction) / fraction))
            : "-:--";
    std::string figuresText = percent + rate + "read " + read + ", written " + written + " MByte  " +
                              elapsed + " elapsed, " + left + " left";
    // One column stays free: a line that fills the terminal makes some of them wrap.
    const std::size_t usable = width > 1 ? width - 1 : 1;
    const std::size_t nameColumns = TextColumns(figures.fileName);
    // A narrow terminal gets the figures in fewer words, so that the name still says something.
    if (TextColumns(figuresText) + kFewestBarCells + 5 + std::min<std::size_t>(nameColumns, 16) > usable)
        figuresText = percent + rate + read + "/" + written + " MByte  " + elapsed + ", " + left + " left";
    const std::size_t fixedColumns = TextColumns(figuresText) + 3 + 2;  // "[", "] ", the name's gap
    const std::size_t room = usable > fixedColumns + nameColumns ? usable - fixedColumns - nameColumns : 0;
    std::string line = Bar(fraction, std::clamp(room, kFewestBarCells, kMostBarCells));
    line.append(" ").append(figuresText);
    const std::size_t used = TextColumns(line);
    if (used + 2 < usable) return line.append("  ").append(Shortened(figures.fileName, usable - used - 2));
    return Head(line, usable);
}

void DrawProgressLine(const ProgressFigures& figures, std::size_t& drawnColumns) {
    const std::size_t columns = TerminalColumns(STDERR_FILENO);
    std::string line = ProgressLine(figures, columns);
    const std::size_t width = TextColumns(line);
    // Blanks cover what is left of a longer line before, never past the edge of a narrowed terminal.
    const std::size_t cover = std::min(drawnColumns, columns > 1 ? columns - 1 : 1);
    if (width < cover) line.append(cover - width, ' ');
    drawnColumns = width;
    std::cerr << '\r' << line << std::flush;
}

void ClearProgressLine(std::size_t& drawnColumns) {
    if (drawnColumns == 0) return;
    std::cerr << '\r' << std::string(drawnColumns, ' ') << '\r' << std::flush;
    drawnColumns = 0;
}

}  // namespace scenetool
