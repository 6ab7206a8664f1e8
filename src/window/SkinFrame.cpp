// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinFrame.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <exception>

#include "WindowMessages.h"
#include "language/Language.h"

namespace camvex {
namespace {

// A corner is grabbed this far along each of its two edges.
constexpr int kCornerReach = 4 * SkinFrame::kBorder;
// One arrow key press of the menu's Move and Size.
constexpr int kKeyboardStep = 8;
// The size of the glyphs on the four title bar buttons, in pixels.
constexpr int kGlyphSize = 12;
constexpr int kIconSize = 16;  // the program's icon

// Each field holds the id that RegisterMessage returned for one frame text. It is -1 until
// SkinFrameStartUp and again after SkinFrameShutDown. RegisteredText takes the id together with
// the English text beside it.
struct FrameMessages {
    int restore = -1;
    int move = -1;
    int size = -1;
    int minimize = -1;
    int maximize = -1;
    int rollUp = -1;
    int rollDown = -1;
    int close = -1;
    int systemMenu = -1;
};

// One table is shared by every frame.
FrameMessages& FrameMessageTable() {
    static FrameMessages messages;
    return messages;
}

// The English texts, registered as the messages' defaults. The '&' marks the mnemonic letter.
constexpr const char* kRestoreText = "&Restore";
constexpr const char* kMoveText = "&Move";
constexpr const char* kSizeText = "&Size";
constexpr const char* kMinimizeText = "Mi&nimise";
constexpr const char* kMaximizeText = "Ma&ximise";
constexpr const char* kRollUpText = "Roll &up";
constexpr const char* kRollDownText = "Roll &down";
constexpr const char* kCloseText = "&Close";
constexpr const char* kSystemMenuText = "System menu";

// A menu text as a screen reader and a tool tip say it.
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// The skin's picture "title-<name>.png", or the style's own glyph when the skin has none.
QIcon Glyph(const QWidget* widget, const char* name, QStyle::StandardPixmap standard) {
    // The "skin:" prefix resolves through the search path that LoadSkin sets. For example, the
    // name "close" gives "skin:title-close.png".
    const QString picture = QStringLiteral("skin:title-%1.png").arg(QLatin1String(name));
    // The check runs on every call, so the next UpdateButtons picks up the pictures of a newly
    // loaded skin.
    if (QFile::exists(picture)) return QIcon(picture);
    return widget->style()->standardIcon(standard, nullptr, widget);
}

// Maps the grabbed edges to a resize cursor: Left|Top or Right|Bottom gives the diagonal cursor,
// and Right|Top or Left|Bottom gives the other diagonal. A single left or right edge gives the
// horizontal cursor. A lone top or bottom edge falls through to the vertical one.
Qt::CursorShape CursorFor(Qt::Edges edges) {
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    const bool top = edges.testFlag(Qt::TopEdge);
    const bool bottom = edges.testFlag(Qt::BottomEdge);
    if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
    if (left || right) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

// Qt does not restyle a widget when one of its dynamic properties changes. Unpolishing and
// polishing makes the style sheet match selectors such as [active="true"] again.
void Repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

// The object name is the selector the style sheet draws the bar by. "active" starts true and
// follows the window's activation from then on (see eventFilter).
SkinFrame::SkinFrame(QWidget* window, const QString& componentName) : QWidget(window), window_(window) {
    setObjectName(componentName);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("active", true);
    // The bar is as high as its buttons need (the skin sets their size), never stretched or squeezed.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The icon button sits at the left, then a stretch, then the four buttons. The stretch is the
    // area paintEvent writes the title into.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    systemMenuButton_ = MakeButton("SystemMenuButton");
    systemMenuButton_->setIconSize(QSize(kIconSize, kIconSize));
    layout->addWidget(systemMenuButton_);
    layout->addStretch(1);  // the title is drawn here
    rollUpButton_ = MakeButton("RollUpButton");
    minimizeButton_ = MakeButton("MinimizeButton");
    maximizeButton_ = MakeButton("MaximizeButton");
    closeButton_ = MakeButton("CloseButton");
    for (QToolButton* button : {rollUpButton_, minimizeButton_, maximizeButton_, closeButton_})
        layout->addWidget(button);

    // The menu is a window of its own, so its items belong to no form's texts: they come from the
    // frame's messages.
    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("SystemMenu"));
    // Each action is owned by the menu and connected with the frame as context. Its text is set
    // later, by Translate and UpdateButtons.
    const auto item = [this](const char* name, auto handler) {
        auto* action = new QAction(systemMenu_);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        systemMenu_->addAction(action);
        return action;
    };
    // Unrolling comes first, so the window gets back its height and its hidden widgets, not just
    // its normal state.
    restoreItem_ = item("RestoreItem", [this] {
        if (rolledUp_) SetRolledUp(false);
        window_->showNormal();
    });
    moveItem_ = item("MoveItem", [this] { StartKeyboardMode(KeyboardMode::Move); });
    sizeItem_ = item("SizeItem", [this] { StartKeyboardMode(KeyboardMode::Size); });
    minimizeItem_ = item("MinimizeItem", [this] { window_->showMinimized(); });
    // A rolled-up window has its maximum height capped to the bar's height (see SetRolledUp). It
    // is unrolled first so that maximising can fill the screen.
    maximizeItem_ = item("MaximizeItem", [this] {
        if (rolledUp_) SetRolledUp(false);
        window_->showMaximized();
    });
    // Toggles the fold. UpdateButtons switches this item's text between roll up and roll down.
    rollUpItem_ = item("RollUpItem", [this] { SetRolledUp(!rolledUp_); });
    systemMenu_->addSeparator();
    closeItem_ = item("CloseItem", [this] { window_->close(); });
    // The window's state may have changed since the last update, for example through the desktop.
    // The enabled states and the roll text are refreshed just before the menu shows.
    connect(systemMenu_, &QMenu::aboutToShow, this, [this] { UpdateButtons(); });

    connect(systemMenuButton_, &QToolButton::clicked, this, [this] { ShowSystemMenu(); });
    connect(rollUpButton_, &QToolButton::clicked, this, [this] { SetRolledUp(!rolledUp_); });
    connect(minimizeButton_, &QToolButton::clicked, this, [this] { window_->showMinimized(); });
    connect(maximizeButton_, &QToolButton::clicked, this, [this] { ToggleMaximized(); });
    connect(closeButton_, &QToolButton::clicked, this, [this] { window_->close(); });

    // The shortcut reaches the whole window, whichever of its widgets has focus. It stays disabled
    // until SetDrawn(true) and again after SetDrawn(false).
    menuShortcut_ =
        new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window, [this] { ShowSystemMenu(); });
    menuShortcut_->setContext(Qt::WindowShortcut);
    menuShortcut_->setEnabled(false);

