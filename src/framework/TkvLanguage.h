// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The component that translates its form. Placed on every window (the main window, the directory
// dialog) as a child of the form; when the form calls FinishLoading it exports the form's texts in an
// "ExportLanguage" run, then applies the selected language (if one is selected). Selecting another
// language later (SetLanguageIndex) translates every live form again.
//
// Keys start with the form's class name without namespace ("TcamvexAVIForm"), or RootClassName when set.

#include <QObject>
#include <functional>

#include "FrameworkComponent.h"
#include "language/Language.h"

class QWidget;

namespace camvex {

class TkvLanguage : public QObject, public FrameworkLoadable, public LanguageComponent {
    Q_OBJECT
public:
    // The owner is the form it translates.
    TkvLanguage(QWidget* form, const QString& name = QStringLiteral("kvLanguage1"));
    ~TkvLanguage() override;

    [[nodiscard]] bool ExportEmptyStrings() const { return exportEmptyStrings_; }
    void SetExportEmptyStrings(bool value) { exportEmptyStrings_ = value; }
    // The class name the keys start with; by default the form's class name without namespace.
    [[nodiscard]] QString RootClassName() const;
    void SetRootClassName(const QString& name) { rootClassName_ = name; }

    void SetBeforeExport(std::function<void(TkvLanguage&)> handler) { beforeExport_ = std::move(handler); }
    void SetAfterExport(std::function<void(TkvLanguage&)> handler) { afterExport_ = std::move(handler); }
    void SetBeforeImport(std::function<void(TkvLanguage&)> handler) { beforeImport_ = std::move(handler); }
    void SetAfterImport(std::function<void(TkvLanguage&)> handler) { afterImport_ = std::move(handler); }

    // Writes the form's texts into "language.ini" and "xxx.ini" in the language folder.
    void ExportTexts();
    // Applies the language at `languageIndex` of the language list to the form.
    void ImportTexts(int languageIndex) override;

    void Loaded() override;
    [[nodiscard]] bool IsLoading() const override { return loading_; }

private:
    QWidget* form_;
    QString rootClassName_;
    bool exportEmptyStrings_ = false;
    bool loading_ = true;
    std::function<void(TkvLanguage&)> beforeExport_;
    std::function<void(TkvLanguage&)> afterExport_;
    std::function<void(TkvLanguage&)> beforeImport_;
    std::function<void(TkvLanguage&)> afterImport_;
};

// InstallLanguageUnit with the modal information "Export Language kvGeneral" (OK button) for the start
// of an export run. Call before the units start.
void InstallFrameworkLanguageUnit();

}  // namespace camvex
