/*
 * Shows and edits a database file group with its files, or one database file, as a grid on the
 * definition page. ShowData fills the grid from the catalog and takes a snapshot of it. Input then
 * gathers the current rows and the snapshot, and the script functions of filegroup_text turn them
 * into create, alter, drop or delete statements. The kind chosen at construction fixes the
 * columns, so cells are addressed by Field and a field the kind lacks reads as empty. File groups
 * also get a page listing the objects stored in them, which can be opened or dropped from there.
 * The constructor builds the controls before it calls Start.
 */
#include "objects/filegroup_window.h"

#include "objects/object_name.h"
#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_actions.h"
#include "connection/object_session.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/column_texts.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "tables/definition_registry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace qv {

using namespace filegroup;

// When set, these two stand in for the modal dialogs: CheckBoxHook for the confirmation box with
// check boxes, FolderHook for the folder prompt. FolderHook follows the contract of AskFolder,
// where no value means cancelled and an empty string means accepted without text.
std::function<int(const QString&, int, const CheckList&)> TfrmTBS::CheckBoxHook;
std::function<std::optional<QString>(QWidget*, const QString&)> TfrmTBS::FolderHook;

namespace {

// Every code other than FileGroupKind is taken as the file kind. The constructor applies the same
// rule to m_fileKind, and the two must stay alike, or the base class would work with another
// object type than the grid.
DefineKind TbsKind(int tabImage)
{
    DefineKind k;
    k.windowClass = &TfrmTBS::staticMetaObject;
    k.objType = tabImage == FileGroupKind ? FileGroupKind : filegroup::FileKind;
    k.word = tabImage == FileGroupKind ? QStringLiteral("FILEGROUP") : QStringLiteral("FILE");
    k.settingsKey = QStringLiteral("TBS");
    k.menuTitle = QStringLiteral("ファイル情報(&O)");
    k.hasSchema = false;
    k.hasSource = true;
    k.commitAroundDDL = true;
    k.outsideTransaction = QStringLiteral(
        "ALTER DATABASE はトランザクション内で実行できないため、この変更はトランザクションの外で実行しました。");
    return k;
}

const QString FolderTitle = QStringLiteral("ファイル作成先を選択して下さい。");

// Keeps cancel and a blank answer apart: cancel gives no value, while OK on an empty line gives an
// empty string, which grdFileEditButtonClick replaces with the proposed folder.
std::optional<QString> AskFolder(QWidget* parent, const QString& defaultFolder)
{
    std::unique_ptr<QDialog> dlg = TfrmTBS::FolderDialog(parent, defaultFolder);
    if (dlg->exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg->findChild<QLineEdit*>(QStringLiteral("txtFolder"))->text().trimmed();
}

// Rows of the usage bar in a row of any height: the bar keeps its 12-pixel height, centred.
int BarTop(const QRect& rect) { return rect.top() + qMax(0, (rect.height() - 17) / 2); }

} // namespace

// Only builds the dialog; the caller runs it and owns it. The controls are children of the dialog
// and go with it.
std::unique_ptr<QDialog> TfrmTBS::FolderDialog(QWidget* parent, const QString& defaultFolder)
{
    auto dlg = std::make_unique<QDialog>(parent);
    dlg->setWindowTitle(FolderTitle);
    auto* layout = new QVBoxLayout(dlg.get());
    auto* note = new QLabel(QStringLiteral("ファイルはサーバー上に作成されます。サーバーのファイルシステムはこのコンピューターの"
                                           "ものとは別なので、ここから参照することはできません。\n"
                                           "サーバー上の既存のフォルダーのパスを入力して下さい。"),
                            dlg.get());
    note->setWordWrap(true);
    auto* edit = new QLineEdit(defaultFolder, dlg.get());
    // AskFolder finds the line edit by this object name and uses the result unchecked, so the two
    // names must change together.
    edit->setObjectName(QStringLiteral("txtFolder"));
    edit->setMinimumWidth(420);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg.get(), &QDialog::reject);
    layout->addWidget(note);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    return dlg;
}

TfrmTBS::TfrmTBS(QObject* owner, const QString& database, const QString& objectName, int tabImage, TOpenMode mode)
    : TfrmTBS(owner, database, objectName, tabImage, mode, false)
{
}

