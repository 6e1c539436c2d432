/*
 * Collects the comment lines from the scripts of a connection window's selected objects and shows
 * them in a four-column grid. Reload fetches each script, turns it into the lines the source
 * window would show, and fills two lists in step, m_rows for display and m_objects for identity.
 * ShowRows then rebuilds the grid from m_rows, so a grid row's index is also the index into both
 * lists, and the jump to the source relies on that. The selection is read once, at construction; a
 * refresh reads the same objects again. Excel and clipboard output are built from m_rows, not from
 * the grid's items.
 */
#include "tools/comment/comment_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/editor_settings.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_script.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/export/grid_output.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/textcodec.h"
#include "connection/source_text.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using namespace comment;

namespace {
const QString CommentKey = SettingsRootKey + QStringLiteral("\\GUI\\COMMENT");
const QString CommentTitle = QStringLiteral("コメントチェック");
// Item data that ShowRows puts on column 3 and the delegate reads back: the start state handed to
// DrawCommentText, which the cell's text alone does not carry, and the mark of a row saying that
// there are no comments.
enum { RoleStartState = Qt::UserRole + 1, RoleNoComment };

// The comment column: "（コメントはありません）" in red, comments in green, the rest black.
class CommentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works in two passes: the style draws the item with its text emptied, so background and
    // selection look as in the other columns, then the text goes on top in its own colours.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (text.isEmpty())
            return;
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        // On a selected row the plain parts take the palette's highlighted text colour, since
        // black could be hard to read on the selection background. Green and red stay as they are.
        const QColor black = selected ? opt.palette.highlightedText().color() : QColor(Qt::black);
        QRect r = opt.rect.adjusted(2, 0, 0, 0);
        // drawText at a point takes the baseline, not the top edge. With a row 20 high at top 0,
        // ascent 12 and descent 4, the base is (20 + 12 - 4) / 2 = 14, so the text spans 2 to 18
        // and sits centred.
        const int base = r.top() + (r.height() + opt.fontMetrics.ascent() - opt.fontMetrics.descent()) / 2;
        if (index.data(RoleNoComment).toBool()) {
            painter->setPen(Qt::red);
            painter->drawText(r.left(), base, text);
            painter->restore();
            return;
        }
        // From here on line.text is used instead of text, because the flags in line.comment are
        // indexed by it.
        const DrawnLine line = DrawCommentText(text, index.data(RoleStartState).toInt(), prpEditor.Caret.TabSpaceCount);
        int x = r.left();
        qsizetype i = 0;
        // Draws runs of equal flags in one call each: flags 0,0,0,1,1 give a black piece of three
        // characters and a green one of two. The inner loop takes at least the character at i, so
        // i moves on in each round. Drawing ends early once x has passed the right edge.
        while (i < line.text.size() && x < r.right()) {
            qsizetype j = i;
            while (j < line.text.size() && line.comment.at(j) == line.comment.at(i))
                ++j;
            const QString piece = line.text.mid(i, j - i);
            painter->setPen(line.comment.at(i) ? QColor(Qt::darkGreen) : black);
            painter->drawText(x, base, piece);
            x += opt.fontMetrics.horizontalAdvance(piece);
            i = j;
        }
        painter->restore();
    }
};
} // namespace

// Returned by reference so that a caller can assign a hook. There is one static for all windows of
// this class, so a hook that was set stays in force for each of them until it is emptied again.
std::function<bool()>& TfrmComment::Escape()
{
    static std::function<bool()> hook;
    return hook;
}

