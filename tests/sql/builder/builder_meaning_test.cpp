// The query builder in the SQL window inside the main window: a typed statement, then a table
// added through the table chooser. The builder writes its statement only when it means what
// the typed one meant with the table added; otherwise the typed text stays and the builder says
// so. One undo brings the typed text back.
#include "sql/sql_window.h"
#include "../window/sql_window_fixture.h"

#include "builder_fixture.h"

#include "services/message_box.h"
#include "services/options.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/sql_designer.h"
#include "sql/statement_meaning.h"
#include "sql/table_list_window.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace qv;
using namespace qv::db;

namespace {

// Answers the modal windows as a user does: the table chooser gets "Products" chosen and OK,
// a message box is read and closed with OK.
struct ModalAnswers {
    QStringList boxes;
    int choosers = 0;
    QTimer timer;
    ModalAnswers()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto* list = qobject_cast<TfrmTableList*>(w)) {
                ++choosers;
                const auto found = list->lstTable->findItems("Products", Qt::MatchExactly);
                if (!found.isEmpty())
                    found.first()->setSelected(true);
                list->btnOk->trigger();
            }
        });
        timer.start();
    }
};

struct BuilderMeaning : qvtest::SqlWindowInMain {
    bool bare = qvOption.UseLowerName;
    void SetUp() override
    {
        qvOption.UseLowerName = false;
        SqlWindowFixture::SetUp();
        owner.g_Schema = "dbo";
        auto& f = session->fixture();
        const auto answer = [&](const QString& sql, const QString& value) {
            f.exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
        };
        answer("select SERVERPROPERTY('productversion')", "16.0.4135.4");
        answer("select default_schema_name from sys.database_principals where name = user_name()", "dbo");
        f.pattern("(?i)use \\[.*\\]");
        f.pattern("(?i)(use \\[\\w+\\])?\\s*select sc\\.name from sys\\.schemas.*")
            .returns({column("name", "sysname")}, {{"dbo"}, {"sales"}});
        f.pattern("(?i)select name, xtype from sysobjects .*")
            .returns({column("name", "sysname"), column("xtype", "char(2)")}, {{"Products", "U "}});
        const QStringList orders{"OrderID", "CustomerID", "Total", "Status", "OrderDate"};
        test::AnswerTableBox(f, "SalesDemo", "dbo", "Orders", orders, {"OrderID"});
        test::AnswerTableBox(f, "Archive", "dbo", "Orders", orders, {"OrderID"});
        test::AnswerTableBox(f, "SalesDemo", "dbo", "Customers", {"CustomerID", "Name", "City"}, {"CustomerID"});
        test::AnswerTableBox(f, "SalesDemo", "dbo", "Lines", {"LineID", "OrderID", "Qty", "Price"}, {"LineID"});
        test::AnswerTableBox(f, "SalesDemo", "dbo", "Order Details", {"OrderID", "Note"}, {"OrderID"});
        test::AnswerTableBox(f, "SalesDemo", "sales", "Regions", {"RegionID", "Name"}, {"RegionID"});
        test::AnswerTableBox(f, "SalesDemo", "dbo", "Products", {"ProductID", "Name"}, {"ProductID"});
        f.exact("select o.OrderID, o.Total from dbo.Orders o where o.Total > 10")
            .returns({column("OrderID", "int"), column("Total", "money")}, {});
        OpenWindowInMain(QSize(1024, 720));
    }
    void TearDown() override
    {
        SqlWindowInMain::TearDown();
        qvOption.UseLowerName = bare;
    }
    // The statement typed into the editor (the undo history starting there), then テーブル追加
    // clicked and the chooser answered: the texts of the boxes that came.
    QStringList addTableTo(const QString& typed)
    {
        memo->setFocus();
        memo->Lines().SetTextStr(typed);
        memo->EditorUndoObj().Clear();
        memo->SetModified(true);
        ModalAnswers answers;
        clickAddTable();
        EXPECT_EQ(answers.choosers, 1);
        return answers.boxes;
    }
    // The builder's テーブル追加 button clicked with the mouse.
    void clickAddTable()
    {
        QToolButton* button = nullptr;
        for (QObject* o : sql->actInsTable->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o))
                button = b;
        ASSERT_TRUE(button && button->isVisible());
        const QPointF at(button->width() / 2, button->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(button, &release);
    }
};

} // namespace