    // The window's layout must be a QBoxLayout. Index 0 puts the bar at the top, and spacing 0
    // leaves no gap between the bar and the client area.
    auto* windowLayout = qobject_cast<QBoxLayout*>(window->layout());
    Q_ASSERT(windowLayout != nullptr);
    windowLayout->setSpacing(0);
    windowLayout->insertWidget(0, this);
    // Through this filter the window's Show, state, title, icon and activation events reach
    // eventFilter.
    window->installEventFilter(this);
    setVisible(false);
    Translate();
}

SkinFrame::~SkinFrame() {
    // The destroyed connection made in WatchWindowHandle clears watchedHandle_. So a non-null
    // value here is a QWindow that still exists.
    if (watchedHandle_ != nullptr) watchedHandle_->removeEventFilter(this);
}

// Each button's tool tip is its accessible name. eventFilter shows it through the filter installed
// here.
QToolButton* SkinFrame::MakeButton(const char* name) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);  // the keyboard reaches them through the system menu
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button->setAutoRaise(true);
    button->installEventFilter(this);  // their tool tips are their names
    return button;
}

// Layout items without a widget, such as the stretch or a nested layout, are skipped.
QList<QWidget*> SkinFrame::ClientWidgets() const {
    QList<QWidget*> widgets;
    QLayout* layout = window_->layout();
    for (int index = 0; index < layout->count(); ++index) {
        QWidget* widget = layout->itemAt(index)->widget();
        if (widget != nullptr && widget != this) widgets.append(widget);
    }
    return widgets;
}

