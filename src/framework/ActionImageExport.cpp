// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActionImageExport.h"

#include <QImage>
#include <QPainter>
#include <cstring>
#include <filesystem>

#include "TkvAction.h"
#include "base/Paths.h"
#include "bitmap/Bitmap.h"
#include "bitmap/BitmapFile.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

// Accepts a name only when joining it to the folder yields a file directly inside that folder:
// empty, "." and ".." are refused, and so is any name with a slash, a backslash or a NUL
// character.
bool UsableFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The icon drawn on white at its largest offered size (the size of the action list's images).
Bitmap DrawIcon(const QIcon& icon) {
    // Starts at 16x16 and takes the offered size with the largest area; an icon that offers no
    // sizes stays at 16x16.
    const QList<QSize> sizes = icon.availableSizes();
    QSize size(16, 16);
    for (const QSize& offered : sizes) {
        if (offered.width() * offered.height() > size.width() * size.height()) size = offered;
    }
    // Caps each side at 256, so offered sizes {16x16, 32x32, 512x512} give 512x512 and then
    // 256x256.
    size = size.boundedTo(QSize(256, 256));
    // RGB888 keeps three bytes per pixel in R, G, B order; the white fill shows through wherever
    // the icon is transparent.
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        // The painter lives in its own scope, so it has finished painting before the pixels are
        // copied out.
        QPainter painter(&image);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    Bitmap bitmap(size.width(), size.height(), PixelFormat::Bgr24);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* source = image.constScanLine(y);
        std::uint8_t* target = bitmap.Row(y);
        for (int x = 0; x < size.width(); ++x) {
            // The copy goes row by row because QImage pads each scan line; red and blue swap
            // places, since Bgr24 wants B, G, R.
            target[3 * x + 0] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x + 0];
        }
    }
    return bitmap;
}

}  // namespace

bool WriteActionImage(const TkvAction& action, const QString& folder) {
    // Both checks run before anything is drawn or written, so a false result leaves the folder
    // untouched.
    if (action.icon().isNull() || !UsableFileName(action.objectName())) return false;
    const Bitmap bitmap = DrawIcon(action.icon());
    const std::filesystem::path base =
        std::filesystem::path(folder.toStdString()) / action.objectName().toStdString();
    // concat changes the path it is called on, so it works on a copy and base keeps no extension
    // for the ".jpg" name.
    WriteBitmapFile(bitmap, std::filesystem::path(base).concat(".bmp"));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    // The quality is set before Compress, which uses it.
    jpeg.SetJpegQuality(kActionImageJpegQuality);
    jpeg.Compress();
    jpeg.SaveToFile(std::filesystem::path(base).concat(".jpg"));
    return true;
}

bool ExportActionImage(const TkvAction& action) {
    return WriteActionImage(action, QString::fromStdString(GetUserSubDir("Jpg/Action")));
}

}  // namespace camvex