// m_columns is computed from m_fileKind, and members are initialised in the order the class
// declares them, so m_fileKind has to be declared before m_columns.
TfrmTBS::TfrmTBS(QObject* owner, const QString& database, const QString& objectName, int tabImage, TOpenMode mode,
                 bool scriptMode)
    : TfrmDefine(owner, TbsKind(tabImage), DefineArgs{database, QString(), objectName, mode}, scriptMode),
      m_fileKind(tabImage == FileGroupKind ? FileGroupKind : filegroup::FileKind),
      m_columns(Columns(m_fileKind))
{
    setObjectName(QStringLiteral("frmTBS"));

    grdFile = new TqvStringGrid(tabDefine);
    grdFile->setObjectName(QStringLiteral("grdFile"));
    grdFile->SetGridMode(TqvGridEditorMode::geAccess);
    grdFile->SetGridOptions(grdFile->GridOptions() | goTabs | goColSizing);
    grdFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows are at least 17 pixels high and grow with the font: a font height of 12 gives 16 and so
    // 17, a height of 20 gives 24.
    grdFile->SetDefaultRowHeight(qMax(17, grdFile->fontMetrics().height() + 4));
    auto* defineLayout = new QVBoxLayout(tabDefine);
    defineLayout->setContentsMargins(0, 0, 0, 0);
    defineLayout->addWidget(grdFile);
    grdFile->OnSelectCell = [this](int c, int r) { return SelectCell(c, r); };
    grdFile->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString&) { SetEditText(c, r); };
    grdFile->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState) { DrawCell(p, c, r, rect); };
    grdFile->OnGetPickListitems = [this](int c, int, QStringList& items) { PickList(c, items); };
    grdFile->OnEditButtonClick = [this] { Guard([this] { grdFileEditButtonClick(); }); };
    // Sizes and growth amounts are whole numbers.
    grdFile->OnShowEditor = [this](TqvStringGrid*, int c, int, TqvInplaceEditor* editor) {
        // The validator refuses only the decimal point. The editor can arrive here with the
        // validator of the column edited before, so it is taken off again for other columns;
        // otherwise a path such as "f1.ndf" could not be typed.
        const bool whole = c == Column(Field::Size) || c == Column(Field::Growth);
        if (whole && !editor->validator())
            editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^.]*")), editor));
        else if (!whole && editor->validator())
            editor->setValidator(nullptr);
    };

    // Only a file group gets this page. Code shared by both kinds therefore tests tabContents
    // before it uses the page or its list.
    if (m_fileKind == FileGroupKind) {
        tabContents = new QWidget(pagObject);
        tabContents->setObjectName(QStringLiteral("tabContents"));
        lstObject = new TqvListView(tabContents);
        lstObject->setObjectName(QStringLiteral("lstObject"));
        lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
        lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Three captions for four texts: ShowContents also stores the parent table as a fourth
        // text, which ItemOf reads back for indexes and keys.
        lstObject->setHeaderLabels({QStringLiteral("オブジェクト名"), QStringLiteral("所有者"), QStringLiteral("タイプ")});
        lstObject->header()->resizeSection(0, 200);
        lstObject->header()->resizeSection(1, 100);
        lstObject->header()->resizeSection(2, 120);
        auto* contentsLayout = new QVBoxLayout(tabContents);
        contentsLayout->setContentsMargins(0, 0, 0, 0);
        contentsLayout->addWidget(lstObject);
        pagObject->addTab(tabContents, QStringLiteral("格納オブジェクト"));
        mnuContents = new QMenu(lstObject);
        popOpen = mnuContents->addAction(imgMain(17), QStringLiteral("開く(&O)"));
        popDel = mnuContents->addAction(imgMain(41), QStringLiteral("削除(&D)"));
        connect(popOpen, &QAction::triggered, this, [this] { Guard([this] { popOpenClick(); }); });
        connect(popDel, &QAction::triggered, this, [this] { Guard([this] { popDelClick(); }); });
        lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(lstObject, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { mnuContents->popup(lstObject->viewport()->mapToGlobal(pos)); });
        connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { Guard([this] { popOpenClick(); }); });
        lstObject->installEventFilter(this);
    }

    // The window's own delete: the files, and on request the file group.
    disconnect(actDelete, &QAction::triggered, this, nullptr);
    // The disconnect above drops the connections this action already had to this window, so one
    // trigger runs one delete.
    connect(actDelete, &QAction::triggered, this, [this] { DeleteObject(); });
    // Another database's list: the name typed for the old one no longer applies.
    cmbDatabase->OnDropDown = [this] {
        cmbDatabaseDropDown();
        txtName->clear();
    };

    // The order matters: InitGrid creates the columns with their default widths, ApplyColumnWidths
    // then replaces these with the saved ones, and Start comes when grid and pages are complete.
    InitGrid();
    ApplyColumnWidths();
    Start();
}

// Gives -1 for a field the kind has no column for. Cell and SavedCell turn that into an empty text
// and SetCell into no action, so loading, checking and scripting can name every field for both
// kinds.
int TfrmTBS::Column(Field f) const { return int(m_columns.indexOf(f)); }

QString TfrmTBS::Database() const { return NameInWindow(*this, cmbDatabase->currentText()); }
QString TfrmTBS::GroupName() const { return NameInWindow(*this, txtName->text()); }

QString TfrmTBS::Cell(Field f, int row) const
{
    const int c = Column(f);
    return c < 0 ? QString() : grdFile->Cells(c, row);
}

// Reads the snapshot that ShowData takes with Save, not the text now in the grid.
QString TfrmTBS::SavedCell(Field f, int row) const
{
    const int c = Column(f);
    return c < 0 ? QString() : grdFile->SaveCells(c, row);
}

