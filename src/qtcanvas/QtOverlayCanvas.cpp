// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtOverlayCanvas.h"

#include <QCryptographicHash>
#include <QRawFont>
#include <QString>

#include "base/Errors.h"
#include "bitmap/Bitmap.h"

namespace camvex {
namespace {

// 8 points × 96 / 72 = 10.67, rounded to 11.
constexpr int kOverlayFontPixels = 11;  // 8 points at 96 dpi

}  // namespace

QFont QtOverlayCanvas::OverlayFont() {
    QFont font(QStringLiteral("Sans Serif"));
    // The style hint lets Qt fall back to a sans-serif face when no family by that name exists.
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points: the frame's pixels are what the text is measured against, whatever
    // the screen's resolution.
    font.setPixelSize(kOverlayFontPixels);
    font.setBold(true);
    return font;
}

// font_ is declared before metrics_, so the metrics are built from an initialised font.
QtOverlayCanvas::QtOverlayCanvas() : font_(OverlayFont()), metrics_(font_) {}

void QtOverlayCanvas::BeginDraw(Bitmap& bitmap) {
    if (bitmap.Format() != PixelFormat::Bgr24)
        throw EInvalidGraphicOperation("The overlay needs a 24-bit bitmap");
    // A second BeginDraw without EndDraw releases the painter on the previous frame before the new
    // rows are wrapped.
    EndDraw();
    // An empty bitmap leaves no painter, so TextOut draws nothing until the next BeginDraw.
    if (bitmap.Empty()) return;
    image_.emplace(bitmap.Data(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                   QImage::Format_BGR888);
    painter_.emplace(&*image_);
    painter_->setFont(font_);
    painter_->setBackgroundMode(Qt::TransparentMode);
}

TextExtentPx QtOverlayCanvas::TextExtent(const std::string& text) {
    // The lookup works from the metrics alone, so measuring also works outside BeginDraw and
    // EndDraw.
    for (const std::optional<Measured>& entry : measured_)
        if (entry && entry->text == text) return entry->extent;
    const TextExtentPx extent{metrics_.horizontalAdvance(QString::fromStdString(text)), metrics_.height()};
    measured_[nextMeasured_] = Measured{text, extent};
    // Slots are reused round-robin: the ninth new text replaces the first.
    nextMeasured_ = (nextMeasured_ + 1) % measured_.size();
    return extent;
}

void QtOverlayCanvas::TextOut(int x, int y, const std::string& text, RgbColor color) {
    if (!painter_) return;
    painter_->setPen(QColor(color.red, color.green, color.blue));
    // drawText places the baseline at the point, so adding the ascent makes y the top of the text.
    painter_->drawText(QPoint(x, y + metrics_.ascent()), QString::fromStdString(text));
}

std::string QtOverlayCanvas::RendererName() {
    const QRawFont raw = QRawFont::fromFont(font_);
    const QByteArray head = raw.fontTable("head");
    const QByteArray digest = QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("Qt %1; %2 %3 %4px; head %5")
        .arg(QString::fromLatin1(qVersion()), raw.familyName(), raw.styleName())
        .arg(raw.pixelSize())
        .arg(QString::fromLatin1(digest))
        .toStdString();
}

void QtOverlayCanvas::EndDraw() {
    // The painter is ended before the image it paints on is destroyed.
    painter_.reset();
    image_.reset();
}

}  // namespace camvex
