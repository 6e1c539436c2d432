/*
 * Shows the rows of a table or view and lets the user filter, sort and limit them. The free
 * condition, the condition grid, the period bar, the chosen fields and the record limit meet in
 * BuildDataSelect, which makes one SELECT of them. ShowPageData gives that text to fraData and
 * opens it, while btnExecSQLClick puts it on the clipboard. A bad record limit ends
 * BuildDataSelect with an exception, so neither caller goes on with a half-built query. The
 * buttons and the Enter key ask the window to load again instead of opening the query themselves.
 */
#include "tables/data_page.h"

#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/pickers.h"
#include "services/textfiles.h"
#include "connection/object_session.h"
#include "controls/export/insert_export.h"
#include "controls/grid/string_grid.h"
#include "controls/inputs/inputs.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_frame.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

using namespace datapage;

// When set, it receives the note of btnExecSQLClick in place of the message box; the clipboard is
// written either way.
std::function<void(const QString&)> TfraDataPage::ClipboardHook;

namespace {
// Smallest widths in pixels, one per condition column; BuildConditionGrid widens a column whose
// header text needs more.
const int GridWidths[WhereColCount] = {200, 120, 120, 120, 120, 120, 80};
} // namespace

// Builds from the outside in, since each part is the parent of the next. ResetHistoryBar comes
// last because it sets the radio buttons and date editors that BuildPeriodBar creates.
TfraDataPage::TfraDataPage(TfrmDefine* window, Window kind, std::function<QList<Column>()> columns, QWidget* parent)
    : QWidget(parent), m_window(window), m_kind(kind), m_columns(std::move(columns))
{
    setObjectName(QStringLiteral("fraDataPage"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    splWhere = new QSplitter(Qt::Vertical, this);
    splWhere->setObjectName(QStringLiteral("splWhere"));
    splWhere->setChildrenCollapsible(false);
    page->addWidget(splWhere);

    pnlWhere = new QWidget(splWhere);
    pnlWhere->setObjectName(QStringLiteral("pnlWhere"));
    auto* where = new QHBoxLayout(pnlWhere);
    where->setContentsMargins(0, 0, 0, 0);
    where->setSpacing(2);
    BuildFieldTools(where);

    pnlWhere2 = new QWidget(pnlWhere);
    pnlWhere2->setObjectName(QStringLiteral("pnlWhere2"));
    auto* right = new QVBoxLayout(pnlWhere2);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    where->addWidget(pnlWhere2, 1);

    BuildConditionBar(right);
    BuildPeriodBar(right);
    BuildConditionGrid(right);

    fraData = new TfraData(this, splWhere);
    fraData->setObjectName(QStringLiteral("fraData"));
    // The order matters: LayoutWhere works only while the conditions are at index 0 and the data
    // at index 1 of the splitter.
    splWhere->addWidget(pnlWhere);
    splWhere->addWidget(fraData);
    splWhere->setStretchFactor(0, 0);
    splWhere->setStretchFactor(1, 1);
    ResetHistoryBar();
}

// The tool bar left of the conditions: show the data, choose the columns, the condition grid,
// clear it, the SELECT text to the clipboard.
void TfraDataPage::BuildFieldTools(QHBoxLayout* where)
{
    tolField = new QToolBar(pnlWhere);
    tolField->setObjectName(QStringLiteral("tolField"));
    tolField->setIconSize(QSize(16, 16));
    const auto add = [this](int image, const QString& hint, const char* name) {
        QAction* a = tolField->addAction(imgMain(image), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    btnExec = add(28, QStringLiteral("データを表示"), "btnExec");
    btnField = add(12, QStringLiteral("表示項目の指定"), "btnField");
    btnWhere = add(96, QStringLiteral("抽出条件・ソート順設定"), "btnWhere");
    btnWhere->setCheckable(true);
    btnGrdWhereClear = add(136, QStringLiteral("抽出条件・ソート順設定クリア"), "btnGrdWhereClear");
    btnExecSQL = add(10, QStringLiteral("指定した条件のSELECT文をクリップボードに出力"), "btnExecSQL");
    // Wraps a click handler so that no exception, including the one Abort throws, leaves a slot
    // and runs into Qt's event loop. The handler is copied into the returned lambda, which lives
    // as long as the connection.
    const auto guarded = [](auto f) {
        return [f] {
            try {
                f();
            } catch (...) {
                HandleException(std::current_exception());
            }
        };
    };
    // The reload goes through the window, so the page is not filled behind its back.
    connect(btnExec, &QAction::triggered, this, guarded([this] { m_window->Reload(); }));
    connect(btnField, &QAction::triggered, this, guarded([this] { btnFieldClick(); }));
    connect(btnWhere, &QAction::triggered, this, guarded([this] { btnWhereClick(); }));
    connect(btnGrdWhereClear, &QAction::triggered, this, guarded([this] { btnGrdWhereClearClick(); }));
    connect(btnExecSQL, &QAction::triggered, this, guarded([this] { btnExecSQLClick(); }));
    tolField->setMinimumWidth(tolField->sizeHint().width()); // never folded into its extension menu
    where->addWidget(tolField, 0, Qt::AlignTop);
}

// The condition bar: the WHERE text with its history, NULL for an empty text, the record count.
void TfraDataPage::BuildConditionBar(QVBoxLayout* right)
{
    pnlWhere3 = new QWidget(pnlWhere2);
    pnlWhere3->setObjectName(QStringLiteral("pnlWhere3"));
    auto* bar = new QHBoxLayout(pnlWhere3);
    bar->setContentsMargins(2, 0, 2, 0);
    auto* lblWhere = new QLabel(QStringLiteral(" 条件"), pnlWhere3);
    cmbWhere = new TqvComboBox(pnlWhere3);
    cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
    cmbWhere->setEditable(true);
    cmbWhere->setMaxVisibleItems(20);
    // Without this, Qt would complete typed text from the history and change the condition the
    // user meant.
    cmbWhere->setCompleter(nullptr);
    // Qt would otherwise add the text to the list on Enter; the history is maintained in
    // BuildDataSelect alone.
    cmbWhere->setInsertPolicy(QComboBox::NoInsert);
    cmbWhere->keys.wantReturns = false;
    cmbWhere->setMinimumContentsLength(20);
    // Key presses in an editable combo box arrive at its line edit, those for the box itself at
    // the combo, so both are watched for Enter.
    cmbWhere->installEventFilter(this);
    if (cmbWhere->lineEdit())
        cmbWhere->lineEdit()->installEventFilter(this);
    lblWhere->setBuddy(cmbWhere);
    chkIncNull = new QCheckBox(QStringLiteral("’’(空)にNULLを含める"), pnlWhere3);
    chkIncNull->setObjectName(QStringLiteral("chkIncNull"));
    lblRecord = new QLabel(QStringLiteral("表示件数"), pnlWhere3);
    txtRecord = new TqvNumEdit(pnlWhere3);
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    // Nine digits give at most 999999999, which still fits a 32-bit int.
    txtRecord->setMaxLength(9);
    txtRecord->keys.wantReturns = false;
    // Room for ten digits, one more than can be typed, plus 12 pixels for the frame and margins.
    txtRecord->setFixedWidth(txtRecord->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    txtRecord->installEventFilter(this);
    lblRecord->setBuddy(txtRecord);
    bar->addWidget(lblWhere);
    bar->addWidget(cmbWhere, 1);
    bar->addSpacing(8);
    bar->addWidget(chkIncNull);
    bar->addSpacing(12);
    bar->addWidget(lblRecord);
    bar->addWidget(txtRecord);
    right->addWidget(pnlWhere3);
}

// The FOR SYSTEM_TIME bar of a system-versioned table: current or history rows, the history's
// mode and period.
void TfraDataPage::BuildPeriodBar(QVBoxLayout* right)
{
    pnlWhereTmp = new QWidget(pnlWhere2);
    pnlWhereTmp->setObjectName(QStringLiteral("pnlWhereTmp"));
    // Two lines: the choice, then the period (one line would not fit a narrow window).
    auto* tmpLines = new QVBoxLayout(pnlWhereTmp);
    tmpLines->setContentsMargins(2, 0, 2, 0);
    tmpLines->setSpacing(2);
    auto* tmp = new QHBoxLayout;
    auto* period = new QHBoxLayout;
    tmpLines->addLayout(tmp);
    tmpLines->addLayout(period);
    tmp->addWidget(new QLabel(QStringLiteral(" 表示データ"), pnlWhereTmp));
    rdoCurrent = new QRadioButton(QStringLiteral("現状"), pnlWhereTmp);
    rdoCurrent->setObjectName(QStringLiteral("rdoDataDispMode0"));
    rdoHistory = new QRadioButton(QStringLiteral("履歴"), pnlWhereTmp);
    rdoHistory->setObjectName(QStringLiteral("rdoDataDispMode1"));
    auto* group = new QButtonGroup(pnlWhereTmp);
    group->addButton(rdoCurrent, 0);
    group->addButton(rdoHistory, 1);
    // idClicked comes from user clicks only, not from setChecked; code that sets a button has to
    // call rdoDataDispModeClick itself, as ResetHistoryBar does.
    connect(group, &QButtonGroup::idClicked, this, [this](int) { rdoDataDispModeClick(); });
    lblHistoryDispMode = new QLabel(QStringLiteral("履歴の表示方法"), pnlWhereTmp);
    cmbHistoryDispMode = new TqvComboBox(pnlWhereTmp);
    cmbHistoryDispMode->setObjectName(QStringLiteral("cmbHistoryDispMode"));
    cmbHistoryDispMode->addItems(HistoryModeItems());
    cmbHistoryDispMode->keys.wantReturns = false;
    cmbHistoryDispMode->installEventFilter(this);
    // Connected after the items are added: the first item moves the index from -1 to 0, and the
    // handler would then run before the date and time editors below exist.
    connect(cmbHistoryDispMode, &QComboBox::currentIndexChanged, this, [this](int) { cmbHistoryDispModeChange(); });
    lblHistoryDispPeriod = new QLabel(QStringLiteral("期間指定"), pnlWhereTmp);
    cmbHistoryStartDate = new QDateEdit(pnlWhereTmp);
    cmbHistoryStartDate->setObjectName(QStringLiteral("cmbHistoryStartDate"));
    cmbHistoryStartDate->setCalendarPopup(true);
    cmbHistoryStartDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    cmbHistoryStartTime = new QTimeEdit(pnlWhereTmp);
    cmbHistoryStartTime->setObjectName(QStringLiteral("cmbHistoryStartTime"));
    cmbHistoryStartTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblHistoryTilde = new QLabel(QStringLiteral("～"), pnlWhereTmp);
    cmbHistoryEndDate = new QDateEdit(pnlWhereTmp);
    cmbHistoryEndDate->setObjectName(QStringLiteral("cmbHistoryEndDate"));
    cmbHistoryEndDate->setCalendarPopup(true);
    cmbHistoryEndDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    cmbHistoryEndTime = new QTimeEdit(pnlWhereTmp);
    cmbHistoryEndTime->setObjectName(QStringLiteral("cmbHistoryEndTime"));
    cmbHistoryEndTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cmbHistoryDispMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QWidget* w : std::initializer_list<QWidget*>{rdoCurrent, rdoHistory, lblHistoryDispMode, cmbHistoryDispMode})
        tmp->addWidget(w);
    tmp->addStretch(1);
    period->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{lblHistoryDispPeriod, cmbHistoryStartDate, cmbHistoryStartTime,
                                                      lblHistoryTilde, cmbHistoryEndDate, cmbHistoryEndTime}) {
        // Keeps each editor at its full width, so a narrow window cannot squeeze a date or time
        // until it is unreadable.
        w->setMinimumWidth(w->sizeHint().width());
        period->addWidget(w);
    }
    period->addStretch(1);
    right->addWidget(pnlWhereTmp);
    // Hidden until SetVersioned shows it; the visibility also tells BuildDataSelect and
    // ShowPageData whether a history choice counts.
    pnlWhereTmp->setVisible(false);
}

// The condition grid: per column the comparisons and the sort order; the names are read-only.
void TfraDataPage::BuildConditionGrid(QVBoxLayout* right)
{
    grdWhere = new TqvStringGrid(pnlWhere2);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    grdWhere->SetColCount(WhereColCount);
    // The header and one empty row; SetWhereRows never goes below this, even for an object without
    // columns.
    grdWhere->SetRowCount(2);
    grdWhere->SetFixedRows(1);
    grdWhere->SetFixedCols(0);
    grdWhere->SetDefaultRowHeight(qMax(18, fontMetrics().height() + 4));
    grdWhere->SetGridMode(TqvGridEditorMode::geAccess);
    const QStringList headers{QStringLiteral("項目名"),        QStringLiteral("＝(一致)"),     QStringLiteral("＜＞(不一致)"),
                              QStringLiteral("≦(下限値)"),     QStringLiteral("≧(上限値)"),    QStringLiteral("LIKE(部分一致)"),
                              QStringLiteral("ソート順序")};
    grdWhere->SetHeader(headers);
    // The larger of the fixed width and the header text plus 12 pixels: a header of 130 pixels
    // over a width of 120 gives 142.
    for (int c = 0; c < WhereColCount; ++c)
        grdWhere->SetColWidths(c, qMax(GridWidths[c], fontMetrics().horizontalAdvance(headers.at(c)) + 12));
    grdWhere->SetGridOptions(grdWhere->GridOptions() | goEditing);
    // Editing is switched per selected cell, because the grid option holds for the whole grid and
    // not for one column.
    grdWhere->OnSelectCell = [this](int c, int) {
        // The column names are not edited.
        auto opts = grdWhere->GridOptions();
        if (c == wcName) {
            // An editor still open from the previous cell is closed before editing is switched
            // off.
            grdWhere->HideEditor();
            opts &= ~TGridOptions(goEditing | goAlwaysShowEditor);
        } else {
            opts |= goEditing;
        }
        grdWhere->SetGridOptions(opts);
        return true;
    };
    // Paints the name column in the button colour, so that it looks fixed although the grid has no
    // fixed columns. The header row and the other columns keep the grid's own drawing.
    grdWhere->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState) {
        if (c != wcName || r < 1)
            return;
        p.fillRect(rect, palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPoint(rect.left() + 2, rect.top() + 2 + fontMetrics().ascent()), grdWhere->Cells(c, r));
    };
    right->addWidget(grdWhere, 1);
}

FrameOwnerKind TfraDataPage::FrameOwnerType() const
{
    return m_kind == Window::Table ? FrameOwnerKind::TableWindow : FrameOwnerKind::ViewWindow;
}

// Asks for the columns on each call, so the result follows the window's current grid. Columns
// without a comment have no entry, and a lookup for them finds nothing.
QHash<QString, QString> TfraDataPage::FrameColumnComments() const
{
    QHash<QString, QString> comments;
    for (const Column& c : m_columns())
        if (!c.comment.isEmpty())
            comments.insert(c.name, c.comment);
    return comments;
}

// Every message of this page goes through here, so a set MessageHook answers in place of the user;
// its result is treated like that of the real box.
int TfraDataPage::Box(const QString& text, int flags) const
{
    return TfrmDefine::MessageHook ? TfrmDefine::MessageHook(text, flags) : ShowMessageBox(text, flags);
}

// Prepares the page for one object: record limit, condition grid, condition history and
// connection. The database, schema and name select the stored history, so each object gets its
// own.
void TfraDataPage::InitState(int defTopRecord, const QString& database, const QString& schema, const QString& name)
{
    // A positive argument wins over the option: 500 is taken as it is, while 0 or a negative
    // number falls back to DefTopRecord.
    txtRecord->setText(QString::number(defTopRecord > 0 ? defTopRecord : qvOption.DefTopRecord));
    btnWhere->setChecked(qvOption.ShowWhereGrid);
    // setChecked does not emit triggered, so the handler is called by hand to show or hide the
    // grid.
    btnWhereClick();
    IConnectionWindow* conn = m_window->OwnerForm();
    QStringList items;
    LoadWhereHistory(conn ? conn->Server() : QString(), database, schema, name, items);
    cmbWhere->clear();
    cmbWhere->addItems(items);
    // Filling an empty combo box selects its first item. The text is cleared so that an old
    // condition does not filter the first display unasked.
    cmbWhere->setEditText(QString());
    ResetHistoryBar();
    // The session is asked for only when there is a connection window; without one the data grid
    // gets no connection here.
    if (TObjectSession* s = m_window->OwnerForm() ? m_window->Session() : nullptr)
        fraData->SetConnection(s->dmSQLServer->Connection);
}

// Back to current rows, the first history mode and a period that starts and ends today at 00:00.
// The closing call is needed because setting the values from code need not fire the signals that
// enable or disable the editors.
void TfraDataPage::ResetHistoryBar()
{
    rdoCurrent->setChecked(true);
    cmbHistoryDispMode->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    cmbHistoryStartDate->setDate(today);
    cmbHistoryEndDate->setDate(today);
    cmbHistoryStartTime->setTime(QTime(0, 0));
    cmbHistoryEndTime->setTime(QTime(0, 0));
    rdoDataDispModeClick();
}

// A view never shows the bar, whatever the argument says.
void TfraDataPage::SetVersioned(bool versioned) { pnlWhereTmp->setVisible(m_kind == Window::Table && versioned); }

// Reads the condition rows below the header, so list index 0 is grid row 1. Every row returned has
// at least WhereColCount cells, which lets callers use at() with any column constant.
QList<WhereRow> TfraDataPage::WhereRows() const
{
    QList<WhereRow> rows;
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        WhereRow row = grdWhere->Rows(r);
        while (row.size() < WhereColCount)
            row << QString();
        // One data row with an empty name is the placeholder, not a column, so the result is an
        // empty list.
        if (r == 1 && row.at(wcName).isEmpty() && grdWhere->RowCount() == 2)
            break; // the grid of an object without columns
        rows << row;
    }
    return rows;
}

void TfraDataPage::SetWhereRows(const QList<WhereRow>& rows)
{
    // One row more than the list for the header, and never less than two: 3 rows give 4, no rows
    // give 2.
    grdWhere->SetRowCount(qMax(2, int(rows.size()) + 1));
    // With an empty list nothing overwrites row 1, so it is blanked here; otherwise the last
    // object's first column would stay and WhereRows would return it.
    for (int c = 0; c < WhereColCount; ++c)
        grdWhere->SetCells(c, 1, QString());
    for (int i = 0; i < rows.size(); ++i)
        grdWhere->SetRows(i + 1, rows.at(i));
}

// Brings the conditions and the chosen fields in line with the window's columns. The columns are
// read once, so both are matched against the same list.
void TfraDataPage::RefillWhereGrid()
{
    const QList<Column> columns = m_columns();
    const QList<WhereRow> rows = RefillRows(WhereRows(), columns, qvOption.WhereAutoQuote);
    grdWhere->HideEditor();
    // The selection moves to the first condition before the rows are replaced, so it cannot point
    // past the end when the new list is shorter.
    grdWhere->SetCol(1);
    grdWhere->SetRow(1);
    SetWhereRows(rows);
    grdWhere->SetLeftCol(0);
    FShowFld = PruneShowFields(FShowFld, columns);
}

// Collects the input into a SelectSpec and returns the SELECT text. It also changes the page: a
// free condition enters the history, and the sort column of the grid is rewritten.
QString TfraDataPage::BuildDataSelect()
{
    // Checked before anything is read or stored, so a refused limit leaves the history and the
    // grid as they were. Abort throws, after the focus has been put on the wrong entry.
    if (CheckRowLimit(txtRecord->text()) == Limit::Invalid) {
        Box(RowLimitWarning, MB_OK | MB_ICONWARNING);
        txtRecord->setFocus();
        Abort();
    }
    SelectSpec spec;
    spec.window = m_kind;
    // The object's own database, which need not be the one the session is in.
    spec.database = m_window->ObjectDatabase();
    spec.schema = m_window->ObjectSchema();
    spec.name = m_window->ObjectName();
    spec.showFields = FShowFld;
    spec.columns = m_columns();
    spec.rowLimit = txtRecord->text();
    spec.incNull = chkIncNull->isChecked();
    spec.freeCondition = cmbWhere->currentText();
    // isVisibleTo asks whether the bar is hidden within this page, so the answer holds even while
    // the page itself is not on screen. For a table without versioning the history choice is
    // ignored.
    if (m_kind == Window::Table && pnlWhereTmp->isVisibleTo(this) && rdoHistory->isChecked() &&
        cmbHistoryDispMode->currentIndex() >= 0) {
        // The list index is cast to the enum, so HistoryModeItems must keep the order of the
        // History values.
        spec.history = History(cmbHistoryDispMode->currentIndex());
        // ISO 8601: read the same way whatever the session's date format.
        const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        spec.start = QDateTime(cmbHistoryStartDate->date(), cmbHistoryStartTime->time()).toString(format);
        spec.end = QDateTime(cmbHistoryEndDate->date(), cmbHistoryEndTime->time()).toString(format);
    }
    QList<WhereRow> rows = WhereRows();
    // The rows stay in a local variable because their sort column is copied back to the grid
    // below, after BuildSelect has had them.
    const QString sql = BuildSelect(spec, rows);
    // An empty condition is not worth an entry. The history is stored before the query runs, so a
    // condition the server rejects is kept and can be corrected.
    if (!spec.freeCondition.isEmpty()) {
        QStringList items;
        for (int i = 0; i < cmbWhere->count(); ++i)
            items << cmbWhere->itemText(i);
        PushHistory(items, spec.freeCondition);
        {
            // Keeps the clearing and refilling from sending index and text signals while the list
            // is incomplete.
            const QSignalBlocker block(cmbWhere);
            cmbWhere->clear();
            cmbWhere->addItems(items);
            // clear() has also emptied the edit field; choosing the first entry puts a text back
            // into it.
            cmbWhere->setCurrentIndex(0);
        }
        IConnectionWindow* conn = m_window->OwnerForm();
        SaveWhereHistory(conn ? conn->Server() : QString(), spec.database, spec.schema, spec.name, items);
    }
    // List index i belongs to grid row i + 1, because row 0 is the header.
    for (int i = 0; i < rows.size(); ++i)
        grdWhere->SetCells(wcSort, i + 1, rows.at(i).at(wcSort));
    return sql;
}

// Sets the table, column width key, primary key and connection first, then the SQL and the write
// target, and opens last, since the query has to find all of them in place.
void TfraDataPage::ShowPageData(const QStringList& primary)
{
    IConnectionWindow* conn = m_window->OwnerForm();
    const QString schema = m_window->ObjectSchema();
    const QString name = m_window->ObjectName();
    fraData->SetTable(schema, name);
    // The column widths are kept per table: under the table's database, not the session's.
    fraData->SetDBName((conn ? conn->Server() : QString()) + u'.' + m_window->ObjectDatabase());
    fraData->SetPrimary(primary);
    if (TObjectSession* s = conn ? m_window->Session() : nullptr)
        fraData->SetConnection(s->dmSQLServer->Connection);
    // If this aborts, the data grid still holds its former SQL and write target, and nothing is
    // opened.
    const QString sql = BuildDataSelect();
    fraData->SetSQL(sql);
    // A table's current rows are written back to it by its key, in the database they are read
    // from whatever database the shared session is in; a view's rows and a table's history
    // (FOR SYSTEM_TIME) are read only.
    const bool history = m_kind == Window::Table && pnlWhereTmp->isVisibleTo(this) && rdoHistory->isChecked();
    const QString database = m_window->ObjectDatabase();
    // An empty name is given for views and for history rows, so there is no table to write to.
    fraData->SetUpdateTable(m_kind == Window::Table && !history
                                ? QuoteForced(database) + u'.' + exporting::QuoteTableName(schema, name)
                                : QString());
    // The SQL and the write target have been replaced by now, so no earlier statement remains even
    // when there is nothing to open.
    if (sql.isEmpty())
        return;
    fraData->Prepare();
    fraData->Open();
    if (m_kind == Window::Table && !history)
        fraData->RefuseUnwritableEditing(); // a table without a key says so, with no editor that takes nothing
    if (m_kind == Window::Table) {
        grdWhere->SetCol(1);
        grdWhere->SetRow(1);
        grdWhere->SetLeftCol(0); // the column names stay in sight
    }
}

// Can be called before any data was shown: without a query object there is nothing to close.
void TfraDataPage::CloseData()
{
    if (fraData->qryData)
        fraData->qryData->Close();
}

void TfraDataPage::ShowAgain()
{
    // The value being typed into the grid is kept.
    if (grdWhere->EditorMode())
        grdWhere->HideEditor();
    // Takes the same path as a change of page.
    m_window->pagObjectChange();
}

// The reload follows every normal return of the dialog, even if the choice is unchanged;
// BuildDataSelect then reads FShowFld. An exception from the dialog skips it.
void TfraDataPage::btnFieldClick()
{
    TfrmFieldList::ShowWindow(m_window->OwnerForm(), m_window->ObjectDatabase(), FShowFld,
                              m_window->ObjectName(), m_window->ObjectSchema());
    m_window->Reload();
}

// Reads the button's state instead of toggling it, so InitState can call it after setting the
// button from code.
void TfraDataPage::btnWhereClick()
{
    const bool down = btnWhere->isChecked();
    grdWhere->setVisible(down);
    btnGrdWhereClear->setVisible(down);
    LayoutWhere();
}

// Divides the height between the conditions and the data. With the condition grid shown, the user
// gets a splitter handle; with it hidden, the upper part is held at the height of its bars.
void TfraDataPage::LayoutWhere()
{
    const bool down = btnWhere->isChecked();
    // A resize can arrive while the splitter is not yet filled or is in another order; the sizes
    // below would then go to the wrong widgets.
    if (splWhere->count() < 2 || splWhere->widget(0) != pnlWhere)
        return;
    // Handle 1 lies between the two widgets; Qt keeps handle 0 hidden.
    splWhere->handle(1)->setVisible(down);
    if (down) {
        // Lifts the limit set by the other branch; without this the reopened grid would have no
        // room.
        pnlWhere->setMaximumHeight(QWIDGETSIZE_MAX);
        // Before the first layout the splitter may have almost no height, so at least three times
        // the panel's minimum is assumed.
        const int total = qMax(splWhere->height(), 3 * pnlWhere->minimumSizeHint().height());
        // A third of the page, and at the least the condition grid's header and three rows whole
        // (a low window would otherwise show less than one condition row).
        const int rows = 4 * (grdWhere->DefaultRowHeight() + grdWhere->GridLineWidth()) + 2 * grdWhere->frameWidth() +
                         grdWhere->horizontalScrollBar()->sizeHint().height(); // the columns may be wider than the page
        // Suppose the panel needs 190 pixels to show those rows whole. A total of 600 gives
        // max(200, 190) = 200, while a total of 360 gives max(120, 190) = 190, cut to half the
        // page, 180, so that the data keeps the other half.
        const int where = qMin(qMax(total / 3, pnlWhere->minimumSizeHint().height() - grdWhere->minimumSizeHint().height() + rows),
                               total / 2);
        splWhere->setSizes({where, total - where});
    } else {
        // Only the buttons and the condition bar.
        pnlWhere->layout()->activate();
        const int h = pnlWhere->sizeHint().height();
        // The maximum also stops the upper part from taking extra height when the page grows.
        pnlWhere->setMaximumHeight(h);
        // The data part gets at least 1 pixel, since the difference is zero or negative while the
        // splitter is lower than the panel.
        splWhere->setSizes({h, qMax(1, splWhere->height() - h)});
    }
}

void TfraDataPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The split is computed anew on each resize, so a position the user dragged lasts only until
    // the next one.
    LayoutWhere();
}

