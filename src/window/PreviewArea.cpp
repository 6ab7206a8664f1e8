// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreviewArea.h"

#include <QPainter>

namespace camvex {

PreviewArea::PreviewArea(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewArea::ShowPicture(const QImage& picture) {
    picture_ = picture;
    update();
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
