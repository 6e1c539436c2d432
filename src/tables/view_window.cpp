/*
 * Shows a view's definition, builds its CREATE and DROP scripts and composes the statements an
 * apply sends. ShowData loads the catalog rows into the comment field and the column grid and
 * saves them as the baseline; Input gathers these controls for the script builders, so a load has
 * to come before a script. GetDDL chooses by the active page, and for the source it reads what the
 * drop would lose before it returns the list. The same class also runs invisibly in script mode,
 * where the data page is not initialised.
 */
#include "tables/view_window.h"

#include "connection/kept_grants.h"
#include "services/object_types.h"
#include "services/textfiles.h"
#include "tables/definition_registry.h"
#include "tables/excel_report_window.h"

#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/string_editor.h"
#include "editor/sqlmemo/qvmemo.h"
#include "connection/source_text.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "connection/dm_sqlserver.h"
#include "sql/explan_frame.h"
#include "sql/memo_frame.h"
#include "tables/cross_ref_frame.h"
#include "tables/data_page.h"
#include "tables/privileges_frame.h"
#include "tables/table_recreate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// Called while the base class is being constructed, so it is a free function that touches no
// member of the window.
DefineKind ViewKind()
{
    DefineKind k;
    k.windowClass = &TfrmView::staticMetaObject;
    k.objType = ObjType::View;
    k.word = QStringLiteral("VIEW");
    k.settingsKey = QStringLiteral("VIEW");
    k.menuTitle = QStringLiteral("VIEW(&O)");
    k.hasOutput = true;
    k.hasSchema = true;
    k.hasSource = true;
    return k;
}

// Shown when the column query returns no row and when no stored text is found and the view is not
// reported as encrypted.
const QString NotFound = QStringLiteral("オブジェクトが見つからないか、参照できませんでした。");

// The order matches the headers and widths set in the constructor. ColComment has to stay last:
// FitCommentColumn adds up the columns before it and gives it the rest.
enum GridCol { ColName = 0, ColType, ColLength, ColRequired, ColDefault, ColComment };

// Serves as a query parameter, where the whole quoted name is one value.
QString Bracketed(const QString& schema, const QString& name)
{
    return QuoteIdentifier(schema, true) + QStringLiteral(".") + QuoteIdentifier(name, true);
}
} // namespace

// This way in is always interactive; script mode is reached only through the private constructor
// below.
TfrmView::TfrmView(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                   TOpenMode mode, int defTopRecord)
    : TfrmView(owner, database, schema, objectName, mode, defTopRecord, false)
{
}

