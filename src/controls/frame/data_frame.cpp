/*
 * Runs a SQL statement in one query and shows its result through two grids on the same data
 * source, one with a record per row and one with a record per column. SetSQL or SetRunSQL only
 * stores the statement; Prepare puts it into the query with its sort order, and Open runs it, so
 * these calls must come in that sequence. The query's open and close events lead to
 * qryDataAfterOpenClose, which brings buttons, menus, column widths and cell buttons in line with
 * the query. Writing to the rows depends on the edit button, the update table and what the query
 * itself answers in CanModify. After an open, post or delete, TransactionRule puts the connection
 * into the transaction state the option asks for.
 */
#include "controls/frame/data_frame.h"

#include "services/bound_keys.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"

#include "services/options.h"
#include "services/textfiles.h"
#include "services/wait_cursor.h"
#include "controls/export/insert_export.h"
#include "controls/grid/data_grid.h"
#include "controls/inputs/inputs.h"
#include "controls/string_editor.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Ctrl+0 (with Shift or Alt too) puts NULL in the cell.
constexpr Qt::Key kDataNullKey = Qt::Key_0;
QList<QKeySequence> dataFrameKeys() { return KeysWithModifiers({kDataNullKey}, Qt::ControlModifier, Qt::ShiftModifier | Qt::AltModifier); }
// A namespace-scope object, so the declaration is made during static initialization, before a
// frame exists; it is handed the function, not a finished list.
const WindowKeysDeclaration dataFrameKeysDeclared("TfraData", &dataFrameKeys);

// The text of an error as the user reads it (the driver's message for a database error).
QString ErrorMessage(const std::exception& e)
{
    // The program's own exceptions carry their text as a QString; the text of other exceptions is
    // read from what() as UTF-8.
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->message() : QString::fromUtf8(e.what());
}

// Sections of the column width file. The first holds one entry per column caption, the second a
// single entry under kAll, because the record-per-column grid has one default width.
const QString kColWidthV = QStringLiteral("COLWIDTH_V");
const QString kColWidthH = QStringLiteral("COLWIDTH_H");
const QString kAll = QStringLiteral("(ALL)");

// Icon of a tool button: the theme's icon, else a drawn letter.
QIcon toolIcon(const char* themeName, const QString& letter)
{
    // fromTheme gives a null icon when the theme lacks the name, and only then is the letter
    // drawn.
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (!icon.isNull())
        return icon;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 70, 130));
    p.setBrush(QColor(225, 235, 250));
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
    // inside the 16 by 16 pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pm);
}

// The types CellEditor opens in the memo dialog. setEditButtonStyles asks the same function, so a
// type added here gets both the dialog and its ellipsis button.
bool isTextField(db::FieldType t)
{
    return t == db::FieldType::String || t == db::FieldType::WideString || t == db::FieldType::Memo
        || t == db::FieldType::WideMemo;
}

QString fullOrEditText(db::Field* f)
{
    return f->AsString(); // memos give their whole text as well
}

} // namespace

// A static inside the function: one hook shared by the frames and created at the first call. The
// reference lets a caller install or remove it; while it is empty, showMessage uses the message
// box.
std::function<void(const QString&, TfraData::MessageKind)>& TfraData::MessageHook()
{
    static std::function<void(const QString&, MessageKind)> hook;
    return hook;
}

// When set, it answers the delete question of btnDelClick in place of the message box; true means
// go on.
std::function<bool(const QString&)>& TfraData::ConfirmHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

std::function<bool(QString&)>& TfraData::TableNameHook()
{
    static std::function<bool(QString&)> hook;
    return hook;
}

std::function<int(const QString&, bool&, bool&)>& TfraData::CopyQuestionHook()
{
    static std::function<int(const QString&, bool&, bool&)> hook;
    return hook;
}

void TfraDataOwner::FrameReload(TfraData& frame) { frame.ReadAgain(); }

// An installed hook takes the message and no box appears. A kind other than Warning or Error gets
// the information icon.
void TfraData::showMessage(const QString& text, MessageKind kind)
{
    if (MessageHook()) {
        MessageHook()(text, kind);
        return;
    }
    ShowMessageBox(text, kind == MessageKind::Warning ? MB_ICONWARNING
                         : kind == MessageKind::Error ? MB_ICONERROR
                                                      : MB_ICONINFORMATION);
}