void TfrmTBS::SetCell(Field f, int row, const QString& value)
{
    if (const int c = Column(f); c >= 0)
        grdFile->SetCells(c, row, value);
}

void TfrmTBS::InitGrid()
{
    // The layout of the kind is set once; column widths the user changed stay.
    if (grdFile->ColCount() == m_columns.size() && grdFile->FixedRows() == 1)
        return;
    grdFile->SetColCount(int(m_columns.size()));
    grdFile->SetRowCount(2);
    grdFile->SetFixedRows(1);
    grdFile->SetFixedCols(0);
    for (int c = 0; c < m_columns.size(); ++c) {
        grdFile->SetCells(c, 0, Header(m_columns.at(c)));
        grdFile->SetColWidths(c, DefaultWidth(m_columns.at(c)));
    }
}

// A column given a list style here needs a case in PickList, which supplies its items. The
// ellipsis on the path leads to grdFileEditButtonClick.
void TfrmTBS::SetEditStyles()
{
    for (int c = 0; c < m_columns.size(); ++c) {
        TqvGridEditStyle style = TqvGridEditStyle::geSimple;
        switch (m_columns.at(c)) {
        case Field::Path: style = TqvGridEditStyle::geEllipsis; break;
        case Field::Type:
        case Field::Unit: style = TqvGridEditStyle::geDropList; break;
        case Field::FileGroup: style = TqvGridEditStyle::gePickList; break;
        default: break;
        }
        grdFile->SetEditStyles(c, style);
    }
}

// Modes other than define, data and source open the stored objects page, or the definition page
// for a file, which has no such page.
QWidget* TfrmTBS::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omDefine:
    case omData: return tabDefine;
    case omSource: return tabSource;
    default: return tabContents ? tabContents : tabDefine;
    }
}

QList<QWidget*> TfrmTBS::ExistingOnlyPages()
{
    QList<QWidget*> pages{tabSource};
    if (tabContents)
        pages << tabContents;
    return pages;
}

// True also for an existing object when its script is written as text or its source page is in
// front, because both show a full create script. Input passes the result on as addFileGroup, which
// decides whether the script starts with ADD FILEGROUP.
bool TfrmTBS::IsCreate() const { return IsNew() || SourceMode == smText || SourcePageActive(); }

// Collects current and saved rows separately, because their counts differ once a file is added.
// With two loaded files the snapshot has four rows (header, two files, blank), so saved gets three
// entries. Typing a third file makes the grid five rows, so rows gets four, the last one blank.
ScriptInput TfrmTBS::Input() const
{
    ScriptInput in;
    in.kind = m_fileKind;
    in.database = Database();
    in.name = GroupName();
    in.addFileGroup = IsCreate();
    const auto row = [this](int r, bool saved) {
        const auto cell = [&](Field f) { return saved ? SavedCell(f, r) : Cell(f, r); };
        FileRow f;
        f.name = cell(Field::Name);
        f.path = cell(Field::Path);
        f.type = cell(Field::Type);
        f.fileGroup = cell(Field::FileGroup);
        f.size = cell(Field::Size);
        f.growth = cell(Field::Growth);
        f.unit = cell(Field::Unit);
        f.maximum = cell(Field::Max);
        return f;
    };
    for (int r = 1; r < grdFile->RowCount(); ++r)
        in.rows << row(r, false);
    for (int r = 1; r < grdFile->SaveRowCount(); ++r)
        in.saved << row(r, true);
    return in;
}

QStringList TfrmTBS::GetSourceCreate() const { return CreateScript(Input()); }

QStringList TfrmTBS::GetSourceAlter() const { return AlterScript(Input()); }

QStringList TfrmTBS::GetSourceDrop()
{
    QStringList groupFiles;
    const ScriptInput in = Input();
    if (m_fileKind == FileGroupKind) {
        // The names come from the server and not from the grid, so unsaved edits do not change
        // which files the drop script lists. The statement switches database first, since a file
        // group's files are read in their own database.
        groupFiles = db::ColumnTexts(Session(), Session()->Use(in.database) + GroupFilesSql(in.name), {});
    }
    // The source page always gets the "use" header. Script text gets it by option: 0 always, 1
    // only when the object's database is not the connection's current one, other values never.
    // Azure connections get none. Without a connection window the current database counts as
    // empty, so option 1 writes the header for any named database.
    bool header = SourceMode == smShow;
    if (SourceMode == smText) {
        IConnectionWindow* conn = OwnerForm();
        const bool azure = conn && conn->IsAzure();
        const QString current = conn ? conn->DataBase() : QString();
        header = !azure && (ScriptOption.Database == 0 || (ScriptOption.Database == 1 && in.database != current));
    }
    return DropScript(in, groupFiles, header);
}

