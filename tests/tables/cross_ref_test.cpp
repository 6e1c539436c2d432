// Cross references: the catalog reads, the two walks to the CrossLevel depth with the type
// filter, the stored choice of databases per server, the picker and the frame on the scripted
// session.
#include "tables/cross_ref_frame.h"
#include "tables/cross_ref_text.h"

#include "services/message_box.h"
#include "services/options.h"
#include "services/qvform.h"
#include "controls/lists/qv_treeview.h"
#include "platform/registry.h"
#include "support/test_env.h"
#include "support/mouse_helper.h"
#include "tables/define_session_helper.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::cross;
using namespace qv::db;
using namespace qvtest;

namespace {

// A server where every object references one new procedure and is referenced by one new view:
// the walks go as deep as their limits let them.
struct EndlessServer {
    QStringList statements;
    QList<QStringList> params;
    int next = 0;
    QList<QVariantList> operator()(const QString& sql, const QStringList& p)
    {
        statements << sql;
        params << p;
        if (sql.contains("select xtype from sysobjects"))
            return {{QVariant("P ")}};
        if (sql.contains("where a.id = object_id("))
            return {{QVariant("dbo"), QVariant(QString("p%1").arg(++next)), QVariant("P "), QVariant("sales")}};
        if (sql.contains("where a.depid = object_id("))
            return {{QVariant("dbo"), QVariant(QString("v%1").arg(++next)), QVariant("V ")}};
        return {};
    }
};

Context SalesContext()
{
    Context c;
    c.dbVer = 15;
    c.database = "sales";
    c.crossLevel = 3;
    return c;
}

TEST(CrossWalk, CrossLevelThreeGivesLeftDepthThreeAndRightDepthFour)
{
    auto server = std::make_shared<EndlessServer>();
    Walker w(SalesContext(), [server](const QString& s, const QStringList& p) { return (*server)(s, p); });
    const Node left = w.References("dbo", "T", 45);
    const Node right = w.ReferencedBy("dbo", "T", 45);
    EXPECT_EQ(left.Depth(), 3);
    EXPECT_EQ(right.Depth(), 4);
    EXPECT_EQ(left.Lines().first(), QStringLiteral("dbo.T"));
    EXPECT_EQ(left.Lines().at(1), QStringLiteral("\tdbo.p1"));
    EXPECT_EQ(left.children.first().subItems, QStringList({"dbo", "p1", "sales"}));
    // Below the root each read leaves out the node's own object.
    for (int i = 0; i < server->statements.size(); ++i)
        if (server->statements.at(i).contains("object_id(N'[dbo].[p1]')") &&
            !server->statements.at(i).contains("select xtype")) {
            EXPECT_EQ(server->params.at(i), QStringList({"[dbo].[p1]"}));
        }
}

// The objects that reference a table keep their schema and name apart in the node's sub items
// (database, schema, name), which the frame opens them by: a dot, a blank or a "]" inside a
// schema or a name stays in it; the caption alone joins them for the eye.
TEST(CrossWalk, ReferencingObjectsKeepTheirSchemaAndNameApart)
{
    const QStringList names[] = {{"d.s", "v"}, {"dbo", "v.w"}, {" s", " v"}, {"s]'%1", "ビュー\""}, {"dbo", "V"}};
    for (const QStringList& n : names) {
        SCOPED_TRACE(n.join("|").toStdString());
        Context c = SalesContext();
        c.crossLevel = 0;
        Walker w(c, [&n](const QString& sql, const QStringList&) -> QList<QVariantList> {
            if (sql.contains("where a.depid = object_id("))
                return {{QVariant(n.at(0)), QVariant(n.at(1)), QVariant("V ")}};
            return {};
        });
        const Node right = w.ReferencedBy("d.x", "t.y", 45);
        EXPECT_EQ(right.subItems, QStringList({"sales", "d.x", "t.y"}));
        ASSERT_EQ(right.children.size(), 1);
        EXPECT_EQ(right.children.first().subItems, QStringList({"sales", n.at(0), n.at(1)}));
        EXPECT_EQ(right.children.first().text, n.at(0) + "." + n.at(1));
    }
}

TEST(CrossWalk, FilteredTypesAreNeitherListedNorFollowed)
{
    Context c = SalesContext();
    c.hiddenTypes = {51};
    EndlessServer server;
    Walker w(c, [&server](const QString& s, const QStringList& p) { return server(s, p); });
    const Node left = w.References("dbo", "T", 45);
    EXPECT_TRUE(left.children.isEmpty());
    const Node right = w.ReferencedBy("dbo", "T", 45);
    EXPECT_EQ(right.Depth(), 4) << "views stay";
}

TEST(CrossQueries, OtherDatabasePartFollowsTheChoice)
{
    ReferencesInput in;
    in.dbVer = 15;
    in.xtype = "P";
    in.schema = "dbo";
    in.name = "p";
    in.callDatabase = in.windowDatabase = "sales";
    const QString all = ReferencesQuery(in);
    EXPECT_TRUE(all.contains("referenced_database_name from sys.sql_expression_dependencies"));
    EXPECT_FALSE(all.contains("referenced_database_name in("));
    in.chosen = {"sales"};
    EXPECT_FALSE(ReferencesQuery(in).contains("sys.sql_expression_dependencies"));
    in.chosen = {"sales", "hr", "o'k"};
    EXPECT_TRUE(ReferencesQuery(in).contains(" and referenced_database_name in(N'hr',N'o''k') "));
    EXPECT_FALSE(ReferencesQuery(in).contains("sys.indexes"));
    in.xtype = "U";
    EXPECT_TRUE(ReferencesQuery(in).contains("from sys.indexes a"));
    in.dbVer = 8;
    EXPECT_TRUE(ReferencesQuery(in).startsWith("select distinct user_name(b.uid), object_name(a.depid)"));
    EXPECT_TRUE(ReferencedByQuery(8, false, "dbo", "t", false, false).startsWith("select distinct user_name(b.uid)"));
    EXPECT_FALSE(ReferencedByQuery(8, false, "dbo", "t", false, false).contains("sys.synonyms"));
    EXPECT_TRUE(ReferencedByQuery(9, false, "dbo", "t", false, false).contains("sys.synonyms"));
}

TEST(CrossChoice, NamedInstanceIsStoredUnderANestedKey)
{
    EXPECT_EQ(ChoiceKey("H\\I"), SettingsRootKey + "\\CROSSDB\\H\\I");
    SaveChoice("H\\I", {"sales", "hr"});
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + "\\CROSSDB\\H", false));
    EXPECT_TRUE(reg.KeyExists("I"));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + "\\CROSSDB\\H\\I", false));
    EXPECT_EQ(reg.ReadString("DataBase"), QStringLiteral("sales\r\nhr\r\n"));
    reg.CloseKey();
    EXPECT_EQ(LoadChoice("H\\I"), QStringList({"sales", "hr"}));
    TqvRegistry().DeleteKey(SettingsRootKey + "\\CROSSDB");
    const struct {
        QStringList chosen, databases, kept;
    } cases[] = {
        {{"Sales", "gone", "hr"}, {"hr", "master", "sales"}, {"sales", "hr"}},  // kept as the database is named
        {{"Sales"}, {"SALES", "sales"}, {}},                                     // beside a case-only twin: neither
        {{"sales", "Sales"}, {"Sales", "sales"}, {"sales", "Sales"}},            // each twin chosen: each kept
        {{"SALES", "sales"}, {"sales"}, {"sales"}},                              // one database once
        {{" hr", "a.b", "x]y", "o'k", "q\"t", "%1", "販売"}, {" hr", "a.b", "x]y", "o'k", "q\"t", "%1", "販売"},
         {" hr", "a.b", "x]y", "o'k", "q\"t", "%1", "販売"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepExisting(c.chosen, c.databases), c.kept) << c.chosen.join("|").toStdString();
}

// ---- the frame on the scripted session ----------------------------------------------------

class CrossHost : public TqvForm {
public:
    CrossHost(QObject* owner, int objType) : TqvForm(owner)
    {
        SetObjType(objType);
        auto* l = new QVBoxLayout(this);
        frame = new TfraCross(this);
        l->addWidget(frame);
        resize(900, 480);
    }
    TfraCross* frame;
};

struct CrossFrame : DefineSession {
    int savedLevel = qvOption.CrossLevel;
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        for (const char* db : {"use [sales]", "use [master]"})
            session->fixture().exact(db);
        session->fixture().pattern("select xtype from sysobjects where id = object_id\\(quotename.*")
            .returns({column("xtype", "char(2)")}, {{"V "}});
        // The view references table dbo.T; T references nothing; procedure dbo.p reads the view.
        session->fixture()
            .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\).*where a\\.id = object_id\\(N'\\[dbo\\]\\.\\[v\\]'\\).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)"), column("", "sysname")},
                     {{"dbo", "T", "U ", "sales"}});
        session->fixture()
            .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\).*where a\\.id = object_id\\(.*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)"), column("", "sysname")}, {});
        session->fixture()
            .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\), object_name\\(a\\.id\\).*object_id\\(N'\\[dbo\\]\\.\\[v\\]'\\).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)")}, {{"dbo", "p", "P "}});
        session->fixture()
            .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\), object_name\\(a\\.id\\).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)")}, {});
        session->fixture().pattern("use \\[sales\\]\nselect \\* from \\(select object_name.*")
            .returns({column("object_name", "sysname"), column("schema_name", "sysname"),
                      column("referenced_database_name", "sysname"), column("referenced_schema_name", "sysname"),
                      column("referenced_entity_name", "sysname"), column("type", "char(2)")},
                     {});
    }
    void TearDown() override
    {
        qvOption.CrossLevel = savedLevel;
        Tfrmdbselect::ExecHook = nullptr;
        TqvRegistry().DeleteKey(SettingsRootKey + "\\CROSSDB");
        DefineSession::TearDown();
    }
};

