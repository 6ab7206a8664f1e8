// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The directory dialog: a drive list (the mounted volumes, the root first), the folder tree of the
// selected volume, the plain files of the selected folder, and the path text below them, which the
// user may also type (a relative path is taken below the home folder). Ok accepts an existing folder, or
// asks whether to create a missing one: Yes creates it, No returns to the dialog, Cancel closes it;
// Cancel and Escape change nothing. It opens with the selected folder in view and the focus in the tree.
// SelectDirectory wraps the dialog's whole life.

#include <QDialog>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QListView;
class QSplitter;
class QTreeView;

namespace camvex {

class TkvButton;
class TkvEdit;
class TkvLabel;
class TkvLanguage;
class TkvPanel;
class SkinFrame;

class TSelectDirForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectDirForm(QWidget* owner = nullptr);
    ~TSelectDirForm() override;

    // The folder tree (and the drive list) show the directory; it becomes the chosen directory.
    void Preselect(const QString& directory);

    [[nodiscard]] QString ChosenDirectory() const { return chosenDirectory_; }
    // True only when Ok ended the dialog with an existing or newly created directory.
    [[nodiscard]] bool Accepted() const { return accepted_; }
    // The folder selected in the tree, as the tree reports it.
    [[nodiscard]] QString TreeDirectory() const;

    [[nodiscard]] TkvEdit* DirEdit() const { return dirEdit_; }
    [[nodiscard]] QComboBox* DriveComboBox() const { return driveComboBox_; }
    [[nodiscard]] QTreeView* DirectoryListBox() const { return directoryListBox_; }
    [[nodiscard]] QListView* FileListBox() const { return fileListBox_; }
    [[nodiscard]] TkvButton* OKButton() const { return okButton_; }
    [[nodiscard]] TkvButton* CancelButton() const { return cancelButton_; }
    [[nodiscard]] SkinFrame* BusinessSkinForm() const { return kvBusinessSkinForm_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildComponents();
    void FillDriveList();
    void DriveComboBoxChange();
    void DirectoryListBoxChange();
    void ShowDirectory(const QString& directory);
    // False when the dialog stays open (No to the question, a folder that could not be created).
    bool OKButtonClick();
    void NameForScreenReaders();
    void FormResize();

    TkvPanel* kvPanel1_ = nullptr;
    TkvPanel* editPanel_ = nullptr;
    TkvPanel* kvPanel3_ = nullptr;
    TkvPanel* kvPanel4_ = nullptr;
    TkvPanel* kvPanel5_ = nullptr;
    QComboBox* driveComboBox_ = nullptr;
    QTreeView* directoryListBox_ = nullptr;
    TkvPanel* kvPanel6_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QListView* fileListBox_ = nullptr;
    TkvEdit* dirEdit_ = nullptr;
    TkvLabel* selectedDirLabel_ = nullptr;
    TkvPanel* kvPanel7_ = nullptr;
    TkvButton* okButton_ = nullptr;
    TkvButton* cancelButton_ = nullptr;
    TkvLanguage* kvLanguage_ = nullptr;
    SkinFrame* kvBusinessSkinForm_ = nullptr;
    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;

    QString chosenDirectory_;
    bool accepted_ = false;
    bool scrollPending_ = false;
};

// Shows the dialog modally, preselecting dir when it names an existing directory. When the user accepts
// a directory, dir becomes it (the typed text unchanged) and the result is true; otherwise dir stays.
bool SelectDirectory(QString& dir);

// The dialog unit's start-up: registers its two messages; in an "ExportLanguage" run, creates one
// dialog so that its texts are exported, and frees it. Needs the application object.
void SelectDirUnitStartUp();
void SelectDirUnitShutDown();

// The keys of the two messages, for the language files.
inline constexpr const char* kDirCreateAskKey = "FSELECTDIR_MSG_DIRCREATEASK";
inline constexpr const char* kCreateDirFailedKey = "FSELECTDIR_MSG_CREATEDIRFAILED";
// What a screen reader calls the drive list, the folder tree and the file list, and the answers to the
// question whether to create a folder.
inline constexpr const char* kFoldersKey = "FSELECTDIR_MSG_FOLDERS";
inline constexpr const char* kFilesKey = "FSELECTDIR_MSG_FILES";
inline constexpr const char* kVolumesKey = "FSELECTDIR_MSG_VOLUMES";
inline constexpr const char* kYesKey = "FSELECTDIR_MSG_YES";
inline constexpr const char* kNoKey = "FSELECTDIR_MSG_NO";
inline constexpr const char* kCancelKey = "FSELECTDIR_MSG_CANCEL";

}  // namespace camvex