// Builds the pages first and starts the window last. With scriptMode set, the data page gets no
// initial state and the report list is not filled, so later code that touches the data page checks
// ScriptMode() first.
TfrmView::TfrmView(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                   TOpenMode mode, int defTopRecord, bool scriptMode)
    : TfrmDataObject(owner, ViewKind(), DefineArgs{database, schema, objectName, mode}, scriptMode, report::rtView)
{
    setObjectName(QStringLiteral("frmView"));
    m_defTopRecord = defTopRecord;

    // Definition page: the comment and the column grid.
    auto* define = new QVBoxLayout(tabDefine);
    define->setContentsMargins(4, 4, 4, 4);
    pnlFieldTop = new QWidget(tabDefine);
    pnlFieldTop->setObjectName(QStringLiteral("pnlFieldTop"));
    auto* top = new QHBoxLayout(pnlFieldTop);
    top->setContentsMargins(0, 0, 0, 0);
    lblComment = new QLabel(QStringLiteral("コメント"), pnlFieldTop);
    lblComment->setObjectName(QStringLiteral("lblComment"));
    txtComment = new TqvStrEdit(pnlFieldTop);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    top->addWidget(lblComment);
    top->addWidget(txtComment, 1);
    define->addWidget(pnlFieldTop);
    grdColumn = NewHeaderGrid(tabDefine, QStringLiteral("grdColumn"),
                              {QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                               QStringLiteral("必須"), QStringLiteral("省略時値"), QStringLiteral("コメント")});
    // Indexed by GridCol. The last width is only a starting value, which FitCommentColumn replaces
    // with 117 or more.
    const int widths[] = {180, 100, 100, 60, 100, 117};
    for (int c = 0; c < 6; ++c)
        grdColumn->SetColWidths(c, widths[c]);
    grdColumn->SetGridMode(TqvGridEditorMode::geAccess);
    grdColumn->SetEditStyles(ColRequired, TqvGridEditStyle::geViewCheckBox);
    grdColumn->SetEditStyles(ColComment, TqvGridEditStyle::geEllipsis);
    // Editing starts switched off; grdColumnSelectCell turns it on while a comment cell is
    // selected, so the catalog facts in the other columns stay read-only.
    grdColumn->SetGridOptions(grdColumn->GridOptions() & ~goEditing);
    grdColumn->OnSelectCell = [this](int c, int r) {
        grdColumnSelectCell(c, r);
        return true;
    };
    grdColumn->OnSetEditText = [this](TqvStringGrid*, int, int, const QString&) {
        // The flag is only raised here and never lowered; ShowData clears it after a load.
        if (grdColumn->IsChanged())
            SetModified(true);
        // On the Source page the apply stays available without a change, so the text can be run
        // again as it stands.
        actCompile->setEnabled(Modified() || SourcePageActive());
    };
    grdColumn->OnEditButtonClick = [this] { Guard([this] { grdColumnEditButtonClick(); }); };
    define->addWidget(grdColumn, 1);
    TrackChanges(txtComment);

    // The data page asks for its columns through this callback, which reads the grid at the time
    // of the call. Row 0 holds the headers, and rows without a name are skipped, such as the blank
    // row ShowData leaves for a new view.
    AddDataPage(datapage::Window::View, [this] {
        QList<datapage::Column> columns;
        for (int r = 1; r < grdColumn->RowCount(); ++r)
            if (!grdColumn->Cells(ColName, r).isEmpty())
                columns << datapage::Column{grdColumn->Cells(ColName, r), grdColumn->Cells(ColType, r),
                                             grdColumn->Cells(ColComment, r)};
        return columns;
    });
    if (!scriptMode)
        fraDataPage->InitState(defTopRecord, database, schema, objectName);
    // The plan page: the data page's condition panel comes above the plan while it is shown.
    tabExplan = new QWidget(pagObject);
    tabExplan->setObjectName(QStringLiteral("tabExplan"));
    auto* e = new QVBoxLayout(tabExplan);
    e->setContentsMargins(0, 0, 0, 0);
    splExplan = new QSplitter(Qt::Vertical, tabExplan);
    splExplan->setObjectName(QStringLiteral("splExplan"));
    splExplan->setChildrenCollapsible(false);
    fraExplan = new TfraExplan(splExplan);
    fraExplan->spl1->hide();
    fraExplan->OnMessage = [](const QString& text, int flags) { return Box(text, flags); };
    splExplan->addWidget(fraExplan);
    e->addWidget(splExplan);
    pagObject->addTab(tabExplan, QStringLiteral("実行計画"));

    AddGrantAndCrossPages();

    txtName->keys.autoSave = true;
    cmbSchema->keys.autoSave = true;
    // eventFilter watches these three for the loss of focus, which is when a new view's text
    // follows its name.
    for (QWidget* w : {static_cast<QWidget*>(txtName), static_cast<QWidget*>(cmbSchema),
                       static_cast<QWidget*>(cmbDatabase)})
        w->installEventFilter(this);
    if (scriptMode)
        SetObjType(ObjType::View);
    // Stays behind the building of the pages, because ShowData, ChangedIsNew and PageShown use
    // those controls without a null check.
    Start();
    if (!scriptMode)
        SetReportList();
}

// Takes its SELECT from the data page, so the plan belongs to the conditions entered there. With
// an empty SELECT the frame's text is emptied and no plan is requested.
void TfrmView::ShowPlan()
{
    TObjectSession* s = Session();
    fraExplan->SetConnection(s->dmSQLServer->Connection);
    fraExplan->SetSQL(fraDataPage->BuildDataSelect());
    if (fraExplan->SQL().isEmpty())
        return;
    fraExplan->ShowData();
}

QString TfrmView::Database() const { return ObjectDatabase(); }
QString TfrmView::Schema() const { return ObjectSchema(); }
QString TfrmView::Name() const { return ObjectName(); }