// The order of the steps matters: the layout needs scrButton from createTools, and the closing
// qryDataAfterOpenClose call touches the buttons, menu actions and both grids, so these must exist
// by then.
TfraData::TfraData(TfraDataOwner* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("fraData"));
    qryData = new db::Query(this);
    qryTemp = new db::Query(this);
    // TitleClick parks the bind values in this second query while Prepare replaces the statement
    // text of qryData.
    qryTemp->SetEscapeExpand(false);
    dsrTableData = new db::DataSource(this);
    dsrTableData->SetDataSet(qryData);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    createTools();
    layout->addWidget(scrButton);

    grdData1 = new TqvDBGridV(this);
    grdData1->setObjectName(QStringLiteral("grdData1"));
    grdData2 = new TqvDBGridH(this);
    grdData2->setObjectName(QStringLiteral("grdData2"));
    layout->addWidget(grdData1, 1);
    layout->addWidget(grdData2, 1);

    QFont dataFont(qvOption.DataFontName, qvOption.DataFontSize);
    dataFont.setFixedPitch(true);
    dataFont.setStyleHint(QFont::Monospace);
    for (TqvDataGrid* g : {static_cast<TqvDataGrid*>(grdData1), static_cast<TqvDataGrid*>(grdData2)}) {
        g->SetGridFont(dataFont);
        g->SetOptions(g->Options() | dgMultiSelect);
        g->OnTitleClick = [this](TGridItem* item) {
            // The field's own index is preferred to the item's position, because TitleClick turns
            // it into the number of a result column. The position serves only an item without a
            // field.
            db::Field* f = item ? item->Field() : nullptr;
            TitleClick(f ? f->Index() : (item ? item->Index() : 0));
        };
        g->OnDblClick = [this] { DoubleClick(); };
        g->OnEditButtonClick = [this] { CellEditor(); };
        g->OnKeyDown = [this](QKeyEvent* e) {
            // Shift and Alt are not looked at, so Ctrl+0 works with either of them as well,
            // matching the declared keys.
            if ((e->modifiers() & Qt::ControlModifier) && e->key() == kDataNullKey)
                NullKey();
        };
        g->OnDrawItemCell = [this, g](QPainter& p, const QRect& r, int idx, TGridItem* item, TGridDrawState st) {
            paintCell(g, p, r, idx, item, st);
        };
        // Qt delivers the context menu event of a scroll area to its viewport, so the filter has
        // to sit there; eventFilter compares against the same two viewports.
        g->viewport()->installEventFilter(this);
    }
    // The width of a run of DataColWidthH letters "A" in the data font. It is a starting value
    // that applyColumnWidths may replace with a stored width.
    grdData2->SetDefaultColWidth(QFontMetrics(dataFont).horizontalAdvance(QString(qvOption.DataColWidthH, QLatin1Char('A'))));

    dtpInputDate = new QDateTimeEdit(this);
    dtpInputDate->setObjectName(QStringLiteral("dtpInputDate"));
    dtpInputDate->setCalendarPopup(true);
    dtpInputDate->hide();
    connect(dtpInputDate, &QDateTimeEdit::editingFinished, this, &TfraData::dtpInputDateCloseUp);

    createMenus();

    // A re-read, a re-sort or a re-open runs the statement where it first ran, and its rows are
    // written to the database they were read from, wherever the shared session is by then.
    qryData->SetStaysInDatabase(true);
    // Open and ReadAgain call the same method themselves, so it can run twice for one opening. It
    // therefore has to set states from the query and must not toggle anything.
    qryData->AfterOpen = [this](db::DataSet&) { qryDataAfterOpenClose(); };
    qryData->AfterClose = [this](db::DataSet&) { qryDataAfterOpenClose(); };
    qryData->BeforeClose = [this](db::DataSet&) { qryDataBeforeClose(); };
    qryData->AfterPost = [this](db::DataSet&) { TransactionRule(); };
    qryData->AfterDelete = [this](db::DataSet&) { TransactionRule(); };

    // setChecked does not emit clicked, so btnUpdateClick is not run by this.
    btnUpdate->setChecked(qvOption.UpdateMode);
    btnUpdate->setEnabled(true);
    // Called for its side effects: it flips m_gridType from its initial value, shows the matching
    // grid and gives both grids their data source.
    btnGridTypeClick();
    qryDataAfterOpenClose();
}

// The query's handlers capture this frame, so they are taken off first; otherwise a close during
// destruction would call into a half-destroyed object. With BeforeClose gone, destroying the frame
// does not save column widths, only an earlier close does.
TfraData::~TfraData()
{
    qryData->AfterOpen = nullptr;
    qryData->AfterClose = nullptr;
    qryData->BeforeClose = nullptr;
    grdData1->SetDataSource(nullptr);
    grdData2->SetDataSource(nullptr);
}

void TfraData::createTools()
{
    scrButton = new QScrollArea(this);
    scrButton->setObjectName(QStringLiteral("scrButton"));
    scrButton->setFrameShape(QFrame::NoFrame);
    scrButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrButton->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrButton->setWidgetResizable(true);
    scrButton->setFocusPolicy(Qt::StrongFocus);
    tolLeft = new QToolBar(scrButton);
    tolLeft->setObjectName(QStringLiteral("tolLeft"));
    tolLeft->setOrientation(Qt::Vertical);
    tolLeft->setIconSize(QSize(16, 16));
    tolLeft->setContentsMargins(0, 0, 0, 0);
    scrButton->setWidget(tolLeft);

    auto add = [this](QToolButton*& b, const char* name, const QString& hint, const char* icon, const QString& letter) {
        b = new QToolButton(tolLeft);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(toolIcon(icon, letter));
        b->setAutoRaise(true);
        // A widget in a QToolBar is shown or hidden through the action addWidget returns, not
        // through the widget itself, so the action is kept for SetButtonVisible and ButtonVisible.
        m_buttonActions.insert(b, tolLeft->addWidget(b));
    };
    add(btnUpdate, "btnUpdate", QStringLiteral("結果を編集可能にする"), "document-edit", QStringLiteral("E"));
    btnUpdate->setCheckable(true);
    add(btnGridType, "btnGridType", QStringLiteral("出力方向変更"), "transform-rotate", QStringLiteral("⇄"));
    // The helper is passed on so that buttons made there are registered in m_buttonActions the
    // same way; their place is before the first separator.
    createExportTools(add);
    btnS1 = tolLeft->addSeparator();
    add(btnIns, "btnIns", QStringLiteral("レコードの挿入"), "list-add", QStringLiteral("+"));
    add(btnDel, "btnDel", QStringLiteral("レコードの削除"), "list-remove", QStringLiteral("−"));
    btnS2 = tolLeft->addSeparator();
    add(btnFirst, "btnFirst", QString(), "go-first", QStringLiteral("«"));
    add(btnPrev, "btnPrev", QString(), "go-previous", QStringLiteral("◀"));
    add(btnNext, "btnNext", QString(), "go-next", QStringLiteral("▶"));
    add(btnLast, "btnLast", QString(), "go-last", QStringLiteral("»"));

    // The scroller pages through the buttons when the frame is lower than the tool bar; its
    // scroll bar then comes beside the buttons instead of over them.
    tolLeft->setMinimumHeight(tolLeft->sizeHint().height());
    // At least 28 pixels, more if the tool bar asks for it: a hint of 26 gives 28, a hint of 34
    // gives 34.
    const int toolWidth = qMax(24 + 4, tolLeft->sizeHint().width());
    scrButton->setFixedWidth(toolWidth);
    QScrollBar* bar = scrButton->verticalScrollBar();
    // A maximum above 0 means the buttons do not fit. With a tool width of 28 and a scroll bar
    // hint of 14 the scroller becomes 42 wide, and it returns to 28 once the maximum is 0 again.
    connect(bar, &QScrollBar::rangeChanged, scrButton, [this, bar, toolWidth](int, int max) {
        scrButton->setFixedWidth(toolWidth + (max > 0 ? bar->sizeHint().width() : 0));
    });
    connect(btnUpdate, &QToolButton::clicked, this, &TfraData::btnUpdateClick);
    connect(btnGridType, &QToolButton::clicked, this, &TfraData::btnGridTypeClick);
    connect(btnIns, &QToolButton::clicked, this, &TfraData::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfraData::btnDelClick);
    connect(btnFirst, &QToolButton::clicked, this, &TfraData::btnFirstClick);
    connect(btnPrev, &QToolButton::clicked, this, &TfraData::btnPrevClick);
    connect(btnNext, &QToolButton::clicked, this, &TfraData::btnNextClick);
    connect(btnLast, &QToolButton::clicked, this, &TfraData::btnLastClick);
}

