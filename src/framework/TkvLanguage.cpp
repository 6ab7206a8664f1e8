// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvLanguage.h"

#include <QMessageBox>
#include <QWidget>

#include "TranslatableObject.h"
#include "base/CommandLine.h"
#include "language/TextsWalk.h"

namespace camvex {

// Parented to the form, so the form destroys it and it leaves the language list in its destructor.
TkvLanguage::TkvLanguage(QWidget* form, const QString& name) : QObject(form), form_(form) {
    setObjectName(name);
    AddLanguageComponent(this);
}

TkvLanguage::~TkvLanguage() { RemoveLanguageComponent(this); }

QString TkvLanguage::RootClassName() const {
    // Without an explicit name, the form's class name loses its namespace: "camvex::Form" gives
    // "Form", and a name without ':' gives lastIndexOf -1, so mid(0) keeps it whole.
    if (!rootClassName_.isEmpty()) return rootClassName_;
    const QString className = QString::fromLatin1(form_->metaObject()->className());
    return className.mid(className.lastIndexOf(QLatin1Char(':')) + 1);
}

void TkvLanguage::ExportTexts() {
    // The hooks run around the walk, before and after, both for export and for import.
    if (beforeExport_) beforeExport_(*this);
    const TranslatableObject root(form_);
    camvex::ExportTexts(
        root, {.rootClassName = RootClassName().toStdString(), .exportEmptyStrings = exportEmptyStrings_});
    if (afterExport_) afterExport_(*this);
}

void TkvLanguage::ImportTexts(int languageIndex) {
    if (beforeImport_) beforeImport_(*this);
    TranslatableObject root(form_);
    camvex::ImportTexts(
        root, languageIndex,
        {.rootClassName = RootClassName().toStdString(), .exportEmptyStrings = exportEmptyStrings_});
    if (afterImport_) afterImport_(*this);
}

void TkvLanguage::Loaded() {
    loading_ = false;
    // The export runs before the import, so it writes the texts the form was built with.
    if (FindCmdLineSwitch("ExportLanguage")) ExportTexts();
    // An index of -1 means no active language, and the form keeps its built-in texts.
    if (ActiveLanguageIndex() != -1) ImportTexts(ActiveLanguageIndex());
}

void InstallFrameworkLanguageUnit() {
    // The callback it hands over shows a parentless information box with fixed text and an OK
    // button.
    InstallLanguageUnit([] {
        QMessageBox::information(nullptr, QString(), QStringLiteral("Export Language kvGeneral"),
                                 QMessageBox::Ok);
    });
}

}  // namespace camvex