// An empty name wins over the mode: omData without a name still gives the Source page. Modes
// without a case of their own fall to the Definition page.
QWidget* TfrmView::PageForMode(TOpenMode mode)
{
    if (txtName->text().trimmed().isEmpty())
        return tabSource; // a new view is written on the Source page
    switch (mode) {
    case omSource: return tabSource;
    case omData: return tabData;
    case omCross: return tabCross;
    case omGrant: return tabGrant;
    default: return tabDefine;
    }
}

// The Definition page also needs an existing view but is not listed, because ChangedIsNew shows
// and hides it itself.
QList<QWidget*> TfrmView::ExistingOnlyPages() { return {tabData, tabExplan, tabGrant, tabCross}; }

// A window that is neither new nor modified after the base call counts as applied. Otherwise the
// data page's choice of columns is kept.
void TfrmView::Compile()
{
    TfrmDefine::Compile();
    if (!IsNew() && !Modified())
        fraDataPage->FShowFld.clear();
}

// The condition panel is a single widget shared by two pages. Inserting it into one splitter takes
// it out of the other, so a negative index means it has to be fetched back; when it is already in
// place it is left alone.
void TfrmView::PageShown()
{
    if (IsNew() || ScriptMode())
        return;
    if (pagObject->currentWidget() == tabData) {
        if (fraDataPage->splWhere->indexOf(fraDataPage->pnlWhere) < 0)
            fraDataPage->splWhere->insertWidget(0, fraDataPage->pnlWhere);
        fraDataPage->ShowPageData();
    } else if (pagObject->currentWidget() == tabExplan) {
        if (splExplan->indexOf(fraDataPage->pnlWhere) < 0) {
            splExplan->insertWidget(0, fraDataPage->pnlWhere);
            // The condition panel at index 0 keeps its height and the plan at index 1 takes the
            // extra space.
            splExplan->setStretchFactor(0, 0);
            splExplan->setStretchFactor(1, 1);
        }
        ShowPlan();
    }
}

// Moves a new view to the Source page before the base class updates the pages and before the
// Definition tab is hidden. Signals are blocked because this switch is not the user's and must not
// set off the work tied to a page change.
void TfrmView::ChangedIsNew()
{
    if (IsNew() && !ScriptMode()) {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentWidget(tabSource);
    }
    TfrmDefine::ChangedIsNew();
    actDataGenerate->setEnabled(!IsNew());
    if (!ScriptMode()) {
        // Hiding the current tab makes Qt select another one, so signals are blocked here as well.
        const QSignalBlocker block(pagObject);
        pagObject->setTabVisible(pagObject->indexOf(tabDefine), !IsNew());
    }
}

