// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window frame a skin draws: a title bar with the window's icon (which opens the system menu), its
// title, and the buttons roll up, minimise, maximise (restore) and close, above a thin border. The
// style sheet draws it (the bar is "#BusinessSkinForm" in the main window and "#kvBusinessSkinForm" in
// the folder dialog; the window carries the property skinFrame=true while its frame is drawn), the
// skin's pictures "title-*.png" give the buttons' glyphs (the style's own glyphs stand in for missing
// ones).
//
// Moving (dragging the title bar) and resizing (dragging the border) are the desktop's own
// (QWindow::startSystemMove and startSystemResize), so snapping and tiling keep working on X11 and
// Wayland; a double click on the title bar maximises or restores. Rolling up folds the window to its
// title bar and back to the height it had. The system menu opens on the icon and on Alt+Space.
//
// The frame is the last item of the window's own layout to be added and goes to its top; everything
// else in that layout is the client area, which keeps its size when the frame is turned on.

#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QShortcut;
class QToolButton;

namespace camvex {

class SkinFrame : public QWidget {
    Q_OBJECT
public:
    // The border around the client area, in pixels, where the window is resized.
    static constexpr int kBorder = 4;

    // Builds the frame into `window`, whose layout must exist; it stays hidden until SetDrawn(true).
    SkinFrame(QWidget* window, const QString& componentName);
    ~SkinFrame() override;

    // Draws the frame (the desktop's frame turned off) or leaves the frame to the desktop. The client
    // area keeps its size.
    void SetDrawn(bool drawn);
    [[nodiscard]] bool Drawn() const { return drawn_; }

    void ToggleMaximized();
    // Folds the window to its title bar, or unfolds it to the height it had.
    void SetRolledUp(bool rolledUp);
    [[nodiscard]] bool RolledUp() const { return rolledUp_; }
    // Opens the system menu below the icon.
    void ShowSystemMenu();

    // The texts and screen reader names in the active language.
    void Translate();

    [[nodiscard]] QToolButton* SystemMenuButton() const { return systemMenuButton_; }
    [[nodiscard]] QToolButton* RollUpButton() const { return rollUpButton_; }
    [[nodiscard]] QToolButton* MinimizeButton() const { return minimizeButton_; }
    [[nodiscard]] QToolButton* MaximizeButton() const { return maximizeButton_; }
    [[nodiscard]] QToolButton* CloseButton() const { return closeButton_; }
    [[nodiscard]] QMenu* SystemMenu() const { return systemMenu_; }

    // The edges of a window of `size` that a press at `position` resizes: within `border` pixels of an
    // edge, or within a corner's reach (four borders) along an edge next to it.
    [[nodiscard]] static Qt::Edges EdgesAt(QPoint position, QSize size, int border);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* MakeButton(const char* name);
    // The client area's widgets: every widget of the window's layout but the frame.
    [[nodiscard]] QList<QWidget*> ClientWidgets() const;
    void UpdateMargins();
    void UpdateButtons();
    void WatchWindowHandle();
    // A press on the border of the window (in its coordinates): starts a resize; true when it did.
    bool BorderPressed(QPoint position, Qt::MouseButton button);
    void ShowBorderCursor(QPoint position);
    // The menu's Move and Size: the arrow keys move or size the window until Enter or Escape.
    enum class KeyboardMode { None, Move, Size };
    void StartKeyboardMode(KeyboardMode mode);

    QPointer<QWidget> window_;
    QToolButton* systemMenuButton_ = nullptr;
    QToolButton* rollUpButton_ = nullptr;
    QToolButton* minimizeButton_ = nullptr;
    QToolButton* maximizeButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QMenu* systemMenu_ = nullptr;
    QAction* restoreItem_ = nullptr;
    QAction* moveItem_ = nullptr;
    QAction* sizeItem_ = nullptr;
    QAction* minimizeItem_ = nullptr;
    QAction* maximizeItem_ = nullptr;
    QAction* rollUpItem_ = nullptr;
    QAction* closeItem_ = nullptr;
    QShortcut* menuShortcut_ = nullptr;
    QObject* watchedHandle_ = nullptr;

    bool drawn_ = false;
    bool rolledUp_ = false;
    int unrolledHeight_ = 0;
    int unrolledMaximumHeight_ = QWIDGETSIZE_MAX;
    QList<QWidget*> foldedWidgets_;
    QPointer<QWidget> focusBeforeRollUp_;
    bool borderCursorShown_ = false;
    // A press on the title bar: where, so that moving the mouse far enough starts the move.
    bool pressed_ = false;
    QPoint pressPosition_;
    // Where a move without the desktop's help (a platform that cannot) has the window follow the mouse.
    bool movingByHand_ = false;
    QPoint handMoveOffset_;
    KeyboardMode keyboardMode_ = KeyboardMode::None;
    QRect keyboardModeStart_;
    QPointer<QWidget> focusBeforeKeyboardMode_;
};

// The unit of the frame's texts: registers them as messages so that the language files translate
// them (section "General").
void SkinFrameStartUp();
void SkinFrameShutDown();

inline constexpr const char* kFrameRestoreKey = "SKINFRAME_MSG_RESTORE";
inline constexpr const char* kFrameMoveKey = "SKINFRAME_MSG_MOVE";
inline constexpr const char* kFrameSizeKey = "SKINFRAME_MSG_SIZE";
inline constexpr const char* kFrameMinimizeKey = "SKINFRAME_MSG_MINIMIZE";
inline constexpr const char* kFrameMaximizeKey = "SKINFRAME_MSG_MAXIMIZE";
inline constexpr const char* kFrameRollUpKey = "SKINFRAME_MSG_ROLLUP";
inline constexpr const char* kFrameRollDownKey = "SKINFRAME_MSG_ROLLDOWN";
inline constexpr const char* kFrameCloseKey = "SKINFRAME_MSG_CLOSE";
inline constexpr const char* kFrameSystemMenuKey = "SKINFRAME_MSG_SYSTEMMENU";

}  // namespace camvex
