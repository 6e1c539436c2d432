#pragma once
// The options dialog "オプション": the general options on eight pages and the shortcuts of the
// main window's actions. It edits the option records in memory only; OK validates, then
// stores every page at once, and cancel leaves every record as it was.
#include <QDialog>
#include <QHash>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qv {

class IConnectionWindow;
class ShortcutTree;
class TfraFormatOption;
class TqvNumEdit;
struct TqvOption;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    // owner: the current connection window (none: the external-scripts controls are off and
    // OK leaves every session alone); actionOwner: the main window, whose actions carry the
    // shortcuts.
    TfrmOption(IConnectionWindow* owner, QObject* actionOwner, QWidget* parent = nullptr);
    ~TfrmOption() override;

    // Shows the dialog modally for the current connection; true after OK.
    static bool ShowWindow();

    // OK: validates, asks, applies; the dialog closes only when everything was applied.
    void btnOkClick();

    // Controls, by the name of the option they edit (tests reach them here).
    QTabWidget* pages = nullptr;
    QHash<QString, QCheckBox*> checks;      // "UserFirst", … ; "Script" for external scripts
    QHash<QString, QToolButton*> typeButtons; // "ShowTable", …
    QHash<QString, QButtonGroup*> radios;   // "TreeSort", "DataShowMode", …
    QHash<QString, QComboBox*> combos;      // "OpenMode", "DateFormat", "TimeFormat", "ExcelLeft", "Encoding", "CSVLineBreak"
    QHash<QString, TqvNumEdit*> numbers;    // "SQLBuf", "ExcelTop" ("開始行", from 1), …
    QHash<QString, QLineEdit*> texts;       // folders and files: "TempDir", "MS_EXE", …
    QHash<QString, QListWidget*> fontLists; // "DataFontName", "DiagramFontName", "GridFontName"
    QHash<QString, QLabel*> samples;        // by font field
    ShortcutTree* lstShortCut = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnScriptExec = nullptr;
    TfraFormatOption* fraFormat = nullptr; // the hidden "整形出力" page

    // The page with this caption.
    QWidget* page(const QString& caption) const;

private:
    void buildObjectListPage();
    void buildDefinitionPage();
    void buildSqlPage();
    void buildDataPage();
    void buildKeyPage(QObject* actionOwner);
    void buildOutputPage();
    void buildOutput2Page();
    void buildAdvancedPage();
    void buildFormatPage();
    // Controls bound to an option: listed under key, loaded from the record and stored back.
    QCheckBox* addCheck(QLayout* lay, const QString& key, const QString& caption, bool TqvOption::*m);
    void bindCheck(const QString& key, QCheckBox* b, bool TqvOption::*m);
    // The caption at (row, col) and the number box after it; bound when m is given.
    TqvNumEdit* addNumber(QGridLayout* gl, int row, int col, const QString& key, const QString& caption, int digits,
                          int width, int TqvOption::*m = nullptr);
    // A font group: the font list (key), the size box (sizeKey) and the sample.
    void addFontGroup(QGroupBox* g, const QStringList& families, const QString& key, const QString& sizeKey,
                      QString TqvOption::*font, int TqvOption::*size);
    // A folder row of a grid (caption, line edit, browse button asking with title); not bound.
    QLineEdit* addFolderRow(QGridLayout* gl, int row, const QString& caption, const QString& title, int columns = 1);
    void loadControls();
    void storeControls();
    void btnScriptexecClick();
    void showPageOf(QWidget* w);
    void updateDependents();

    IConnectionWindow* m_owner;
    int m_loadedTreeSort = 0;
    // Inverse pairs: load a control from the records, store it back.
    QList<std::function<void()>> m_loaders;
    QList<std::function<void()>> m_storers;
};

} // namespace qv
