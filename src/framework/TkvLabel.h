// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label. After loading it keeps its own font instead of the skin's (the main window's bold and large
// captions stay as set). Screen readers read its current text (it sets no fixed accessible name).

#include <QLabel>

#include "FrameworkComponent.h"

namespace camvex {

class TkvLabel : public QLabel, public FrameworkLoadable {
    Q_OBJECT
public:
    TkvLabel(QWidget* parent, const QString& name, const QString& caption = {});
    void Loaded() override;
    [[nodiscard]] bool IsLoading() const override { return loading_; }
    // Sets the text, which is also what a screen reader reads.
    void SetCaption(const QString& caption);

private:
    bool loading_ = true;
};

}  // namespace camvex
