/*
 * Tests the query builder inside the real SQL window, on a scripted session that answers the
 * connection and catalog queries. Opening the builder parses the editor text into a design; after
 * that, changes to boxes, rows or the statement kind are checked in both the design and the text.
 * BuilderWindow gives two of the tests a window with the builder already open, while the others
 * build their own because they need other setup steps.
 */
#include "sql/sql_window.h"

#include "builder_fixture.h"

#include "shell/main_window.h"
#include "services/options.h"
#include "connection/catalog_queries.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/view/editor.h"
#include "platform/db/scripted_session.h"
#include "sql/sql_designer.h"
#include "sql/sql_history.h"
#include "support/hook_table.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

std::shared_ptr<ScriptedSession> Server()
{
    auto session = std::make_shared<ScriptedSession>();
    auto& f = session->fixture();
    // Scripts a single unnamed column with a single row, the shape of a scalar query's result. The
    // statement is matched by its exact text, so a reworded query no longer finds its answer.
    const auto answer = [&](const QString& sql, const QString& value) {
        f.exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
    };
    answer("select SERVERPROPERTY('productversion')", "16.0.4135.4");
    answer(catalog::facts::ProductVersion, "16.0.4135.4");
    answer(catalog::facts::Edition, "Developer Edition");
    answer(catalog::facts::LoginName, "sa");
    answer(catalog::facts::CurrentDatabase, "Shop");
    answer(catalog::facts::UserName, "dbo");
    answer(catalog::facts::DefaultSchema, "dbo");
    answer(catalog::facts::Spid, "55");
    answer("select default_schema_name from sys.database_principals where name = user_name()", "dbo");
    f.exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"master"}, {"Shop"}});
    // Matches a switch to any bracketed database name, in either letter case.
    f.pattern("(?i)use \\[.*\\]");
    test::AnswerTableBox(f, "Shop", "dbo", "orders", {"id", "customer_id", "total"}, {"id"});
    test::AnswerTableBox(f, "Shop", "dbo", "customers", {"id", "name", "city"}, {"id"});
    return session;
}

} // namespace

TEST(SqlWindowBuilder, ShowingTheBuilderParsesTheTextAndTypesSwitch)
{
    QTemporaryDir work;
    qvOption.TempDir = work.path() + "/";
    SqlLogStore::instance().reset();
    const bool bare = qvOption.UseLowerName;
    qvOption.UseLowerName = false;
    TfrmMain main;
    auto server = Server();
    TfrmObject conn(nullptr, "Shop", "sa", "pw", "srv", server);
    // Uses the session of conn, so it is declared after it and destroyed before it.
    TfrmSQL w(conn.session());
    w.resize(900, 700);
    w.txtSQL->Lines().Assign({"select a.id, b.name, a.total", "from orders a, customers b",
                              "where a.customer_id = b.id and a.total > 10", "order by b.name desc"});
    // Statements sent while connecting are dropped, so the counts below cover only the opening of
    // the builder.
    server->clearRecord();
    w.btnShowDesign->trigger();
    auto* designer = w.pnlBuild->SQLDesign;
    // The window has not been shown, so isVisible() would be false here; isVisibleTo asks whether
    // the panel would appear if the window did.
    ASSERT_TRUE(w.pnlBuild->isVisibleTo(&w));
    ASSERT_EQ(designer->Design().Tables().size(), 2u);
    EXPECT_EQ(designer->Design().Connects().size(), 1u);
    // Three selected columns and the empty input row; the condition and the sort order share rows
    // with their columns.
    EXPECT_EQ(w.pnlBuild->grdColumn->rowCount(), 4);
    // One version and one default-schema question for the whole synchronisation.
    EXPECT_EQ(server->statements().filter("productversion").size(), 1);
    EXPECT_EQ(server->statements().filter("default_schema_name").size(), 1);

    w.show();
    QApplication::processEvents();
    w.grab().save(QString(QORVEL_BINARY_DIR) + "/sql_window_builder.png");

    // SELECT to CREATE VIEW keeps the design and writes the view header.
    TfrmSQL::ViewNameHook = [](QWidget*, QString& name) {
        // Stands in for the name prompt: the name goes back through the reference and true accepts
        // it.
        name = "v_orders";
        return true;
    };
    w.SetBuilderType(sqltCreateView);
    EXPECT_EQ(designer->Design().Tables().size(), 2u);
    EXPECT_TRUE(w.txtSQL->Lines().GetTextStr().startsWith("CREATE VIEW v_orders AS", Qt::CaseInsensitive))
        << w.txtSQL->Lines().GetTextStr().toStdString();

    // Removing the selected box removes its join and rows and rewrites the text.
    designer->SetSelected(designer->Design().Tables()[1].get());
    EXPECT_TRUE(w.actDelTable->isEnabled());
    w.actDelTableExecute();
    EXPECT_TRUE(designer->Design().Connects().empty());
    EXPECT_FALSE(w.txtSQL->Lines().GetTextStr().contains("customers", Qt::CaseInsensitive));

    // INSERT clears the design and the text when the user says yes.
    qvtest::whenModal([](QWidget* box) {
        auto* b = qobject_cast<QMessageBox*>(box);
        ASSERT_TRUE(b);
        b->button(QMessageBox::Yes)->click();
    });
    // The answer has to be arranged before this call, because the question box holds it up until a
    // button is clicked.
    w.SetBuilderType(sqltInsert);
    EXPECT_TRUE(designer->Design().Tables().empty());
    EXPECT_TRUE(w.txtSQL->Lines().GetTextStr().isEmpty());
    // The hook is static, so it must not outlive this test.
    qvtest::RestoreHook(TfrmSQL::ViewNameHook);
    qvOption.UseLowerName = bare;
}

