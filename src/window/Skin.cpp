// SPDX-License-Identifier: GPL-3.0-or-later
#include "Skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>

#include "config/IniFile.h"
#include "skin/SkinUnpacker.h"

namespace camvex {
namespace {

// The flag is a function-local static, so it starts false before any skin is loaded. LoadSkin and
// UnloadSkin write it and SkinDrawsFrames reads it.
bool& DrawsFrames() {
    static bool drawsFrames = false;
    return drawsFrames;
}

}  // namespace

bool LoadSkin(const std::string& skinIniFileName) {
    std::error_code error;
    // The error_code overloads used here and below report a missing or unreadable path as false
    // instead of throwing.
    if (!std::filesystem::is_regular_file(skinIniFileName, error)) return false;
    const std::string styleSheetName = IniFile(skinIniFileName).ReadString("Skin", "StyleSheet", "");
    // The description comes from an archive: its style sheet must lie in the skin's own folder.
    if (!IsSafeArchiveEntryName(styleSheetName)) return false;
    const std::filesystem::path folder = std::filesystem::path(skinIniFileName).parent_path();
    const std::filesystem::path styleSheetFile = folder / styleSheetName;
    if (!std::filesystem::is_regular_file(styleSheetFile, error)) return false;
    const auto size = std::filesystem::file_size(styleSheetFile, error);
    if (error || size > kMaxStyleSheetBytes) return false;
    QFile file(QString::fromStdString(styleSheetFile.string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The read is capped at kMaxStyleSheetBytes too, so a file that grew after the size check
    // still yields no more than that.
    const QString styleSheet = QString::fromUtf8(file.read(static_cast<qint64>(kMaxStyleSheetBytes)));
    // This replaces the folder of any earlier skin. It is set before the sheet is applied so that
    // its url(skin:...) pictures resolve.
    QDir::setSearchPaths(QStringLiteral("skin"), {QString::fromStdString(folder.string())});
    qApp->setStyleSheet(styleSheet);
    // A description without DrawFrame draws the frames.
    DrawsFrames() = IniFile(skinIniFileName).ReadBool("Skin", "DrawFrame", true);
    return true;
}

bool SkinDrawsFrames() { return DrawsFrames(); }

void UnloadSkin() {
    qApp->setStyleSheet(QString());
    DrawsFrames() = false;
}

}  // namespace camvex
