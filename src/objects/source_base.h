#pragma once
// TfrmSourceBase: what the trigger window and the procedure/function source window share.
// Both show an object's source text in the editor of the source page (the header rewritten to
// "CREATE <KIND> [schema].[name]") and create or replace the object by running that text
// themselves: inside one transaction the old object is dropped, the editor's batches run in
// order under the QUOTED_IDENTIFIER and ANSI_NULLS the module was created with (the session's own
// set back after them), then what the drop lost is put back (owner, permissions, extended
// properties of the module and its parameters, a procedure's start-up mark, a trigger's disabled
// state and order), and the transaction commits — or rolls back at the first error, whose lines
// are listed under the editor with the server's line numbers mapped to editor lines. The
// source before and after a successful compile goes to the source history.
#include "connection/source_text.h"
#include "tables/define_frame.h"

#include <optional>

class QListWidget;
class QSplitter;

namespace qv {

class TfraCross;
struct ScriptContext;

class TfrmSourceBase : public TfrmDefine {
    Q_OBJECT
public:
    QSplitter* spl1 = nullptr;        // editor / error list
    QListWidget* lstError = nullptr;  // the error lines of the last failed compile
    QWidget* tabCross = nullptr;      // dependency page
    TfraCross* fraCross = nullptr;
    int SaveHeight = 0;               // the last height of the error list

    // The own compile on the source page (other pages: the frame's apply road).
    void Compile() override;
    void ChangedIsNew() override;
    // Leaving the name, schema or database field: the template when the editor is blank, else
    // the header follows a new schema or name.
    void txtNameExit(QWidget* left);
    // Double-click on an error line: caret to the editor line it names.
    void lstErrorDblClick();
    // The error list is shown (after a failed compile).
    bool ErrorsShown() const;

    // The source text as LoadSource gives it (the window's own editor is not touched).
    QStringList LoadSource();
    QStringList GetSourceDrop();

protected:
    // errorsUnderPages: the error list sits under the page control across the window (trigger
    // window); otherwise inside the source page, under the editor.
    TfrmSourceBase(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode,
                   source::Kind sourceKind, bool errorsUnderPages);

    source::Kind SourceKind() const { return m_sourceKind; }
    QString Database() const;
    QString Schema() const;
    QString Name() const;

    // The kind's template for a blank editor (name and schema as typed).
    virtual QStringList Template() const = 0;
    // Called after an existing object was read (the trigger takes its table here).
    virtual void SourceRead(const QString& text) { Q_UNUSED(text); }
    // The page's own frame after a load (dependency or privileges page).
    virtual void ShowPageFrame();
    // Fills the editor for a new object (the trigger window's template with a table).
    virtual void NewObjectText(QStringList& lines) { Q_UNUSED(lines); }
    // The error list was shown or hidden.
    virtual void ErrorsChanged() {}

    void ShowData(bool isDrop) override;
    QStringList GetDDL() override { return {}; }
    QStringList ScriptText(bool isDrop) override;
    QString DropStatement() override;
    QWidget* PageForMode(TOpenMode mode) override;
    QList<QWidget*> ExistingOnlyPages() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What the source text states; a function's also the made-up members of a table it returns.
    QStringList RecreateLeaveOut() const override;

private:
    // 作成 on the source page: the text checked, what the drop loses read, then one run in a
    // transaction (the DROP, the text, what is put back, the check before COMMIT), and its end
    // shown.
    void DoOwnCompile();
    // The text to compile; nothing (after the box that says so) when it holds no change.
    std::optional<QStringList> TextToCompile();
    // The schema and name the text leaves the object under: those its CREATE names (the window's
    // schema where it names none); the window's own for a new object or a text that creates none.
    source::ModuleName NameAfterCompile(const QStringList& lines) const;
    // The reads before anything is sent: the question about signatures, what the drop would
    // lose (written back onto `after`); the source history's save of the object as it was.
    source::Keep ReadBeforeCompile(const ScriptContext& context, const QString& db, const QString& schema,
                                   const QString& name, const source::ModuleName& after);
    // How the run ended: committed; rolled back on the check's difference (`end`); or refused by
    // the server (`failure`, the server's line per record, the editor row of the failed batch;
    // `end`). The first error stops the run: nothing after it is sent.
    struct CompileRun {
        bool committed = false;
        QString failure; // isNull(): no error
        QList<int> failureLines;
        int baseRow = 0;
        FailedApply end;
    };
    CompileRun RunCompile(const QStringList& lines, const source::Keep& keep, recreate::Check& check, const QString& db);
    // The DROP in front of the text: an existing object's refusal passes on as the run's error; a
    // new object has nothing to drop.
    void DropBeforeCompile(const QString& db);
    // The text's batches under the module's own settings, the session's back after them;
    // `baseRow`: the editor row of the batch being run.
    void CompileText(const QStringList& lines, const source::Keep& keep, const QString& db, int& baseRow);
    // The server's errors listed under the editor and the box that says the compile failed.
    void ShowCompileFailure(const CompileRun& run);
    void ShowErrors(const QStringList& items);
    void HideErrors();
    // Runs the session's own SET statements again after a failed text; a failure is shown.
    void SetSessionBack(const QStringList& settings);
    QStringList UseLines() const;
    void ReplaceInHeader(const QString& oldText, const QString& newText, int times);

    source::Kind m_sourceKind;
    QStringList m_script;
};

} // namespace qv