void TfraData::createMenus()
{
    popRecord = new QMenu(this);
    popRecord->setObjectName(QStringLiteral("popRecord"));
    mnuIns = popRecord->addAction(QStringLiteral("レコードの挿入(&I)"), this, &TfraData::btnInsClick);
    mnuCopy = popRecord->addAction(QStringLiteral("レコードのコピー(&C)"), this, [this] {
        if (TqvDataGrid* g = VisibleGrid())
            g->CopyToClipboard();
    });
    mnuPaste = popRecord->addAction(QStringLiteral("レコードの貼り付け(&V)"), this, [this] {
        grdData1->SetEditorMode(true);
        if (TqvDataGrid* g = VisibleGrid())
            g->PasteFromClipboard();
    });
    mnuDel = popRecord->addAction(QStringLiteral("レコードの削除(&D)"), this, &TfraData::btnDelClick);

    popColumn = new QMenu(this);
    popColumn->setObjectName(QStringLiteral("popColumn"));
    // SelectedIndex is worked out as the menu opens, before an action can be chosen, because the
    // copy, sort and aggregate actions read it.
    connect(popColumn, &QMenu::aboutToShow, this, &TfraData::popColumnPopup);
    mnuEditCopy = popColumn->addAction(QStringLiteral("項目名をコピー(&C)"), this, &TfraData::mnuEditCopyClick);
    mnuSort = popColumn->addAction(QStringLiteral("並び替え(&S)"), this, &TfraData::mnuSortClick);
    mnugroup = popColumn->addMenu(QStringLiteral("集計情報を表示(&T)"));
    mnuCount = mnugroup->addAction(QStringLiteral("件数(&C)"), this, [this] { Aggregate(AggregateKind::Count); });
    mnuSum = mnugroup->addAction(QStringLiteral("合計(&S)"), this, [this] { Aggregate(AggregateKind::Sum); });
    mnuAverage = mnugroup->addAction(QStringLiteral("平均(&A)"), this, [this] { Aggregate(AggregateKind::Average); });
    mnuMax = mnugroup->addAction(QStringLiteral("最大(&M)"), this, [this] { Aggregate(AggregateKind::Max); });
    mnuMin = mnugroup->addAction(QStringLiteral("最小(&N)"), this, [this] { Aggregate(AggregateKind::Min); });
}

// Decides by m_gridType and not by isVisible(), so the answer also holds while the whole frame is
// hidden.
TqvDataGrid* TfraData::VisibleGrid() const
{
    return m_gridType ? static_cast<TqvDataGrid*>(grdData1) : static_cast<TqvDataGrid*>(grdData2);
}

// Stores the text only: the query keeps its old statement and rows until Prepare runs. The sort is
// dropped because its column number belongs to the old result.
void TfraData::SetSQL(const QString& sql)
{
    m_sql = sql;
    m_sort.clear();
    m_desc = false;
    qryData->SetStatementDatabase({}); // a new statement runs where the session is
}

// Sets a statement and derives the table its rows are written to. In a SQL window "SELECT * FROM
// dbo.t1 x" gives the table [dbo].[t1]; a SELECT over several tables sets ask and leaves the table
// empty. With sortsByStatement false there is no table either, and TitleClick sorts the rows
// already read.
void TfraData::SetRunSQL(const QString& sql, bool sortsByStatement)
{
    SetSQL(sql);
    m_sortInMemory = !sortsByStatement;
    QString table;
    if (sortsByStatement && OwnerKind() == FrameOwnerKind::SQLWindow) {
        bool ask = false;
        const QString name = exporting::InsertTableFromSql(sql, &ask);
        if (!ask)
            table = exporting::QuoteTableName(name);
    }
    qryData->SetKeyRequired(!table.isEmpty()); // rows are written back by their key
    qryData->SetUpdateTableName(table);
    const bool editable = btnUpdate->isChecked();
    qryData->SetReadOnly(!editable);
    setEditOptions(editable);
}

// The key requirement follows the table: a name sets both, an empty name clears both.
void TfraData::SetUpdateTable(const QString& table)
{
    const QString quoted = table.isEmpty() ? QString() : exporting::QuoteTableName(table);
    qryData->SetKeyRequired(!quoted.isEmpty());
    qryData->SetUpdateTableName(quoted);
}

// Only a table window keeps the names. For other owners the list stays empty, so no title gets the
// key colour.
void TfraData::SetPrimary(const QStringList& names)
{
    m_primary.clear();
    if (OwnerKind() == FrameOwnerKind::TableWindow)
        m_primary = names;
}

void TfraData::SetConnection(db::Connection* c)
{
    qryData->SetConnection(c);
    qryTemp->SetConnection(c);
}

// With TempDir "/tmp/qv", database "sales" and table "t1" this is "/tmp/qv/" followed by the safe
// form of "sales.t1.ini". SafeFileName gets the name alone, so the directory's slashes are
// untouched. An empty TempDir leaves a relative name.
QString TfraData::ColumnWidthFileName() const
{
    QString dir = qvOption.TempDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + SafeFileName(m_dbName + QLatin1Char('.') + m_tableName + QStringLiteral(".ini"));
}