TfrmComment::TfrmComment(TfrmObject* owner) : TqvForm(owner), m_conn(owner)
{
    setObjectName(QStringLiteral("frmComment"));
    setWindowTitle(CommentTitle);
    CreateTaskButton();
    SetIcon(88);
    // The rows are stored in ProgramList now, so a later change of the selection does not reach
    // this window. Without an owner the list stays empty and Reload returns at once.
    if (owner)
        for (QTreeWidgetItem* item : owner->actions()->SelectedItems())
            ProgramList << TObjectActions::RowOf(item);

    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    actRefresh = make(16, QStringLiteral("最新(&R)"), [this] { Reload(); });
    actExcel = make(44, QStringLiteral("Excel出力(&E)"), [this] { actExcelExecute(); });
    actCopy = make(21, QStringLiteral("クリップボード出力(&C)"), [this] { actCopyExecute(); });
    actExit = make(42, QStringLiteral("終了(&X)"), [this] { frame()->close(); });
    mnuSource = make(17, QStringLiteral("ソースを表示(&V)"), [this] { mnuSourceClick(); });

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tolCmd->addAction(actRefresh);
    auto* popOutput = new QMenu(this);
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    btnOutput = new QToolButton(tolCmd);
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    btnOutput->setText(QStringLiteral("出力(&P)"));
    btnOutput->setIcon(imgMain(36));
    btnOutput->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    btnOutput->setMenu(popOutput);
    tolCmd->addWidget(btnOutput);
    tolCmd->addAction(actExit);
    // The actions of the tool bar include the one addWidget made for btnOutput, so that button
    // gets the same minimum width as the others.
    for (QAction* a : tolCmd->actions())
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);

    lblComment1 = new QLabel(QStringLiteral("ソースからコメント行のみ抽出し一覧表示します。※不要なコメントの消し忘れや、"
                                            "コメント規約の確認などに使用することができます。"),
                             this);
    lblComment1->setWordWrap(true);
    lblComment1->setContentsMargins(6, 4, 6, 4);

    grdComment = new QTableWidget(this);
    grdComment->setObjectName(QStringLiteral("grdComment"));
    grdComment->setColumnCount(4);
    // The headings come from GridRows, as in the outputs, so both show the same texts. This needs
    // GridRows to return its heading row even for an empty list.
    grdComment->setHorizontalHeaderLabels(GridRows({}).first());
    grdComment->verticalHeader()->hide();
    grdComment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdComment->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdComment->setSelectionMode(QAbstractItemView::SingleSelection);
    grdComment->setWordWrap(false);
    grdComment->setColumnWidth(0, 150);
    grdComment->setColumnWidth(1, 100);
    grdComment->setColumnWidth(2, 50);
    grdComment->verticalHeader()->setDefaultSectionSize(grdComment->fontMetrics().height() + 6);
    // The grid does not take ownership of a column delegate; passing it as the parent is what gets
    // the delegate deleted.
    grdComment->setItemDelegateForColumn(3, new CommentDelegate(grdComment));
    // The grid's own actions form its context menu. A double click triggers the same action, so
    // both ways end in mnuSourceClick.
    grdComment->setContextMenuPolicy(Qt::ActionsContextMenu);
    grdComment->addAction(mnuSource);
    connect(grdComment, &QTableWidget::cellDoubleClicked, mnuSource, &QAction::trigger);
    // The comment column takes the room the other columns leave once the grid has its width.
    grdComment->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(lblComment1);
    layout->addWidget(grdComment, 1);
    resize(720, 420);

    // The first load runs inside the constructor, where an escaping exception would undo the whole
    // window. It is reported here instead, and the window opens with the rows read so far; EAbort
    // stays silent.
    try {
        Reload();
    } catch (const EAbort&) {
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmComment::LoadWindowSettings()
{
    if (!isNormalState())
        return;
    TqvRegistry reg;
    // The current width and height serve as defaults, so a value that is absent leaves that
    // dimension unchanged.
    if (reg.OpenKey(CommentKey, true))
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
}

void TfrmComment::SaveWindowSettings()
{
    // In any other state nothing is written, and the size stored last remains.
    if (!isNormalState())
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(CommentKey, true))
        return;
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
}

bool TfrmComment::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport can change its width while the window does not, for instance when the vertical
    // scroll bar appears, so resizeEvent alone would miss it. The event is still passed on, and
    // the grid handles it as usual.
    if (grdComment && watched == grdComment->viewport() && event->type() == QEvent::Resize)
        FitCommentColumn();
    return TqvForm::eventFilter(watched, event);
}

