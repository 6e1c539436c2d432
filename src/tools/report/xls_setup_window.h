#pragma once
// TfrmXLSSetup ("レポート定義"): the modal editor of the Excel report definitions, one tab per
// xlsdef/<name>.def. The page edits the selected definition's type, name, template workbook,
// detail area and the items of its header and two detail sections; the documents themselves are
// read and written by tables/report_definition.h. After it closes the main window rebuilds
// its report menu.
#include <QDialog>
#include <QString>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QTabBar;
class QToolBar;
class QToolButton;

namespace qv {

class TqvNumEdit;
class TqvStrEdit;
class TqvStringGrid;

class TfrmXLSSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXLSSetup(QWidget* parent = nullptr);

    // Opens the editor modally over the main window; afterwards (also when it ends with an
    // error) the main window's report menus are rebuilt.
    static void ShowWindow();

    // One tab per definition file of the xlsdef folder; selects the first and shows it.
    void LoadReportList();
    // Shows the selected tab's definition (a blank page for a new one).
    void LoadReportDefinition();
    // Validates the page; false after a warning.
    bool CheckReportDefinition();
    // Validates and writes the page; false when refused or failed (the user was told).
    bool SaveReportDefinition();

    void actOkExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void UpdateActions();

    // Window settings under GUI\XLSSETUP.
    void LoadWindowSettings();
    void SaveWindowSettings();

    bool changed() const { return FChanged; }

    QToolBar* tolCmd = nullptr;
    QAction* actOk = nullptr;
    QAction* actAdd = nullptr;
    QAction* actDelete = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actExit = nullptr;
    QTabBar* tabReport = nullptr;
    QComboBox* cmbDataType = nullptr;
    TqvStrEdit* txtName = nullptr;
    TqvStrEdit* txtXlsFile = nullptr;
    QToolButton* btnXLSFile = nullptr;
    TqvNumEdit* txtBodyTop = nullptr;
    TqvNumEdit* txtBodyCount = nullptr;
    QGroupBox* rdoOutputType = nullptr;
    QRadioButton* rdoSeparateFile = nullptr;
    QRadioButton* rdoSeparateSheet = nullptr;
    QGroupBox* grpHeader = nullptr;
    QGroupBox* grpBody1 = nullptr;
    QGroupBox* grpBody2 = nullptr;
    TqvStringGrid* grdHeaderCol = nullptr;
    TqvStringGrid* grdBodyCol1 = nullptr;
    TqvStringGrid* grdBodyCol2 = nullptr;

    // The Add, Delete, Up and Down actions of each grid (header, detail 1, detail 2).
    struct GridActions {
        QAction* add = nullptr;
        QAction* del = nullptr;
        QAction* up = nullptr;
        QAction* down = nullptr;
    };
    GridActions actHeader, actBody1, actBody2;

    void gridAdd(TqvStringGrid* g);
    void gridDelete(TqvStringGrid* g);
    void gridUp(TqvStringGrid* g);
    void gridDown(TqvStringGrid* g);

protected:
    void reject() override;

private:
    void setChanged();
    void dataTypeChanged();
    void tabChanged(int index);
    void browseTemplate();
    void resetGrid(TqvStringGrid* g);
    void appendItem(TqvStringGrid* g, const QString& caption, int row, int col);
    void updateGridActions(TqvStringGrid* g, const GridActions& a, int row);
    GridActions& actionsOf(TqvStringGrid* g);
    QList<int> pickList(TqvStringGrid* g) const;
    // Asks about unsaved changes; false keeps things as they are (Cancel or a failed save).
    bool askSave(bool reloadAfterSave);
    TqvStringGrid* makeGrid(QGroupBox* box, const QString& name, int itemWidth, GridActions& acts);

    bool FChanged = false;
    bool m_loading = false;
    int m_shownIndex = -1;
    QString m_nameSnapshot;
    QString m_typeSnapshot;
};

} // namespace qv