// Both grids are set, also the hidden one, so changing the output direction keeps the editing
// mode. Switching off also ends the editor mode of each grid.
void TfraData::setEditOptions(bool editable)
{
    for (TqvDataGrid* g : {static_cast<TqvDataGrid*>(grdData1), static_cast<TqvDataGrid*>(grdData2)}) {
        if (editable) {
            g->SetOptions(g->Options() | dgEditing | dgAlwaysShowEditor);
        } else {
            g->SetOptions(g->Options() & ~(dgEditing | dgAlwaysShowEditor));
            g->SetEditorMode(false);
        }
    }
}

// Leaves the query closed with its new text; the caller restores bind values if needed and then
// calls Open. Closing comes first, which lets qryDataBeforeClose store the widths of the old
// columns. The read-only state is taken afresh from the edit button.
void TfraData::Prepare()
{
    WaitCursor busy;
    qryData->Close();
    qryData->SQL().SetText(SortedStatement(m_sql, m_sort, m_desc));
    const bool editable = btnUpdate->isChecked();
    qryData->SetReadOnly(!editable);
    setEditOptions(editable);
}

// On failure the controls are brought in line with the query before the error goes on to the
// caller. On success the wait cursor ends with the inner block, ahead of the refresh.
void TfraData::Open()
{
    {
        WaitCursor busy;
        try {
            // Money columns come as the decimal text the layer keeps for every decimal value,
            // so the currency option needs no mapping rule here.
            qryData->Open();
        } catch (...) {
            qryDataAfterOpenClose();
            throw;
        }
    }
    qryDataAfterOpenClose();
}

// Reads the rows again without going through Prepare, so the statement text, including the sort in
// it, is left alone. Failures are treated as in Open.
void TfraData::ReadAgain()
{
    {
        WaitCursor busy;
        try {
            qryData->Requery();
        } catch (...) {
            qryDataAfterOpenClose();
            throw;
        }
    }
    qryDataAfterOpenClose();
}

// Sorts by a result column. m_sort holds its number counted from 1 as text: index 2 gives "3". The
// first click on a column sorts ascending, the next one on the same column descending, then
// ascending again; another column starts ascending.
void TfraData::TitleClick(int index)
{
    // Set even when the query is closed, because DoubleClick uses it to tell a title's double
    // click from a cell's.
    m_titleClicked = true;
    if (!qryData->Active())
        return;
    const QString k = QString::number(index + 1);
    if (m_sort != k) {
        m_sort = k;
        m_desc = false;
    } else {
        m_desc = !m_desc;
    }
    if (m_sortInMemory) {
        // Running the text again would not give this page back.
        WaitCursor busy;
        qryData->SortRecords(index, m_desc);
        return;
    }
    // Bind values entered for the statement survive the re-sort.
    qryTemp->SQL().SetText(qryData->SQL().Text());
    // The values are matched by position. qryTemp was just given the same text so that it has
    // parameters to receive them, and the loop stops at the shorter of the two lists.
    for (int i = 0; i < qryData->Params().Count() && i < qryTemp->Params().Count(); ++i)
        qryTemp->Params()[i].Assign(qryData->Params()[i]);
    try {
        Prepare();
        for (int i = 0; i < qryData->Params().Count() && i < qryTemp->Params().Count(); ++i)
            qryData->Params()[i].Assign(qryTemp->Params()[i]);
        Open();
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("ntext、text、image、geography、geometry、および xml 型の列は、ORDER BY 句では使用できません。")
                        + QLatin1Char('\n') + ErrorMessage(e),
                    MessageKind::Warning);
        // The message comes first, then the statement runs once more without a sort, so the user
        // still gets the rows. With m_sort empty, the next title click counts as a first click and
        // starts ascending. An error in this second run goes to the caller.
        m_sort.clear();
        Prepare();
        for (int i = 0; i < qryData->Params().Count() && i < qryTemp->Params().Count(); ++i)
            qryData->Params()[i].Assign(qryTemp->Params()[i]);
        Open();
    }
}

// Only visibility changes between the directions. Both grids stay on the same data source, so the
// current record is shared.
void TfraData::btnGridTypeClick()
{
    m_gridType = !m_gridType;
    grdData1->setVisible(m_gridType);
    grdData2->setVisible(!m_gridType);
    grdData1->SetDataSource(dsrTableData);
    grdData2->SetDataSource(dsrTableData);
    setEditButtonStyles();
}

// With AutoTran on, a transaction is started if none is open, so later changes wait for a commit
// made elsewhere. With it off, an open transaction is committed. Switching the option off while
// one is open therefore commits it at the next open, post or delete of this query.
void TfraData::TransactionRule()
{
    db::Connection* c = qryData->GetConnection();
    if (!c || !c->Connected())
        return;
    if (qvOption.AutoTran) {
        if (!c->InTransaction())
            c->StartTransaction();
    } else if (c->InTransaction()) {
        c->Commit();
    }
}

// The limit in pixels for a column without a stored width: with DataColWidthV at 30 and an "A" 8
// pixels wide it is 240.
int TfraData::DataColWidthLimit() const
{
    return QFontMetrics(grdData1->font()).horizontalAdvance(QString(qvOption.DataColWidthV, QLatin1Char('A')));
}

