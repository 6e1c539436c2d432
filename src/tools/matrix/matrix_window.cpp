#include "tools/matrix/matrix_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/wait_cursor.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/export/grid_output.h"
#include "connection/object_list_view.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/xlsx/xlsx.h"
#include "services/globals.h"
#include "services/message_box.h"
#include "platform/registry.h"
#include "tools/tool_ui.h"

#include <QAction>
#include <QFileInfo>
#include <algorithm>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString MatrixKey = SettingsRootKey + QStringLiteral("\\GUI\\MATRIX");
constexpr int ObjectRole = Qt::UserRole + 1;

// Keeps a grid's heading rows and columns in sight while it scrolls: three views over the same
// model and selection lie on the grid's viewport (the heading rows, the heading columns, the
// corner), each following the grid's scrolling in one direction and its section sizes.
class FrozenHeadings : public QObject {
public:
    FrozenHeadings(QTableView* grid, int rows, int cols)
        : QObject(grid), m_grid(grid), m_gridObject(grid), m_viewport(grid->viewport()), m_rows(rows), m_cols(cols)
    {
        for (QTableView** v : {&m_left, &m_top, &m_corner}) {
            auto* view = new QTableView(grid);
            view->setModel(grid->model());
            view->setSelectionModel(grid->selectionModel());
            view->setItemDelegate(grid->itemDelegate());
            view->horizontalHeader()->hide();
            view->verticalHeader()->hide();
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setFrameShape(QFrame::NoFrame);
            view->setFocusPolicy(Qt::NoFocus);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->setContextMenuPolicy(Qt::NoContextMenu);
            // The strips share the grid's selection: a cell made current by a click on the grid
            // must not scroll them to it (the left strip would show body columns, the top strip
            // body rows, until the next layout).
            view->setAutoScroll(false);
            view->setHorizontalScrollMode(grid->horizontalScrollMode());
            view->setVerticalScrollMode(grid->verticalScrollMode());
            *v = view;
        }
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, m_top->horizontalScrollBar(), &QScrollBar::setValue);
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(), &QScrollBar::setValue);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Layout(); });
        connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, [this] { Layout(); });
        connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] { Layout(); });
        connect(grid->model(), &QAbstractItemModel::rowsInserted, this, [this] { Layout(); });
        connect(grid->model(), &QAbstractItemModel::columnsInserted, this, [this] { Layout(); });
        grid->viewport()->installEventFilter(this);
        Layout();
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The viewport kept from the start: while the grid is taken down, its own accessors no
        // longer apply, and its viewport may still send events here.
        if (watched == m_viewport && e->type() == QEvent::Resize)
            Layout();
        return false;
    }
    void Layout()
    {
        if (!qobject_cast<QTableView*>(m_gridObject))
            return; // the grid is being taken down (its model's reset reaches here too)
        const int rows = m_grid->model()->rowCount(), cols = m_grid->model()->columnCount();
        int height = 0, width = 0;
        for (QTableView* v : {m_left, m_top, m_corner}) {
            for (int c = 0; c < cols; ++c)
                v->setColumnWidth(c, m_grid->columnWidth(c));
            for (int r = 0; r < rows; ++r)
                v->setRowHeight(r, m_grid->rowHeight(r));
        }
        for (int r = 0; r < std::min(m_rows, rows); ++r)
            height += m_grid->rowHeight(r);
        for (int c = 0; c < std::min(m_cols, cols); ++c)
            width += m_grid->columnWidth(c);
        const QRect vp = m_grid->viewport()->geometry();
        m_left->setGeometry(vp.x(), vp.y(), std::min(width, vp.width()), vp.height());
        m_top->setGeometry(vp.x(), vp.y(), vp.width(), std::min(height, vp.height()));
        m_corner->setGeometry(vp.x(), vp.y(), std::min(width, vp.width()), std::min(height, vp.height()));
        m_top->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->value());
        m_top->verticalScrollBar()->setValue(0);
        m_left->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
        m_left->horizontalScrollBar()->setValue(0);
        m_corner->horizontalScrollBar()->setValue(0);
        m_corner->verticalScrollBar()->setValue(0);
        for (QTableView* v : {m_left, m_top, m_corner}) {
            v->setVisible(height > 0 && width > 0);
            v->raise();
        }
    }

private:
    QTableView* m_grid;
    QObject* m_gridObject; // asked for its type: no longer a table view once it is being destroyed
    QWidget* m_viewport;
    int m_rows, m_cols;
    QTableView *m_left = nullptr, *m_top = nullptr, *m_corner = nullptr;
};

