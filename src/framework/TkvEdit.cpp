// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvEdit.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

#include "persisted/RemanentText.h"
#include "startup/kvGeneral.h"

namespace camvex {

TkvEdit::TkvEdit(QWidget* parent, const QString& name, const QString& text) : QLineEdit(text, parent) {
    setObjectName(name);
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

TkvEdit::~TkvEdit() {
    RunReportingErrors([this] { WritePendingValue(); });
    UnregisterRemanent(this);
}

void TkvEdit::TextChanged() {
    // Text set by RestoreRemanentValue is neither marked nor written.
    if (restoring_) return;
    // Marked even while loading; WriteNow clears the mark only once it actually writes.
    modified_ = true;
    // The user types only with the focus: a change without it was made by the program.
    if (!hasFocus() && !loading_) RunReportingErrors([this] { WriteNow(); });
}

void TkvEdit::Loaded() { FinishRemanentLoad(); }

void TkvEdit::RestoreRemanentValue() {
    if (!remanent_) return;
    RestoringScope restoring(*this);
    const QtComponent component(this);
    // With RemanentCrypt the default read is empty rather than the current text, and a stored
    // value that fails to decode empties the edit instead of raising.
    if (remanentCrypt_) {
        try {
            setText(QString::fromStdString(DecodeRemanentText(ReadRemanentString(component, ""))));
        } catch (const std::exception&) {
            setText(QString());
        }
    } else {
        setText(QString::fromStdString(ReadRemanentString(component, text().toStdString())));
    }
    // Writes are allowed only from here on; the setText above was already ignored by TextChanged.
    restored_ = true;
}

void TkvEdit::WritePendingValue() {
    if (modified_) WriteNow();
}

void TkvEdit::WriteNow() {
    // Before the restore, or without Remanent, nothing is written and Modified stays set, so a
    // later write moment can still write the text.
    if (!restored_ || !remanent_) return;
    const std::string value = text().toStdString();
    // The scrambled form is what is stored when RemanentCrypt is set; the edit itself keeps the
    // plain text.
    WriteRemanentString(QtComponent(this), remanentCrypt_ ? EncodeRemanentText(value) : value);
    modified_ = false;
}

void TkvEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    RunReportingErrors([this] { WritePendingValue(); });
}

bool TkvEdit::DialogTakesEnter() const {
    // Only a QDialog top-level window can have a default button; any other window leaves Enter to
    // the edit.
    const auto* dialog = qobject_cast<const QDialog*>(window());
    if (dialog == nullptr) return false;
    // findChildren searches all descendants, so a default button anywhere in the dialog counts.
    const auto buttons = dialog->findChildren<QPushButton*>();
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const QPushButton* button) { return button->isDefault(); });
}

bool TkvEdit::event(QEvent* event) {
    // With EnterIsTab the edit claims Enter before the dialog's default button sees it.
    if (enterIsTab_ && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting ShortcutOverride makes Qt deliver Enter to this edit as a key press, where
            // keyPressEvent moves the focus.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TkvEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Up and Down are consumed here and never reach QLineEdit.
        case Qt::Key_Down:
            focusNextChild();
            return;
        case Qt::Key_Up:
            focusPreviousChild();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With EnterIsTab off and a default button present, Enter goes on to QLineEdit, which
            // leaves it for the dialog's default button.
            if (enterIsTab_ || !DialogTakesEnter()) {
                focusNextChild();
                return;
            }
            break;
        default:
            break;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace camvex