void TfraData::applyColumnWidths()
{
    if (!grdData1->DataSource())
        return;
    TDBGridColumns* cols = grdData1->Columns();
    // From 100 columns on, widths are left alone unless the option asks for them.
    // qryDataBeforeClose makes the same test, so widths that were not applied here do not
    // overwrite stored ones.
    if (cols->Count() >= 100 && !qvOption.Draw100ColOver)
        return;
    const int limit = DataColWidthLimit();
    const FrameOwnerKind kind = OwnerKind();
    // Paired with EndUpdate on the last line; a return added in between would leave the columns in
    // update mode.
    cols->BeginUpdate();
    // Stored widths are looked up by database and table name, so they apply only to table and view
    // windows that have a name.
    if ((kind == FrameOwnerKind::TableWindow || kind == FrameOwnerKind::ViewWindow) && !m_tableName.isEmpty()) {
        QDir().mkpath(qvOption.TempDir);
        std::unique_ptr<IniTextFile> ini;
        try {
            ini = std::make_unique<IniTextFile>(ColumnWidthFileName());
        } catch (const std::exception& e) {
            // Widths are a convenience: without the file the columns keep their own widths.
            DropError("dataFrame.loadWidths", e);
        }
        for (int i = cols->Count() - 1; i >= 0; --i) {
            TColumn* col = cols->Items(i);
            // Without a file, or with text that is not a number, this is 0 and the limit applies.
            // Take a limit of 240: a stored 500 is used as it is, an own width of 500 is cut to
            // 240, and an own width of 90 stays.
            const int stored = ini ? ini->readString(kColWidthV, col->Title()->Caption()).toInt() : 0;
            if (stored >= 1)
                col->SetWidth(stored);
            else
                col->SetWidth(std::min(col->Width(), limit));
        }
        if (ini && grdData2->DataSource()) {
            const int all = ini->readString(kColWidthH, kAll).toInt();
            if (all > 0)
                grdData2->SetDefaultColWidth(all);
        }
    } else {
        for (int i = cols->Count() - 1; i >= 0; --i)
            cols->Items(i)->SetWidth(std::min(cols->Items(i)->Width(), limit));
    }
    cols->EndUpdate();
}

void TfraData::setEditButtonStyles()
{
    if (!qryData->Active())
        return;
    for (TqvDataGrid* g : {static_cast<TqvDataGrid*>(grdData1), static_cast<TqvDataGrid*>(grdData2)}) {
        TGridItems* items = g->Items();
        for (int i = 0; i < items->Count() && i < qryData->FieldCount(); ++i) {
            const db::FieldType t = qryData->Fields()[i]->DataType();
            TGridItem* item = items->Item(i);
            // CellEditor opens the calendar only for an item with the ellipsis style, so this
            // choice also decides whether a TimeStamp value can be picked there.
            item->SetButtonStyle(isTextField(t) || t == db::FieldType::TimeStamp ? TColumnButtonStyle::cbsEllipsis
                                                                                 : TColumnButtonStyle::cbsNone);
        }
    }
}

// Brings the controls in line with the query. Navigation and export need an open query, inserting
// and deleting also a writable one, and the record menu copies the states of its buttons. The part
// after the early return needs fields and columns, so it runs only for an open query.
void TfraData::qryDataAfterOpenClose()
{
    const bool open = qryData->Active();
    for (QToolButton* b : {btnExcel, btnInsert, btnCopy, btnFirst, btnPrev, btnNext, btnLast, btnCSV})
        b->setEnabled(open);
    const bool writable = open && qryData->CanModify();
    btnIns->setEnabled(writable);
    btnDel->setEnabled(writable);
    for (QAction* a : popColumn->actions())
        a->setEnabled(open);
    mnuCopy->setEnabled(open);
    mnuIns->setEnabled(btnIns->isEnabled());
    mnuDel->setEnabled(btnDel->isEnabled());
    mnuPaste->setEnabled(btnDel->isEnabled());
    if (!open)
        return;
    TransactionRule();
    // Outside a table window Blob fields are locked one by one, even when the other fields of the
    // result can be edited.
    if (OwnerKind() != FrameOwnerKind::TableWindow)
        for (db::Field* f : qryData->Fields())
            if (f->DataType() == db::FieldType::Blob)
                f->SetReadOnly(true);
    applyColumnWidths();
    // Primary-key titles.
    for (TqvDataGrid* g : {static_cast<TqvDataGrid*>(grdData1), static_cast<TqvDataGrid*>(grdData2)}) {
        TGridItems* items = g->Items();
        // Names are compared exactly, including case, and the search for a name ends at its first
        // matching item.
        for (const QString& name : m_primary)
            for (int i = 0; i < items->Count(); ++i)
                if (items->Item(i)->Field() && items->Item(i)->Field()->FieldName() == name) {
                    items->Item(i)->Title()->SetColor(QColor(255, 245, 135));
                    break;
                }
    }
    setEditButtonStyles();
}

// Stores the widths before the close, while the columns of the old result still exist.
// applyColumnWidths reads them back at the next opening of the same table or view.
void TfraData::qryDataBeforeClose()
{
    const FrameOwnerKind kind = OwnerKind();
    if (kind != FrameOwnerKind::TableWindow && kind != FrameOwnerKind::ViewWindow)
        return;
    if (m_tableName.isEmpty())
        return;
    TDBGridColumns* cols = grdData1->Columns();
    if (cols->Count() == 0 || (cols->Count() >= 100 && !qvOption.Draw100ColOver))
        return;
    // The caption is the key of an entry, so nothing is stored when the first column has none.
    if (cols->Items(0)->Title()->Caption().isEmpty())
        return;
    try {
        QDir().mkpath(qvOption.TempDir);
        IniTextFile ini(ColumnWidthFileName());
        for (int i = 0; i < cols->Count(); ++i)
            ini.writeString(kColWidthV, cols->Items(i)->Title()->Caption(), QString::number(cols->Items(i)->Width()));
        ini.writeString(kColWidthH, kAll, QString::number(grdData2->DefaultColWidth()));
        ini.updateFile();
    } catch (const std::exception& e) {
        // Widths are a convenience: a file that cannot be written is left as it is.
        DropError("dataFrame.saveWidths", e);
    }
}

void TfraData::btnUpdateClick()
{
    if (!qryData->Active())
        return;
    if (m_sortInMemory) {
        // Running the text again would not give this page back, and such a page is never written.
        qryData->SetReadOnly(true);
        setEditOptions(false);
        if (btnUpdate->isChecked()) {
            showMessage(QStringLiteral("この結果セットには書き込み出来ません。"), MessageKind::Warning);
            btnUpdate->setChecked(false);
        }
        return;
    }
    // The click has already toggled the button, so Prepare picks up the new mode from it. The
    // check for writability follows the opening because CanModify is asked about an open result.
    qryData->Close();
    Prepare();
    Open();
    RefuseUnwritableEditing();
}