void TfrmTBS::ShowData(bool isDrop)
{
    WaitCursor cursor;
    m_loading = true;
    // Ends the loading state in a destructor, so it also happens when a catalog read throws. If
    // m_loading stayed true, SetEditText would ignore all later typing.
    struct Done {
        TfrmTBS* w;
        ~Done()
        {
            w->m_loading = false;
            w->SetModified(false);
        }
    } done{this};
    InitGrid();
    grdFile->Clear();
    if (!IsNew()) {
        TObjectSession* s = Session();
        // The values must match the parameters FileSql writes, in order: the name first, then from
        // version 9 the database. With DBVer 8 only the name is passed, with 9 both.
        QStringList params{GroupName()};
        if (s->DBVer > 8)
            params << Database();
        int r = 1;
        // The file window has its one row.
        db::ForEachRowUntil(
            s->OpenSQL(s->Use(Database()) + FileSql(s->DBVer, m_fileKind), params),
            [&r, this] { return m_fileKind != FileGroupKind && r > 1; },
            [&](const db::DataSet& row) {
                const ShownFile shown = ShowFile(FileFromCatalog(db::RowStrings(row)));
                // r is the row being filled and row 0 is the header, so r + 1 rows are needed: the
                // third file goes to row 3 and needs four rows.
                if (grdFile->RowCount() <= r)
                    grdFile->SetRowCount(r + 1);
                SetCell(Field::Name, r, shown.row.name);
                SetCell(Field::Path, r, shown.row.path);
                SetCell(Field::Type, r, shown.row.type);
                SetCell(Field::FileGroup, r, shown.row.fileGroup);
                SetCell(Field::Size, r, shown.row.size);
                SetCell(Field::Growth, r, shown.row.growth);
                SetCell(Field::Unit, r, shown.row.unit);
                SetCell(Field::Max, r, shown.row.maximum);
                SetCell(Field::Used, r, shown.used);
                SetCell(Field::Usage, r, shown.usage);
                ++r;
            });
        if (m_fileKind == FileGroupKind) {
            // One blank row follows the files: a new file is typed there.
            grdFile->SetRowCount(r + 1);
            for (int c = 0; c < grdFile->ColCount(); ++c)
                grdFile->SetCells(c, r, QString());
        }
    }
    // Set after the rows are filled and before the selection is placed, so the cell selected below
    // already has its editor style.
    SetEditStyles();
    // The snapshot first: the select-cell rules tell loaded rows from new ones by it.
    grdFile->Save();
    grdFile->SetRow(1);
    grdFile->SetCol(0);
    // Called directly so that the editing option fits the first cell even if the selection was
    // already there and did not move.
    SelectCell(grdFile->Col(), grdFile->Row());
    // An editor left open would show the text before the load; the grid hides only an editor
    // on screen, and a window being built is not on screen yet.
    grdFile->SetEditorMode(false);
    if (QWidget* editor = grdFile->InplaceEditor())
        editor->hide();
    // Comes after the load because both scripts are built from the grid's cells through Input.
    if (SourcePageActive() && SourceMode == smShow)
        SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
    cmbDatabase->Save();
    txtName->Save();
}

// Never refuses a selection. Instead it switches the grid's editing option on or off for the cell,
// so read-only cells can still be reached. The header and positions outside the columns leave the
// option as it is.
bool TfrmTBS::SelectCell(int c, int r)
{
    if (c < 0 || c >= m_columns.size() || r < 1)
        return true;
    // The snapshot's last row is the blank one, so that row and those added later count as new.
    // With two loaded files SaveRowCount is 4, making rows 1 and 2 loaded and row 3 onwards new.
    // In the file window, with a header and one row, row 1 counts as new as well, which is why the
    // loaded type is passed on too.
    const bool newRow = r >= grdFile->SaveRowCount() - 1;
    const bool editable = CellEditable(m_columns.at(c), newRow, SavedCell(Field::Type, r), Cell(Field::Type, r));
    if (editable) {
        grdFile->SetGridOptions(grdFile->GridOptions() | goEditing);
    } else {
        grdFile->SetEditorMode(false);
        grdFile->SetGridOptions(grdFile->GridOptions() & ~unsigned(goEditing));
    }
    return true;
}

// Runs for edits by the user; the guard on m_loading keeps ShowData's own filling from adding rows
// or marking the window modified.
void TfrmTBS::SetEditText(int c, int r)
{
    if (m_loading)
        return;
    // Keeps one blank row at the end of a file group's grid: text in the last row appends the next
    // one. Spaces alone do not count. CheckDefinition skips the blank row and DeleteObject leaves
    // out the last row, so both fit this layout.
    if (m_fileKind == FileGroupKind && r == grdFile->RowCount() - 1 && !grdFile->Cells(c, r).trimmed().isEmpty()) {
        grdFile->SetRowCount(grdFile->RowCount() + 1);
        for (int col = 0; col < grdFile->ColCount(); ++col)
            grdFile->SetCells(col, grdFile->RowCount() - 1, QString());
    }
    // A log file belongs to no file group, so choosing the log type clears a group picked earlier.
    // DrawCell greys that cell to match.
    if (Cell(Field::Type, r) == LogText)
        SetCell(Field::FileGroup, r, QString());
    grdFile->viewport()->update();
    // Once set, the modified state stays: typing the old text back does not clear it, only a new
    // load or another explicit reset does.
    SetModified(Modified() || grdFile->IsChanged());
    actCompile->setEnabled(Modified() || SourcePageActive());
}