// Heading cells: column 0 with the object's icon, rows 0 and 1 with their text turned upwards.
class MatrixDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row(), col = index.column();
        const QString text = index.data().toString();
        const int object = index.data(ObjectRole).toInt();
        if (row >= 2 && col >= 2) {
            QStyleOptionViewItem o(option);
            o.displayAlignment = Qt::AlignCenter;
            QStyledItemDelegate::paint(p, o, index);
            return;
        }
        p->save();
        p->fillRect(option.rect, option.palette.button());
        p->setPen(option.palette.mid().color());
        p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        p->setPen(option.palette.buttonText().color());
        const QRect r = option.rect;
        if (col == 0 && row >= 1) {
            if (object > 0)
                imgMain(object).paint(p, QRect(r.left() + 2, r.top() + 1, 16, 16));
            p->drawText(r.adjusted(20, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, text);
        } else if (row <= 1 && col >= 1) {
            const int bottom = row == 0 ? 2 : 22;
            if (row == 1 && object > 0)
                imgMain(object).paint(p, QRect(r.left() + 1, r.bottom() - 19, 16, 16));
            p->translate(r.left() + 1, r.bottom() - bottom);
            p->rotate(-90);
            p->drawText(QRect(0, 0, r.height(), r.width() - 2), Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            p->drawText(r.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, text);
        }
        p->restore();
    }
};

} // namespace

TfrmMatrix::TfrmMatrix(TfrmObject* owner) : TqvForm(owner)
{
    SetIcon(1);
    CreateTaskButton();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actRefresh = new QAction(imgMain(16), QStringLiteral("最新(&R)"), this);
    actOutput = new QAction(imgMain(36), QStringLiteral("出力(&O)"), this);
    actExcel = new QAction(imgMain(44), QStringLiteral("Excel出力(&E)"), this);
    actCopy = new QAction(imgMain(21), QStringLiteral("クリップボード出力(&C)"), this);
    actExit = new QAction(imgMain(42), QStringLiteral("終了(&X)"), this);
    tolCmd->addAction(actRefresh);
    btnOutput = tools::AddOutputButton(tolCmd, actOutput, new QMenu(this), actExcel, actCopy);
    tolCmd->addAction(actExit);
    for (QAction* a : {actRefresh, actExit})
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);
    root->addWidget(tolCmd);
    m_menu = new QMenu(QStringLiteral("マトリックス表(&O)"), this);
    m_menu->addAction(actExcel);
    m_menu->addAction(actCopy);

    pagMatrix = new QTabWidget(this);
    tabObject2 = new QWidget(pagMatrix);
    tabObject1 = new QWidget(pagMatrix);
    tabField = new QWidget(pagMatrix);
    for (QWidget* page : {tabObject2, tabObject1, tabField}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
    }
    pagMatrix->addTab(tabObject2, matrix::PageCaption(matrix::Page::Referenced));
    pagMatrix->addTab(tabObject1, matrix::PageCaption(matrix::Page::References));
    pagMatrix->addTab(tabField, matrix::PageCaption(matrix::Page::Fields));
    root->addWidget(pagMatrix, 1);

    grdMatrix = new QTableWidget(tabObject2);
    grdMatrix->horizontalHeader()->hide();
    grdMatrix->verticalHeader()->hide();
    grdMatrix->horizontalHeader()->setDefaultSectionSize(18);
    grdMatrix->verticalHeader()->setDefaultSectionSize(18);
    grdMatrix->verticalHeader()->setMinimumSectionSize(18);
    grdMatrix->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMatrix->setItemDelegate(new MatrixDelegate(grdMatrix));
    // Both heading rows and both heading columns stay in sight while the matrix scrolls.
    grdMatrix->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grdMatrix->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    new FrozenHeadings(grdMatrix, 2, 2);
    tabObject2->layout()->addWidget(grdMatrix);

    connect(actRefresh, &QAction::triggered, this, tools::Guarded(this, &TfrmMatrix::Reload));
    connect(actExcel, &QAction::triggered, this, tools::Guarded(this, &TfrmMatrix::actExcelExecute));
    connect(actCopy, &QAction::triggered, this, tools::Guarded(this, &TfrmMatrix::actCopyExecute));
    connect(actExit, &QAction::triggered, this, [this] { frame()->close(); });
    connect(pagMatrix, &QTabWidget::currentChanged, this, tools::Guarded(this, &TfrmMatrix::pagMatrixChange));
    resize(800, 500);
    try {
        Reload();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

TfrmObject* TfrmMatrix::Connection() const
{
    return OwnerForm() ? dynamic_cast<TfrmObject*>(OwnerForm()->connectionWidget()) : nullptr;
}

matrix::Page TfrmMatrix::CurrentPage() const
{
    QWidget* page = pagMatrix->currentWidget();
    if (page == tabObject1)
        return matrix::Page::References;
    if (page == tabField)
        return matrix::Page::Fields;
    return matrix::Page::Referenced;
}

void TfrmMatrix::pagMatrixChange()
{
    QWidget* page = pagMatrix->currentWidget();
    if (page && grdMatrix->parentWidget() != page) {
        grdMatrix->setParent(page);
        page->layout()->addWidget(grdMatrix);
        grdMatrix->show();
    }
    Reload();
}

void TfrmMatrix::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    setWindowTitle(QStringLiteral("マトリックス表 - ") + conn->GetConnectInfo(QString(), QString(), true));
    SetTaskCaption(conn->GetConnectInfo(QString(), QString(), true));
    m_grid.Reset();
    IMainWindow* main = MainWindow();
    const auto restore = qScopeGuard([this, main] {
        m_grid.Finish();
        ShowGrid();
        if (main)
            main->SetDefMessage();
    });
    WaitCursor wait;
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        if (conn->lstObject->topLevelItem(i)->isSelected())
            rows << conn->lstObject->topLevelItem(i);
    for (int i = 0; i < rows.size(); ++i) {
        if (main)
            main->SetLoopMessage(i + 1, int(rows.size()));
        if (tools::Escape())
            break;
        const actions::Row r = TObjectActions::RowOf(rows.at(i));
        if (CurrentPage() == matrix::Page::Fields)
            BuildField(conn, r.database(), r.schema(), r.name, r.type);
        else
            BuildObject(conn, r.database(), r.schema(), r.name);
    }
}

