// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview of the main window: the last written frame stretched over its 160 x 120 pixels (the
// run's thread stretches it, see PreviewPicture). Only the stretched picture is kept (a few ten kilobytes
// whatever the frame size), so a repaint of the window shows it again instead of clearing it.

#include <QImage>
#include <QWidget>

namespace camvex {

class PreviewArea : public QWidget {
    Q_OBJECT
public:
    PreviewArea(QWidget* parent, const QString& name);

    // Shows a picture of the area's size.
    void ShowPicture(const QImage& picture);
    [[nodiscard]] const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace camvex