TEST_F(BuilderMeaning, AddingATableKeepsTheMeaningOrKeepsTheText)
{
    const QString keep = TqvSQLDesigner::KeepTextMessage();
    const struct {
        const char* typed;
        const char* written; // nullptr: the typed text stays and the builder says why
    } cases[] = {
        // the statement a user met: INNER JOIN with a WHERE condition
        {"select o.OrderID, c.Name from dbo.Orders o inner join dbo.Customers c on c.CustomerID = o.CustomerID where c.CustomerID = 1",
         "SELECT O.ORDERID\r\n"
         "      ,C.NAME\r\n"
         "  FROM [dbo].[Orders] O\r\n"
         "      ,[dbo].[Customers] C\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE C.[CustomerID] = O.[CustomerID]\r\n"
         "   AND C.CUSTOMERID = 1"},
        {"select o.OrderID, c.Name from dbo.Orders o join dbo.Customers c on c.CustomerID = o.CustomerID where c.CustomerID = 1",
         "SELECT O.ORDERID\r\n"
         "      ,C.NAME\r\n"
         "  FROM [dbo].[Orders] O\r\n"
         "      ,[dbo].[Customers] C\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE C.[CustomerID] = O.[CustomerID]\r\n"
         "   AND C.CUSTOMERID = 1"},
        {"select o.OrderID from Orders o cross join Customers c where o.Total > 1",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Customers] C\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL > 1"},
        {"select o.OrderID, l.Qty from Orders o inner join Lines l on l.OrderID = o.OrderID and l.Qty > 2",
         "SELECT O.ORDERID\r\n"
         "      ,L.QTY\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Lines] L\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE L.[OrderID] = O.[OrderID]\r\n"
         "   AND L.QTY > 2"},
        {"select o.OrderID from Orders o join Customers c on c.CustomerID = o.CustomerID join Lines l on l.OrderID = o.OrderID",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Customers] C\r\n"
         "      ,[Lines] L\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE C.[CustomerID] = O.[CustomerID]\r\n"
         "   AND L.[OrderID] = O.[OrderID]"},
        {"select o.OrderID from Orders o join Lines l on l.OrderID = o.OrderID or l.Qty = 0",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Lines] L\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE L.ORDERID = O.ORDERID\r\n"
         "    OR L.QTY = 0"},
        {"select o.OrderID from Orders o left join Customers c on c.CustomerID = o.CustomerID", nullptr},
        {"select o.OrderID from Orders o left outer join Customers c on c.CustomerID = o.CustomerID where c.City = 'Oslo'", nullptr},
        {"select o.OrderID from Orders o right join Customers c on c.CustomerID = o.CustomerID", nullptr},
        {"select o.OrderID from Orders o full join Customers c on c.CustomerID = o.CustomerID", nullptr},
        {"select o.OrderID from Orders o join Customers c on c.CustomerID = o.CustomerID left join Lines l on l.OrderID = o.OrderID", nullptr},
        {"select o.OrderID from Orders o, Customers c where c.CustomerID = o.CustomerID and o.Total > 10",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Customers] C\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE C.[CustomerID] = O.[CustomerID]\r\n"
         "   AND O.TOTAL > 10"},
        {"select o.OrderID from Orders o, Customers c where c.CustomerID = o.CustomerID or o.Total > 10",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Customers] C\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE C.CUSTOMERID = O.CUSTOMERID\r\n"
         "    OR O.TOTAL > 10"},
        // AND, OR, NOT and parentheses
        {"select o.OrderID from Orders o where o.Total > 10 and o.Status = 'A'",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL > 10\r\n"
         "   AND O.STATUS ='A'"},
        {"select o.OrderID from Orders o where o.Total > 10 or o.Status = 'A'",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL > 10\r\n"
         "    OR O.STATUS ='A'"},
        {"select o.OrderID from Orders o where o.Total > 10 or o.Status = 'A' and o.CustomerID = 3",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL > 10\r\n"
         "    OR O.STATUS ='A'\r\n"
         "   AND O.CUSTOMERID = 3"},
        {"select o.OrderID from Orders o where (o.Total > 10 or o.Status = 'A') and o.CustomerID = 3",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE (O.TOTAL > 10 OR O.STATUS ='A')\r\n"
         "   AND O.CUSTOMERID = 3"},
        {"select o.OrderID from Orders o where o.CustomerID = 3 and (o.Total > 10 or o.Status = 'A')",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.CUSTOMERID = 3\r\n"
         "   AND (O.TOTAL > 10 OR O.STATUS ='A')"},
        {"select o.OrderID from Orders o where not o.Status = 'A'",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE NOT O.STATUS ='A'"},
        {"select o.OrderID from Orders o where not (o.Status = 'A' or o.Status = 'B') and o.Total > 1",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE NOT(O.STATUS ='A' OR O.STATUS ='B')\r\n"
         "   AND O.TOTAL > 1"},
        {"select o.OrderID, c.Name from Orders o join Customers c on c.CustomerID = o.CustomerID where o.Total > 10 or c.City = 'Oslo'",
         "SELECT O.ORDERID\r\n"
         "      ,C.NAME\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[Customers] C\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE C.[CustomerID] = O.[CustomerID]\r\n"
         "   AND (O.TOTAL > 10 OR C.CITY ='Oslo')"},
        {"select o.OrderID from Orders o where ((o.Total > 10))",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE ((O.TOTAL > 10))"},
        // BETWEEN, IN, LIKE, NULL, sub-queries
        {"select o.OrderID from Orders o where o.Total between 10 and 20",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL BETWEEN 10 AND 20"},
        {"select o.OrderID from Orders o where o.Total between 10 and 20 and o.Status = 'A'",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL BETWEEN 10 AND 20\r\n"
         "   AND O.STATUS ='A'"},
        {"select o.OrderID from Orders o where o.Total not between 10 and 20",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL NOT BETWEEN 10 AND 20"},
        {"select o.OrderID from Orders o where o.Status in ('A', 'B', 'C')",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.STATUS IN('A','B','C')"},
        {"select o.OrderID from Orders o where o.Status not in ('A', 'B') and o.Total > 5",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.STATUS NOT IN('A','B')\r\n"
         "   AND O.TOTAL > 5"},
        {"select o.OrderID from Orders o where o.CustomerID in (select c.CustomerID from Customers c where c.City = 'Oslo' and c.Name like 'A%')",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.CUSTOMERID IN(\r\n"
         "SELECT C.CUSTOMERID\r\n"
         "  FROM CUSTOMERS C\r\n"
         " WHERE C.CITY ='Oslo'\r\n"
         "   AND C.NAME LIKE'A%')"},
        {"select o.OrderID from Orders o where exists (select 1 from Lines l where l.OrderID = o.OrderID and l.Qty > 1)",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE EXISTS(\r\n"
         "SELECT 1\r\n"
         "  FROM LINES L\r\n"
         " WHERE L.ORDERID = O.ORDERID\r\n"
         "   AND L.QTY > 1)"},
        {"select o.OrderID from Orders o where o.Status like 'A%' and o.OrderDate is not null",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.STATUS LIKE'A%'\r\n"
         "   AND O.ORDERDATE IS NOT NULL"},
        {"select o.OrderID from Orders o where o.Total > (select avg(l.Price) from Lines l)",
         "SELECT O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL >(\r\n"
         "SELECT AVG(L.PRICE) \r\n"
         "  FROM LINES L)"},
        {"select x.OrderID from (select o.OrderID, o.Total from dbo.Orders o where o.Total > 10) x", nullptr},
        // names: quoted, two- and three-part, aliases
        {"select [o].[OrderID] from [dbo].[Orders] [o] where [o].[Status] = 'A'",
         "SELECT [o].[OrderID]\r\n"
         "  FROM [dbo].[Orders] [o]\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE [o].[Status] ='A'"},
        {"select d.Note from [Order Details] d where d.OrderID = 1",
         "SELECT D.NOTE\r\n"
         "  FROM [Order Details] D\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE D.ORDERID = 1"},
        {"select o.OrderID from Archive.dbo.Orders o where o.Total > 1",
         "SELECT O.ORDERID\r\n"
         "  FROM [Archive].[dbo].[Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " WHERE O.TOTAL > 1"},
        {"select o.OrderID from SalesDemo.dbo.Orders as o",
         "SELECT O.ORDERID\r\n"
         "  FROM [SalesDemo].[dbo].[Orders] O\r\n"
         "      ,[dbo].[Products] A"},
        {"select r.Name from sales.Regions r",
         "SELECT R.NAME\r\n"
         "  FROM [sales].[Regions] R\r\n"
         "      ,[dbo].[Products] A"},
        {"select Orders.OrderID from Orders",
         "SELECT ORDERS.ORDERID\r\n"
         "  FROM [Orders]\r\n"
         "      ,[dbo].[Products] A"},
        {"select \"o\".\"OrderID\" from \"Orders\" \"o\"",
         "SELECT \"o\".\"OrderID\"\r\n"
         "  FROM [Orders] \"o\"\r\n"
         "      ,[dbo].[Products] A"},
        // select items, grouping, sorting
        {"select o.CustomerID, count(*) as n from Orders o group by o.CustomerID having count(*) > 1",
         "SELECT O.CUSTOMERID\r\n"
         "      ,COUNT(*) AS N\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " GROUP BY O.CUSTOMERID\r\n"
         "HAVING COUNT(*) > 1"},
        {"select o.CustomerID, sum(o.Total) from Orders o group by o.CustomerID having sum(o.Total) > 5 or count(*) > 2",
         "SELECT O.CUSTOMERID\r\n"
         "      ,SUM(O.TOTAL)\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " GROUP BY O.CUSTOMERID\r\n"
         "HAVING SUM(O.TOTAL) > 5\r\n"
         "    OR COUNT(*) > 2"},
        {"select o.OrderID, o.Total from Orders o order by o.Total desc, o.OrderID",
         "SELECT O.ORDERID\r\n"
         "      ,O.TOTAL\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " ORDER BY O.TOTAL DESC\r\n"
         "         ,O.ORDERID"},
        {"select top 10 o.OrderID from Orders o order by o.OrderID",
         "SELECT TOP 10 O.ORDERID\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A\r\n"
         " ORDER BY O.ORDERID"},
        {"select distinct o.Status from Orders o",
         "SELECT DISTINCT O.STATUS\r\n"
         "  FROM [Orders] O\r\n"
         "      ,[dbo].[Products] A"},
        {"select * from Orders",
         "SELECT *\r\n"
         "  FROM [Orders]\r\n"
         "      ,[dbo].[Products] A"},
        // what the builder cannot show
        {"select o.OrderID from Orders o union select l.OrderID from Lines l", nullptr},
        {"select o.OrderID from Orders o with (nolock)", nullptr},
        {"select o.OrderID from Orders o; select 1", nullptr},
    };
    auto* memo = sql->fraMemo->txtSQL;
    sql->btnShowDesign->trigger();
    QApplication::processEvents();
    auto* designer = sql->pnlBuild->SQLDesign;
    int rewritten = 0, kept = 0;
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        const QStringList boxes = addTableTo(typed);
        const QString text = memo->Lines().GetTextStr();
        if (c.written) {
            ++rewritten;
            EXPECT_EQ(text, QString::fromUtf8(c.written));
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
            // The written statement means the typed one with the chosen table at the end of its
            // FROM list.
            qsizetype at = typed.size();
            for (const char* clause : {" where ", " group by ", " order by "})
                if (const qsizetype i = typed.indexOf(QLatin1String(clause)); i >= 0)
                    at = std::min(at, i);
            const StatementMeaning expected = ReadStatementMeaning(QString(typed).insert(at, ", dbo.Products a"));
            const StatementMeaning out = ReadStatementMeaning(text);
            ASSERT_TRUE(expected.understood);
            EXPECT_TRUE(out.understood);
            EXPECT_EQ(out.text, expected.text);
            EXPECT_TRUE(designer->Design().Whole());
        } else {
            ++kept;
            EXPECT_EQ(text, typed);
            // A statement the keyword parser refuses says so when it is read, then the keep message.
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_EQ(boxes.last(), keep);
            EXPECT_TRUE(boxes.size() == 1 || boxes == QStringList({BuilderParseMessage(), keep}))
                << boxes.join("\n").toStdString();
        }
        // One undo brings the typed text back.
        QApplication::setActiveWindow(main.get()); // the window system gives it back after the dialogs
        memo->setFocus();
        qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(memo->Lines().GetTextStr(), typed);
    }
    EXPECT_GE(rewritten + kept, 40);
    EXPECT_GT(kept, 5);
}

// A statement whose tables already use the alias "A" (in any case, bracketed or not): the added
// table takes the next free alias, never a second "A" that the server would refuse.
TEST_F(BuilderMeaning, TheAddedTableTakesAnAliasNoTableUsesInAnyCase)
{
    sql->btnShowDesign->trigger();
    QApplication::processEvents();
    auto* designer = sql->pnlBuild->SQLDesign;
    for (const char* alias : {"A", "[A]", "[a]"}) {
        const QString typed = QStringLiteral("select x.OrderID from dbo.Orders x inner join dbo.Customers %1 on %1.CustomerID = "
                                             "x.CustomerID where %1.City = 'Oslo' or x.OrderID = 2")
                                  .arg(QLatin1String(alias));
        SCOPED_TRACE(typed.toStdString());
        QApplication::setActiveWindow(main.get());
        const QStringList boxes = addTableTo(typed);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
        const QString text = memo->Lines().GetTextStr();
        EXPECT_TRUE(text.contains("[dbo].[Products] B")) << text.toStdString();
        const StatementMeaning out = ReadStatementMeaning(text);
        ASSERT_TRUE(out.understood) << text.toStdString();
        QStringList names;
        for (const auto& t : designer->Design().Tables())
            names << t->Alias().toUpper().remove('[').remove(']');
        names.removeDuplicates();
        EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();
        const qsizetype where = typed.indexOf(" where ");
        const StatementMeaning expected = ReadStatementMeaning(QString(typed).insert(where, ", dbo.Products b"));
        ASSERT_TRUE(expected.understood);
        EXPECT_EQ(out.text, expected.text);
    }
}

// INNER JOIN and plain JOIN draw their join lines between the boxes of their columns.
TEST_F(BuilderMeaning, InnerAndPlainJoinsDrawTheirJoinLines)
{
    const struct {
        const char* typed;
        QStringList lines; // "from.column op to.column"
    } cases[] = {
        {"select o.OrderID, c.Name from dbo.Orders o inner join dbo.Customers c on c.CustomerID = o.CustomerID where c.CustomerID = 1",
         {"c.CustomerID = o.CustomerID"}},
        {"select o.OrderID from Orders o join Customers c on c.CustomerID = o.CustomerID join Lines l on l.OrderID >= o.OrderID",
         {"c.CustomerID = o.CustomerID", "l.OrderID >= o.OrderID"}},
        {"select o.OrderID from Orders o join Lines l on l.OrderID = o.OrderID or l.Qty = 0", {}},
    };
    sql->btnShowDesign->trigger();
    auto* designer = sql->pnlBuild->SQLDesign;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QApplication::setActiveWindow(main.get());
        memo->setFocus();
        memo->Lines().SetTextStr(QString::fromUtf8(c.typed));
        designer->setFocus(); // back in the builder: the design is read from the text
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), designer);
        QStringList lines;
        static const char* const ops[] = {"=", ">", ">=", "<", "<=", "!="};
        for (const auto& j : designer->Design().Connects())
            lines << j->FromTable->Alias() + "." + j->FromColumn + " " + ops[j->ConnectType] + " " + j->ToTable->Alias() + "." +
                         j->ToColumn;
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(designer->Design().Whole());
    }
    sql->show();
    qvtest::saveGrab(sql, "builder_inner_join_lines");
}

// The table chooser opens on the SQL window's database, not on the connection's, and a table
// chosen there is written with its schema.
TEST_F(BuilderMeaning, TheChooserStartsOnTheWindowsDatabase)
{
    owner.g_DataBase = "master"; // the connection logged on to master; the window runs in SalesDemo
    ASSERT_EQ(sql->cmbDatabase->currentText(), "SalesDemo");
    sql->btnShowDesign->trigger();
    QString shown;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* list = qobject_cast<TfrmTableList*>(QApplication::activeModalWidget()); list && list->isVisible()) {
            shown = list->cmbDatabase->currentText();
            list->btnExit->trigger();
        }
    });
    timer.start();
    clickAddTable();
    EXPECT_EQ(shown, "SalesDemo");
}

