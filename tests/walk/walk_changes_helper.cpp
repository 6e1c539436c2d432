/*
 * Drives the program's object windows as a user would, to prove that edits typed there reach the
 * server as the right SQL. The helpers send clicks and keys and return an empty string on success
 * or a sentence saying what went wrong. A table of cases pairs one object with one edit, a pattern
 * for the SQL it should produce and a query on the server's catalog. ApplyChanges takes the cases
 * in order: it opens the object, runs the edit, triggers 作成 and judges the window, then closes it.
 * In the refused run it judges how the failed re-creation was rolled back instead.
 */
#include "walk_changes_helper.h"

#include "walk_driver_helper.h"
#include "walk_monitor_helper.h"
#include "walk_oracles_helper.h"

#include "shell/main_window.h"
#include "controls/grid/string_grid.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/schema_window.h"
#include "objects/sequence_window.h"
#include "objects/synonym_window.h"
#include "objects/user_window.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

namespace qvwalk {

namespace {


// Replaces the text of a line box as a user does: focus, Ctrl+A, the new text typed, focus on.
void TypeInto(QLineEdit* e, const QString& text)
{
    // Focus comes first so that leaving the box at the end is a real loss of focus; a line box
    // signals the end of editing then, and handlers tied to that signal run before the caller goes
    // on.
    e->setFocus();
    Monitor::sendKey(e, Qt::Key_A, Qt::ControlModifier);
    // The whole text travels in one key event that carries no key code. Ctrl+A has just selected
    // the old text, so the new text replaces it instead of being added to it.
    Monitor::sendKey(e, Qt::Key_unknown, Qt::NoModifier, text);
    e->clearFocus();
    Monitor::settle();
}

// Compares the shown text with the typed text exactly, letter case included: a box that turns
// "Orders" into "orders" is reported as a failure.
QString TypeIntoCombo(QComboBox* c, const QString& text)
{
    // A combo box that is not editable has no line edit, so this test also keeps TypeInto from
    // getting a null pointer.
    if (!c->isEditable() || !c->lineEdit())
        return QStringLiteral("the combo box takes no typing");
    TypeInto(c->lineEdit(), text);
    return c->currentText() == text ? QString() : QStringLiteral("the combo box shows \"%1\" after typing").arg(c->currentText());
}

// A shortcut key as the application dispatches it: offered to the focused widget first
// (ShortcutOverride); when the widget leaves it, the main window's command bound to the key
// runs (its edit commands act on the active editor); else the key goes to the widget.
void Shortcut(QWidget* target, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent over(QEvent::ShortcutOverride, key, mods);
    // A key event starts out accepted. It has to be ignored before sending, so that an accepted
    // event afterwards means a widget claimed the key for itself.
    over.ignore();
    QApplication::sendEvent(target, &over);
    if (!over.isAccepted()) {
        // The key and its modifiers form a single-chord sequence such as Ctrl+V; an action matches
        // only when one of its shortcuts equals that whole sequence.
        const QKeySequence seq(QKeyCombination(mods, Qt::Key(key)));
        for (QAction* a : qv::TfrmMain::instance()->findChildren<QAction*>())
            if (a->isEnabled() && a->shortcuts().contains(seq)) {
                // The first enabled action with this shortcut takes the key and the function
                // returns. Going on to sendKey as well could carry out the command twice, for
                // example paste the text two times.
                a->trigger();
                return;
            }
    }
    // Reached in two cases: the widget claimed the key in the override round, or no enabled action
    // of the main window is bound to it.
    Monitor::sendKey(target, key, mods);
}

// The definition window's page that holds page (a page widget), clicked on its tab.
void ShowPage(qv::TfrmDefine* w, QWidget* page)
{
    // indexOf gives -1 for a page that is not in this window's tab widget. That case and a page
    // already in front both return without a click, so the caller goes on with whatever page is
    // shown.
    const int i = w->pagObject->indexOf(page);
    if (i < 0 || w->pagObject->currentIndex() == i)
        return;
    QTabBar* bar = w->pagObject->tabBar();
    Monitor::click(bar, bar->tabRect(i).center());
    // A click can miss, for instance when the tab lies outside the visible part of the bar.
    // Setting the index directly then brings the page up, so the edit that follows does not depend
    // on the tab bar's layout.
    if (w->pagObject->currentIndex() != i)
        w->pagObject->setCurrentIndex(i);
    Monitor::settle();
}

// Edits the source in an editor as a user does: the new text on the clipboard, Ctrl+A, Ctrl+V.
// edit turns the shown text into the new one; it returns the text unchanged when it cannot.
QString EditSource(qv::TEditor* editor, const std::function<QString(const QString&)>& edit)
{
    // Returns an empty string once the editor holds the new text, otherwise the reason. The edit
    // function runs on the text shown at this moment, before the clipboard or the focus is
    // touched.
    if (!editor)
        return QStringLiteral("no editor");
    const QString before = editor->Lines().GetTextStr();
    const QString after = edit(before);
    // An unchanged text means the edit found nothing to replace. Stopping here matters because
    // pasting the same text would look like a success while changing nothing; the first 300
    // characters show what the editor held.
    if (after == before)
        return QStringLiteral("the source shown has not the text the change edits: ") + before.left(300);
    // The clipboard must hold the new text before Ctrl+V is sent. What it held before is
    // overwritten and not put back.
    QApplication::clipboard()->setText(after);
    // The editor's window active and the editor focused, as after a click in it.
    qv::TfrmMain* main = qv::TfrmMain::instance();
    main->activateWindow();
    // Climbs from the editor to the MDI child window around it and activates that one. Shortcut
    // may run a main window command that acts on the active editor, so with another child in front
    // the paste would land in the wrong window.
    for (QWidget* p = editor; p; p = p->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p))
            main->mdiArea()->setActiveSubWindow(sub);
    editor->setFocus();
    Monitor::settle();
    Shortcut(editor, Qt::Key_A, Qt::ControlModifier); // select all
    Shortcut(editor, Qt::Key_V, Qt::ControlModifier); // paste
    Monitor::settle();
    // Reads the text back as proof of the paste. Both sides are trimmed, so a difference only in
    // blank space or line breaks at the start or end does not count.
    const QString now = editor->Lines().GetTextStr();
    if (now.trimmed() != after.trimmed())
        return QStringLiteral("after Ctrl+A and Ctrl+V the editor holds: ") + now.left(300);
    return {};
}

// The change of a source window: its source page, the text replaced by a pattern.
std::function<QString(QWidget*)> SourceChange(const QString& pattern, const QString& replacement)
{
    // The pattern and replacement are captured by value because the returned function is kept in
    // the static case table and runs long after this call has ended; references would dangle.
    return [pattern, replacement](QWidget* window) -> QString {
        auto* w = qobject_cast<qv::TfrmDefine*>(window);
        // A null window, a window of another class and a definition window without a source page
        // or memo all end here, before anything is dereferenced.
        if (!w || !w->tabSource || !w->fraMemo)
            return QStringLiteral("not a window with a source page");
        ShowPage(w, w->tabSource);
        return EditSource(w->fraMemo->txtSQL, [&](QString text) {
            // Replaces only the first match, ignoring letter case, and puts the replacement in
            // literally, without back-references. For the view, "o.Total" becomes "o.Total,
            // o.OrderedAt". Without a match the text goes back unchanged, which EditSource
            // reports.
            const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = re.match(text);
            if (m.hasMatch())
                text.replace(m.capturedStart(), m.capturedLength(), replacement);
            return text;
        });
    };
}

// Brings a cell of a grid into view and makes it current as a user does: a click on the first
// visible cell that is no check box (a click there would tick it) of the row, or of the top row
// when the row is below the visible part, then the arrow keys.
QString GoToCell(qv::TqvStringGrid* g, int col, int row)
{
    // Looks through row r from the leftmost scrolled column and stops at the first cell with a
    // non-empty rectangle. Check box columns are passed over, so the result stays empty when the
    // row shows nothing else or is out of view.
    auto firstCell = [g](int r) {
        QRect rect;
        for (int c = g->LeftCol(); c < g->ColCount() && rect.isEmpty(); ++c)
            if (g->EditStyles(c) != qv::TqvGridEditStyle::geCheckBox && g->EditStyles(c) != qv::TqvGridEditStyle::geViewCheckBox)
                rect = g->CellRect(c, r);
        return rect;
    };
    QRect first = firstCell(row);
    if (first.isEmpty())
        first = firstCell(g->TopRow());
    // Still empty after trying the top visible row as well: without a cell to click, the grid gets
    // no current cell to start the arrow keys from.
    if (first.isEmpty())
        return QStringLiteral("the grid shows no cell to click");
    Monitor::click(g->viewport(), first.center());
    // The direction is chosen anew on each turn. From row 2 to row 5 this sends Down three times.
    // A key that leaves the row as it was ends the loop, since otherwise an unreachable row would
    // keep it running forever.
    while (g->Row() != row) {
        const int before = g->Row();
        Monitor::sendKey(g, g->Row() < row ? Qt::Key_Down : Qt::Key_Up);
        if (g->Row() == before)
            break;
    }
    // Only one of the two column loops does work, depending on which side of the target the click
    // landed. Right is not sent from the last column, so a target beyond it ends the loop there
    // and fails the check at the end.
    while (g->Col() < col && g->Col() < g->ColCount() - 1) {
        const int before = g->Col();
        Monitor::sendKey(g, Qt::Key_Right);
        if (g->Col() == before)
            break;
    }
    while (g->Col() > col) {
        const int before = g->Col();
        Monitor::sendKey(g, Qt::Key_Left);
        if (g->Col() == before)
            break;
    }
    Monitor::settle();
    // The loops may stop early, so arrival is tested here and the message gives the cell where the
    // keys stopped.
    return g->Col() == col && g->Row() == row ? QString() : QStringLiteral("the arrow keys stop at column %1, row %2").arg(g->Col()).arg(g->Row());
}

// Types text into a grid cell and ends the edit with Enter, as a user does.
QString TypeIntoCell(qv::TqvStringGrid* g, int col, int row, const QString& text)
{
    // The cell must be current before the first key, because the grid opens its editor for the
    // current cell.
    if (QString why = GoToCell(g, col, row); !why.isEmpty())
        return why;
    // The first character opens the cell's editor with it; the rest goes to the editor.
    Monitor::sendKey(g, Qt::Key_unknown, Qt::NoModifier, text.left(1));
    // Fetched only after the first character has been sent, since that key is what opens the
    // editor. A column that takes no typing leaves it null or hidden.
    qv::TInplaceEditList* editor = g->InplaceEditor();
    if (!editor || !editor->isVisible())
        return QStringLiteral("typing opens no editor in column %1").arg(col);
    // "Region" goes in as "R" to the grid and "egion" to the editor, "20" as "2" and "0". A text
    // of one character is already complete and sends nothing more.
    if (text.size() > 1)
        Monitor::sendKey(editor, Qt::Key_unknown, Qt::NoModifier, text.mid(1));
    Monitor::sendKey(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Monitor::settle();
    // Reads the cell from the grid after Enter, so it tests what the grid took over and not just
    // what the editor showed.
    return g->Cells(col, row) == text ? QString()
                                      : QStringLiteral("column %1 shows \"%2\" after typing \"%3\"").arg(col).arg(g->Cells(col, row), text);
}

// Gives null for a null window as well as for one of another class. The cases turn that into a
// message instead of going on with a wrong pointer.
template <class W>
W* As(QWidget* w)
{
    return qobject_cast<W*>(w);
}

} // namespace

// An unset variable and an empty one both give the default name. Cases without an object name use
// this login.
QString WalkLogin()
{
    const QString login = qEnvironmentVariable("QORVEL_WALK_LOGIN");
    return login.isEmpty() ? QStringLiteral("Tanaka") : login;
}

// The fields are the listing to open from, the object type, the name, a description, the edit, a
// pattern for the SQL, a catalog query with {db} and {login} to be filled in, and for two index
// cases the table. The type is used only for "list" cases. The trigger query turns its two
// expected event rows into 1 and the role query turns no member rows into 1, so they read like the
// plain counts of one row.
const QList<ChangeCase>& ChangeCases()
{
    // Built once, on the first call, and shared by reference. The order counts because edits stay
    // in place: Products is re-created with its new column before its check constraint and primary
    // key are changed.
    static const QList<ChangeCase> cases = {
        // A new column with a default makes the program re-create the table (its rows copied
        // over); Products, which no foreign key references.
        {QStringLiteral("list"), 45, QStringLiteral("Products"), QStringLiteral("a column with a default added to the table"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmTable>(window);
             if (!w)
                 return QStringLiteral("not a table window");
             ShowPage(w, w->tabDefine);
             qv::TqvStringGrid* g = w->grdColumn;
             const int row = g->RowCount() - 1; // the empty row after the columns
             // If the last row already holds a name, typing there would rename an existing column
             // instead of adding one.
             if (!g->Cells(qv::table::colName, row).isEmpty())
                 return QStringLiteral("the column grid has no empty last row");
             // Filled in from name to default. The texts are UTF-8 because the default holds
             // Japanese characters. A length of 20 appears as max_length 40 in the query, since
             // the catalog counts bytes and nvarchar takes two for each of these units.
             const struct {
                 int col;
                 const char* text;
             } cells[] = {{qv::table::colName, "Region"}, {qv::table::colType, "nvarchar"}, {qv::table::colLength, "20"},
                          {qv::table::colDefault, "(N'東京')"}};
             for (const auto& c : cells)
                 if (QString why = TypeIntoCell(g, c.col, row, QString::fromUtf8(c.text)); !why.isEmpty())
                     return why;
             // NOT NULL: the check box cell clicked.
             if (QString why = GoToCell(g, qv::table::colNotNull, row); !why.isEmpty())
                 return why;
             // A click toggles the box, so it is sent only when the box is clear; clicking a
             // ticked one would make the column nullable.
             if (!g->Checked(qv::table::colNotNull, row))
                 Monitor::click(g->viewport(), g->CellRect(qv::table::colNotNull, row).center());
             Monitor::settle();
             // Moving and clicking through the row must not have ticked the key box, or the table
             // would be re-created with a different primary key from the one it had.
             if (g->Checked(qv::table::colKey, row))
                 return QStringLiteral("the new column is ticked as a key");
             return g->Checked(qv::table::colNotNull, row) ? QString() : QStringLiteral("a click on the NOT NULL cell leaves it clear");
         },
         QStringLiteral("CREATE TABLE \\[dbo\\]\\.\\[Products\\].*?\\[Region\\]\\s+nvarchar\\(20\\) DEFAULT \\(N'東京'\\) NOT NULL"
                        ".*?INSERT INTO \\[dbo\\]\\.\\[Products\\]"),
         QStringLiteral("select count(*) from [{db}].sys.columns c join [{db}].sys.default_constraints d on d.object_id = c.default_object_id "
                        "where c.object_id = object_id(N'[{db}].dbo.Products') and c.name = N'Region' and c.max_length = 40 "
                        "and c.is_nullable = 0 and d.definition like N'%東京%'")},
        {QStringLiteral("list"), 47, QStringLiteral("vCustomerOrders"), QStringLiteral("a column added to the view's source"),
         SourceChange(QStringLiteral("o\\.Total\\b"), QStringLiteral("o.Total, o.OrderedAt")), 
         QStringLiteral("create view dbo\\.vCustomerOrders as\\s+select .*?o\\.Total, o\\.OrderedAt"),
         QStringLiteral("select count(*) from [{db}].sys.columns where object_id = object_id(N'[{db}].dbo.vCustomerOrders') and name = N'OrderedAt'")},
        {QStringLiteral("list"), 51, QStringLiteral("GetCustomerOrders"), QStringLiteral("a column added to the procedure's select"),
         SourceChange(QStringLiteral("Total\\s+from"), QStringLiteral("Total, Status from")), 
         QStringLiteral("CREATE PROCEDURE \\[dbo\\]\\.\\[GetCustomerOrders\\].*?Total, Status from"),
         QStringLiteral("select count(*) from [{db}].sys.sql_modules where object_id = object_id(N'[{db}].dbo.GetCustomerOrders') "
                        "and definition like N'%Total, Status from%'")},
        {QStringLiteral("list"), 52, QStringLiteral("fnTaxIncluded"), QStringLiteral("the function's rate"),
         SourceChange(QStringLiteral("1\\.10\\b"), QStringLiteral("1.08")), 
         QStringLiteral("CREATE FUNCTION \\[dbo\\]\\.\\[fnTaxIncluded\\].*?@Price \\* 1\\.08"),
         QStringLiteral("select count(*) from [{db}].sys.sql_modules where object_id = object_id(N'[{db}].dbo.fnTaxIncluded') "
                        "and definition like N'%1.08%' and definition not like N'%1.10%'")},
        {QStringLiteral("list"), 57, QStringLiteral("trCustomers_Update"), QStringLiteral("the trigger fires on insert too"),
         SourceChange(QStringLiteral("after\\s+update"), QStringLiteral("after insert, update")), 
         QStringLiteral("CREATE TRIGGER \\[dbo\\]\\.\\[trCustomers_Update\\]\\s+on dbo\\.Customers after insert, update as"),
         QStringLiteral("select case when count(*) = 2 then 1 else 0 end from [{db}].sys.trigger_events "
                        "where object_id = object_id(N'[{db}].dbo.trCustomers_Update') and type_desc in (N'INSERT', N'UPDATE')")},
        {QStringLiteral("list"), 46, QStringLiteral("IX_Orders_CustomerID"), QStringLiteral("the index's fill factor"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmIndex>(window);
             if (!w)
                 return QStringLiteral("not an index window");
             ShowPage(w, w->tabDefine);
             // Clicking an already ticked box would clear it, so the click depends on the current
             // state. The box is then read again before the percentage is typed.
             if (!w->chkFillFactor->isChecked())
                 Monitor::click(w->chkFillFactor);
             if (!w->chkFillFactor->isChecked())
                 return QStringLiteral("the fill factor box does not take the click");
             // The query looks for this same 90. It also writes the underscores of the index name
             // as [_], because a bare underscore in LIKE matches any single character.
             TypeInto(w->txtFillFactorPercent, QStringLiteral("90"));
             return {};
         },
         QStringLiteral("INDEX \\[IX_Orders_CustomerID\\].*?FILLFACTOR = 90"),
         QStringLiteral("select count(*) from [{db}].sys.indexes where object_id = object_id(N'[{db}].dbo.Orders') "
                        "and name like N'IX[_]Orders[_]CustomerID%' and fill_factor = 90"),
         QStringLiteral("Orders")},
        // The index of a unique constraint: the window drops the constraint and adds it again,
        // still a constraint, with the column added to its key.
        {QStringLiteral("list"), 46, QStringLiteral("UQ_Customers_Code"), QStringLiteral("a column added to the unique constraint's index"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmIndex>(window);
             if (!w)
                 return QStringLiteral("not an index window");
             ShowPage(w, w->tabDefine);
             // A server may list the column in another letter case.
             const QList<QListWidgetItem*> found = w->lstTabCol->findItems(QStringLiteral("Name"), Qt::MatchFixedString);
             if (found.isEmpty())
                 return QStringLiteral("the table's column list has no Name");
             // The click position comes from the item's rectangle in the viewport, so the item has
             // to be scrolled into view first; otherwise the click could fall outside the visible
             // list.
             w->lstTabCol->scrollToItem(found.first());
             Monitor::click(w->lstTabCol->viewport(), w->lstTabCol->visualItemRect(found.first()).center());
             Monitor::click(w->btnIns);
             // The button moves the selected column, so finding the name in the index's list
             // proves that both clicks worked. The pattern expects it after CustomerCode, as the
             // last key column.
             return w->lstIdxCol->findItems(QStringLiteral("Name"), Qt::MatchFixedString).isEmpty()
                        ? QStringLiteral("追加 puts no Name into the index's columns")
                        : QString();
         },
         QStringLiteral("ALTER TABLE \\[dbo\\]\\.\\[Customers\\] DROP CONSTRAINT \\[UQ_Customers_Code\\].*?"
                        "ALTER TABLE \\[dbo\\]\\.\\[Customers\\] ADD CONSTRAINT \\[UQ_Customers_Code\\]\\s+"
                        "UNIQUE NONCLUSTERED \\(\\[CustomerCode\\], \\[Name\\]\\)"),
         QStringLiteral("select case when count(*) = 2 then 1 else 0 end from [{db}].sys.key_constraints k "
                        "join [{db}].sys.indexes i on i.object_id = k.parent_object_id and i.name = k.name "
                        "join [{db}].sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id "
                        "join [{db}].sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id "
                        "where k.parent_object_id = object_id(N'[{db}].dbo.Customers') and k.name = N'UQ_Customers_Code' "
                        "and k.type = 'UQ' and i.is_unique_constraint = 1 and c.name in (N'CustomerCode', N'Name')"),
         QStringLiteral("Customers")},
        {QStringLiteral("list"), 66, QStringLiteral("CK_Products_UnitPrice"), QStringLiteral("the check constraint's condition"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmConst>(window);
             // A constraint window without this memo is for another kind of constraint and has no
             // condition to edit.
             if (!w || !w->fraMemoC)
                 return QStringLiteral("not a check constraint window");
             ShowPage(w, w->tabDefine);
             return EditSource(w->fraMemoC->txtSQL, [](QString text) {
                 // A server may show the condition in another letter case.
                 const QRegularExpression re(QStringLiteral("\\[?UnitPrice\\]?\\s*>=\\s*\\(?0\\)?"), QRegularExpression::CaseInsensitiveOption);
                 // Adds to the condition instead of replacing it, so the server's own spelling
                 // stays. "([UnitPrice]>=(0))" becomes "([UnitPrice]>=(0) and [UnitPrice] <
                 // 10000000)": the match ends after the bracket that closes the zero, which keeps
                 // the brackets balanced.
                 const QRegularExpressionMatch m = re.match(text);
                 if (m.hasMatch())
                     text.insert(m.capturedEnd(), QStringLiteral(" and [UnitPrice] < 10000000"));
                 return text;
             });
         },
         QStringLiteral("CONSTRAINT \\[CK_Products_UnitPrice\\].*?\\[UnitPrice\\] < 10000000"),
         QStringLiteral("select count(*) from [{db}].sys.check_constraints where name = N'CK_Products_UnitPrice' and definition like N'%10000000%'")},
        {QStringLiteral("list"), 58, QStringLiteral("OrderNumbers"), QStringLiteral("the sequence's increment"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmSeq>(window);
             if (!w)
                 return QStringLiteral("not a sequence window");
             ShowPage(w, w->tabDefine);
             TypeInto(w->txtInc, QStringLiteral("5"));
             return {};
         },
         QStringLiteral("ALTER SEQUENCE \\[dbo\\]\\.\\[OrderNumbers\\].*?INCREMENT BY 5"),
         QStringLiteral("select count(*) from [{db}].sys.sequences where name = N'OrderNumbers' and increment = 5")},
        {QStringLiteral("list"), 60, QStringLiteral("Kokyaku"), QStringLiteral("the synonym's target"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmSynonym>(window);
             if (!w)
                 return QStringLiteral("not a synonym window");
             ShowPage(w, w->tabDefine);
             // The bare name is typed, while the SQL pattern and the query expect it in square
             // brackets. In the query's LIKE, [[] stands for one literal opening bracket.
             return TypeIntoCombo(w->cmbTableName, QStringLiteral("Orders"));
         },
         QStringLiteral("CREATE SYNONYM \\[dbo\\]\\.\\[Kokyaku\\]\\s+FOR \\S*\\[Orders\\]"),
         QStringLiteral("select count(*) from [{db}].sys.synonyms where name = N'Kokyaku' and base_object_name like N'%[[]Orders]'")},
        {QStringLiteral("schema"), 0, QStringLiteral("Reports"), QStringLiteral("the schema's owner"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmSchema>(window);
             if (!w)
                 return QStringLiteral("not a schema window");
             ShowPage(w, w->tabDefine);
             // The new owner is a database role, not a user; the query joins on principal_id,
             // which covers both.
             return TypeIntoCombo(w->cmbOwner, QStringLiteral("SalesReaders"));
         },
         QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::\\[Reports\\] TO \\[SalesReaders\\]"),
         QStringLiteral("select count(*) from [{db}].sys.schemas s join [{db}].sys.database_principals p on p.principal_id = s.principal_id "
                        "where s.name = N'Reports' and p.name = N'SalesReaders'")},
        {QStringLiteral("user"), 0, QStringLiteral("Tanaka"), QStringLiteral("the user's default schema"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmUser>(window);
             if (!w)
                 return QStringLiteral("not a user window");
             ShowPage(w, w->tabDefine);
             return TypeIntoCombo(w->cmbDefSchema, QStringLiteral("dbo"));
         },
         QStringLiteral("ALTER USER \\[Tanaka\\] WITH DEFAULT_SCHEMA = \\[dbo\\]"),
         QStringLiteral("select count(*) from [{db}].sys.database_principals where name = N'Tanaka' and default_schema_name = N'dbo'")},
        {QStringLiteral("role"), 0, QStringLiteral("SalesReaders"), QStringLiteral("a member leaves the role"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmRole>(window);
             if (!w)
                 return QStringLiteral("not a role window");
             ShowPage(w, w->tabDefine);
             qv::TqvStringGrid* g = w->grdMember;
             // The tick that marks membership is in the last column, and the name compared below
             // is in column 0.
             const int check = g->ColCount() - 1;
             // Starts at row 1 because row 0 is not a member row. The first row with the name
             // decides the result, since each path after the name test returns.
             for (int r = 1; r < g->RowCount(); ++r) {
                 if (g->Cells(0, r) != QLatin1String("Tanaka"))
                     continue;
                 // The box has to be ticked beforehand: on a clear box the click would add the
                 // member instead of removing it.
                 if (!g->Checked(check, r))
                     return QStringLiteral("Tanaka is not ticked as a member");
                 // The column is right of the visible part at the window's size: a click on the
                 // row's name and the right arrow key bring it in.
                 Monitor::click(g->viewport(), g->CellRect(0, r).center());
                 // From column 0 it takes as many presses as the index of the last column: in a
                 // grid of four columns, check is 3 and three presses reach it.
                 for (int c = 0; c < check; ++c)
                     Monitor::sendKey(g, Qt::Key_Right);
                 Monitor::settle();
                 // The rectangle is read only after the keys have scrolled the grid, because
                 // scrolling moves the cell. An empty one means it is still out of view, and a
                 // click at its centre would hit something else.
                 const QRect cell = g->CellRect(check, r);
                 if (cell.isEmpty())
                     return QStringLiteral("Tanaka's member cell is not visible");
                 Monitor::click(g->viewport(), cell.center());
                 Monitor::settle();
                 return g->Checked(check, r) ? QStringLiteral("a click on Tanaka's member cell leaves it ticked") : QString();
             }
             return QStringLiteral("the member list has no Tanaka");
         },
         QStringLiteral("(?:ALTER ROLE \\[?SalesReaders\\]? DROP MEMBER \\[?Tanaka\\]?|EXEC sp_droprolemember \\[?SalesReaders\\]?, \\[?Tanaka\\]?)"),
         QStringLiteral("select case when count(*) = 0 then 1 else 0 end from [{db}].sys.database_role_members m "
                        "join [{db}].sys.database_principals r on r.principal_id = m.role_principal_id "
                        "join [{db}].sys.database_principals u on u.principal_id = m.member_principal_id "
                        "where r.name = N'SalesReaders' and u.name = N'Tanaka'")},
        {QStringLiteral("login"), 0, QString(), QStringLiteral("the login's default database"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmLogin>(window);
             if (!w)
                 return QStringLiteral("not a login window");
             ShowPage(w, w->tabDefine);
             // The default database belongs to the login on the server, so the query reads
             // sys.server_principals and needs no database prefix.
             return TypeIntoCombo(w->cmbDatabase, QStringLiteral("master"));
         },
         QStringLiteral("ALTER LOGIN \\[Tanaka\\].*?DEFAULT_DATABASE = \\[master\\]"),
         QStringLiteral("select count(*) from sys.server_principals where name = N'{login}' and default_database_name = N'master'")},
        // The login dropped and created again from its source page with a new password: its user
        // in the database stays mapped to it.
        {QStringLiteral("login"), 0, QString(), QStringLiteral("the login re-created from its source with a new password"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmLogin>(window);
             if (!w)
                 return QStringLiteral("not a login window");
             ShowPage(w, w->tabSource);
             // The search text must match exactly, letter case included; without it the source
             // stays the same and EditSource reports that. A database user is tied to its login by
             // SID and not by name, so the pattern looks for a SID in the new login and the query
             // finds the login's name from the user's SID.
             return EditSource(w->fraMemo->txtSQL, [](QString text) {
                 return text.replace(QStringLiteral("PASSWORD = N''"), QStringLiteral("PASSWORD = N'Walk#2026a'"));
             });
         },
         QStringLiteral("DROP LOGIN \\[Tanaka\\].*?CREATE LOGIN \\[Tanaka\\] WITH\\s+PASSWORD = N'Walk#2026a'.*?,SID = 0x[0-9A-F]+"
                        ".*?ALTER USER \\[Tanaka\\] WITH LOGIN = \\[Tanaka\\]"),
         QStringLiteral("select count(*) from [{db}].sys.database_principals where name = N'Tanaka' and suser_sname(sid) = N'{login}'")},
        // A primary key and a foreign key: the window drops the constraint and adds it again.
        {QStringLiteral("list"), 66, QStringLiteral("PK_Products"), QStringLiteral("a column added to the primary key"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmConst>(window);
             // The same window class serves several kinds of constraint, so the class alone does
             // not tell them apart; the kind is checked before the key's column lists are used.
             if (!w || w->ConstKind() != qv::constraint::PrimaryKey)
                 return QStringLiteral("not a primary key's constraint window");
             ShowPage(w, w->tabDefine);
             // Unlike the unique constraint's case, this search respects letter case.
             const QList<QListWidgetItem*> found = w->lstTabCol->findItems(QStringLiteral("ProductCode"), Qt::MatchExactly);
             if (found.isEmpty())
                 return QStringLiteral("the table's column list has no ProductCode");
             w->lstTabCol->scrollToItem(found.first());
             Monitor::click(w->lstTabCol->viewport(), w->lstTabCol->visualItemRect(found.first()).center());
             Monitor::click(w->btnIns);
             // The column must show up in the key's own list. The pattern then expects the key as
             // ProductID followed by ProductCode, so the added column has to come last.
             return w->lstIdxCol->findItems(QStringLiteral("ProductCode"), Qt::MatchExactly).isEmpty()
                        ? QStringLiteral("追加 puts no ProductCode into the key's columns")
                        : QString();
         },
         // The key comes back with the clustering its index has (the demo's is clustered).
         QStringLiteral("ALTER TABLE \\[dbo\\]\\.\\[Products\\] ADD CONSTRAINT \\[PK_Products\\]\\s+"
                        "PRIMARY KEY CLUSTERED \\(\\[ProductID\\], \\[ProductCode\\]\\)"),
         QStringLiteral("select count(*) from [{db}].sys.indexes i join [{db}].sys.index_columns ic on ic.object_id = i.object_id "
                        "and ic.index_id = i.index_id join [{db}].sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id "
                        "where i.name = N'PK_Products' and i.is_primary_key = 1 and c.name = N'ProductCode'")},
        {QStringLiteral("list"), 66, QStringLiteral("FK_Orders_Customers"), QStringLiteral("the foreign key's delete action"),
         [](QWidget* window) -> QString {
             auto* w = As<qv::TfrmConst>(window);
             if (!w || w->ConstKind() != qv::constraint::ForeignKey)
                 return QStringLiteral("not a foreign key's constraint window");
             ShowPage(w, w->tabDefine);
             // The button is looked up by its id in the group, which gives null when no button has
             // that id. The same constant is compared with DeleteActionIndex below, so button ids
             // and action indexes have to stay in step.
             QAbstractButton* cascade = w->grpDeleteAction->button(qv::constraint::Cascade);
             if (!cascade || !cascade->isEnabled())
                 return QStringLiteral("the CASCADE button is not there to click");
             Monitor::click(cascade);
             return w->DeleteActionIndex() == qv::constraint::Cascade ? QString()
                                                                      : QStringLiteral("a click on CASCADE leaves another delete action");
         },
         QStringLiteral("ALTER TABLE \\[dbo\\]\\.\\[Orders\\] ADD CONSTRAINT \\[FK_Orders_Customers\\].*?ON DELETE CASCADE"),
         QStringLiteral("select count(*) from [{db}].sys.foreign_keys where name = N'FK_Orders_Customers' and delete_referential_action = 1")},
    };
    return cases;
}

// The objects whose re-creation the refusing fixture refuses: the case's object name (a login
// case's change) → the object and the statement the server refuses (a regular expression, letter
// case ignored).
struct Refusal {
    // The object's kind and name, used only as the start of failure messages.
    QString object;
    // Tied to the start of the statement with ^, so the DROP that comes before the re-creation
    // does not match.
    QString statement;
};
// ApplyChanges looks entries up by a "list" case's name or a login case's description, so
// rewording that description in ChangeCases needs the same change here. A case without an entry is
// left out of the refused run, such as the sequence, which is changed with ALTER and not created
// again.
const QHash<QString, Refusal>& Refusals()
{
    // Where the statement comes from source text, schema and brackets are optional: "create view
    // dbo.vCustomerOrders" and "CREATE VIEW [dbo].[vCustomerOrders]" both match. The \b after the
    // name keeps a longer name such as vCustomerOrders2 from matching.
    static const QHash<QString, Refusal> refusals = {
        {QStringLiteral("Products"), {QStringLiteral("table dbo.Products"), QStringLiteral("^\\s*create\\s+table\\s+\\[dbo\\]\\.\\[Products\\]")}},
        {QStringLiteral("vCustomerOrders"), {QStringLiteral("view dbo.vCustomerOrders"), QStringLiteral("^\\s*create\\s+view\\s+(\\[?dbo\\]?\\.)?\\[?vCustomerOrders\\b")}},
        {QStringLiteral("GetCustomerOrders"), {QStringLiteral("procedure dbo.GetCustomerOrders"), QStringLiteral("^\\s*create\\s+proc(edure)?\\s+(\\[?dbo\\]?\\.)?\\[?GetCustomerOrders\\b")}},
        {QStringLiteral("fnTaxIncluded"), {QStringLiteral("function dbo.fnTaxIncluded"), QStringLiteral("^\\s*create\\s+function\\s+(\\[?dbo\\]?\\.)?\\[?fnTaxIncluded\\b")}},
        {QStringLiteral("trCustomers_Update"), {QStringLiteral("trigger dbo.trCustomers_Update"), QStringLiteral("^\\s*create\\s+trigger\\s+(\\[?dbo\\]?\\.)?\\[?trCustomers_Update\\b")}},
        {QStringLiteral("Kokyaku"), {QStringLiteral("synonym dbo.Kokyaku"), QStringLiteral("^\\s*create\\s+synonym\\s+(\\[?dbo\\]?\\.)?\\[?Kokyaku\\b")}},
        {QStringLiteral("IX_Orders_CustomerID"), {QStringLiteral("index dbo.Orders.IX_Orders_CustomerID"), QStringLiteral("^\\s*create\\s+index\\s+\\[IX_Orders_CustomerID\\]")}},
        {QStringLiteral("UQ_Customers_Code"), {QStringLiteral("unique constraint dbo.UQ_Customers_Code"),
                                               QStringLiteral("^\\s*alter\\s+table\\s+\\[dbo\\]\\.\\[Customers\\]\\s+add\\s+constraint\\s+\\[UQ_Customers_Code\\]")}},
        {QStringLiteral("CK_Products_UnitPrice"), {QStringLiteral("check constraint dbo.CK_Products_UnitPrice"),
                                                   QStringLiteral("^\\s*alter\\s+table\\s+\\[dbo\\]\\.\\[Products\\]\\s+add\\s+constraint\\s+\\[CK_Products_UnitPrice\\]")}},
        {QStringLiteral("PK_Products"), {QStringLiteral("primary key dbo.PK_Products"),
                                         QStringLiteral("^\\s*alter\\s+table\\s+\\[dbo\\]\\.\\[Products\\]\\s+add\\s+constraint\\s+\\[PK_Products\\]")}},
        {QStringLiteral("the login re-created from its source with a new password"),
         {QStringLiteral("login Tanaka"), QStringLiteral("^\\s*create\\s+login\\s+\\[Tanaka\\]")}},
        {QStringLiteral("FK_Orders_Customers"), {QStringLiteral("foreign key dbo.FK_Orders_Customers"),
                                                 QStringLiteral("^\\s*alter\\s+table\\s+\\[dbo\\]\\.\\[Orders\\]\\s+add\\s+constraint\\s+\\[FK_Orders_Customers\\]")}},
    };
    return refusals;
}

// With refused set, the server is expected to reject the re-creations listed in Refusals, and
// success means a proper rollback with the edit kept. Without it, success means the window is no
// longer marked as changed. A failing case is recorded and the next one still runs.
void ApplyChanges(bool refused)
{
    Walker w(true);
    const QString login = WalkLogin();
    // QORVEL_WALK_CHANGES=security: the principals and schemas alone (the live tier opens the
    // database's objects itself).
    const bool securityOnly = qEnvironmentVariable("QORVEL_WALK_CHANGES") == QLatin1String("security");
    for (const ChangeCase& c : ChangeCases()) {
        if (securityOnly && c.listing == QLatin1String("list"))
            continue;
        // A case on the object list is refused by its object's name, a login's by its change.
        const QString refusal = c.listing == QLatin1String("list") ? c.name : c.what;
        // In the normal run nothing is skipped here. In the refused run a case needs both a
        // fitting listing and an entry in Refusals; schemas, users and roles drop out by their
        // listing alone.
        if (refused && !((c.listing == QLatin1String("list") || c.listing == QLatin1String("login")) && Refusals().contains(refusal)))
            continue;
        const QString name = c.name.isEmpty() ? login : c.name;
        // Taken before the window opens, so that the comparison at the end of the loop shows what
        // this case left behind.
        const Listing before = M().listing();
        // The list holds guarded pointers, so a window destroyed in the meantime reads as null and
        // counts as not opened. Only the first window opened is used.
        const QList<QPointer<QWidget>> opened =
            c.listing == QLatin1String("list") ? w.OpenListed(c.type, name) : w.OpenFromSecurityList(c.listing, name);
        QWidget* window = opened.isEmpty() ? nullptr : opened.first().data();
        if (!window) {
            M().fail(QStringLiteral("change \"%1\": %2 did not open").arg(c.what, name));
            continue;
        }
        // Kept as text because the window may be gone by the time the steps, the picture name and
        // the final check need it.
        const QString where = Walker::NameOf(window);
        // Turns null when the window is destroyed. The raw pointer does not, so the code below
        // tests the guard before it touches the window again.
        QPointer<QWidget> guard = window;
        // Filled by the lambda through a reference and read as soon as Step returns.
        QString problem;
        w.Step(where, QStringLiteral("change: ") + c.what, [&] { problem = c.change(window); });
        // A closed window counts as a failure even if the edit reported none, and is then the
        // reason given. Nothing is applied in either case, so a half-made edit is not sent to the
        // server.
        if (!problem.isEmpty() || !guard) {
            M().fail(QStringLiteral("change \"%1\" not made: %2").arg(c.what, guard ? problem : QStringLiteral("the window closed")));
        } else if (auto* d = qobject_cast<qv::TfrmDefine*>(window)) {
            // The picture is taken before 作成, so it shows the edit as typed and not the state
            // after the apply.
            M().savePng(d->frame(), where + QStringLiteral("_changed"));
            // Runs as a step of its own, and the statements and the first wait are read right
            // after it, before another step starts.
            w.Step(where, QStringLiteral("作成 [actCompile]"), [&] { d->actCompile->trigger(); });
            if (refused) {
                // The CREATE was refused: exactly one rollback ends the apply, sent before anything
                // waits on the user (the execution log, a box) and after no commit, so the old
                // object stays; the window keeps what the user typed.
                const Refusal& r = Refusals()[refusal];
                M().checked(QStringLiteral("refused re-creation rolled back"));
                // Finds the refused statement among those sent by means of the case's pattern, and
                // sums up what followed it: a commit, the number of rollbacks and the place of the
                // first.
                const FailedApplyEnd end = EndOfFailedApply(M().stepStatements(), r.statement);
                // The tests build on each other, so only the first that fails is reported: without
                // a refused statement the rest would mean nothing. The last one compares positions
                // in the statement order. With a first wait at 7, a rollback at 6 passes and one
                // at 7 is late; a negative first wait means the program did not wait at all.
                if (end.refusedAt < 0)
                    M().fail(QStringLiteral("change \"%1\": no CREATE reached the server").arg(c.what));
                else if (end.committed)
                    M().fail(QStringLiteral("%1: its CREATE was refused and a commit came before any rollback (the object is gone)").arg(r.object));
                else if (end.rollbacks == 0)
                    M().fail(QStringLiteral("%1: its CREATE was refused and no rollback followed (the object is gone)").arg(r.object));
                else if (end.rollbacks > 1)
                    M().fail(QStringLiteral("%1: %2 rollbacks after its refused CREATE, one expected").arg(r.object).arg(end.rollbacks));
                else if (M().firstWait() >= 0 && end.firstRollback >= M().firstWait())
                    M().fail(QStringLiteral("%1: the rollback after its refused CREATE came only once the program waited on the user").arg(r.object));
                // Stands apart from the chain above, so it can be reported together with one of
                // those failures. It covers an end of transaction that was sent but that the
                // server turned down.
                if (end.refusedEnd)
                    M().fail(QStringLiteral("%1: the server refused a commit or rollback after the refused CREATE (no transaction open)").arg(r.object));
                // A refused apply must leave the window marked as changed, the reverse of the
                // normal run below, where the mark has to be gone. If the window closed during the
                // apply, neither a failure nor a change line is written here.
                if (guard && !d->Modified())
                    M().fail(QStringLiteral("change \"%1\": the window lost the change after the refused CREATE").arg(c.what));
                else if (guard)
                    M().emitLine(QStringLiteral("change"), c.what + QStringLiteral(" (refused)"));
            } else if (guard && d->Modified())
                M().fail(QStringLiteral("change \"%1\": the window is still changed after 作成").arg(c.what));
            else if (guard)
                M().emitLine(QStringLiteral("change"), c.what);
        }
        // Its checks and its close through 終了 (a question left is answered), and nothing of it
        // listed after.
        if (guard)
            w.WalkWindow(guard, false);
        // Runs even when the edit failed or the window closed by itself, but not when no window
        // opened, since that path has already gone on to the next case.
        M().checkListing(before, where);
    }
}

} // namespace qvwalk