void TfrmTBS::PickList(int c, QStringList& items)
{
    if (c < 0 || c >= m_columns.size())
        return;
    switch (m_columns.at(c)) {
    case Field::Type: items = {DataText, LogText}; break;
    case Field::FileGroup:
        // The server is asked only while the list is empty; later openings of the pick list reuse
        // the names already read.
        if (FFileGroup.isEmpty()) {
            // The file groups of the window's database, whatever the shared session is in.
            Session()->GetFileGroup(FFileGroup, Database());
            Session()->dmSQLServer->qryGeneral->Close();
        }
        items = FFileGroup;
        break;
    case Field::Unit: items = {PercentText, MbText}; break;
    default: break;
    }
}

// Adds to the grid's own drawing in two places: the file group cell of a log file is greyed out,
// and the usage column shows a bar in place of its number. All other cells return without drawing.
void TfrmTBS::DrawCell(QPainter& p, int c, int r, const QRect& rect)
{
    if (r < 1 || c < 0 || c >= m_columns.size())
        return;
    const Field f = m_columns.at(c);
    if (f == Field::FileGroup && m_fileKind != FileGroupKind && Cell(Field::Type, r) == LogText) {
        p.fillRect(rect, palette().color(QPalette::Button));
        return;
    }
    // A row without a path has no file behind it, such as the blank row at the end, so it gets no
    // bar.
    if (f != Field::Usage || Cell(Field::Path, r).isEmpty())
        return;
    // The usage as a bar: a silver frame, the used part in blue.
    p.save();
    p.fillRect(rect, palette().color(QPalette::Base));
    // BarTop centres a 17-pixel band in the row. In a 25-pixel row starting at y 0 it gives (25 -
    // 17) / 2 = 4, which puts the frame's corners at y 6 and 17 and those of the filled part at 8
    // and 15.
    const int top = BarTop(rect);
    // QRect::right() is the last pixel inside the rectangle, so one is added to get the exclusive
    // edge, and the rectangles below subtract it again. A cell from 0 with width 100 gives right()
    // 99 and an edge of 100.
    const int right = rect.right() + 1;
    const QColor silver(192, 192, 192);
    p.setPen(silver);
    p.setBrush(silver);
    p.drawRect(QRect(QPoint(rect.left(), top + 2), QPoint(right - 1, top + 13)));
    const int value = grdFile->Cells(c, r).trimmed().toInt();
    if (value > 0) {
        p.setPen(Qt::blue);
        p.setBrush(Qt::blue);
        // The value is per mille, so it is capped at 1000 to keep the blue part inside the frame.
        // Text that is no number reads as 0 and draws the empty frame.
        const int edge = UsageBarRight(rect.left(), right, qMin(value, 1000));
        p.drawRect(QRect(QPoint(rect.left(), top + 4), QPoint(edge - 1, top + 11)));
    }
    p.restore();
}

// Asks for a server folder, proposing the server's installation folder, and writes the resulting
// file path into the current cell. Cancelling leaves the cell as it was.
void TfrmTBS::grdFileEditButtonClick()
{
    QString folder;
    {
        WaitCursor cursor;
        try {
            db::Query* q = Session()->OpenSQL(InstallFolderSql());
            if (!q->Eof())
                folder = q->Fields().at(0)->AsString().trimmed();
            q->Close();
        } catch (const EAbort&) {
            // An abort must go on to the caller; it is caught ahead of the general handler so that
            // it is not dropped there as a failed read.
            throw;
        } catch (const std::exception& e) {
            // Reading the server's registry needs rights the login may lack: the folder is
            // then typed without a proposal.
            DropError("filegroup: install folder", e);
            // The exception skipped the Close in the try block, so the shared query is closed
            // here.
            Session()->dmSQLServer->qryGeneral->Close();
        }
    }
    pagObject->setCurrentWidget(tabDefine);
    const std::optional<QString> chosen = FolderHook ? FolderHook(this, folder) : AskFolder(this, folder);
    if (!chosen)
        return;
    // A blank answer means the proposed folder. If that could not be read either, the base stays
    // empty.
    const QString base = chosen->isEmpty() ? folder : *chosen;
    const int r = grdFile->Row();
    QString path = base;
    // The file name comes from the row in a file group and from the window's name field for a
    // single file. With the name "f1" the file is "f1.ndf" in a file group, and "f1.mdf" or
    // "f1.ldf" in the file window, depending on the type. Without a name the path is the folder
    // alone.
    if (m_fileKind == FileGroupKind) {
        if (!Cell(Field::Name, r).trimmed().isEmpty())
            path = FilePathInFolder(m_fileKind, base, Cell(Field::Name, r), QString());
    } else if (!GroupName().trimmed().isEmpty()) {
        path = FilePathInFolder(m_fileKind, base, GroupName(), Cell(Field::Type, r));
    }
    grdFile->SetEditText(grdFile->Col(), r, path);
    grdFile->UpdateEditor();
}

