#pragma once
// TfrmDefine: the frame every definition window is built on (table, view, index, constraint,
// role, user, schema, sequence, synonym, file group, trigger, source windows). It owns what
// the kinds share: the duplicate check and captions, the tool bar with its actions, the name
// panel (database, schema, name), the page control, new and existing object, the apply road
// (the kind's GetDDL → database switch → DDL preview → DDL execution → reload), revert,
// delete ("use" + the kind's DROP), the close question, window settings under GUI\<key> and
// the class-level script routine. A kind fills its pages and answers the virtual routines.
#include "connection/recreate_check.h"
#include "connection/source_text.h"
#include "services/object_types.h"
#include "tables/index_script.h"
#include "services/options.h"
#include "services/qvform.h"
#include "controls/inputs/inputs.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;

namespace qv {

class TfraMemo;
class TObjectSession;
struct CodeAssistRequest;
namespace db {
class Query;
}

// A change-tracking combo that tells before its list drops down (the lists of the definition
// windows are read afresh at every drop-down).
class TqvDropDownCombo : public TqvComboBox {
    Q_OBJECT
public:
    using TqvComboBox::TqvComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// What a kind tells the frame about itself.
struct DefineKind {
    const QMetaObject* windowClass = nullptr; // the kind's class, for the duplicate check
    int objType = ObjType::Unset;             // object-type code of the window
    QString word;                             // caption word ("TABLE", "SCHEMA" …)
    QString settingsKey;                      // key under GUI
    QString menuTitle;                        // the kind's menu ("SCHEMA(&O)")
    bool hasSchema = true;                    // the name panel has a schema combo
    bool hasSource = true;                    // a source page with the SQL editor frame
    bool hasOutput = false;                   // "出力(&P)": print and save of the CREATE script
    bool commitAroundDDL = false;             // a run outside a transaction commits the open one first, AutoTran after
    // Why an apply of this kind that drops and re-creates runs outside a transaction (a statement
    // the server refuses inside one), written into the execution log; empty: inside one.
    QString outsideTransaction = {};
};

// The object a window opens on; an empty name opens a new object.
struct DefineArgs {
    QString database;
    QString schema;
    QString name;
    TOpenMode mode = omDefine;
};

class TfrmDefine : public TqvForm {
    Q_OBJECT
public:
    ~TfrmDefine() override;

    // Message boxes of the definition windows; tests answer them here (unset: ShowMessageBox).
    static std::function<int(const QString& text, int flags)> MessageHook;

    const DefineKind& Kind() const { return m_kind; }
    bool ScriptMode() const { return m_scriptMode; }

    // Controls shared by the kinds.
    QToolBar* tolCmd = nullptr;
    QWidget* pnlName = nullptr;
    TqvDropDownCombo* cmbDatabase = nullptr;
    TqvDropDownCombo* cmbSchema = nullptr;
    TqvStrEdit* txtName = nullptr;
    QLabel* lblDatabase = nullptr;
    QLabel* lblSchema = nullptr;
    QLabel* lblName = nullptr;
    QTabWidget* pagObject = nullptr;
    QWidget* tabDefine = nullptr;  // the kind lays out its definition controls here
    QWidget* tabSource = nullptr;  // null for kinds without a source page
    TfraMemo* fraMemo = nullptr;
    QAction* actCompile = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actDelete = nullptr;
    QAction* actExit = nullptr;
    QAction* actOutput = nullptr; // kinds with output: drops down popOutput
    QAction* actPrint = nullptr;
    QAction* actSave = nullptr;
    QMenu* popOutput = nullptr;
    QMenu* mnuTool = nullptr;

    // The states of the tool-bar actions (作成 on with a change); kinds and frames that set
    // Modified themselves call it after.
    void UpdateActions();

    // The apply ("作成(&C)"): validation, the kind's DDL with the database switch in front,
    // preview, execution, reload. Validation stops, errors and a stopped run are reported
    // here; the window keeps its state then.
    void Compile() override;
    // Revert ("戻す(&R)"): asks when modified, then reloads.
    void Reload() override;
    // Delete ("削除(&D)"): asks, runs the kind's delete statement, says so and closes.
    void actDeleteExecute();
    // Output of an unmodified existing object: print under db.schema.name, save to a file
    // proposed as schema.name.sql.
    virtual void actPrintExecute();
    virtual void actSaveExecute();
    // What print and save write: the CREATE script.
    virtual QStringList OutputLines() { return ScriptText(false); }
    // The file name save proposes (in the FileDir folder): schema.name.sql.
    virtual QString OutputFileName() const;
    // The save dialog's stand-in (tests).
    static std::function<QString(const QString& title, const QString& proposed, const QString& filter)> OutputSaveDialog;
    void ChangedIsNew() override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    QMenu* MergeMenu() const override { return mnuTool; }