// The client size is worked out from the old margins and bar height, then rebuilt with the new
// ones. For example, turning the frame on for an 792x572 window with zero margins and a hidden bar
// gives a client of 792x572. With margins 4/0/4/4 and a 24 pixel bar the window becomes 792+4+4 =
// 800 by 572+0+4+24 = 600.
void SkinFrame::SetDrawn(bool drawn) {
    if (drawn == drawn_) return;
    // The window is unrolled first, so that the measured height is the full one and the folded
    // widgets are back.
    if (rolledUp_) SetRolledUp(false);
    const bool wasVisible = window_->isVisible();
    const QSize before = window_->size();
    const QMargins marginsBefore = window_->layout()->contentsMargins();
    // The bar's height counts only if the bar is shown.
    const int barHeightBefore = isHidden() ? 0 : height();
    const QSize client(before.width() - marginsBefore.left() - marginsBefore.right(),
                       before.height() - marginsBefore.top() - marginsBefore.bottom() - barHeightBefore);
    drawn_ = drawn;
    // Changing the frame flag hides a visible window, which is why the window is shown again at
    // the end.
    window_->setWindowFlag(Qt::FramelessWindowHint, drawn);
    window_->setAttribute(Qt::WA_StyledBackground, drawn);
    // The skinFrame property is for the style sheet's selectors. Repolish makes them apply now.
    window_->setProperty("skinFrame", drawn);
    Repolish(window_);
    setVisible(drawn);
    menuShortcut_->setEnabled(drawn);
    UpdateMargins();
    UpdateButtons();
    const QMargins margins = window_->layout()->contentsMargins();
    // sizeHint is used because the bar was only just shown and has no laid-out height yet.
    const int barHeight = drawn ? sizeHint().height() : 0;
    // Activating the layout makes the new margins and the bar count in the window's minimum size
    // before the resize.
    window_->layout()->activate();
    window_->resize(client.width() + margins.left() + margins.right(),
                    client.height() + margins.top() + margins.bottom() + barHeight);
    if (wasVisible) window_->show();  // a new frame flag hides the window
}

void SkinFrame::UpdateMargins() {
    // The border disappears while the window is maximised or full screen, and the bottom border
    // also while it is rolled up. The top margin is always 0: EdgesAt measures from the window's
    // edge, so the bar's topmost kBorder pixels act as the top border.
    const bool bordered = drawn_ && !window_->isMaximized() && !window_->isFullScreen();
    const int side = bordered ? kBorder : 0;
    const int bottom = bordered && !rolledUp_ ? kBorder : 0;
    window_->layout()->setContentsMargins(side, 0, side, bottom);
}