// Switches editing off again when the opened result cannot be written, and returns true if it did
// so. The reasons are tried in order: no key, missing key columns, unknown database. If none
// applies, the message appears without an explanation.
bool TfraData::RefuseUnwritableEditing()
{
    if (!btnUpdate->isChecked() || !qryData->Active() || qryData->CanModify())
        return false;
    // A key decided it: the table has none, or the result lacks one of its columns.
    QString why;
    if (qryData->TableHasNoKey())
        why = QStringLiteral("\r\n%1 には主キー（一意なキー）がありません。").arg(qryData->UpdateTableName());
    else if (!qryData->MissingKeys().isEmpty())
        why = QStringLiteral("\r\n結果にキーの列 %1 がありません。").arg(qryData->MissingKeys().join(QStringLiteral(", ")));
    else if (qryData->DatabaseUnknown())
        why = QStringLiteral("\r\n結果を読み出したデータベースが分からないため、書き込み先を決められません。");
    // Unchecking by code emits no clicked signal, so the statement is not run again and the rows
    // stay on screen.
    btnUpdate->setChecked(false);
    qryData->SetReadOnly(true);
    setEditOptions(false); // no cell editor that takes no key
    showMessage(QStringLiteral("この結果セットには書き込み出来ません。") + why, MessageKind::Warning);
    return true;
}

// Called before an insert or a move. btnDelClick deletes the marked records whenever there are
// marks, so old marks would otherwise be deleted instead of the record the user has moved to. The
// second test covers the chosen grid while the frame is hidden.
void TfraData::clearMultiSelection()
{
    for (TqvDataGrid* g : {static_cast<TqvDataGrid*>(grdData1), static_cast<TqvDataGrid*>(grdData2)})
        if (g->isVisible() || g == VisibleGrid())
            g->SelectedRecords()->Clear();
}

void TfraData::btnInsClick()
{
    if (!qryData->Active())
        return;
    clearMultiSelection();
    qryData->Insert();
}

void TfraData::btnFirstClick()
{
    if (!qryData->Active())
        return;
    clearMultiSelection();
    qryData->First();
}

void TfraData::btnPrevClick()
{
    if (!qryData->Active())
        return;
    clearMultiSelection();
    qryData->Prior();
}

void TfraData::btnNextClick()
{
    if (!qryData->Active())
        return;
    clearMultiSelection();
    qryData->Next();
}

void TfraData::btnLastClick()
{
    if (!qryData->Active())
        return;
    clearMultiSelection();
    qryData->Last();
}

void TfraData::btnDelClick()
{
    if (!qryData->Active() || qryData->IsEmpty())
        return;
    const QString ask = QStringLiteral("レコードを削除しますか？");
    const bool ok = ConfirmHook()
        ? ConfirmHook()(ask)
        : ShowMessageBox(ask, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    if (!ok)
        return;
    // Without marks only the current record is deleted, and the result is not read again.
    TBookmarkList* marks = VisibleGrid()->SelectedRecords();
    if (marks->Count() == 0) {
        qryData->Delete();
        return;
    }
    {
        WaitCursor busy;
        // The record being edited is settled before the marks are visited: an untouched new
        // record it gives up leaves the marks first.
        marks->Refresh();
        qryData->DisableControls();
        // The destructor switches the controls back on even when a Delete throws, and it does so
        // at the end of the block, before the query is reopened.
        struct Enable { db::Query* q; ~Enable() { q->EnableControls(); } } enable{qryData};
        // A copy, because deleting records can change the mark list while it is being walked.
        const QList<QByteArray> list = [&] {
            QList<QByteArray> l;
            for (int i = 0; i < marks->Count(); ++i)
                l << marks->Items(i);
            return l;
        }();
        // From the last mark to the first: three marks are visited as 2, 1, 0. A mark whose record
        // no longer exists is skipped.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (!qryData->BookmarkValid(list[i]))
                continue;
            qryData->GotoBookmark(list[i]);
            qryData->Delete();
        }
        marks->Clear();
    }
    // Runs the statement again so that the grids show what the database now holds; the AfterOpen
    // handler refreshes the controls.
    qryData->Close();
    qryData->Open();
}

void TfraData::NullKey()
{
    if (!btnUpdate->isChecked() || !qryData->Active())
        return;
    db::Field* f = VisibleGrid()->SelectedField();
    if (!f || !f->CanModify()) // a read-only field (an identity, an expression) keeps its value
        return;
    // A field can only be changed in an edit or insert state. A record already being edited or
    // inserted is left in that state.
    if (qryData->State() == db::dsBrowse)
        qryData->Edit();
    f->Clear();
}

void TfraData::DoubleClick()
{
    // The double click of a title belongs to its click (a sort); one on a cell opens the cell
    // editor even when a title was clicked before.
    const bool title = m_titleClicked && VisibleGrid()->DoubleClickOnTitle();
    // Reset by each double click, so a title click influences one double click at most.
    m_titleClicked = false;
    if (title)
        return;
    CellEditor();
}