void TfrmMatrix::BuildObject(TfrmObject* conn, const QString& database, const QString& schema, const QString& name)
{
    TObjectSession* s = conn->session();
    QString xtype;
    {
        db::Query* q = s->OpenSQL(matrix::XTypeSql(database), {schema, name});
        if (!q->Eof())
            xtype = q->Fields().at(0)->AsString().trimmed();
        q->Close();
    }
    const QString sql = matrix::RelationSql(CurrentPage(), s->Kind(), database, schema, name, xtype);
    db::Query* q = s->OpenSQL(sql, {schema, name});
    const int row = m_grid.AppendRow();
    m_grid.Set(0, row, name, GetObjectTypeCode(XTypeToTypeName(xtype)));
    m_grid.Set(1, row, database);
    db::ForEachRow(q, [this, row](const db::DataSet& relation) {
        const auto& f = relation.Fields();
        const QString d = f.at(0)->AsString(), n = f.at(1)->AsString(), x = f.at(2)->AsString();
        const int col = m_grid.PlaceColumn(d, n, XTypeToObjectType(x));
        m_grid.Set(col, row, matrix::Mark());
    });
}

void TfrmMatrix::BuildField(TfrmObject* conn, const QString& database, const QString& schema, const QString& name,
                            int type)
{
    TObjectSession* s = conn->session();
    const QStringList keys = db::ColumnTexts(s, matrix::PrimaryKeySql(database), {schema, name}, 3);
    db::Query* q = s->OpenSQL(matrix::ColumnSql(database, type == ObjType::Index, s->IsAzure), {schema, name});
    const int col = m_grid.AppendCol();
    m_grid.Set(col, 0, database);
    m_grid.Set(col, 1, name, type);
    db::ForEachRow(q, [&](const db::DataSet& column) {
        const auto& f = column.Fields();
        const QString columnName = f.at(0)->AsString();
        const QString label = matrix::TypeLabel(f.at(1)->AsString(), f.at(5)->AsString(), f.at(3)->AsString(),
                                                f.at(4)->AsString(), s->DBVer >= 9);
        const int row = m_grid.PlaceRow(columnName, label);
        m_grid.Set(col, row, keys.contains(columnName, Qt::CaseInsensitive) ? matrix::KeyMark() : matrix::Mark());
    });
}