// Brings the icons, screen reader names, style properties and menu states in line with the
// window's state. It runs on state changes, before the menu opens and after translation.
void SkinFrame::UpdateButtons() {
    const bool maximized = window_->isMaximized();
    const bool minimized = window_->isMinimized();
    const bool normal = !maximized && !minimized;
    // The window's own icon is used, or the style's menu glyph when the window has none.
    systemMenuButton_->setIcon(window_->windowIcon().isNull()
                                   ? style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, this)
                                   : window_->windowIcon());
    rollUpButton_->setIcon(rolledUp_ ? Glyph(this, "rolldown", QStyle::SP_TitleBarUnshadeButton)
                                     : Glyph(this, "rollup", QStyle::SP_TitleBarShadeButton));
    minimizeButton_->setIcon(Glyph(this, "minimize", QStyle::SP_TitleBarMinButton));
    maximizeButton_->setIcon(maximized ? Glyph(this, "restore", QStyle::SP_TitleBarNormalButton)
                                       : Glyph(this, "maximize", QStyle::SP_TitleBarMaxButton));
    closeButton_->setIcon(Glyph(this, "close", QStyle::SP_TitleBarCloseButton));

    const FrameMessages& messages = FrameMessageTable();
    // These names say what a click will do next. For example, the roll button is named "Roll down"
    // while the window is rolled up.
    rollUpButton_->setAccessibleName(WithoutMnemonic(rolledUp_
                                                         ? RegisteredText(messages.rollDown, kRollDownText)
                                                         : RegisteredText(messages.rollUp, kRollUpText)));
    maximizeButton_->setAccessibleName(
        WithoutMnemonic(maximized ? RegisteredText(messages.restore, kRestoreText)
                                  : RegisteredText(messages.maximize, kMaximizeText)));
    // A maximised window is not rolled up: it fills the screen.
    rollUpButton_->setEnabled(!maximized);
    // These properties are for style sheet selectors. They only take effect after the repolish
    // below.
    rollUpButton_->setProperty("rolledUp", rolledUp_);
    maximizeButton_->setProperty("maximized", maximized);
    Repolish(rollUpButton_);
    Repolish(maximizeButton_);

    // Restore is enabled while maximised, minimised or rolled up. Size is enabled only for a
    // normal, unfolded window. Move is enabled whenever the window is not maximised.
    restoreItem_->setEnabled(!normal || rolledUp_);
    moveItem_->setEnabled(!maximized);
    sizeItem_->setEnabled(normal && !rolledUp_);
    minimizeItem_->setEnabled(!minimized);
    maximizeItem_->setEnabled(!maximized);
    rollUpItem_->setText(rolledUp_ ? RegisteredText(messages.rollDown, kRollDownText)
                                   : RegisteredText(messages.rollUp, kRollUpText));
    rollUpItem_->setEnabled(!maximized);
}

// The minimise and close names come from the item texts without the '&', so "Mi&nimise" becomes
// "Minimise". The state-dependent names and the roll text are set by UpdateButtons.
void SkinFrame::Translate() {
    const FrameMessages& messages = FrameMessageTable();
    restoreItem_->setText(RegisteredText(messages.restore, kRestoreText));
    moveItem_->setText(RegisteredText(messages.move, kMoveText));
    sizeItem_->setText(RegisteredText(messages.size, kSizeText));
    minimizeItem_->setText(RegisteredText(messages.minimize, kMinimizeText));
    maximizeItem_->setText(RegisteredText(messages.maximize, kMaximizeText));
    closeItem_->setText(RegisteredText(messages.close, kCloseText));
    const QString systemMenu = RegisteredText(messages.systemMenu, kSystemMenuText);
    systemMenuButton_->setAccessibleName(systemMenu);
    systemMenu_->setAccessibleName(systemMenu);
    systemMenu_->setTitle(systemMenu);
    minimizeButton_->setAccessibleName(WithoutMnemonic(minimizeItem_->text()));
    closeButton_->setAccessibleName(WithoutMnemonic(closeItem_->text()));
    UpdateButtons();
}

// Unrolling first lifts the maximum height cap before a maximise.
void SkinFrame::ToggleMaximized() {
    if (rolledUp_) SetRolledUp(false);
    if (window_->isMaximized())
        window_->showNormal();
    else
        window_->showMaximized();
}

