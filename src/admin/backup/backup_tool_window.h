#pragma once
// TBackupToolWindow: the base of the backup and restore windows. Both run statements built
// from a form of two pages ("選択", "オプション") with "実行" and "終了" on the tool bar; both name
// a database in a drop-down and list files of the server in a one-column grid beside its
// "...", add and remove buttons.
#include "admin/admin_tool_window.h"

#include <functional>
#include <initializer_list>

class QAction;
class QButtonGroup;
class QHBoxLayout;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace qv {

class TqvDropDownCombo;

class TBackupToolWindow : public TAdminToolWindow {
    Q_OBJECT
public:
    QToolBar* tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr;
    TqvDropDownCombo* cmbDatabase = nullptr;

protected:
    // The tool bar: "実行" runs Compile, "終了" closes the window.
    TBackupToolWindow(TfrmObject* owner, const Kind& kind);

    // The tab widget named name with the pages "選択" (select) and "オプション" (option).
    QTabWidget* MakePages(const QString& name, QWidget*& select, QWidget*& option);

    // Into row: a one-column grid of server files named name on parent, no headers, and beside
    // it the buttons "..." (hint chooseHint), "列の追加" and "列の削除".
    struct FileGrid {
        QTableWidget* grid;
        QToolButton *choose, *add, *remove;
    };
    FileGrid MakeFileGrid(QWidget* parent, QHBoxLayout* row, const QString& name, const QString& chooseHint);

    // Radio buttons on parent, one for each caption, with the ids 0, 1, …; place puts each into
    // its layout. The first is chosen.
    QButtonGroup* MakeRadioGroup(QWidget* parent, std::initializer_list<const char*> captions,
                                 const std::function<void(QRadioButton*, int id)>& place);

    // The file chosen for row of grid, with ".bak" when it has no known ending. Empty when
    // nothing was chosen or another row names the same file (then message says so).
    static QString GridFileName(const QTableWidget* grid, int row, const QString& chosen,
                                const std::function<int(const QString& text, int flags)>& message);
    // The text of a grid cell; empty for no item.
    static QString CellText(const QTableWidget* grid, int row, int col);
};

} // namespace qv