TEST_F(CrossFrame, ShowsBothTreesAndStoresThePickersChoice)
{
    CrossHost host(conn, 47);
    host.frame->ShowData("sales", "dbo", "v");
    EXPECT_EQ(host.frame->TreeLines(1), QStringList({"dbo.v", "\tdbo.T"}));
    EXPECT_EQ(host.frame->TreeLines(2), QStringList({"dbo.v", "\tdbo.p"}));
    EXPECT_FALSE(host.frame->btnDbSelect->isHidden());

    // Nothing ticked is refused; then only "sales" is kept and stored for the server.
    int calls = 0;
    Tfrmdbselect::ExecHook = [&](Tfrmdbselect& d) {
        ++calls;
        EXPECT_EQ(d.chkUserList->count(), 3);
        d.btnClearAll->click();
        d.btnOkClick();
        EXPECT_EQ(d.result(), 0);
        d.chkUserList->item(1)->setCheckState(Qt::Checked); // sales
        d.btnOkClick();
        return d.result();
    };
    host.frame->btnDbSelect->click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(boxes.contains(QString::number(MB_OK | MB_ICONWARNING) +
                               ":参照するデータベースを最低一つは選択して下さい。"));
    EXPECT_EQ(host.frame->DbSelectNames(), QStringList({"sales"}));
    EXPECT_EQ(LoadChoice("srv"), QStringList({"sales"}));

    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", testHome());
    QDir().mkpath(dir);
    EXPECT_TRUE(host.grab().save(dir + "/cross_ref_frame.png"));
}

