#pragma once
// The options windows of the file exports: TfrmCSVSQL (CSV file) and TfrmXlsSQL (Excel
// workbook). They fill their controls from the options, check the path on "開始" and store the
// choices back into the options; the exports themselves are the data frame's.
#include "services/options.h"

#include <QButtonGroup>
#include <QDialog>
#include <QString>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QToolButton;

namespace qv {

class TqvCheckBox;
class TqvComboBox;
class TqvNumEdit;
class TqvStrEdit;

namespace exporting {

// The checks of a save path shared by the export windows: the message to show, or empty when
// the path can be used. A name without its folder or extension that is blank, and a folder that
// does not exist (a bare name has none), are refused.
QString CheckSavePath(const QString& path);
// The path with a trailing folder separator removed ("/" or "\").
QString WithoutTrailingSeparator(const QString& path);
// The folder of a path with a trailing "/".
QString FolderOf(const QString& path);
// The name chosen in a save dialog with `ext` (".csv") appended when its extension, in upper
// case, is none of `accepted`.
QString WithDefaultExtension(const QString& name, const QString& ext, const QStringList& accepted);

} // namespace exporting

// Hooks the windows use instead of their message boxes and file dialogs, for tests.
struct ExportDialogHooks {
    // Returns the button (IDYES …) of a message box.
    static std::function<int(const QString& text, int flags)>& message();
    // Returns the chosen file name, empty for cancel.
    static std::function<QString(const QString& caption, const QString& proposed, const QString& filter)>& fileDialog();
};

// What both windows share: the save file box and its button, the title choice, the refresh box,
// 開始 and キャンセル; the save dialog, the checks of the save path and the messages (through
// the hooks).
class TExportDialog : public QDialog {
    Q_OBJECT
public:
    TqvStrEdit* txtSaveFile = nullptr;
    QToolButton* btnSaveFile = nullptr;
    QGroupBox* grpTitle = nullptr;
    TqvCheckBox* chkRefresh = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The save dialog from the box's folder and a free name like the box's; the name chosen,
    // with the default extension, goes into the box.
    void btnSaveFileClick();
    // Checks the window and stores the options; true when the window was accepted.
    virtual bool btnOkClick() = 0;

protected:
    // saveFilter: "caption|pattern" of the save dialog's file type; saveExt: ".csv", added to a
    // chosen name whose extension is not it (in any case).
    TExportDialog(QWidget* owner, const QString& saveFilter, const QString& saveExt);

    // The save file box (at least 360 wide) and its button.
    void makeSaveFile();
    // The title choice " 列タイトル出力 " (ids: TTitleMode) into grpTitle and titles.
    void makeTitleGroup(QButtonGroup*& titles);
    // The refresh box, 開始 (the default button) and キャンセル.
    void makeEndControls();
    // 開始 and キャンセル at the right.
    QHBoxLayout* buttonRow();
    // Connects the save button, 開始 and キャンセル (Esc cancels as well) and centres the window.
    void finishSetUp();
    // The save path's checks: the message (the box focused) or the overwrite question; false
    // when the path is not to be used.
    bool checkSavePath(const QString& path);
    int message(const QString& text, int flags);

private:
    QString m_saveFilter, m_saveExt;
};

class TfrmCSVSQL : public TExportDialog {
    Q_OBJECT
public:
    explicit TfrmCSVSQL(QWidget* owner = nullptr);

    // Runs the window modally (tests replace this through ExecHook).
    int Execute();
    static std::function<int(TfrmCSVSQL*)>& ExecHook();

    TqvComboBox* cmbEncoding = nullptr;
    TqvComboBox* cmbLineBreak = nullptr;
    QButtonGroup* rdoTitleIndex = nullptr; // ids 0 … 2 = TTitleMode
    QGroupBox* grpQuotation = nullptr;
    QButtonGroup* rdoQuotation = nullptr;  // ids 0 … 2 = CSVQuotation

    bool btnOkClick() override;
};

class TfrmXlsSQL : public TExportDialog {
    Q_OBJECT
public:
    // `sqlWindow`: the owner frame is on the SQL execution window (no comment headings there).
    explicit TfrmXlsSQL(bool sqlWindow, QWidget* owner = nullptr);

    int Execute();
    static std::function<int(TfrmXlsSQL*)>& ExecHook();

    TqvStrEdit* txtSheet = nullptr;
    TqvStrEdit* txtFormFile = nullptr;
    QToolButton* btnFormFile = nullptr;
    TqvComboBox* cmbColumn = nullptr;
    TqvNumEdit* txtRow = nullptr;
    QGroupBox* grpExcel = nullptr;
    QButtonGroup* rdoExcel = nullptr;      // 0 records in rows, 1 in columns
    QButtonGroup* rdoExcelTitle = nullptr; // TTitleMode

    void btnFormFileClick();
    bool btnOkClick() override;
};

} // namespace qv
