// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/DebugLog.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "base/Errors.h"
#include "base/Paths.h"
#include "base/SmallFile.h"
#include "log/LogTime.h"

namespace camvex {
namespace {

std::atomic<bool> debugMode{false};

// Appends the text's lines, keeping only the newest kDebugLogMaxLines.
void AppendLinesOf(std::string_view text, std::deque<std::string>& lines) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (lines.size() > kDebugLogMaxLines) lines.pop_front();
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

bool DebugMode() { return debugMode.load(); }
void SetDebugMode(bool on) { debugMode.store(on); }

std::string DebugLogFileName() { return IncludeBackslash(GetUserSubDir("")) + "DebugLog.txt"; }

namespace {

void WriteDebugLog(std::string_view text) {
    const std::string fileName = DebugLogFileName();
    std::deque<std::string> lines;
    std::error_code error;
    const auto sizeBytes = std::filesystem::file_size(fileName, error);
    if (std::filesystem::exists(std::filesystem::symlink_status(fileName, error))) {
        // Only the end of an overgrown file matters: the newest lines are the ones kept.
        const auto tail = ReadFileTail(fileName);
        if (!tail) throw EFOpenError(fileName);
        std::string_view kept = *tail;
        if (sizeBytes > kMaxSmallFileBytes) {
            const auto firstBreak = kept.find('\n');
            kept.remove_prefix(firstBreak == std::string_view::npos ? kept.size() : firstBreak + 1);
        }
        AppendLinesOf(kept, lines);
    }
    AppendLinesOf(LogTimeStamp() + " -> " + std::string(text), lines);

    std::string contents;
    for (const std::string& line : lines) contents.append(line).append("\n");
    ReplaceFileContents(fileName, contents, FormatMessage("Datei %s kann nicht erstellt werden", fileName));
}

}  // namespace

void DebugLog(std::string_view text) {
    if (!DebugMode()) return;
    try {
        WriteDebugLog(text);
    } catch (const std::exception& error) {
        // The log only helps to find faults: a folder it cannot be written to must not stop the
        // program. Said once; the run goes on without the log.
        SetDebugMode(false);
        std::cerr << "Debug log switched off: " << error.what() << "\n" << std::flush;
    }
}

void DeleteDebugLog() {
    // Not DebugLogFileName(): deleting must not create the folder it would lie in.
    std::error_code ignored;
    std::filesystem::remove(IncludeBackslash(GetUserDir()) + "DebugLog.txt", ignored);
}

}  // namespace camvex