TEST_F(CrossFrame, TableButtonUpHidesTables)
{
    CrossHost host(conn, 47);
    host.frame->btnTree1Table->setChecked(false);
    host.frame->ShowData("sales", "dbo", "v");
    EXPECT_EQ(host.frame->TreeLines(1), QStringList({"dbo.v"}));
    EXPECT_EQ(host.frame->TreeLines(2), QStringList({"dbo.v", "\tdbo.p"}));
}

// A procedure that reads the view, its schema and its name each holding a dot, is opened from the
// tree of the objects that reference the view by a double click on its node: its window reads the
// procedure by those two names, never by the caption cut at its first dot ("d" and "s.p.q").
struct CrossFrameDots : DefineSession {
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        for (const char* db : {"use [sales]", "use [master]"})
            session->fixture().exact(db);
        session->fixture().pattern("select xtype from sysobjects where id = object_id\\(quotename.*")
            .returns({column("xtype", "char(2)")}, {{"V "}});
        session->fixture()
            .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\), object_name\\(a\\.id\\).*object_id\\(N'\\[dbo\\]\\.\\[v\\]'\\).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)")}, {{"d.s", "p.q", "P "}});
        session->fixture()
            .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\).*")
            .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)"), column("", "sysname")}, {});
        session->fixture().pattern("use \\[sales\\]\nselect \\* from \\(select object_name.*")
            .returns({column("object_name", "sysname"), column("schema_name", "sysname"),
                      column("referenced_database_name", "sysname"), column("referenced_schema_name", "sysname"),
                      column("referenced_entity_name", "sysname"), column("type", "char(2)")},
                     {});
    }
};

TEST_F(CrossFrameDots, AReferencingObjectOpensByItsOwnSchemaAndName)
{
    CrossHost host(conn, 47);
    host.show();
    host.frame->ShowData("sales", "dbo", "v");
    ASSERT_EQ(host.frame->TreeLines(2), QStringList({"dbo.v", "\td.s.p.q"}));
    QTreeWidgetItem* node = host.frame->lstTree2->topLevelItem(0)->child(0);
    ASSERT_TRUE(node);
    host.frame->lstTree2->setCurrentItem(node);
    const size_t from = session->recorded().size();
    const QRect at = host.frame->lstTree2->visualItemRect(node);
    QWidget* viewport = host.frame->lstTree2->viewport();
    clickWidget(viewport, at.center());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at.center()), viewport->mapToGlobal(QPointF(at.center())), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    QCoreApplication::processEvents();
    QStringList named, cut;
    const auto& recorded = session->recorded();
    for (size_t i = from; i < recorded.size(); ++i) {
        const QString values = [&] {
            QStringList v;
            for (const QVariant& x : recorded[i].values)
                v << x.toString();
            return v.join("|");
        }();
        const QString all = recorded[i].sql + " " + values;
        if (values.contains("d.s|p.q") || all.contains("[d.s].[p.q]"))
            named << all;
        if (values.contains("d|s.p.q") || all.contains("[d].[s.p.q]"))
            cut << all;
    }
    EXPECT_FALSE(named.isEmpty()) << session->statements().mid(int(from)).join("\n").toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
    for (QWidget* w : main->MDIChildren())
        w->close();
}

} // namespace