// Reloads the window from the catalog, or empties it for a new view. isDrop matters only on the
// Source page, where it selects the DROP script instead of the CREATE script.
void TfrmView::ShowData(bool isDrop)
{
    WaitCursor cursor;
    // Filling the controls can mark the window as modified. The destructor clears the mark on
    // every way out, including the early return for a new view and the exception raised by Abort.
    struct Done {
        TfrmView* w;
        ~Done() { w->SetModified(false); }
    } done{this};
    TObjectSession* s = Session();
    grdColumn->SetEditorMode(false);
    if (IsNew()) {
        if (SourceMode == smShow)
            SetSourceLines({});
        txtComment->clear();
        // The header row and one blank row.
        grdColumn->SetRowCount(2);
        for (int c = 0; c < 6; ++c)
            grdColumn->SetCells(c, 1, QString());
        // The empty state becomes the baseline, so whatever is typed afterwards counts as a
        // change.
        txtComment->Save();
        grdColumn->Save();
        m_savedComment.clear();
        return;
    }
    // Both catalog queries take the owner first and the name second.
    const QStringList params{Schema(), Name()};
    // A missing row becomes an empty list and so an empty head. Only missing columns, checked
    // below, mean that the view was not found.
    const view::ViewHead head = view::HeadFromCatalog(
        db::FirstRow(s, view::CommentQuery(s->DBVer, Database()), params, db::RowValues).value_or(QVariantList()));
    const QString comment = head.comment;
    txtComment->setText(comment);

    // The rows are collected before any cell is written, so when there are none the Abort leaves
    // the grid's cells as they were.
    QList<QVariantList> rows;
    db::ForEachRow(s, view::ColumnQuery(s->DBVer, Database()), params, [&rows](const db::DataSet& column) { rows << db::RowValues(column); });
    if (rows.isEmpty()) {
        Box(NotFound, MB_OK | MB_ICONERROR);
        Abort();
    }
    // Row 0 is the header: five columns give six rows, and catalog row i lands in grid row i + 1.
    grdColumn->SetRowCount(qMax(2, int(rows.size()) + 1));
    for (int c = 0; c < 6; ++c)
        grdColumn->SetCells(c, 1, QString());
    for (int i = 0; i < rows.size(); ++i) {
        // The head is passed along because an identity column shows the view's seed and increment
        // as its default.
        const view::ViewColumn c = view::ColumnFromCatalog(rows.at(i), s->DBVer, head);
        const int r = i + 1;
        grdColumn->SetCells(ColName, r, c.name);
        grdColumn->SetCells(ColType, r, c.type);
        grdColumn->SetCells(ColLength, r, c.length);
        // The column is drawn as a check box: "1" is the checked state and an empty cell the
        // unchecked one.
        grdColumn->SetCells(ColRequired, r, c.required ? QStringLiteral("1") : QString());
        grdColumn->SetCells(ColDefault, r, c.defaultText);
        grdColumn->SetCells(ColComment, r, c.comment);
    }
    grdColumn->SetTopRow(1);
    grdColumn->SetLeftCol(0);
    if (!ScriptMode())
        fraDataPage->RefillWhereGrid();
    // From here the loaded values are the baseline. GetDDL passes m_savedComment and the grid's
    // saved cells next to the current ones, so this has to follow the last cell written.
    txtComment->Save();
    grdColumn->Save();
    m_savedComment = comment;
    // Only the page in front is read from the server here, and only in the interactive source
    // mode; a script asks for its text through ScriptText.
    if (SourceMode == smShow) {
        if (SourcePageActive())
            SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
        else if (pagObject->currentWidget() == tabGrant)
            fraGrant->ShowData(Database(), Schema(), Name());
        else if (pagObject->currentWidget() == tabCross)
            fraCross->ShowData(Database(), Schema(), Name());
    }
    FitCommentColumn();
}

// Pairs each comment with the one last loaded. A row beyond the saved ones gets an empty saved
// comment. Blank rows are passed on too, so a caller that needs names has to skip them, as Input
// does for the header columns.
QList<view::ColumnComment> TfrmView::ColumnComments() const
{
    QList<view::ColumnComment> out;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        view::ColumnComment c;
        c.name = grdColumn->Cells(ColName, r);
        c.comment = grdColumn->Cells(ColComment, r);
        c.savedComment = r < grdColumn->SaveRowCount() ? grdColumn->SaveCells(ColComment, r) : QString();
        out << c;
    }
    return out;
}

// A shipped view from version 9 is read from the server's modules, any other view through
// ReadSource; a shipped view at version 8 therefore takes the second way. The switch to master is
// left out on Azure, where USE cannot change the database. When no text is found it shows a
// message and aborts, so callers get text or an exception.
QString TfrmView::ReadSourceText()
{
    TObjectSession* s = Session();
    // No row, or a NULL, converts to 0 and counts as not shipped.
    const bool shipped =
        db::FirstRow(s, view::ShippedQuery(Database(), Schema(), Name()), {}, db::RowValues).value_or(QVariantList()).value(0).toInt() == 1;
    std::optional<QString> text;
    bool encrypted = false;
    if (shipped && s->DBVer >= 9) {
        // System views keep their text in the server's own modules.
        const QString use = s->IsAzure ? QString() : s->Use(QStringLiteral("master"));
        // A row with NULL text counts as found and gives an empty text; only a missing row leaves
        // the optional unset and leads to the message below.
        if (const auto row = db::FirstRow(s, use + view::ShippedSourceQuery(), {Bracketed(Schema(), Name())}, db::RowValues))
            text = row->value(0).isNull() ? QString() : row->value(0).toString();
    } else {
        // Only this path can set the encrypted flag, so a failed read of a shipped view is
        // reported as not found.
        text = source::ReadSource(*s, Database(), Schema(), Name(), &encrypted);
    }
    if (!text) {
        Box(encrypted ? source::EncryptedSourceText(Schema(), Name()) : NotFound, MB_OK | MB_ICONERROR);
        Abort();
    }
    return *text;
}

