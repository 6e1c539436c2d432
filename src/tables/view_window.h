#pragma once
// TfrmView: the definition window of a view (object type 47, key GUI\VIEW). For an existing
// view: the comment and the columns with their comments (Definition page), the stored source
// with the comment statements (Source page), the privileges and the dependencies; the rows on
// the Data page (tables/data_page.*) and the estimated plan of the same SELECT on the
// execution-plan page (sql/explan_frame.*), under the data page's condition panel. Applying the Definition
// page writes comment statements only; the Privileges page its GRANT/DENY/REVOKE; the Source
// page drops the view and creates it from the editor, then puts back its permissions, extended
// properties and triggers (with a trigger's disabled state). A new view is written on the
// Source page from a template. Window-free text: tables/view_text.*.
#include "tables/data_object_window.h"
#include "tables/define_script.h"
#include "tables/view_text.h"
#include "connection/source_text.h"

class QIODevice;
class QLabel;
class QSplitter;

namespace qv {

class TfraExplan;
class TqvStringGrid;

class TfrmView : public TfrmDataObject {
    Q_OBJECT
public:
    // Raises EAbort (no window) when the view's window is already open or the view cannot be
    // read.
    TfrmView(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
             TOpenMode mode, int defTopRecord = 0);

    // The class-level script routine (see define_script.h): ends with EAbort. With newSchema and
    // newName it writes the script of a copy under that name.
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream);

    QWidget* pnlFieldTop = nullptr;
    QLabel* lblComment = nullptr;
    TqvStrEdit* txtComment = nullptr;
    TqvStringGrid* grdColumn = nullptr;
    QWidget* tabExplan = nullptr;
    QSplitter* splExplan = nullptr;
    TfraExplan* fraExplan = nullptr;

    // The CREATE and DROP scripts of the loaded view.
    QStringList GetSourceCreate();
    QStringList GetSourceDrop();
    // What the Source page's apply adds after the editor's text: the view's indexes, its owner
    // (`keep`, read by source::ReadKeep), permissions and extended properties, then its triggers
    // with their states (read from the server now; a read that fails stops the apply). All of it
    // goes onto `afterSchema`.`afterName` where the editor's text creates the view under another
    // name ("" for the loaded view's own); a view with triggers then stops the apply before
    // anything is sent, naming them (their scripts name the view they are on).
    QStringList RestoreStatements(const source::Keep& keep, const QString& afterSchema = {},
                                  const QString& afterName = {});

    // Leaving the name, schema or database field: the template or the header follows.
    void txtNameExit(QWidget* left);
    void ChangedIsNew() override;
    // After an apply the data page lists every column again.
    void Compile() override;

protected:
    report::DefinitionFacts ReportFacts(bool withCross) override;
    void ShowData(bool isDrop) override;
    QStringList GetDDL() override;
    bool RecreatesObject() const override;
    std::optional<AppliedNames> NamesAfterApply() const override;
    QStringList ScriptText(bool isDrop) override;
    QString DropStatement() override;
    QWidget* PageForMode(TOpenMode mode) override;
    QList<QWidget*> ExistingOnlyPages() override;
    void PageShown() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TfrmDataObject; // the report routines open the invisible window
    TfrmView(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
             TOpenMode mode, int defTopRecord, bool scriptMode);
    QString Database() const;
    QString Schema() const;
    QString Name() const;
    view::ScriptInput Input();
    // The schema and name the Source page's text leaves the view under: those its CREATE VIEW
    // names (the window's schema where it names none); the window's own for a new view, another
    // page or a text that creates none.
    source::ModuleName NameAfterCompile() const;
    QString ReadSourceText();
    QList<view::ColumnComment> ColumnComments() const;
    void grdColumnSelectCell(int col, int row);
    void grdColumnEditButtonClick();
    void FitCommentColumn();
    // The plan page: the plan of the data page's SELECT (database-qualified).
    void ShowPlan();

    QString m_savedComment;
    QStringList m_savedColumnComments;
    int m_defTopRecord = 0;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of shell/window_list.cpp).
void RegisterViewWindow(DefinitionRegistry& registry);

} // namespace qv