    // The page change handler: reloads the definition, then the page's own work.
    void pagObjectChange();
    bool SourcePageActive() const;
    bool DefinePageActive() const;
    // The editor text of the source page.
    QStringList SourceLines() const;
    void SetSourceLines(const QStringList& lines);

    // The names the window addresses its object by, in every read, statement, script, file name
    // and message. An existing object: the names it was opened on, as the catalog gave them, or
    // those the window created it under, exactly as the locked name panel holds them (" Orders"
    // and "Orders" are two tables). A new
    // object: the name panel as typed (`TypedName`: the blanks at the end dropped, a blank at the
    // start kept).
    QString ObjectDatabase() const;
    QString ObjectSchema() const;
    QString ObjectName() const;

    // The session of the owner connection window.
    TObjectSession* Session() const;
    // A completion request of one of the window's editors given the window's own look-up query on
    // the connection's session (its reads leave the session in the user's database) and the server
    // version; false without a connection window. The caller names the database and schema.
    bool CodeAssistSession(CodeAssistRequest& r);
    // The settings key of the window: \Software\Velmora\QVS22\GUI\<key>.
    QString SettingsKey() const;

protected:
    // The SET statements that give the session its own settings back after a failed run: each
    // failure is shown and the next one runs; a lost link or an ended transaction (StepRun)
    // stops them there.
    static void SetSessionSettings(TObjectSession* session, const QStringList& settings);
    // scriptMode: the invisible window of the class-level script routine (no caption, no
    // duplicate check, no task button; SourceMode smText). Raises EAbort (nothing built)
    // when a window of the kind is already open for the object.
    TfrmDefine(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode);

    // Ends the kind's construction: names into the name panel, the page of the open mode,
    // IsNew, first load. Kinds call it at the end of their constructor.
    void Start();

    // The close question, asked here so that it goes through Box: Cancel keeps the window,
    // Yes applies and keeps it while still modified, No closes.
    void FormCloseQuery(bool& canClose) override;

    // The kind's routines.
    // Reads the definition (existing object) or sets the new object's defaults; isDrop asks
    // for the DROP text in the source editor. Ends with Modified false. Raises EAbort when
    // the object cannot be read.
    virtual void ShowData(bool isDrop) = 0;
    // The required names before an apply: database, schema (kinds with a schema combo) and
    // name, each a warning with focus and EAbort.
    virtual void CheckNames();
    // The kind's own checks before an apply (warn through Box, focus, EAbort).
    virtual void CheckDefinition() {}
    // The statement list of an apply ("go" lines end batches).
    virtual QStringList GetDDL() = 0;
    // The script of the class-level script routine, after ShowData in script mode.
    virtual QStringList ScriptText(bool isDrop) = 0;
    // The statement of the delete action; by default the database switch and DropStatement.
    virtual QString DeleteStatement();
    virtual QString DropStatement() { return QString(); }
    // Database, schema and name that the DDL preview shows and proposes as file name.
    virtual void PreviewTarget(QString& database, QString& schema, QString& name);
    // Database, schema and name under which the script routine reads the object for its source
    // history (the frame's name panel by default, whatever the preview shows).
    virtual void HistoryTarget(QString& database, QString& schema, QString& name)
    {
        TfrmDefine::PreviewTarget(database, schema, name);
    }
    // The opening page for the open mode.
    virtual QWidget* PageForMode(TOpenMode mode);
    // Pages shown only for an existing object (the source page by default).
    virtual QList<QWidget*> ExistingOnlyPages();
    // After every load of the page change handler: the page's own work (a list filled when
    // its page becomes active).
    virtual void PageShown() {}
    // "変更箇所が見つかりませんでした。": a warning, the table window an information box.
    virtual int NoChangeFlags() const;

