// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormRunObserver.h"

#include <QMetaObject>
#include <utility>

#include "base/Clock.h"
#include "bitmap/Bitmap.h"

namespace camvex {
namespace {

// A view of the bitmap's own rows, no copy.
QImage WrapBitmap(const Bitmap& frame) {
    const auto stride = static_cast<qsizetype>(frame.Stride());
    // Bgr24 rows are wrapped as they are; every other format is read as 8-bit palette indices.
    if (frame.Format() == PixelFormat::Bgr24)
        return QImage(frame.Data(), frame.Width(), frame.Height(), stride, QImage::Format_BGR888);
    // The image points into the frame's buffer, so it is valid only while the frame lives.
    // PreviewPicture uses it only to build its scaled copy.
    QImage image(frame.Data(), frame.Width(), frame.Height(), stride, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const PaletteEntry& entry : frame.Palette())
        colours.append(qRgb(entry.red, entry.green, entry.blue));
    // Pads the colour table to 256 entries so every index byte has a colour. A 16-entry palette
    // gets 240 black entries, and a palette longer than 256 entries is cut to 256.
    colours.resize(256, qRgb(0, 0, 0));
    image.setColorTable(colours);
    return image;
}

}  // namespace

QImage PreviewPicture(const Bitmap& frame, QSize size) {
    // An empty frame or a zero-size target gives a null image, which SendPreview never posts.
    if (frame.Empty() || size.isEmpty()) return {};
    // Scaling samples only the pixels it keeps: cheap whatever the frame size.
    return WrapBitmap(frame)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Keeps a reference to mailbox, so the mailbox must outlive the observer.
FormRunObserver::FormRunObserver(RunMailbox& mailbox, QSize previewSize)
    : mailbox_(mailbox), previewSize_(previewSize) {}

void FormRunObserver::Listing(const std::string& folder) {
    display_.listingFolder = QString::fromStdString(folder);
    SendDisplay(false);
}

// A forced send. Clearing the listing folder moves the display out of the listing state.
void FormRunObserver::RunStarted(int files, std::int64_t bytes) {
    display_.listingFolder.clear();
    display_.files = files;
    display_.progress.fileCount = files;
    display_.progress.listedBytes = bytes;
    SendDisplay(true);
}

// framesKnown stays false until the first FrameWritten of this file.
void FormRunObserver::FileStarted(int index, const std::string& source) {
    display_.fileIndex = index;
    display_.source = QString::fromStdString(source);
    display_.framesKnown = false;
    SendDisplay(false);
}

void FormRunObserver::AviChosen(const std::string& destination) {
    display_.destination = QString::fromStdString(destination);
    SendDisplay(false);
}

void FormRunObserver::FrameWritten(const RunProgress& progress) {
    display_.progress = progress;
    display_.framesKnown = true;
    SendDisplay(false);
}

void FormRunObserver::Failure(const std::string& source, const std::string& message) {
    SendDisplay(true);
    // The lambda captures source and message by reference, so it relies on Post running it before
    // Failure returns. The forced display above is posted first, so it reaches the mailbox before
    // the failure lines.
    mailbox_.Post([&](RunHandover& handover) {
        handover.logLines.push_back(QString::fromStdString(source));
        handover.logLines.push_back(QString::fromStdString(message));
        handover.failed = true;
    });
}

// Unforced, so a file that ends inside the interval shows no full gauge.
void FormRunObserver::FileFinished(const FileOutcome& /*outcome*/) {
    // The end of a file is worth showing (its gauge full) when the display is due anyway.
    SendDisplay(false);
}

void FormRunObserver::RunFinished(const RunSummary& summary, std::int64_t restartMs) {
    // Both sends are forced so the last state and the last pending picture reach the window even
    // inside their intervals.
    SendDisplay(true);
    SendPreview(true);
    mailbox_.Post([&summary, restartMs](RunHandover& handover) {
        handover.restartMs = restartMs;
        handover.summary = summary;
    });
}

void FormRunObserver::Preview(const Bitmap& frame) {
    preview_ = PreviewPicture(frame, previewSize_);
    // Marks the new picture as unsent; if the interval drops it now, it waits for the next Preview
    // or for the forced send in RunFinished.
    previewSent_ = false;
    SendPreview(false);
}

void FormRunObserver::SendDisplay(bool force) {
    const std::int64_t now = NowMs();
    // A call made less than kDisplayIntervalMs after the last sent one is dropped. Nothing is
    // lost, because display_ keeps the state and the next sent call carries it.
    if (!force && now - displaySentMs_ < kDisplayIntervalMs) return;
    displaySentMs_ = now;
    mailbox_.Post([this](RunHandover& handover) { handover.display = display_; });
}

void FormRunObserver::SendPreview(bool force) {
    // The flag keeps the same picture from being posted twice.
    if (previewSent_ || preview_.isNull()) return;
    const std::int64_t now = NowMs();
    if (!force && now - previewSentMs_ < kPreviewIntervalMs) return;
    previewSentMs_ = now;
    previewSent_ = true;
    mailbox_.Post([this](RunHandover& handover) { handover.preview = preview_; });
}

}  // namespace camvex