// Collects what the CREATE and DROP builders need from the controls, the session and the script
// options. The comments are those now in the window, edited or not. The stored text is left empty
// for GetSourceCreate to fill, since a DROP script needs none.
view::ScriptInput TfrmView::Input()
{
    TObjectSession* s = Session();
    view::ScriptInput in;
    in.rule.scriptMode = SourceMode == smText;
    in.rule.databaseOption = ScriptOption.Database;
    in.rule.azure = s->IsAzure;
    in.rule.connectionDatabase = s->g_DataBase;
    // With an owning connection window its database replaces the session's for the decision about
    // the database switch.
    if (IConnectionWindow* conn = OwnerForm())
        in.rule.connectionDatabase = conn->DataBase();
    in.dbVer = s->DBVer;
    in.database = Database();
    in.schema = Schema();
    in.name = Name();
    in.copySchema = NewSchema;
    in.copyName = NewObjectName;
    in.exists = !IsNew();
    in.comment = txtComment->text();
    in.columns = ColumnComments();
    // In the window both header fields stay empty, so the stored header is shown unchanged unless
    // it is a copy.
    if (SourceMode == smText) {
        // A script names the view by the schema option and, by the view-column option, lists
        // its columns in the header.
        in.scriptName = GetSchemaPrefix(in.schema) + QuoteIdentifier(in.name);
        if (ScriptOption.ViewCol)
            for (const view::ColumnComment& c : in.columns)
                if (!c.name.trimmed().isEmpty())
                    in.headerColumns << c.name;
    }
    return in;
}

// Outside script mode the builder's text is returned directly. In script mode the module settings
// are wrapped around the CREATE part but must not come before the database switch, so the switch
// is taken off, the rest is wrapped, and the switch is put in front again.
QStringList TfrmView::GetSourceCreate()
{
    view::ScriptInput in = Input();
    in.source = ReadSourceText();
    if (SourceMode != smText)
        return view::CreateScript(in);
    // A script creates the view under the settings it was created with.
    const QStringList use = view::UseLines(in.rule, in.database);
    QStringList lines = view::CreateScript(in);
    // Relies on CreateScript beginning with exactly the lines of UseLines for the same rule and
    // database: with two switch lines the rest starts at index 2, with none it is the whole list.
    const QStringList create = lines.mid(use.size());
    return use + source::WithModuleSettings(create, source::ReadModuleFacts(*Session(), Database(), Schema(), Name()));
}

QStringList TfrmView::GetSourceDrop() { return view::DropScript(Input()); }