    // A warning box, focus on the control and the silent abort.
    [[noreturn]] void Warn(const QString& text, QWidget* focus);
    static int Box(const QString& text, int flags);
    // Runs an action: EAbort ends it quietly, other errors reach the standard error box.
    void Guard(const std::function<void()>& action);
    // Commits an open transaction of the connection (errors ignored); after a run, starts one
    // when the option AutoTran is on and none is open (errors ignored).
    void CommitOpenTransaction();
    void StartTransactionWhenAuto();
    // Whether "削除(&D)" is enabled: for an existing object (kinds may add conditions).
    virtual bool CanDelete() const { return !IsNew(); }
    // The one rule every apply that runs inside one transaction ends a failed run with, before
    // anything waits on the user: one ROLLBACK while the server still holds the transaction
    // (@@trancount above 0 after the failed batch), nothing sent when the server ended it itself
    // (db::Connection::EndFailedRun), then the next transaction with AutoTran. A rollback that
    // fails reaches the error box. `kept`: the old object is known to be intact; `note`: the
    // line that says so in the user's words (`intact` names what holds), or that the state is
    // unknown.
    struct FailedApply {
        bool kept = false;
        QString note;
        // The transaction was open before the apply and the server or the rollback took the
        // uncommitted work done before the apply with it (the note says so).
        bool earlierLost = false;
        // Rolled back to the apply's savepoint: the transaction open before it goes on.
        bool toSavepoint = false;
    };
    // Begins the transaction of an apply: one started when none is open; inside one that is
    // already open (the one AutoTran keeps, one the user began) a savepoint marks where the apply
    // begins (ApplySavepointStatement), and EndFailedTransaction goes back to it, so that a
    // refused statement takes back the apply alone and the user's uncommitted work before it stays.
    void BeginApplyTransaction(TObjectSession* session);
    // After a failed batch of the apply with which the server ended the transaction: the savepoint
    // went with it, and so did the work before the apply (said by the next EndFailedTransaction,
    // or by EarlierWorkLostText after a run that went on in the next transaction).
    void NoteApplyTransactionEnded();
    // The line that says that the uncommitted work done before the apply in the same transaction
    // is gone, or empty when it stays (or there was no transaction open before the apply).
    QString EarlierWorkLostText() const;
    // `differences`: the run went through and the check before COMMIT found the object otherwise
    // than before (no error): the note says so instead of naming an error.
    FailedApply EndFailedTransaction(const QString& intact, bool differences = false);
    // EndFailedTransaction with its line in the open execution log (a box when the user closed
    // the log already). True when the old object is known to be intact.
    FailedApply EndFailedApply(const QString& intact, bool differences = false);
    // The run of a drop-and-re-create, or of any apply of more than one statement, inside one
    // transaction; a failure rolls it back, says so in the execution window's log (`intact`: what
    // holds then, in the user's words) and ends the apply with the window's state kept. With
    // `compare` (an apply that drops and creates the object again) the object's catalog rows are
    // read before anything is sent and again before the COMMIT (connection/recreate_check.h); a
    // difference the change does not cover rolls it back and a box names each property. A run that
    // sets QUOTED_IDENTIFIER or ANSI_NULLS for a module it creates gives the session its own
    // settings back when it stops before the batch that does so.
    void RunRecreate(TObjectSession* session, const QStringList& lines, QWidget* main, bool compare,
                     const QString& intact = QStringLiteral("オブジェクトは変更されていません。"));
    // RunRecreate without the silent stop: how the run went, for a kind that says more after a
    // failure (the table's backup table). The execution window has been waited for.
    struct ApplyRun {
        bool clean = false;       // every batch ran and the check compared equal: committed
        FailedApply end;          // after a failure: how its transaction ended
        bool lossesShown = false; // failed on the check's difference, named in a box
    };
    ApplyRun RunApply(TObjectSession* session, const QStringList& lines, QWidget* main, bool compare,
                      const QString& intact);
    // Why the apply of these lines runs outside a transaction (a statement the server refuses
    // inside one), written into the execution log; empty: inside one. The kind's reason by default.
    virtual QString OutsideTransaction(const QStringList& lines) const
    {
        Q_UNUSED(lines);
        return m_kind.outsideTransaction;
    }
    // The check before COMMIT of a re-create (connection/recreate_check.h): what the apply drops,
    // by names. By default from the kind: a schema object under the name panel's names, a
    // principal, a schema, a login; Scope::None (nothing checked) for any other kind.
    virtual recreate::Target RecreateTarget();
    // The properties the user's change is meant to change (patterns over the property names),
    // left out of the comparison: by default what a source text states (a source page apply).
    virtual QStringList RecreateLeaveOut() const;
    // The properties the re-create is known to leave at another value (recreate::Expected): none
    // by default.
    virtual QList<recreate::Expected> RecreateExpected() const { return {}; }
    // The box that names each property the re-create would have lost (after the rollback).
    void ShowRecreateLosses(const recreate::Check& check);
    // Before a re-create that loses what no statement sets again: a box names each of `lost` as
    // what re-creating the `kind` ("インデックス", "制約", …) loses; いいえ stops the apply before
    // anything is sent, はい lets the check before COMMIT leave their properties out.
    void AskBeforeLosing(const QString& kind, const QList<table::UncarriedSetting>& lost);
    // The statements of the re-create being run (for RecreateLeaveOut).
    const QStringList& RecreateLines() const { return m_recreateLines; }
    // Runs the reads an apply makes before it sends anything; a database error there passes on
    // with the line that the object was not changed.
    void ReadBeforeChange(const std::function<void()>& read);
    // True when the delete statement runs outside a transaction (commit first, AutoTran after).
    virtual bool DeleteOutsideTransaction() const { return false; }
    // The run of a delete the user has confirmed, under the wait cursor (outside a transaction
    // when `outside`); when it succeeds, the box that says so and the window closes. An error
    // reaches the standard error box and the window stays.
    void RunDelete(const std::function<void()>& run, bool outside);
    // The name under which the apply's statements leave an existing object when it is another than
    // the window's (a source page that creates it under a new name); "" when they keep the name.
    // Read before anything is sent; after a run that went through, the window takes the name
    // (ShowAppliedName) before it reads the object again.
    virtual QString NameAfterApply() const;
    // The schema under which they leave it when it is another (a view's source page that creates
    // it in another schema); "" when they keep the schema. Read and taken as NameAfterApply.
    virtual QString SchemaAfterApply() const;
    // The schema and name an existing object has (`now`) and those the apply leaves it under
    // (`after`), for a kind whose source page's CREATE may give it others (view, sequence,
    // synonym); nothing for the others. NameAfterApply and SchemaAfterApply are read from it.
    struct AppliedNames {
        source::ModuleName now, after;
    };
    virtual std::optional<AppliedNames> NamesAfterApply() const { return std::nullopt; }
    // A member of the table the check reads (RecreateTarget) that the apply leaves under the name
    // NameAfterApply gives (an index or key renamed on its source page): the check compares it
    // under its former name, and the target keeps its own. None (an empty name) by default.
    virtual recreate::MemberRename RecreateMemberRename() const { return {}; }
    // The name panel, caption and task button take `name` (and `schema`) for the object that
    // exists under it now; nothing for "".
    void ShowAppliedName(const QString& name, const QString& schema = {});
    // True when the apply drops the existing object and creates it anew: the run goes inside a
    // transaction that a failing batch rolls back, so that the object stays as it was. The frame
    // also takes every script of an existing object that drops something (ScriptDropsObject) as
    // a re-create, so a kind need not say it.
    virtual bool RecreatesObject() const { return false; }
    // Sets Modified on a change of the control (kinds connect their own controls).
    void TrackChanges(QWidget* control);
    // Adds a page at the end of the page control that `frame` fills, `margin` pixels in; the
    // page is named `name` and its tab says `title`. Returns the page.
    QWidget* AddFramePage(const QString& name, const QString& title, QWidget* frame, int margin = 0);