// Checks the grid only while the definition page is in front, because on the source page the typed
// text is what runs. For each missing entry the cell is selected before the warning, so the user
// sees where it belongs.
void TfrmTBS::CheckDefinition()
{
    if (!DefinePageActive())
        return;
    bool entries = false;
    const auto fail = [this](Field f, int r, const QString& text) {
        grdFile->SetRow(r);
        grdFile->SetCol(Column(f));
        Warn(text, grdFile);
    };
    for (int r = 1; r < grdFile->RowCount(); ++r) {
        if (m_fileKind == FileGroupKind) {
            // A file group row counts as blank only if all these cells are empty or spaces, so the
            // trailing row is skipped while a half-filled one is still checked. The file window
            // has no such exception: its one row must be complete.
            bool blank = true;
            for (Field f : {Field::Name, Field::Path, Field::Size, Field::Growth, Field::Unit, Field::Max, Field::Used,
                            Field::Usage})
                blank = blank && Cell(f, r).trimmed().isEmpty();
            if (blank)
                continue;
        }
        entries = true;
        if (m_fileKind == FileGroupKind && Cell(Field::Name, r).trimmed().isEmpty())
            fail(Field::Name, r, QStringLiteral("データファイル名を指定して下さい。"));
        if (Cell(Field::Path, r).trimmed().isEmpty())
            fail(Field::Path, r, QStringLiteral("ファイルパスを指定して下さい。"));
        if (m_fileKind != FileGroupKind) {
            if (Cell(Field::Type, r).trimmed().isEmpty())
                fail(Field::Type, r, QStringLiteral("種別を指定して下さい。"));
            // Only data files need a file group, since SetEditText empties that cell for log
            // files.
            if (Cell(Field::Type, r) == DataText && Cell(Field::FileGroup, r).trimmed().isEmpty())
                fail(Field::FileGroup, r, QStringLiteral("ファイルグループを指定して下さい。"));
        }
    }
    // A file group may be created without files, but only after a yes; any other answer ends the
    // action through Abort.
    if (m_fileKind == FileGroupKind && !entries &&
        Box(QStringLiteral("データファイルの入力がありません。\r\nファイルグループを新規作成しますか？"),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        Abort();
}

// The source page's lines are taken as they stand, including the user's changes. Otherwise a new
// object gets the create script and an existing one only its differences from the snapshot.
QStringList TfrmTBS::GetDDL()
{
    if (SourcePageActive())
        return SourceLines();
    return IsCreate() ? GetSourceCreate() : GetSourceAlter();
}

QStringList TfrmTBS::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

void TfrmTBS::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database = Database();
    // Neither file groups nor files belong to a schema, so the caller's value is cleared.
    schema.clear();
    name = GroupName();
}

int TfrmTBS::CheckBox(const QString& text, int flags, const CheckList& checks)
{
    return CheckBoxHook ? CheckBoxHook(text, flags, checks) : ShowCheckMessageBox(text, flags, checks);
}

// An object not yet created has nothing to delete. The confirmation starts on No, and for a file
// group it offers a check box to drop the group along with its files; left unticked, only the
// files go.
void TfrmTBS::DeleteObject()
{
    if (IsNew())
        return;
    bool dropFileGroup = false;
    CheckList checks;
    // The check item holds a pointer to dropFileGroup, so the variable has to outlive the box; the
    // delete run below then reads the user's choice from it.
    if (m_fileKind == FileGroupKind)
        checks << CheckItem{QStringLiteral("ファイルグループも削除する"), &dropFileGroup};
    if (CheckBox(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) !=
        IDYES)
        return;
    // ALTER DATABASE cannot run inside a user transaction.
    RunDelete(
        [&] {
            QStringList files;
            // Stops before the trailing blank row: with two files the grid has four rows and the
            // loop takes 1 and 2. The file window's single row yields no names here, and
            // DeleteScript works from the name in Input.
            for (int r = 1; r < grdFile->RowCount() - 1; ++r)
                files << TypedName(Cell(Field::Name, r));
            Session()->ExecuteSQL(DeleteScript(Input(), files, dropFileGroup), false);
        },
        true);
}

void TfrmTBS::PageShown()
{
    // The stored objects are read each time their page comes to the front, not when the window
    // loads, so a window opened on its definition does not pay for that query.
    if (tabContents && pagObject->currentWidget() == tabContents) {
        SetModified(false);
        ShowContents();
    }
}

bool TfrmTBS::eventFilter(QObject* watched, QEvent* e)
{
    // Enter opens, Delete drops the selected objects (not while a caption is edited).
    if (watched == lstObject && e->type() == QEvent::KeyPress && !lstObject->isPersistentEditorOpen(lstObject->currentItem())) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guard([this] { popOpenClick(); });
            // Returning true consumes the key, so the list does not handle it a second time.
            return true;
        }
        if (key == Qt::Key_Delete) {
            Guard([this] { popDelClick(); });
            return true;
        }
    }
    return TfrmDefine::eventFilter(watched, e);
}