void TfrmMatrix::ShowGrid()
{
    grdMatrix->setUpdatesEnabled(false);
    grdMatrix->clearContents();
    grdMatrix->setRowCount(m_grid.RowCount());
    grdMatrix->setColumnCount(m_grid.ColCount());
    const QFontMetrics fm(grdMatrix->font());
    int widest[4] = {0, 0, 0, 0};
    for (int r = 0; r < m_grid.RowCount(); ++r)
        for (int c = 0; c < m_grid.ColCount(); ++c) {
            const QString text = m_grid.Text(c, r);
            auto* item = new QTableWidgetItem(text);
            item->setData(ObjectRole, m_grid.Object(c, r));
            grdMatrix->setItem(r, c, item);
            const int w = fm.horizontalAdvance(text);
            if (r <= 1)
                widest[r] = std::max(widest[r], w);
            if (c <= 1)
                widest[2 + c] = std::max(widest[2 + c], w);
        }
    // Grown only: heights of the turned heading rows, widths of the heading columns.
    grdMatrix->setRowHeight(0, std::max(grdMatrix->rowHeight(0), widest[0] + 6));
    grdMatrix->setRowHeight(1, std::max(grdMatrix->rowHeight(1), widest[1] + 26));
    grdMatrix->setColumnWidth(0, std::max(grdMatrix->columnWidth(0), widest[2] + 26));
    grdMatrix->setColumnWidth(1, std::max(grdMatrix->columnWidth(1), widest[3] + 6));
    grdMatrix->setUpdatesEnabled(true);
}

void TfrmMatrix::actExcelExecute()
{
    QList<QStringList> rows = m_grid.Rows();
    rows[0][0] = matrix::PageCaption(CurrentPage());
    const QString path = exporting::AskExcelFileName(this, QStringLiteral("MATRIX"));
    if (path.isEmpty())
        return;
    try {
        WaitCursor cursor;
        WriteMatrixWorkbook(path, rows);
    } catch (...) {
        HandleException(std::current_exception());
        return;
    }
    qvOption.ExcelDir = QFileInfo(path).absolutePath();
    tools::Message(QStringLiteral("ファイルが出力されました。"), MB_ICONINFORMATION);
}

void TfrmMatrix::WriteMatrixWorkbook(const QString& path, const QList<QStringList>& rows)
{
    // The base: the chosen file when it exists, else the template (with the chosen file's
    // extension when such a file exists, else as named), else a new workbook.
    const QString form = qvOption.ExcelFormMatrix.isEmpty() ? path : qvOption.ExcelFormMatrix;
    const QString formWithExt = QFileInfo(form).path() + u'/' + QFileInfo(form).completeBaseName() + u'.' +
                                QFileInfo(path).suffix();
    QString base;
    if (QFileInfo(path).isFile())
        base = path;
    else if (QFileInfo(formWithExt).isFile())
        base = formWithExt;
    else if (QFileInfo(form).isFile())
        base = form;
    std::unique_ptr<xlsx::Book> book = base.isEmpty() ? xlsx::Book::blank() : xlsx::Book::open(base);
    const int sheet = book->activeSheet();
    const int rowCount = int(rows.size());
    int colCount = 0;
    for (const QStringList& r : rows)
        colCount = std::max(colCount, int(r.size()));
    if (!base.isEmpty()) {
        // The template's first block (the page's rows and columns after the two heading rows
        // and columns) repeated down and then right as far as the matrix needs.
        const int pageRows = std::max(1, qvOption.ExcelMatrixRow), pageCols = std::max(1, qvOption.ExcelMatrixCol);
        const int down = (pageRows + rowCount - 3) / pageRows - 1;
        for (int k = 1; k <= down; ++k)
            book->copyRows(sheet, 3, pageRows, pageRows * k + 3);
        const int right = (colCount + pageCols - 3) / pageCols - 1;
        const int bottom = pageRows * (std::max(down, 0) + 1) + 2;
        for (int k = 1; k <= right; ++k)
            book->copyColumns(sheet, 3, pageCols, pageCols * k + 3, 1, bottom);
    }
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            if (!rows.at(r).at(c).isEmpty())
                book->setText(sheet, r + 1, c + 1, rows.at(r).at(c));
    book->save(path);
}

void TfrmMatrix::actCopyExecute() { exporting::GridClipboardOutput(m_grid.Rows()); }

void TfrmMatrix::LoadWindowSettings() { LoadWindowSize(this, MatrixKey); }

void TfrmMatrix::SaveWindowSettings() { SaveWindowSize(this, MatrixKey); }

void RegisterMatrixWindow(ToolWindowRegistry& registry)
{
    // A new window each time, over the object list's selected objects.
    registry.Tool("TfrmMatrix", NewForOwner<TfrmMatrix>)
        .Help("matrix", {20700});
}

} // namespace qv