// Rolling up is refused while the frame is not drawn, or the window is maximised or minimised. The
// window's height, maximum height and focus widget are saved for unrolling. Only widgets that were
// visible are folded, so widgets that were already hidden stay hidden afterwards.
void SkinFrame::SetRolledUp(bool rolledUp) {
    if (rolledUp == rolledUp_) return;
    if (rolledUp) {
        if (!drawn_ || window_->isMaximized() || window_->isMinimized()) return;
        unrolledHeight_ = window_->height();
        unrolledMaximumHeight_ = window_->maximumHeight();
        // Hiding the focused widget moves focus away, so the focus widget is kept here to be
        // restored later.
        focusBeforeRollUp_ = window_->focusWidget();
        foldedWidgets_.clear();
        for (QWidget* widget : ClientWidgets()) {
            if (widget->isHidden()) continue;
            foldedWidgets_.append(widget);
            widget->hide();
        }
        rolledUp_ = true;
        UpdateMargins();
        // The layout is activated after the widgets are hidden so the window's minimum height
        // drops. Without it, the resize would be clamped to the old minimum.
        window_->layout()->activate();
        const int height = sizeHint().height();
        // Capping the maximum height keeps the window from being dragged taller while it is
        // folded.
        window_->setMaximumHeight(height);
        window_->resize(window_->width(), height);
    } else {
        rolledUp_ = false;
        for (QWidget* widget : std::as_const(foldedWidgets_)) widget->show();
        foldedWidgets_.clear();
        UpdateMargins();
        // The old maximum is restored before the resize, or the resize would still be clamped to
        // the bar's height.
        window_->setMaximumHeight(unrolledMaximumHeight_);
        window_->layout()->activate();
        // If the client's minimum has grown meanwhile, it wins. For example, a saved height of 300
        // with a minimum of 350 gives 350.
        window_->resize(window_->width(), std::max(unrolledHeight_, window_->minimumHeight()));
        if (focusBeforeRollUp_ != nullptr) focusBeforeRollUp_->setFocus();
    }
    UpdateButtons();
}

void SkinFrame::ShowSystemMenu() {
    if (!drawn_) return;
    UpdateButtons();
    // The popup's position is the bottom-left corner of the icon button, in screen coordinates.
    systemMenu_->popup(systemMenuButton_->mapToGlobal(QPoint(0, systemMenuButton_->height())));
}

// With a size of 800x600, a border of 4 and a corner reach of 16: (10,2) gives Left|Top, (100,2)
// gives Top only, and (2,300) gives Left only.
Qt::Edges SkinFrame::EdgesAt(QPoint position, QSize size, int border) {
    Qt::Edges edges;
    const int x = position.x();
    const int y = position.y();
    // A point outside the window grabs nothing. ShowBorderCursor relies on this when it passes
    // (-1,-1) to clear the cursor.
    if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) return edges;
    const bool nearLeft = x < border;
    const bool nearRight = x >= size.width() - border;
    const bool nearTop = y < border;
    const bool nearBottom = y >= size.height() - border;
    if (!nearLeft && !nearRight && !nearTop && !nearBottom) return edges;
    // On an edge, a press near a corner takes the corner's other edge as well.
    if (nearLeft || (x < kCornerReach && (nearTop || nearBottom))) edges |= Qt::LeftEdge;
    if (nearRight || (x >= size.width() - kCornerReach && (nearTop || nearBottom))) edges |= Qt::RightEdge;
    if (nearTop || (y < kCornerReach && (nearLeft || nearRight))) edges |= Qt::TopEdge;
    if (nearBottom || (y >= size.height() - kCornerReach && (nearLeft || nearRight))) edges |= Qt::BottomEdge;
    return edges;
}

// A plain QWidget subclass paints no style sheet background by itself, so PE_Widget draws the
// bar's background and border here.
void SkinFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // The title between the icon and the first button, cut short with an ellipsis when it is too long.
    const int left = systemMenuButton_->geometry().right() + 6;
    // When the buttons leave no room between them, no title is drawn.
    const int right = rollUpButton_->geometry().left() - 6;
    if (right <= left) return;
    const QRect area(left, 0, right - left, height());
    // The colour comes from the palette, which the style sheet's color sets.
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QString title = fontMetrics().elidedText(window_->windowTitle(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, title);
}

void SkinFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    // Only the press position is recorded here. mouseMoveEvent decides whether the press turns
    // into a move.
    pressPosition_ = event->globalPosition().toPoint();
    event->accept();
}

void SkinFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (movingByHand_) {
        window_->move(global - handMoveOffset_);
        return;
    }
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // The move starts once the mouse has gone far enough, so that clicks and double clicks stay clicks.
    if ((global - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    pressed_ = false;
    // startSystemMove returns false where the platform cannot move the window.
    if (window_->windowHandle() != nullptr && window_->windowHandle()->startSystemMove()) return;
    // A platform that cannot move windows for us: the window follows the mouse until its release.
    movingByHand_ = true;
    // The offset keeps the grabbed point under the mouse. For example, a press at (500,300) on a
    // window at (400,280) gives (100,20), and the mouse at (520,310) then places the window at
    // (420,290).
    handMoveOffset_ = pressPosition_ - window_->pos();
    window_->move(global - handMoveOffset_);
}

void SkinFrame::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    // Releasing the mouse ends a pending press and a manual move alike.
    movingByHand_ = false;
    QWidget::mouseReleaseEvent(event);
}

void SkinFrame::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // The pending press is cleared so that mouse movement after the second click does not start a
    // move.
    pressed_ = false;
    ToggleMaximized();
}

// The QWindow exists only once the window has been shown, and it may be a different one at a later
// Show. The filter moves to the current handle.
void SkinFrame::WatchWindowHandle() {
    QWindow* handle = window_->windowHandle();
    if (handle == nullptr || handle == watchedHandle_) return;
    if (watchedHandle_ != nullptr) watchedHandle_->removeEventFilter(this);
    watchedHandle_ = handle;
    // The handle is captured by value, so a stale handle's destruction does not clear a newer one.
    connect(handle, &QObject::destroyed, this, [this, handle] {
        if (watchedHandle_ == handle) watchedHandle_ = nullptr;
    });
    handle->installEventFilter(this);
}

bool SkinFrame::BorderPressed(QPoint position, Qt::MouseButton button) {
    // A resize starts only for a left press on a drawn frame of a normal window.
    if (!drawn_ || button != Qt::LeftButton || window_->isMaximized() || window_->isMinimized()) return false;
    Qt::Edges edges = EdgesAt(position, window_->size(), kBorder);
    // A rolled-up window keeps only its side edges. For example, a press at the bottom-left corner
    // resizes the left edge alone.
    if (rolledUp_) edges &= ~(Qt::TopEdge | Qt::BottomEdge);  // a rolled-up window keeps its height
    if (edges == Qt::Edges()) return false;
    // True swallows the press, so the widget below never sees it. If the system resize fails, the
    // press goes on as usual.
    return window_->windowHandle() != nullptr && window_->windowHandle()->startSystemResize(edges);
}

// The cursor is only unset if this code set it, so a cursor set by someone else is left alone.
void SkinFrame::ShowBorderCursor(QPoint position) {
    Qt::Edges edges;
    if (drawn_ && !window_->isMaximized()) edges = EdgesAt(position, window_->size(), kBorder);
    if (rolledUp_) edges &= ~(Qt::TopEdge | Qt::BottomEdge);
    if (edges != Qt::Edges()) {
        window_->setCursor(CursorFor(edges));
        borderCursorShown_ = true;
    } else if (borderCursorShown_) {
        window_->unsetCursor();
        borderCursorShown_ = false;
    }
}