// Opens the editor that suits the selected field: text types get the memo dialog, also for reading
// only, while TimeStamp and Date go on to the calendar placed over the cell. Without write
// permission the method ends after the dialog.
void TfraData::CellEditor()
{
    if (OwnerKind() == FrameOwnerKind::DataGenerator || !qryData->Active())
        return;
    TqvDataGrid* grid = VisibleGrid();
    db::Field* f = grid->SelectedField();
    if (!f)
        return;
    scrButton->setFocus();
    const bool readOnly = !(btnUpdate->isChecked() && qryData->CanModify());
    bool isNull = f->IsNull();
    const db::FieldType t = f->DataType();
    if (isTextField(t)) {
        QString text = fullOrEditText(f);
        // A cancelled or read-only dialog leaves the record untouched, without even entering the
        // edit state.
        if (TfrmMemo::ShowWindow(text, isNull, readOnly, true) == QDialog::Accepted && !readOnly) {
            if (qryData->State() == db::dsBrowse)
                qryData->Edit();
            f->SetText(text);
            // The null mark is looked at again after the dialog and wins over the text. An empty
            // text without the mark is assigned as text, so null and empty remain two different
            // entries.
            if (isNull)
                f->Clear();
            else
                f->SetAsString(text);
        }
    }
    grid->setFocus();
    if (readOnly || (t != db::FieldType::TimeStamp && t != db::FieldType::Date))
        return;
    const int idx = grid->SelectedIndex();
    if (idx < 0 || idx >= grid->Items()->Count()
        || grid->Items()->Item(idx)->ButtonStyle() != TColumnButtonStyle::cbsEllipsis)
        return;

    const QString text = CalendarStartText(fullOrEditText(f));
    const QRect cell = grid->GetCellRect(grid->Col(), grid->Row());
    int width = cell.width() + 1;
    if (grid == grdData2)
        width = grdData2->GetColWidth(grdData2->Col()) + 1;
    // The cell rectangle is in viewport coordinates, but the date editor is a child of the frame,
    // so the corner has to be translated.
    const QPoint at = grid->viewport()->mapTo(this, cell.topLeft());
    dtpInputDate->setGeometry(at.x() + 1, at.y() + 1, width, cell.height() + 2);
    const QString dateFmt = qvOption.DateFormat;
    const QString fullFmt = dateFmt + QLatin1Char(' ') + qvOption.TimeFormat;
    // Setting the start value below would emit dateTimeChanged and write to the cell just by
    // opening the calendar. The signal is therefore connected again only after the value is in
    // place.
    disconnect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this, nullptr);
    // An empty cell starts at today, 00:00, and shows the date alone.
    if (text.trimmed().isEmpty()) {
        dtpInputDate->setDisplayFormat(dateFmt);
        dtpInputDate->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    } else {
        // The length decides whether a time is shown. With the date format "yyyy/MM/dd",
        // "2024/05/01" has 10 characters and shows the date only, while "2024/05/01 12:30:00" with
        // 19 shows both.
        dtpInputDate->setDisplayFormat(text.trimmed().size() > dateFmt.size() ? fullFmt : dateFmt);
        QDateTime dt = QDateTime::fromString(text.trimmed(), fullFmt);
        // A text without a time fails the full format and is read as a date at 00:00. If that
        // fails too, the exception leaves before the calendar is shown.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text.trimmed(), dateFmt), QTime(0, 0));
        if (!dt.isValid())
            throw Exception(QStringLiteral("'%1' は正しい日付時刻ではありません").arg(text));
        dtpInputDate->setDateTime(dt);
    }
    m_calendarField = f;
    dtpInputDate->show();
    dtpInputDate->raise();
    connect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this, &TfraData::dtpInputDateChange);
    dtpInputDate->setFocus();
    // F4 drops the calendar down.
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(dtpInputDate, &f4);
}

// Runs for each change of the date editor and writes the value to the selected field at once,
// entering the edit state first if needed.
void TfraData::dtpInputDateChange()
{
    if (!qryData->Active())
        return;
    try {
        db::Field* f = VisibleGrid()->SelectedField();
        if (!f)
            return;
        if (qryData->State() == db::dsBrowse)
            qryData->Edit();
        f->SetText(CalendarCellText(fullOrEditText(f), dtpInputDate->dateTime(), qvOption.DateFormat, qvOption.TimeFormat));
    } catch (const std::exception& e) {
        // The calendar is closed before the message, so it does not stay over the grid or write
        // again while the message is up.
        dtpInputDateCloseUp();
        showMessage(ErrorMessage(e), MessageKind::Error);
    }
}

// Disconnects first, so later changes to the hidden editor do not reach a cell. Hiding a focused
// editor can raise editingFinished and come back here; a second pass finds nothing more to change.
void TfraData::dtpInputDateCloseUp()
{
    disconnect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this, nullptr);
    dtpInputDate->hide();
    m_calendarField = nullptr;
    VisibleGrid()->setFocus();
}

void TfraData::SetButtonVisible(QToolButton* button, bool visible)
{
    // A button that was never registered gives a null action and is ignored; ButtonVisible reports
    // such a button as not visible.
    if (QAction* a = m_buttonActions.value(button))
        a->setVisible(visible);
}

bool TfraData::ButtonVisible(QToolButton* button) const
{
    QAction* a = m_buttonActions.value(button);
    return a && a->isVisible();
}

// Chooses the menu by the position in the viewport. In the record-per-row grid the left strip
// belongs to records and the top strip to columns; in the other grid the two are swapped. The
// record strip is tested first and so wins in the corner: with an indicator offset of 1, x up to
// 10 gives popRecord. Elsewhere, or while btnUpdate is hidden, there is no menu.
QMenu* TfraData::PopupMenuAt(bool recordPerRow, const QPoint& pos) const
{
    if (!ButtonVisible(btnUpdate))
        return nullptr;
    if (recordPerRow) {
        if (pos.x() < 10 + grdData1->IndicatorOffset())
            return popRecord;
        if (pos.y() < 17 + grdData1->TitleOffset())
            return popColumn;
    } else {
        if (pos.y() < 17 + grdData2->IndicatorOffset())
            return popRecord;
        if (pos.x() < grdData2->GetColWidth(0) + grdData2->TitleOffset())
            return popColumn;
    }
    return nullptr;
}