// Runs before the drop is sent, because the catalog rows it reads disappear with the view. Reads
// go to the loaded name and the statements to the new one: if dbo.v1 is loaded and the text
// creates sales.v1, the indexes are read from dbo.v1 and written for sales.v1. Indexes come before
// their properties and the owner before the permissions.
QStringList TfrmView::RestoreStatements(const source::Keep& keep, const QString& afterSchema, const QString& afterName)
{
    TObjectSession* s = Session();
    const QString go = QStringLiteral("go");
    const QString db = Database(), schema = Schema(), name = Name();
    // Where the statements put it back: the view as the text leaves it.
    const QString ws = afterSchema.isEmpty() ? schema : afterSchema, wn = afterName.isEmpty() ? name : afterName;
    QStringList out;
    // The view's triggers go with the drop: their scripts, taken now, create them again.
    QList<QPair<QString, QString>> triggers;
    // The query returns the trigger name first and its owner second; the pair is stored as owner,
    // then trigger.
    db::ForEachRow(s, view::TriggerListQuery(s->DBVer, db), {schema, name}, [&triggers](const db::DataSet& trigger) {
        triggers << qMakePair(trigger.Fields().at(1)->AsString(), trigger.Fields().at(0)->AsString());
    });
    // A trigger's script names the view it is on (and a trigger lives in its view's schema): on a
    // renamed view it would be created on a view that is gone. Nothing is sent.
    if ((ws != schema || wn != name) && !triggers.isEmpty()) {
        // The comparison above is exact, so a change in letter case alone also counts as a rename.
        QStringList named;
        for (const auto& [owner, trigger] : triggers)
            named << QStringLiteral("・") + QuoteIdentifier(owner, true) + u'.' + QuoteIdentifier(trigger, true);
        throw Exception(QStringLiteral("ビューの名前またはスキーマを変えると、次のトリガーを作り直せません。\r\n") +
                        named.join(QStringLiteral("\r\n")) +
                        QStringLiteral("\r\nトリガーを削除してから名前を変えてください。\r\nオブジェクトは変更されていません。"));
    }
    // An indexed view's indexes go with the drop: written back as they stand, the clustered first.
    QList<QVariantList> indexRows;
    // The raw rows are kept because they are used three times: to find the settings that would be
    // lost, to write the index lines and to name the holders of the properties.
    db::ForEachRow(s, table::IndexDefinitionQuery(s->DBVer, db, false, s->IsAzure), {schema, name},
                   [&indexRows](const db::DataSet& row) { indexRows << db::RowValues(row); });
    // What no CREATE INDEX sets again is named before anything is sent.
    QList<table::UncarriedSetting> lost;
    for (const table::CatalogIndex& index : table::IndexesFromRows(indexRows))
        lost << table::UncarriedSettings(index);
    AskBeforeLosing(QStringLiteral("ビュー"), lost);
    out << table::IndexLines(indexRows, QuoteIdentifier(ws) + u'.' + QuoteIdentifier(wn), s->DBVer);
    // Their extended properties, under VIEW, once they are there again.
    for (const table::CatalogIndex& index : table::IndexesFromRows(indexRows)) {
        // The holder is where the properties are read now, onto is where the statements put them.
        const source::PropertyHolder holder{source::Holder::Index, schema, name, index.name};
        const source::PropertyHolder onto{source::Holder::Index, ws, wn, index.name};
        for (const QString& p : source::KeepProperties(*s, db, holder, onto, {}))
            out << p << go;
    }
    if (!keep.owner.isEmpty())
        out << keep.owner << go; // before the permissions, which a change of owner drops
    for (const QString& p : keep.permissions)
        out << p << go;
    // Permissions on single columns, each where the new text still has its column.
    out << kept::ColumnRegrantText(s->DBVer, kept::ReadColumnGrants(*s, s->DBVer, db, schema, name), ws, wn, {}, true);
    QList<view::Property> props;
    db::ForEachRow(s, view::PropertyListQuery(s->DBVer, db), {schema, name}, [&props](const db::DataSet& property) {
        // Cell 0 is the column, and its NULL becomes an empty string, which Property takes as the
        // view itself. Cell 1 is the name, cell 2 the value, and the type columns start at 3.
        const QList<std::optional<QString>> cells = source::ExactTexts(property);
        props << view::Property{cells.value(0).value_or(QString()), cells.value(1).value_or(QString()),
                                source::PropertyValueAt(cells, 2, 3)};
    });
    for (const view::Property& p : props)
        out << view::RestorePropertyStatement(s->DBVer, ws, wn, p) << go;

    const ScriptContext context{s, dynamic_cast<TfrmObject*>(OwnerForm())};
    // They run right after the view, on this connection: always schema-qualified.
    const int savedOwner = ScriptOption.Owner;
    // The option is changed only for the trigger scripts. The guard puts it back even when a
    // failed trigger read throws out of the loop.
    const auto restoreOwner = qScopeGuard([savedOwner] { ScriptOption.Owner = savedOwner; });
    ScriptOption.Owner = qmAlways;
    for (const auto& [owner, trigger] : triggers) {
        QString failure;
        const QString text = ObjectScriptText(context, ObjType::Trigger, db, owner, trigger, &failure);
        if (!failure.isEmpty()) // the re-create would lose the trigger: it does not go ahead
            throw Exception(QStringLiteral("トリガー %1 のスクリプトを読み込めませんでした。\r\n").arg(trigger) + failure);
        if (text.trimmed().isEmpty())
            continue; // a trigger without a script is left out
        // Trailing blank lines are removed so that the test below sees the real last line: a
        // script ending in "GO" and an empty line gets no second separator.
        QStringList lines = source::TextLines(text);
        while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
            lines.removeLast();
        out << lines;
        if (lines.isEmpty() || lines.constLast().trimmed().compare(go, Qt::CaseInsensitive) != 0)
            out << go;
        // Its disabled state, order and properties: a read that fails stops the apply.
        for (const QString& stmt : source::ReadKeep(*s, source::Kind::Trigger, db, owner, trigger).Statements())
            out << stmt << go;
    }
    return out;
}