// There are three sources. Mouse events on the window handle arrive before any widget gets them,
// so the border can take them first. The window sends its state changes, and the buttons send
// their tool tips. Everything else passes on.
bool SkinFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedHandle_) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (BorderPressed(mouse->position().toPoint(), mouse->button())) return true;
                break;
            }
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // The cursor is updated only while no button is held, so that it stays put during
                // a drag.
                if (mouse->buttons() == Qt::NoButton) ShowBorderCursor(mouse->position().toPoint());
                break;
            }
            case QEvent::Leave:
                ShowBorderCursor(QPoint(-1, -1));
                break;
            default:
                break;
        }
        return false;
    }
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Show:
                WatchWindowHandle();
                break;
            case QEvent::WindowStateChange:
                // When the desktop maximises a rolled-up window, it is unrolled so that its
                // maximum height is lifted.
                if (window_->isMaximized() && rolledUp_) SetRolledUp(false);
                UpdateMargins();
                UpdateButtons();
                break;
            case QEvent::WindowTitleChange:
                update();
                break;
            case QEvent::WindowIconChange:
                UpdateButtons();
                break;
            case QEvent::ActivationChange:
                // The active property lets the style sheet draw the bar of an inactive window
                // differently.
                setProperty("active", window_->isActiveWindow());
                Repolish(this);
                break;
            default:
                break;
        }
        return false;
    }
    if (event->type() == QEvent::ToolTip) {
        if (auto* button = qobject_cast<QToolButton*>(watched)) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), button->accessibleName(),
                               button);
            // Returning true keeps Qt from showing its own tool tip as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The mode is refused while the window is maximised. The geometry is saved for Escape. Grabbing
// the keyboard sends every key to keyPressEvent until the mode ends.
void SkinFrame::StartKeyboardMode(KeyboardMode mode) {
    if (window_->isMaximized()) return;
    keyboardMode_ = mode;
    keyboardModeStart_ = window_->geometry();
    focusBeforeKeyboardMode_ = window_->focusWidget();
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    grabKeyboard();
}

void SkinFrame::keyPressEvent(QKeyEvent* event) {
    if (keyboardMode_ == KeyboardMode::None) return QWidget::keyPressEvent(event);
    QPoint step;
    switch (event->key()) {
        case Qt::Key_Left:
            step = {-kKeyboardStep, 0};
            break;
        case Qt::Key_Right:
            step = {kKeyboardStep, 0};
            break;
        case Qt::Key_Up:
            step = {0, -kKeyboardStep};
            break;
        case Qt::Key_Down:
            step = {0, kKeyboardStep};
            break;
        case Qt::Key_Escape:
            // Escape puts the window back where and as large as it was, then ends the mode like
            // Enter.
            window_->move(keyboardModeStart_.topLeft());
            window_->resize(keyboardModeStart_.size());
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
            keyboardMode_ = KeyboardMode::None;
            releaseKeyboard();
            setFocusPolicy(Qt::NoFocus);
            if (focusBeforeKeyboardMode_ != nullptr) focusBeforeKeyboardMode_->setFocus();
            return;
        default:
            return;  // the window stays in the mode until Enter or Escape
    }
    // Each press moves or sizes the window by one step. For example, Right in Size mode turns
    // 800x600 into 808x600. A rolled-up window only changes its width.
    if (keyboardMode_ == KeyboardMode::Move)
        window_->move(window_->pos() + step);
    else if (!rolledUp_)
        window_->resize(window_->size() + QSize(step.x(), step.y()));
    else
        window_->resize(window_->width() + step.x(), window_->height());
}

// Each text is registered under its key with its English default, and the returned id is stored.
// ReapplyActiveLanguage then runs once every id is known.
void SkinFrameStartUp() {
    FrameMessages& messages = FrameMessageTable();
    messages.restore = RegisterMessage(kFrameRestoreKey, kRestoreText);
    messages.move = RegisterMessage(kFrameMoveKey, kMoveText);
    messages.size = RegisterMessage(kFrameSizeKey, kSizeText);
    messages.minimize = RegisterMessage(kFrameMinimizeKey, kMinimizeText);
    messages.maximize = RegisterMessage(kFrameMaximizeKey, kMaximizeText);
    messages.rollUp = RegisterMessage(kFrameRollUpKey, kRollUpText);
    messages.rollDown = RegisterMessage(kFrameRollDownKey, kRollDownText);
    messages.close = RegisterMessage(kFrameCloseKey, kCloseText);
    messages.systemMenu = RegisterMessage(kFrameSystemMenuKey, kSystemMenuText);
    ReapplyActiveLanguage();
}

// Shutting down resets every id to -1.
void SkinFrameShutDown() { FrameMessageTable() = FrameMessages{}; }

}  // namespace camvex