// Another statement kind starts an empty statement only when the user says so: the question's
// default is いいえ, which keeps the text and the kind; はい empties the editor, and one undo
// brings the text back.
TEST_F(BuilderMeaning, AnotherStatementKindAsksBeforeItEmptiesTheEditor)
{
    sql->btnShowDesign->trigger();
    const QString typed = "select o.OrderID from Orders o where o.Total > 10";
    memo->Lines().SetTextStr(typed);
    memo->EditorUndoObj().Clear();
    sql->pnlBuild->SQLDesign->SQLToDesign();
    qvtest::BoxAnswers boxes(QMessageBox::No);
    QAction* insert = nullptr;
    for (QAction* a : sql->popSQLType->actions())
        if (a->text() == "INSERT")
            insert = a;
    ASSERT_TRUE(insert);
    insert->trigger();
    const QString question = QString::fromUtf8("SQL文を消去して、新しい INSERT 文を作成しますか？");
    EXPECT_EQ(boxes.seen, QStringList{question});
    EXPECT_EQ(boxes.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
    EXPECT_EQ(memo->Lines().GetTextStr(), typed);
    EXPECT_EQ(sql->pnlBuild->SQLDesign->Design().SQLType(), sqltSelect);

    boxes.seen.clear();
    boxes.answer = QMessageBox::Yes;
    insert->trigger();
    EXPECT_EQ(boxes.seen, QStringList{question});
    EXPECT_TRUE(memo->Lines().GetTextStr().isEmpty());
    EXPECT_EQ(sql->pnlBuild->SQLDesign->Design().SQLType(), sqltInsert);
    QApplication::setActiveWindow(main.get());
    memo->setFocus();
    qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->Lines().GetTextStr(), typed);
}

// Two statements without ";" or "go" between them: the design shows the first one's tables only,
// and adding a table keeps the text.
TEST_F(BuilderMeaning, ASecondStatementDrawsNoBox)
{
    sql->btnShowDesign->trigger();
    const QString typed = "select o.OrderID from Orders o\r\nselect l.Qty from Lines l";
    memo->Lines().SetTextStr(typed);
    auto* designer = sql->pnlBuild->SQLDesign;
    designer->SQLToDesign();
    ASSERT_EQ(designer->Design().Tables().size(), 1u);
    EXPECT_EQ(designer->Design().Tables()[0]->TableName, "Orders");
    ModalAnswers answers;
    clickAddTable();
    EXPECT_EQ(memo->Lines().GetTextStr(), typed);
    EXPECT_EQ(answers.boxes, QStringList{TqvSQLDesigner::KeepTextMessage()});
    EXPECT_EQ(designer->Design().Tables().size(), 1u);
}