// ---- stored objects

void TfrmTBS::ShowContents()
{
    // The query runs only while the page is in front.
    if (!tabContents || pagObject->currentWidget() != tabContents)
        return;
    WaitCursor cursor;
    IMainWindow* main = MainWindow();
    lstObject->clear();
    if (main)
        main->SetLoopMessage(0, 0);
    const bool progress = qvOption.Progress;
    // Without the progress option the list is not redrawn until every row is in, which is faster
    // for large groups; with it, each added row is painted at once.
    if (!progress)
        lstObject->setUpdatesEnabled(false);
    // Puts back the default message and turns list updates on again even if the query throws;
    // otherwise the list would stay frozen.
    struct Restore {
        TfrmTBS* w;
        IMainWindow* main;
        ~Restore()
        {
            if (main)
                main->SetDefMessage();
            w->lstObject->setUpdatesEnabled(true);
        }
    } restore{this, main};
    TObjectSession* s = Session();
    db::ForEachRowUntil(
        s->OpenSQL(ContentsSql(s->DBVer, Database(), qvOption.ShowSysObj), {GroupName()}),
        [] { return EscapePressed(); },
        [&](const db::DataSet& row) {
            const auto text = [&row](const char* name) {
                return row.FieldByName(QString::fromLatin1(name))->AsString();
            };
            const ContentItem item = ContentFromRecord(text("OBJECT_TYPE"), text("OBJECT_TYPE_DESC"),
                                                       text("OBJECT_NAME"), text("SCHEMA_NAME"),
                                                       text("PARENT_OBJECT_NAME"));
            // The order of the texts is relied on by ItemOf: schema, type name and parent become
            // columns 1 to 3. The numeric type goes into the user data, since the visible text
            // does not carry it.
            QTreeWidgetItem* it = lstObject->AddItem(item.name, {item.schema, item.typeName, item.parent});
            it->setIcon(0, imgMain(item.type));
            it->setData(0, Qt::UserRole, item.type);
            if (progress)
                lstObject->viewport()->repaint();
        });
    lstObject->SortItems();
}

namespace {
// Rebuilds the item from what ShowContents stored in the row. Each row carries all its data
// itself, so sorting the list or removing rows needs no second list kept in step.
ContentItem ItemOf(QTreeWidgetItem* it)
{
    ContentItem item;
    item.type = it->data(0, Qt::UserRole).toInt();
    item.name = it->text(0);
    item.schema = it->text(1);
    item.typeName = it->text(2);
    item.parent = it->text(3);
    return item;
}

// The selected rows of the contents list, in list order.
QList<QTreeWidgetItem*> SelectedRows(const QTreeWidget* list)
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            items << list->topLevelItem(i);
    return items;
}

// The main window's default message back when a loop over the rows ends.
struct DefMessageOnExit {
    IMainWindow* main;
    ~DefMessageOnExit()
    {
        if (main)
            main->SetDefMessage();
    }
};
} // namespace

void TfrmTBS::popOpenClick()
{
    const QList<QTreeWidgetItem*> selected = lstObject->selectedItems();
    if (selected.isEmpty())
        return;
    IMainWindow* main = MainWindow();
    IConnectionWindow* conn = OwnerForm();
    const DefMessageOnExit reset{main};
    const QList<QTreeWidgetItem*> items = SelectedRows(lstObject);
    for (int i = 0; i < items.size(); ++i) {
        if (EscapePressed())
            break;
        if (main)
            main->SetLoopMessage(i + 1, int(items.size()));
        const ContentItem item = ItemOf(items.at(i));
        QWidget* w = conn ? conn->OpenObject(item.type, Database(), item.schema, item.name, qvOption.OpenMode, false,
                                             0, item.parent)
                          : nullptr;
        if (main) {
            if (w)
                main->AddChildWindow(w);
            main->RecentObjectCheck(item.type, Database(), item.schema, item.name, item.parent);
        }
        // Deselects each row once it has been handled, so after Escape the rows still selected are
        // the ones not yet opened.
        items.at(i)->setSelected(false);
    }
}