bool TfrmView::RecreatesObject() const { return SourcePageActive(); } // the source apply drops the view

source::ModuleName TfrmView::NameAfterCompile() const
{
    if (IsNew() || !SourcePageActive())
        return {Schema(), Name()};
    return source::NameAfterText(SourceLines().join(QLatin1Char('\n')), {Schema(), Name()});
}

// The first name is the one loaded, the second the one the apply leaves. They differ only when the
// Source page's text creates the view under another name or schema.
std::optional<TfrmDefine::AppliedNames> TfrmView::NamesAfterApply() const
{
    return AppliedNames{{Schema(), Name()}, NameAfterCompile()};
}

// Returns the statements for the active page, or an empty list for a page that applies nothing.
// For an existing view's source the order is drop, settings, text, settings back, restore. Nothing
// is sent while the list is being built, so every read still finds the old view, and an exception
// leaves it in place.
QStringList TfrmView::GetDDL()
{
    QStringList lines;
    if (DefinePageActive()) {
        return view::DefinitionStatements(Session()->DBVer, Schema(), Name(), txtComment->text(), m_savedComment,
                                          ColumnComments());
    }
    if (pagObject->currentWidget() == tabGrant) {
        fraGrant->GetSource(lines);
        return lines;
    }
    if (SourcePageActive()) {
        if (!IsNew())
            lines << GetSourceDrop();
        QStringList text = SourceLines();
        if (!IsNew() && !TrimWhiteSpace(text.join(QLatin1Char('\n'))).isEmpty()) {
            // The editor's last batch ends before what is put back.
            while (!text.isEmpty() && text.constLast().trimmed().isEmpty())
                text.removeLast();
            // Without this separator the statements that follow would belong to the view's own
            // batch.
            if (text.constLast().trimmed().compare(QStringLiteral("go"), Qt::CaseInsensitive) != 0)
                text << QStringLiteral("go");
            // What the drop loses, read before anything is sent; the text runs under the settings
            // the view was created with, the session's own back after it.
            TObjectSession* s = Session();
            // The text may create the view under another name or schema: the drop is of the loaded
            // view, what it loses goes onto the view as the text leaves it.
            const source::ModuleName after = NameAfterCompile();
            const source::Keep keep = source::ReadKeep(*s, source::Kind::View, Database(), Schema(), Name(), after.schema, after.name);
            const QStringList restore = RestoreStatements(keep, after.schema, after.name);
            QStringList settings, back;
            // CREATE VIEW has to be the first statement of its batch, so each setting is closed
            // with its own separator.
            for (const QString& set : keep.settings)
                settings << set << QStringLiteral("go");
            for (const QString& set : keep.settingsBack)
                back << set << QStringLiteral("go");
            // The restore part comes last because its statements name the view just created, and
            // after the settings back so that they run under the session's own settings.
            lines << settings << text << back << restore;
        } else {
            // A new view has nothing to put back, and blank text creates no view to put anything
            // onto.
            lines << text;
        }
        return lines;
    }
    return lines;
}

QStringList TfrmView::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

// The bare statement, without the database switch and existence test that GetSourceDrop adds.
QString TfrmView::DropStatement()
{
    return QStringLiteral("DROP VIEW ") + QuoteIdentifier(Schema()) + QStringLiteral(".") + QuoteIdentifier(Name());
}

// Turns editing on for the comment column only. On any other column the open cell editor is closed
// before the option is taken away.
void TfrmView::grdColumnSelectCell(int col, int row)
{
    (void)row;
    if (col == ColComment) {
        grdColumn->SetGridOptions(grdColumn->GridOptions() | goEditing);
    } else {
        grdColumn->SetEditorMode(false);
        grdColumn->SetGridOptions(grdColumn->GridOptions() & ~goEditing);
    }
}

