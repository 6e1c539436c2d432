// The SQL window's object palette end to end: a connection window on SalesDemo through the FreeTDS
// ODBC driver against the TDS test server with the demo fixtures, a SQL window on its session;
// the tree shows the tables and the columns of one, the reverse search finds the columns named
// like "id". Both are rendered to PNG files in the build folder; the server records anything
// the fixtures leave unanswered, and the record stays empty.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "sql/memo_palette.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "test_server_helper.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// Runs one SQL window against a private test server and checks what its palette shows and inserts.
// The fixture starts the server, redirects the program's temporary folder and collects exception
// texts in a list, because an exception shown in a box would not fail the test by itself. The test
// walks from the tree to the editor text and then to the search list, all on one session, and
// reads the collected errors and the server's record at the end.
struct MemoPaletteE2E : ::testing::Test {
    QTemporaryDir work;
    // Members are initialized in declaration order: the path needs the folder, and the server's
    // arguments need the path. Destruction runs in reverse, so the server goes before its folder
    // is removed.
    QString unmatched = work.path() + QStringLiteral("/unmatched.sql");
    TestServer server{{demoFixtures()}, {QStringLiteral("--record"), unmatched}};
    QStringList errors;

    void SetUp() override
    {
        usePrivateOdbcConfig();
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        // The handler captures this fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    }
    void TearDown() override { SetExceptionBox(nullptr); }
    QString Unmatched() const
    {
        QFile f(unmatched);
        // A record file that is absent or can't be opened also reads as empty.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

QStringList Children(const QTreeWidgetItem* item)
{
    // A null item gives an empty list, so a node not found shows up as a failed comparison.
    QStringList out;
    for (int i = 0; item && i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

} // namespace

TEST_F(MemoPaletteE2E, TreeAndReverseSearchShowTheDemoDatabase)
{
    TfrmObject* conn = nullptr;
    ASSERT_NO_THROW(conn = new TfrmObject(nullptr, "SalesDemo", "sa", "pass", QStringLiteral("127.0.0.1,%1").arg(server.port())))
        << server.logText().toStdString();
    std::unique_ptr<TfrmObject> owner(conn);
    {
        // The inner scope destroys the SQL window before the connection window that owns its
        // session.
        TfrmSQL w(conn->session());
        w.resize(1000, 640);
        w.show();
        TqvObjectPalette* pal = w.fraMemo->palette;
        const QString root = pal->trvObject->topLevelItem(0)->text(0);
        EXPECT_EQ(root, QStringLiteral("127.0.0.1,%1(15.0.2000.5)").arg(server.port()));
        QTreeWidgetItem* tables = pal->FindNode({root, "SalesDemo", "TABLE"});
        ASSERT_TRUE(tables);
        tables->setExpanded(true);
        pal->FindNode({root, "SalesDemo", "VIEW"})->setExpanded(true);
        EXPECT_EQ(Children(tables), (QStringList{"dbo.Customers", "dbo.Orders", "dbo.PriceList", "dbo.PriceListHistory", "dbo.Products"}));
        QTreeWidgetItem* customers = pal->FindNode({root, "SalesDemo", "TABLE", "dbo.Customers"});
        customers->setExpanded(true);
        // Fatal on a mismatch, since children 0 and 2 are dereferenced next.
        ASSERT_EQ(customers->childCount(), 12);
        // The third column is selected before the first, so the expected text also pins the order
        // in which the names are joined.
        customers->child(2)->setSelected(true);
        customers->child(0)->setSelected(true);
        pal->actInsertNodeText->trigger();
        EXPECT_EQ(w.txtSQL->Lines().ToStringList().join(u'\n'), "[CustomerID], [Name]");
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + "/memo_palette_tree.png"));

        w.fraMemo->ExpandCategory(w.fraMemo->cpnlRefSearch);
        pal->txtListSearch->setText("id");
        pal->btnListSearch->click();
        QStringList rows;
        for (int i = 0; i < pal->lstObject->topLevelItemCount(); ++i)
            rows << pal->lstObject->topLevelItem(i)->text(0) + " " + pal->lstObject->topLevelItem(i)->text(1);
        // RowGuid is expected because "id" matches inside a name and in either case; the
        // comparison also fixes the order of the rows.
        EXPECT_EQ(rows, (QStringList{"dbo.Customers CustomerID", "dbo.Customers RowGuid", "dbo.Products ProductID",
                                     "dbo.Orders OrderID", "dbo.Orders CustomerID", "dbo.vCustomerOrders OrderID"}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + "/memo_palette_search.png"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
}