bool TfraData::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        const bool v = watched == grdData1->viewport();
        if (v || watched == grdData2->viewport()) {
            auto* e = static_cast<QContextMenuEvent*>(event);
            if (QMenu* menu = PopupMenuAt(v, e->pos())) {
                menu->exec(e->globalPos());
                // Ends the event once a menu was shown. Without a menu it goes on to the default
                // handling below.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfraData::popColumnPopup()
{
    // The field under the raw cell of the last mouse press (the right-clicked title), not the
    // current one: a right click on a title does not move the current column.
    TqvDataGrid* g = VisibleGrid();
    const TGridCoord cell = g->SelectedCell();
    int idx = m_gridType ? grdData1->RawToDataColumn(cell.X) : grdData2->RawToDataRow(cell.Y);
    // A press outside the data items falls back to the first item.
    if (idx < 0 || idx >= g->Items()->Count())
        idx = 0;
    SelectedIndex = idx;
}

void TfraData::mnuEditCopyClick()
{
    TGridItems* items = VisibleGrid()->Items();
    if (SelectedIndex >= 0 && SelectedIndex < items->Count())
        QApplication::clipboard()->setText(items->Item(SelectedIndex)->Title()->Caption());
}

// Takes the same path as a title click, so choosing it twice for one column turns the direction
// around.
void TfraData::mnuSortClick()
{
    TGridItems* items = VisibleGrid()->Items();
    if (SelectedIndex < 0 || SelectedIndex >= items->Count())
        return;
    db::Field* f = items->Item(SelectedIndex)->Field();
    TitleClick(f ? f->Index() : SelectedIndex);
}

// Computes one value over the column chosen in popColumn. It uses a query of its own, so the shown
// rows and the current record are not disturbed, and builds on m_sql, the text without the sort
// Prepare adds.
void TfraData::Aggregate(AggregateKind kind)
{
    TGridItems* items = VisibleGrid()->Items();
    if (SelectedIndex < 0 || SelectedIndex >= items->Count())
        return;
    db::Field* target = items->Item(SelectedIndex)->Field();
    if (!target)
        return;
    const QString name = target->FieldName();
    db::Query q(this);
    q.SetConnection(qryData->GetConnection());
    q.SetParamCreate(false);
    q.SQL().SetText(AggregateStatement(kind, name, m_sql));
    // The statement's names resolve where the shown rows were read.
    q.SetStaysInDatabase(true);
    q.SetStatementDatabase(qryData->StatementDatabase());
    // Declared after the query and therefore destroyed before it, so the query is closed on each
    // way out, including the early returns.
    struct Closer { db::Query& q; ~Closer() { q.Close(); } } closer{q};
    try {
        WaitCursor busy;
        q.Open();
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("集計情報を求めることができません。") + QLatin1Char('\n') + ErrorMessage(e),
                    MessageKind::Warning);
        return;
    }
    // Over no rows SQL gives null for sum, average, maximum and minimum, which ends here. A count
    // gives 0, which is not null and is shown as a result.
    if (q.FieldCount() == 0 || q.Fields()[0]->IsNull()) {
        showMessage(QStringLiteral("レコードがありません"), MessageKind::Warning);
        return;
    }
    showMessage(AggregateMessage(kind, name, q.Fields()[0]->DisplayText()), MessageKind::Information);
}

// Draws the cells that need something special: stripes, null marks, blobs, numbers, memos and
// forced alignment. The tests run from special to general, and the first match draws and returns;
// a Blob is handled before the null test, so it does not get the "(NULL)" text.
void TfraData::paintCell(TqvDataGrid* grid, QPainter& p, const QRect& rect, int /*dataIndex*/, TGridItem* item,
                         unsigned state)
{
    db::Field* f = item ? item->Field() : nullptr;
    if (!f || grid->FieldCount() == 0)
        return;
    const bool recordPerColumn = grid == grdData2;
    // The alignment option counts only in the record-per-column grid: 1 forces left, 2 forces
    // right, and other values keep the alignment usual for the type. The other grid works with 0.
    const int mode = recordPerColumn ? qvOption.DataShowMode : 0;
    db::DataSet* ds = f->DataSet();
    // Counted from 1, so the stripe falls on the first, third and fifth record.
    const int recNo = ds->ActivePosition() + 1;
    // A record among the multi-selected ones keeps the grid's highlight.
    int found = 0;
    const bool highlighted = (state & gdSelected)
        || (grid->SelectedRecords()->Count() > 0 && grid->SelectedRecords()->Find(ds->ActiveBookmark(), found));
    // The colours the grid has set on the painter are the default, so a highlighted record keeps
    // its look when the cell is drawn again here.
    QColor back = p.brush().color();
    QColor pen = p.pen().color();
    bool redraw = false;
    if (qvOption.AddStripe && !highlighted && (recNo % 2) == 1) {
        back = QColor(249, 244, 255);
        pen = Qt::black;
        redraw = true;
    }
    auto draw = [&](const QString& text, Qt::Alignment align, const QColor& color) {
        p.fillRect(rect, back);
        p.setPen(color);
        PaintCellText(p, rect, 2, 2, text, align, false);
    };
    const auto leftOrRight = [&](Qt::Alignment standard) {
        return mode == 1 ? Qt::AlignLeft : (mode == 2 ? Qt::AlignRight : standard);
    };
    const db::FieldType t = f->DataType();
    if (t == db::FieldType::Blob) {
        draw(GridCellText(f), leftOrRight(Qt::AlignLeft), pen);
        return;
    }
    if (f->IsNull() && qvOption.ShowNull) {
        draw(QStringLiteral("(NULL)"), mode == 2 ? Qt::AlignRight : Qt::AlignLeft, QColor(0, 0, 255));
        return;
    }
    const bool number = t == db::FieldType::Smallint || t == db::FieldType::Integer || t == db::FieldType::Float
        || t == db::FieldType::BCD || t == db::FieldType::Byte || t == db::FieldType::Largeint
        || t == db::FieldType::Single || t == db::FieldType::FMTBcd || t == db::FieldType::Currency;
    if (number) {
        // The extra number formatting applies only in mode 0; with a forced alignment the display
        // text is used unchanged.
        const QString text = mode == 0 ? NumberCellText(f->DisplayText()) : f->DisplayText();
        draw(text, leftOrRight(Qt::AlignRight), pen);
        return;
    }
    if (t == db::FieldType::Word || t == db::FieldType::Memo || t == db::FieldType::WideMemo) {
        draw(f->AsString(), leftOrRight(Qt::AlignLeft), pen);
        return;
    }
    if (mode != 0) {
        draw(f->DisplayText(), leftOrRight(Qt::AlignLeft), pen);
        return;
    }
    // An ordinary cell is drawn again only to get its stripe; without one nothing is painted here.
    if (redraw)
        draw(f->DisplayText(), item->Alignment(), pen);
}

} // namespace qv