namespace {

// The member order matters: server must exist before conn, and conn before w, and they are
// destroyed in the reverse order. The constructor body runs only after all of them are built, so
// the options set there do not apply while the windows are being constructed.
struct BuilderWindow {
    QTemporaryDir work;
    bool bare = qvOption.UseLowerName;
    TfrmMain main;
    std::shared_ptr<ScriptedSession> server = Server();
    TfrmObject conn{nullptr, "Shop", "sa", "pw", "srv", server};
    TfrmSQL w{conn.session()};
    BuilderWindow()
    {
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        qvOption.UseLowerName = false;
        w.resize(900, 700);
        w.txtSQL->Lines().Assign({"select a.id, b.name, a.total", "from orders a, customers b",
                                  "where a.customer_id = b.id", "order by b.name desc"});
        w.btnShowDesign->trigger();
    }
    ~BuilderWindow() { qvOption.UseLowerName = bare; }
    // Returns the columns between SELECT and FROM in a form that ignores layout and letter case.
    // simplified() first turns line breaks into single spaces, which makes " FROM " findable even
    // when it starts a line.
    QString selectList() const
    {
        const QString text = w.txtSQL->Lines().GetTextStr().simplified();
        // The 7 is the length of "SELECT ". For "SELECT a.id, b.name FROM orders a", " FROM " is
        // found at 19, so 12 characters are taken from position 7, giving "a.id,b.name".
        return text.mid(7, text.indexOf(" FROM ", 0, Qt::CaseInsensitive) - 7).remove(' ').toLower();
    }
};

// The event reaches the widget before this returns. Pass Qt::NoButton for a release, since the
// default says the left button is still held.
void builderMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(SqlWindowBuilder, BoxesResizeByTheirBorderAndKeepTheSize)
{
    BuilderWindow b;
    auto* designer = b.w.pnlBuild->SQLDesign;
    auto* s = designer->Surface();
    ASSERT_EQ(designer->Design().Tables().size(), 2u);
    TqvSQLBuildTable* orders = designer->Design().Tables()[0].get();
    const QRect before = orders->Bounds;
    struct Case {
        // Grab points lie one pixel in from the edge: QRect's right() and bottom() already name
        // the last pixel inside, and 1 more is taken off.
        QPoint grab, move;
        // Expected change in size. A negative dh is only a marker for the case that hits the
        // minimum, where the exact height is not compared.
        int dw, dh;
    } const cases[] = {
        {before.bottomRight() - QPoint(1, 1), {40, 60}, 40, 60}, // corner: both
        {QPoint(before.right() - 1, before.center().y()), {-20, 50}, -20, 0}, // right edge: width only
        {QPoint(before.center().x(), before.bottom() - 1), {0, -500}, 0, -1}, // never below the minimum
    };
    for (const auto& c : cases) {
        // Each case starts from the original size; otherwise the 40 by 60 growth of the first
        // would shift the border away from the next grab point and spoil the comparison with
        // before.
        orders->Bounds = before;
        builderMouse(s, QEvent::MouseButtonPress, c.grab);
        builderMouse(s, QEvent::MouseMove, c.grab + c.move, Qt::LeftButton);
        builderMouse(s, QEvent::MouseButtonRelease, c.grab + c.move, Qt::NoButton);
        // Dragging the right or bottom border must resize the box, never move it.
        EXPECT_EQ(orders->Bounds.topLeft(), before.topLeft());
        if (c.dh >= 0) {
            EXPECT_EQ(orders->Bounds.width(), before.width() + c.dw);
            EXPECT_EQ(orders->Bounds.height(), before.height() + c.dh);
        } else {
            EXPECT_GT(orders->Bounds.height(), 0);
        }
    }
    // Bounds still hold the result of the last case, so the shrinking case has to stay at the end
    // of the table.
    EXPECT_LT(orders->Bounds.height(), before.height()); // the last case shrank it to its minimum
    EXPECT_GE(orders->Bounds.height(), designer->Design().Metrics.HeaderHeight + designer->Design().Metrics.AliasHeight);

    // A taller box shows all its columns; the design keeps the size while the text stays in sync.
    orders->Bounds = before.adjusted(0, 0, 60, 40);
    designer->DesignToSQL();
    // adjusted() moved only the right and bottom edges, so the size grew by exactly 60 by 40 and
    // writing the SQL must not reset it.
    EXPECT_EQ(orders->Bounds.size(), before.size() + QSize(60, 40));
    // Index 3 is total, the last column, because "*" takes index 0.
    EXPECT_FALSE(s->ItemRect(orders, 3).isEmpty());
    // Places the second box 60 pixels clear of the enlarged one, so they do not overlap in the
    // picture.
    designer->Design().Tables()[1]->Bounds.moveTo(orders->Bounds.right() + 60, 40);
    b.w.show();
    QApplication::processEvents();
    b.w.grab().save(QString(QORVEL_BINARY_DIR) + "/sql_window_builder_resized.png");
}

TEST(SqlWindowBuilder, GridRowButtonsMoveInsertAndDeleteRows)
{
    struct Case {
        int row;
        const char* button; // "up", "down", "ins", "del"
        // The current row follows a moved row: b.name going up from 1 ends at 0, and a refused
        // move leaves it where it was. Deleting row 1 keeps the index at 1, where a.total now
        // sits.
        int currentAfter;
        const char* selectList;
        // Includes the empty input row. Inserting makes 5 rows yet leaves the select list alone,
        // because an empty row contributes no column.
        int rowCount;
    } const cases[] = {
        {1, "up", 0, "b.name,a.id,a.total", 4},
        {2, "up", 1, "a.id,a.total,b.name", 4},
        {0, "up", 0, "a.id,b.name,a.total", 4},   // the first row stays
        {1, "down", 2, "a.id,a.total,b.name", 4},
        {2, "down", 2, "a.id,b.name,a.total", 4}, // the last data row stays
        {3, "up", 3, "a.id,b.name,a.total", 4},   // the empty input row never moves
        {1, "del", 1, "a.id,a.total", 3},
        {3, "del", 3, "a.id,b.name,a.total", 4},  // the input row is not deleted
        {1, "ins", 1, "a.id,b.name,a.total", 5},
    };
    for (const auto& c : cases) {
        // A new window for every case, so each starts from a.id, b.name, a.total whatever the
        // previous one did.
        BuilderWindow b;
        auto* page = b.w.pnlBuild;
        ASSERT_EQ(page->grdColumn->rowCount(), 4);
        page->grdColumn->setCurrentCell(c.row, gcItem);
        const QString button = c.button;
        // Any string other than "up", "down" or "ins" falls through to delete, so a typing error
        // in the table would run the wrong action.
        QAction* a = button == "up" ? page->btnUpColumn : button == "down" ? page->btnDownColumn
                   : button == "ins" ? page->btnInsColumn : page->btnDelColumn;
        a->trigger();
        EXPECT_EQ(b.selectList(), c.selectList) << c.row << " " << c.button;
        EXPECT_EQ(page->grdColumn->rowCount(), c.rowCount) << c.row << " " << c.button;
        EXPECT_EQ(page->grdColumn->currentRow(), c.currentAfter) << c.row << " " << c.button;
        // The sort order stays with its row and is numbered from 1.
        const auto& rows = page->SQLDesign->Design().Rows();
        // The case that deletes row 1 removes b.name itself, so this loop then finds nothing to
        // check.
        for (const auto& r : rows)
            if (r[gcItem] == "b.name") {
                EXPECT_EQ(r[gcSortOrder], "1") << c.row << " " << c.button;
            }
    }
}

// The builder's statement-kind button, clicked on itself inside the main window, opens its menu
// right under the button (as its arrow does), not at the window's corner.
TEST(SqlWindowBuilder, StatementKindMenuOpensUnderItsButton)
{
    QTemporaryDir work;
    qvOption.TempDir = work.path() + "/";
    SqlLogStore::instance().reset();
    auto server = Server();
    TfrmObject conn(nullptr, "Shop", "sa", "pw", "srv", server);
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    // Created on the heap because it is handed over to the main window, unlike the stack windows
    // in the other tests.
    auto* w = new TfrmSQL(conn.session());
    main.AddChildWindow(w);
    QApplication::processEvents();
    w->btnShowDesign->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(w->pnlBuild->isVisible());
    QToolButton* button = nullptr;
    // An action does not give its button directly, so the objects it was added to are searched for
    // a tool button; if there were several, the last would win.
    for (QObject* o : w->btnSQLType->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o))
            button = b;
    // Stops the test before a null button is dereferenced below.
    ASSERT_TRUE(button && button->isVisible());
    // Near the left edge at half height, so the click lands on the button's own face and not on
    // its arrow.
    const QPoint at(4, button->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // A click needs both press and release inside the button, with the left button gone from the
    // held ones on release.
    QApplication::sendEvent(button, &release);
    // sendEvent has returned with the menu still open, so this check relies on the menu being
    // shown without a blocking loop of its own.
    ASSERT_TRUE(w->popSQLType->isVisible()) << "the click opened no menu";
    EXPECT_EQ(w->popSQLType->pos(), button->mapToGlobal(QPoint(0, button->height())));
    // Closed first, so that no open popup remains when the builder is switched off.
    w->popSQLType->hide();
    w->btnShowDesign->trigger(); // later SQL windows open without the builder, as a user first sees them
    QApplication::processEvents();
}