// Clears the comparisons, the sort order, the NULL option and, for a table, the history choice.
// The free condition, chosen fields and record limit stay, and the data is not read again.
void TfraDataPage::btnGrdWhereClearClick()
{
    if (Box(QStringLiteral("抽出条件・ソート順をクリアしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Closed first, so that text still in the editor cannot land in a cell that has just been
    // cleared.
    grdWhere->HideEditor();
    for (int r = 1; r < grdWhere->RowCount(); ++r)
        for (int c = wcEqual; c < WhereColCount; ++c)
            grdWhere->SetCells(c, r, QString());
    chkIncNull->setChecked(false);
    if (m_kind == Window::Table)
        ResetHistoryBar();
    grdWhere->InvalidateGrid();
}

void TfraDataPage::btnExecSQLClick()
{
    // Built before the clipboard is touched: a refused record limit leaves its old content. The
    // condition enters the history here too, although no query runs.
    const QString sql = BuildDataSelect();
    if (QClipboard* c = QApplication::clipboard())
        c->setText(sql);
    const QString note = QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。");
    if (ClipboardHook)
        ClipboardHook(note);
    else
        Box(note, MB_OK | MB_ICONINFORMATION);
}

// Switches the parts that depend only on current or history; the date and time editors also depend
// on the mode, so cmbHistoryDispModeChange decides about them.
void TfraDataPage::rdoDataDispModeClick()
{
    const bool history = rdoHistory->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblHistoryDispMode, cmbHistoryDispMode, lblHistoryDispPeriod})
        w->setEnabled(history);
    cmbHistoryDispModeChange();
}

void TfraDataPage::cmbHistoryDispModeChange()
{
    const bool history = rdoHistory->isChecked();
    const auto mode = History(cmbHistoryDispMode->currentIndex());
    // All needs no time, AsOf needs the start alone, and the other modes need both ends. With
    // current rows shown, both flags are false.
    const bool start = history && mode != History::All;
    const bool end = start && mode != History::AsOf;
    cmbHistoryStartDate->setEnabled(start);
    cmbHistoryStartTime->setEnabled(start);
    for (QWidget* w : std::initializer_list<QWidget*>{lblHistoryTilde, cmbHistoryEndDate, cmbHistoryEndTime})
        w->setEnabled(end);
}

// Makes Enter in the condition, the record limit or the history mode show the data again. Other
// keys and other widgets go to the base class.
bool TfraDataPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        const bool combo = watched == cmbWhere || (cmbWhere->lineEdit() && watched == cmbWhere->lineEdit());
        const bool history = watched == cmbHistoryDispMode && m_kind == Window::Table;
        if (enter && (combo || watched == txtRecord || history)) {
            // The handler runs inside Qt's event delivery, which exceptions must not cross; a
            // refused record limit, for one, arrives here as an exception.
            try {
                ShowAgain();
            } catch (...) {
                HandleException(std::current_exception());
            }
            return true; // Enter is swallowed
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Adds the data generator to the window's tool bar and tool menu. The window is the parent of the
// action and so deletes it; the caller gets a pointer it does not own.
QAction* AddDataGenerateAction(TfrmDefine* window)
{
    auto* a = new QAction(imgMain(103), QStringLiteral("生成(&W)"), window);
    a->setObjectName(QStringLiteral("actDataGenerate"));
    a->setToolTip(QStringLiteral("テーブルデータを自動生成します。"));
    a->setStatusTip(a->toolTip());
    QObject::connect(a, &QAction::triggered, window, [window] {
        try {
            // A new object does not exist in the database yet, so there is nothing to fill.
            if (window->IsNew())
                return;
            // The generator registers itself with the tool windows (tools/tool_windows.cpp).
            const ToolFactory generator = ToolWindowFactories().value(QStringLiteral("TfrmDataGenerate"));
            // The generator needs the concrete window type, not the interface; the cast gives null
            // for a null or unrelated owner, which the next test catches.
            auto* owner = dynamic_cast<TfrmObject*>(window->OwnerForm());
            if (!generator || !owner)
                return; // a definition window always has its connection window, and the generator is registered

            ToolRequest r;
            r.window = QStringLiteral("TfrmDataGenerate");
            // Read at the click and not when the action is built, so the request names the object
            // as the window knows it then.
            r.database = window->ObjectDatabase();
            r.schema = window->ObjectSchema();
            r.name = window->ObjectName();
            generator(owner, r);
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    window->tolCmd->insertAction(window->actRefresh, a);
    if (QWidget* b = window->tolCmd->widgetForAction(a))
        b->setMinimumWidth(78);
    const QList<QAction*> menu = window->mnuTool->actions();
    const qsizetype at = menu.indexOf(window->actDelete);
    // insertAction puts the new item before the given one, so the item after actDelete is looked
    // up. With actDelete at 2 of 5 items it goes before item 3; if actDelete is last or absent,
    // null appends it.
    window->mnuTool->insertAction(at >= 0 && at + 1 < menu.size() ? menu.at(at + 1) : nullptr, a);
    return a;
}

} // namespace qv
