// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreviewArea.h"

#include <QPainter>

#include "bitmap/Bitmap.h"

namespace camvex {
namespace {

// A view of the bitmap's own rows, no copy.
QImage WrapBitmap(const Bitmap& frame) {
    const auto stride = static_cast<qsizetype>(frame.Stride());
    if (frame.Format() == PixelFormat::Bgr24)
        return QImage(frame.Data(), frame.Width(), frame.Height(), stride, QImage::Format_BGR888);
    QImage image(frame.Data(), frame.Width(), frame.Height(), stride, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const PaletteEntry& entry : frame.Palette())
        colours.append(qRgb(entry.red, entry.green, entry.blue));
    colours.resize(256, qRgb(0, 0, 0));
    image.setColorTable(colours);
    return image;
}

}  // namespace

PreviewArea::PreviewArea(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewArea::DrawFrame(const Bitmap& frame) {
    if (frame.Empty()) return;
    picture_ = WrapBitmap(frame)
                   .scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_RGB32);
    repaint();
}

void PreviewArea::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Blank until the first frame: a dark screen, as a video player shows it.
    if (picture_.isNull()) {
        painter.fillRect(rect(), QColor(24, 32, 40));
        return;
    }
    painter.drawImage(rect(), picture_);
}

}  // namespace camvex