    // `database` when the window's text writes the switch to it (SwitchWanted of
    // tables/define_text.h for the window or its script), else "".
    QString SwitchDatabase(const QString& database) const;

    // Writes the script of the loaded window to the stream (the body of GetScript before its
    // final abort).
    void WriteScriptTo(QIODevice& stream, const QString& newSchema = {}, const QString& newName = {});
    QString NewSchema, NewObjectName;

    // The drop-down lists of the name panel: the databases, the schemas of the chosen database.
    void cmbDatabaseDropDown();
    void cmbSchemaDropDown();


    // Held through a kind's load of its controls: `filling` is true while it lasts; at its
    // end, by whatever way out, it is false again and the window is unmodified.
    class FillScope {
    public:
        FillScope(TfrmDefine* window, bool& filling) : m_window(window), m_filling(filling) { m_filling = true; }
        ~FillScope();
        FillScope(const FillScope&) = delete;
        FillScope& operator=(const FillScope&) = delete;

    private:
        TfrmDefine* m_window;
        bool& m_filling;
    };

private:
    QStringList m_recreateLines; // the statements of the re-create being run
    QStringList m_lossesAccepted; // the properties of what the user said はい to losing (AskBeforeLosing)
    bool m_applySavepoint = false; // the running apply set its savepoint inside an open transaction
    quint64 m_applySerial = 0;     // the session's transaction serial the savepoint was set in
    bool m_earlierLost = false;    // the work before the apply in its transaction is gone
    class EscapeRestoresEdits;
    void BuildFrame();
    void pagObjectChanging(int from, int to);
    void DoCompile();

    std::unique_ptr<db::Query> qrySQL; // completion look-ups of the window's editors
    DefineKind m_kind;
    DefineArgs m_args;
    bool m_scriptMode = false;
    bool m_started = false;
    bool m_newShown = false; // the window showed a new object (ChangedIsNew)
    int m_page = 0;
    bool m_changingPage = false;
};

} // namespace qv