void TfrmComment::resizeEvent(QResizeEvent* event)
{
    TqvForm::resizeEvent(event);
    FitCommentColumn();
}

void TfrmComment::FitCommentColumn()
{
    // A resize may arrive before the constructor has made the grid.
    if (!grdComment)
        return;
    // The three widths repeat those set in the constructor and must change together with them. A
    // viewport of 700 leaves 397 for the comments; one of 350 would leave 47, so the minimum of
    // 100 applies and the grid scrolls sideways.
    const int rest = grdComment->viewport()->width() - 150 - 100 - 50 - 3;
    grdComment->setColumnWidth(3, std::max(100, rest));
}

void TfrmComment::Reload()
{
    if (!m_conn)
        return;
    setWindowTitle(CommentTitle + QStringLiteral(" - ") + m_conn->GetConnectInfo(QString(), QString(), true));
    SetTaskCaption(m_conn->GetConnectInfo(QString(), QString(), false));
    // Both lists are emptied together and the grid is redrawn before the slow part, so that no old
    // rows stand there while scripts are loading.
    m_rows.clear();
    m_objects.clear();
    ShowRows();
    WaitCursor cursor;
    const bool zeroBase = prpEditor.Leftbar.ZeroBase;
    // ScriptOption is shared with other code, so its value at entry is kept here and put back by
    // the destructor on each way out, exceptions included.
    struct Restore {
        bool nullLine = ScriptOption.NullLine;
        ~Restore() { ScriptOption.NullLine = nullLine; }
    } restore;
    QStringList failures;
    try {
        for (const actions::Row& entry : ProgramList) {
            // The first call tests whether a hook is set, the second pair of brackets runs it.
            // Stopping is a plain break: the rows and failures gathered so far are still shown
            // below.
            if (Escape() ? Escape()() : EscapePressed())
                break;
            // Blank lines keep their place so that line numbers match the source.
            ScriptOption.NullLine = false;
            QString failure;
            const QString text = ObjectScriptText(ScriptContext{m_conn->session(), m_conn}, entry.type, entry.database(),
                                                  entry.schema(), entry.name, &failure);
            // Put back right after each script, so that the changed option is in force only during
            // ObjectScriptText. This is also why it is set anew for each object; the guard above
            // covers a throw in between.
            ScriptOption.NullLine = restore.nullLine;
            if (!failure.isEmpty()) {
                // Named at the end with the server's message; the next object follows.
                failures << entry.schema() + QLatin1Char('.') + entry.name + QStringLiteral(": ") + failure;
                continue;
            }
            const QList<CommentRow> rows =
                CommentRows(entry.name, entry.typeName(), SourceWindowLines(text, entry.type, entry.schema(), entry.name),
                            zeroBase);
            // Each row adds one entry to both lists, so an object with twelve rows appears twelve
            // times in m_objects. The displayed row has only the object's name, while opening the
            // source also needs schema, database and type.
            for (const CommentRow& r : rows) {
                m_rows << r;
                m_objects << RowObject{entry.name, entry.schema(), entry.database(), entry.type};
            }
        }
    } catch (...) {
        // The rows of the objects finished before the error stay visible; the exception then goes
        // on to the caller.
        ShowRows();
        throw;
    }
    ShowRows();
    // Raised only after the grid is filled, so one message names all failed objects and the rows
    // of the others remain.
    if (!failures.isEmpty())
        throw Exception(QStringLiteral("次のオブジェクトのスクリプトを読み込めませんでした。\r\n") +
                        failures.join(QStringLiteral("\r\n")));
}

