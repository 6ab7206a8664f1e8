// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActionPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace camvex {

QPixmap FolderPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor outline(110, 80, 20);
    // The back of the folder with its tab.
    painter.setPen(outline);
    painter.setBrush(QColor(235, 190, 80));
    painter.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
    // The opened front, tilted forward.
    painter.setBrush(QColor(250, 220, 120));
    painter.drawPolygon(QPolygon({{1, 13}, {3, 7}, {15, 7}, {13, 13}}));
    // A sheet of paper peeking out.
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(Qt::white);
    painter.drawRect(4, 4, 8, 2);
    return picture;
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/camvex/org.camvex.camvexAVI.png")); }

}  // namespace camvex