// Edits the comment in the memo window. A cancelled or unchanged text leaves the cell and the
// modified mark alone; a changed one is written to the cell and marks the window, as the edit
// handler does for typed text.
void TfrmView::grdColumnEditButtonClick()
{
    const int r = grdColumn->Row();
    QString text = grdColumn->Cells(ColComment, r);
    bool nullChecked = false;
    if (TfrmMemo::ShowWindow(text, nullChecked, false, false) != QDialog::Accepted)
        return;
    if (text != grdColumn->Cells(ColComment, r)) {
        grdColumn->SetCells(ColComment, r, text);
        if (grdColumn->IsChanged())
            SetModified(true);
        actCompile->setEnabled(true);
    }
}

// Blank text is replaced by the template. Otherwise only the part that belongs to the field just
// left is exchanged: going from dbo to sales replaces the quoted dbo followed by a dot, while a
// new name is looked for behind a dot. The dot keeps a schema and a view of the same name apart.
// Leaving the database field changes nothing in existing text.
void TfrmView::txtNameExit(QWidget* left)
{
    if (!fraMemo)
        return;
    QStringList lines = SourceLines();
    if (TrimWhiteSpace(lines.join(QLatin1Char('\n'))).isEmpty()) {
        while (!lines.isEmpty() && TrimWhiteSpace(lines.constLast()).isEmpty())
            lines.removeLast();
        lines << view::Template(ObjectSchema(), ObjectName());
        fraMemo->txtSQL->Lines().Assign(lines);
        return;
    }
    bool changed = false;
    if (left == cmbSchema)
        changed = view::ReplaceFirst(lines, QuoteIdentifier(TypedName(cmbSchema->SaveValue)) + QLatin1Char('.'),
                                     QuoteIdentifier(ObjectSchema()) + QLatin1Char('.'));
    else if (left == txtName)
        changed = view::ReplaceFirst(lines, QLatin1Char('.') + QuoteIdentifier(TypedName(txtName->SaveValue)),
                                     QLatin1Char('.') + QuoteIdentifier(ObjectName()));
    if (changed)
        fraMemo->txtSQL->Lines().Assign(lines);
}

// Limited to a new view, since the text of an existing one must not follow these fields. The event
// is still passed to the base class, so the normal focus handling goes on.
bool TfrmView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && IsNew() &&
        (watched == txtName || watched == cmbSchema || watched == cmbDatabase))
        Guard([&] { txtNameExit(static_cast<QWidget*>(watched)); });
    return TfrmDefine::eventFilter(watched, event);
}

// Gives the comment column the width the others leave, but at least 117. With the starting widths
// the others take 540: a viewport of 800 gives 800 - 540 - 24 = 236, while one of 600 would give
// 36 and so gets 117.
void TfrmView::FitCommentColumn()
{
    int used = 0;
    for (int c = 0; c < ColComment; ++c)
        used += grdColumn->ColWidths(c);
    grdColumn->SetColWidths(ColComment, qMax(117, grdColumn->viewport()->width() - used - 24));
}

void TfrmView::resizeEvent(QResizeEvent* e)
{
    TfrmDefine::resizeEvent(e);
    FitCommentColumn();
}

// Builds the window in script mode, writes the script and always ends in Abort, so the exception
// is the normal end and not a sign of failure. The window is held by a unique_ptr, which destroys
// it while that exception unwinds.
void TfrmView::GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
{
    std::unique_ptr<TfrmView> w(new TfrmView(owner ? owner->connectionWidget() : nullptr, request.database,
                                             request.schema, request.name, omDefine, 0, true));
    w->WriteScriptTo(stream, request.newSchema, request.newName);
    Abort();
}

report::DefinitionFacts TfrmView::ReportFacts(bool withCross) { return report::ViewFacts(*this, withCross); }

void RegisterViewWindow(DefinitionRegistry& registry)
{
    // The factory takes the first record to show from the request; the Opens callback below copies
    // it there from the opening context.
    registry.Window("TfrmView", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmView(owner, r.database, r.schema, r.name, r.mode, r.topRecord);
    })
        .Opens({ObjType::View}, [](OpenRequest& r, const OpenContext& c) { r.topRecord = c.defTopRecord; })
        .Script<TfrmView>({ObjType::View})
        .Help("view");
}

} // namespace qv