void TfrmTBS::popDelClick()
{
    const QList<QTreeWidgetItem*> items = SelectedRows(lstObject);
    if (items.isEmpty())
        return;
    bool ignoreErrors = qvOption.DelErr;
    if (CheckBox(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                 {CheckItem{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors}}) != IDYES)
        return;
    // The choice to ignore errors is remembered only after a yes; a cancelled box leaves the
    // option unchanged.
    qvOption.DelErr = ignoreErrors;
    IMainWindow* main = MainWindow();
    const DefMessageOnExit reset{main};

    // The rows as the delete run sees them; the run drops in passes so that an object that
    // failed because of another one removed later is tried again.
    QList<actions::Row> rows;
    // rows is built in the order of items, so one index addresses the same object in both. The
    // drop hook and the handling of out.deleted depend on this.
    for (QTreeWidgetItem* it : items) {
        const ContentItem item = ItemOf(it);
        actions::Row r;
        r.name = item.name;
        r.type = item.type;
        r.sub = {Database(), item.schema, item.typeName, item.parent};
        rows << r;
    }
    TObjectSession* s = Session();
    const int dbVer = s->DBVer;
    actions::DeleteHooks hooks;
    hooks.escape = [] { return EscapePressed(); };
    hooks.progress = [main](int i, int n) {
        if (main)
            main->SetLoopMessage(i, n);
    };
    hooks.drop = [&](const actions::Row& r) {
        // The position is worked out from the address of r inside rows. This holds only if the run
        // passes references to the elements of this very list, not copies, and rows is not changed
        // meanwhile.
        QTreeWidgetItem* it = items.at(&r - rows.constData());
        lstObject->scrollToItem(it);
        const ContentItem item = ItemOf(it);
        const QString sql = ContentDropStatement(item, dbVer);
        // A kind that cannot be dropped here gives an empty statement. Throwing makes it a failure
        // of this row; otherwise the object would count as deleted although nothing ran.
        if (sql.isEmpty())
            throw Exception(QStringLiteral("この種類のオブジェクトはここから削除できません。"));
        s->ExecuteSQL(s->Use(Database()) + sql);
    };
    hooks.session = s->dmSQLServer->Connection;
    const actions::DeleteOutcome out = actions::RunDelete(rows, ignoreErrors, hooks);
    // Dropped objects leave the list before any outcome is reported, so the list is right even
    // when the run ended early. Deleting a tree item also takes it out of the tree, and the
    // remaining pointers in items stay valid.
    for (int idx : out.deleted)
        delete items.at(idx);
    if (out.error) {
        // The deletion ends at the first error: shown with the server's text.
        HandleException(out.error);
        return;
    }
    if (out.stopped)
        return;
    // Failures passed over during the run are listed together. The success message below is
    // reached only without an error, a stop or a failure.
    if (!out.failures.isEmpty()) {
        Box(actions::DeleteFailureText(rows, out.failures), MB_OK | MB_ICONERROR);
        return;
    }
    Box(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
}

// ---- window settings

void TfrmTBS::ApplyColumnWidths()
{
    // Windows made only to write a script neither read nor save widths; SaveWindowSettings has the
    // same check.
    if (ScriptMode())
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsKey(), true))
        return;
    // The file group and the file window share the key but not their columns: widths saved by
    // the other kind (or by a version that did not say which) would put a file's path into the
    // narrow name column.
    if (reg.GetInteger(QStringLiteral("KIND"), 0) != m_fileKind)
        return;
    // A column without a saved value keeps the width it has, as that is passed as the default.
    for (int c = 0; c < grdFile->ColCount(); ++c)
        grdFile->SetColWidths(c, reg.GetInteger(QStringLiteral("COL%1").arg(c), grdFile->ColWidths(c)));
}

void TfrmTBS::LoadWindowSettings()
{
    TfrmDefine::LoadWindowSettings();
    // Before the grid exists only the base settings are loaded; the constructor applies the widths
    // itself after InitGrid.
    if (grdFile)
        ApplyColumnWidths();
}

void TfrmTBS::SaveWindowSettings()
{
    TfrmDefine::SaveWindowSettings();
    if (ScriptMode())
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsKey(), true))
        return;
    // Widths are stored by position, not by field, so changing the order in Columns would give
    // saved widths to the wrong columns.
    for (int c = 0; c < grdFile->ColCount(); ++c)
        reg.WriteInteger(QStringLiteral("COL%1").arg(c), grdFile->ColWidths(c));
    // Marks whose widths these are. Both kinds write to the same values, so after a file window
    // has saved, a file group window opens with its default widths, and the other way round.
    reg.WriteInteger(QStringLiteral("KIND"), m_fileKind);
}

void TfrmTBS::GetScript(IConnectionWindow* owner, const QString& database, const QString& objectName, int objectType,
                        QIODevice& stream)
{
    // The window is built in script mode and never shown by this function. The unique_ptr frees it
    // on the way out, also when writing fails.
    std::unique_ptr<TfrmTBS> w(new TfrmTBS(owner ? owner->connectionWidget() : nullptr, database, objectName,
                                           objectType, omDefine, true));
    w->WriteScriptTo(stream);
    // The function ends through Abort even after a successful write, so a caller must expect that
    // and not a normal return.
    Abort();
}

void RegisterFileGroupWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmTBS", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        // A request without an object type opens as a file group.
        return new TfrmTBS(owner, r.database, r.name, r.tabImage ? r.tabImage : ObjType::FileGroup, r.mode);
    })
        .Opens({ObjType::FileGroup}, [](OpenRequest& r, const OpenContext&) { r.tabImage = ObjType::FileGroup; })
        .Script<TfrmTBS>({ObjType::FileGroup, ObjType::File})
        .Help("filegroup", {40600, 11800});
}

} // namespace qv