QStringList TfrmComment::SourceWindowLines(const QString& text, int type, const QString& schema, const QString& name) const
{
    // The lines are numbered as the source window shows them: its header rewritten to
    // "CREATE <kind> [schema].[name]" and a line break, blank lines around the text dropped.
    std::optional<source::Kind> kind;
    switch (type) {
    case ObjType::Procedure: kind = source::Kind::Procedure; break;
    case ObjType::Function: kind = source::Kind::Function; break;
    case ObjType::Trigger: kind = source::Kind::Trigger; break;
    case ObjType::View: kind = source::Kind::View; break;
    default: break;
    }
    // The other types have no module header to rewrite, so their script is split as it stands.
    if (!kind)
        return SplitTextLines(text);
    const QString bare = source::WithoutModuleSettings(source::TextLines(text)).join(QStringLiteral("\r\n"));
    return source::TextLines(
        TrimWhiteSpace(source::RewriteHeader(bare, *kind, GetSchemaPrefix(schema) + QuoteIdentifier(name))));
}

void TfrmComment::ShowRows()
{
    grdComment->setUpdatesEnabled(false);
    grdComment->clearContents();
    // One blank row follows the data, so an empty result still shows a row. It gets no items, and
    // item() returns null for it.
    grdComment->setRowCount(int(m_rows.size()) + 1);
    for (int i = 0; i < m_rows.size(); ++i) {
        const CommentRow& r = m_rows.at(i);
        const QStringList cells{r.name, r.type, r.line, r.text};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Only this column has the delegate that reads the two roles.
            if (c == 3) {
                item->setData(RoleStartState, r.startState);
                item->setData(RoleNoComment, r.noComment);
            }
            grdComment->setItem(i, c, item);
        }
    }
    grdComment->setUpdatesEnabled(true);
    FitCommentColumn();
}

QList<QStringList> TfrmComment::Cells() const
{
    return GridRows(m_rows);
}

void TfrmComment::mnuSourceClick()
{
    const int row = grdComment->currentRow();
    // This also turns away the blank last row, which has no entry in m_objects, and the row -1 of
    // a grid without a current cell.
    if (!m_conn || row < 0 || row >= m_objects.size())
        return;
    const RowObject& o = m_objects.at(row);
    IMainWindow* main = MainWindow();
    QWidget* w = nullptr;
    try {
        // The caption is the search key for a window already open, so it has to match that
        // window's title exactly. The connection's server and database are part of it, which keeps
        // the same object reached through another connection apart.
        const QString caption = GetObjectTypeName(o.type) + QStringLiteral(" - ") + o.database + QLatin1Char('.') +
                                o.schema + QLatin1Char('.') + o.name + QStringLiteral(" @ ") + m_conn->Server().trimmed() +
                                QLatin1Char('.') + m_conn->DataBase().trimmed();
        if (main)
            w = main->FindWindow(QWidget::staticMetaObject, caption, true);
        if (!w) {
            w = m_conn->OpenObject(o.type, o.database, o.schema, o.name, omSource, false, 0, QString());
            // A window that already has a parent is left where it is.
            if (w && main && !w->parentWidget())
                main->AddChildWindow(w);
        }
    } catch (...) {
        HandleException(std::current_exception());
        return;
    }
    // toInt gives 0 for text that is not a number, an empty cell included, so ok and not the value
    // decides whether to jump.
    bool ok = false;
    const int line = grdComment->item(row, 2) ? grdComment->item(row, 2)->text().toInt(&ok) : 0;
    // The cast gives null for a null pointer and for other window classes; such a window is opened
    // without a jump.
    if (auto* define = qobject_cast<TfrmDefine*>(w); define && ok && define->fraMemo && define->fraMemo->txtSQL)
        define->fraMemo->txtSQL->Jump(line);
}

void TfrmComment::actExcelExecute()
{
    exporting::GridExcelOutput(this, QStringLiteral("COMMENT"), Cells(), {{4, 100}});
}

void TfrmComment::actCopyExecute()
{
    // Needs the heading to be there even when there are no data rows, since removeFirst must not
    // be called on an empty list.
    QList<QStringList> rows = Cells();
    rows.removeFirst(); // no heading
    exporting::GridClipboardOutput(rows);
}

void RegisterCommentWindow(ToolWindowRegistry& registry)
{
    // Over the object list's selected objects; several may be open.
    registry.Tool("TfrmComment", NewForOwner<TfrmComment>)
        .Help("comment", {40700});
}

} // namespace qv
