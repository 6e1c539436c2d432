// The completion provider on names written with quotes: a quoted part is one part whatever it
// holds (blanks, dots, quotes), its blanks at either end its own, and the aliases of the edited
// statements are read by the same tokens, a table named in any of those ways among them.
#include "services/code_assist.h"
#include "assist_list_text.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

struct QuotedAssist : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    Query query;

    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        query.SetConnection(&conn);
        auto& f = session->fixture();
        const auto name = column("name", "nvarchar(128)");
        const auto answer = [&](const QString& pattern, const QVariantList& params, const std::vector<QVariantList>& rows,
                                const std::vector<ColumnDesc>& cols) {
            f.pattern(pattern).returns(cols, rows);
            f.rules.back().params = params;
        };
        f.exact("select serverproperty('Edition')").returns({column("", "nvarchar(128)")}, {{"Developer Edition (64-bit)"}});
        f.pattern("use \\[.*\\]");
        // Every name as the server spells it: it finds each by exactly that name.
        const QString database = "select name from (master\\.dbo\\.sysdatabases|sys\\.databases) where has_dbaccess\\(name\\) = 1 and name = \\?";
        answer(database, {"my db"}, {{"my db"}}, {name});
        answer(database, {"edb"}, {{"edb"}}, {name});
        f.pattern(database).returns({name}, {});
        const QString table = "select name from sysobjects where xtype in \\(N'U', N'S', N'V'\\) .*";
        for (const char* t : {"customers", "x\"y", " Orders", "Orders"})
            answer(table, {"dbo", QString::fromUtf8(t)}, {{QString::fromUtf8(t)}}, {name});
        f.pattern(table).returns({name}, {});
        f.pattern("select a\\.base_object_name .*").returns({column("base_object_name", "nvarchar(1035)")}, {});
        answer("select name from sys\\.schemas where name = \\?", {"dbo"}, {{"dbo"}}, {name});
        f.pattern("select name from sys\\.schemas where name = \\?").returns({name}, {});
        f.pattern("select name from sysobjects where xtype in \\(N'P', N'RF'.*").returns({name}, {});
        f.pattern("select name, xtype, case .*").returns({name, column("xtype", "char(2)"), column("Sort", "int")}, {{"t1", "U ", 1}});
        f.pattern("select name from master\\.dbo\\.sysdatabases where has_dbaccess\\(name\\) = 1").returns({name}, {{"my db"}});
        f.pattern("select name from sys\\.schemas order by name").returns({name}, {{"dbo"}});
        // Each table's columns: one column named after the table (upper-cased), so that a list
        // says whose it is.
        const std::vector<ColumnDesc> cols{column("COLUMN_NAME", "nvarchar(128)"), column("DATA_TYPE", "nvarchar(128)"),
                                           column("CHARACTER_OCTET_LENGTH", "int"), column("NUMERIC_PRECISION", "tinyint"),
                                           column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int")};
        for (const char* t : {"customers", "x\"y", " Orders", "Orders", "t1", "x'"})
            answer("select COLUMN_NAME, DATA_TYPE, .*", {"dbo", QString::fromUtf8(t)},
                   {{QStringLiteral("of %1").arg(QString::fromUtf8(t).toUpper()), "int", QVariant(), 10, 0, QVariant()}}, cols);
        f.pattern("select b\\.COLUMN_NAME  from sysobjects a.*").returns({column("COLUMN_NAME", "nvarchar(128)")}, {});
    }
    std::optional<CodeAssistList> build(const QString& token, const QStringList& text = {})
    {
        CodeAssistRequest r;
        r.query = &query;
        r.token = token;
        r.editorText = text;
        r.database = "SalesDemo";
        r.schema = "dbo";
        r.dbVer = 15;
        r.reservedWords = {"SELECT"};
        return BuildCodeAssistList(r);
    }
    // The rows of a list of columns after "*", or what else it is.
    static QString what(const std::optional<CodeAssistList>& l) { return qvtest::ColumnsListed(l); }
    // The database the columns were read in: the "use" line sent last before the columns' read.
    QString columnsReadIn() const
    {
        QString in;
        for (const QString& s : session->statements()) {
            if (s.startsWith("use ["))
                in = s.section('\n', 0, 0);
            if (s.contains("select COLUMN_NAME"))
                return in;
        }
        return "(no read)";
    }
};

} // namespace

TEST_F(QuotedAssist, AQuotedTypedNameIsOnePartWithEveryCharacterItHolds)
{
    const struct {
        const char* token;
        const char* list;
    } cases[] = {
        {"\"customers\".", "of CUSTOMERS"},
        {"[customers].", "of CUSTOMERS"},
        {"\"x\"\"y\".", "of X\"Y"},
        {"[x\"y].", "of X\"Y"},
        {"[ Orders].", "of  ORDERS"},
        {"\" Orders\".", "of  ORDERS"},
        {"dbo.[ Orders].", "of  ORDERS"},
        {"[Orders].", "of ORDERS"},
        {"[ Orders ].", "no list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(what(build(QString::fromUtf8(c.token))), QString::fromUtf8(c.list)) << c.token;
}

TEST_F(QuotedAssist, ADatabaseWithABlankInItsNameListsItsObjects)
{
    session->clearRecord();
    const auto l = build("[my db].dbo.");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->kind, CodeAssistList::Objects);
    ASSERT_EQ(l->rows.size(), 1u);
    EXPECT_EQ(l->rows.front().caption, "t1");
    EXPECT_TRUE(session->statements().contains("use [my db]")) << session->statements().join("\n").toStdString();
}

// An alias stands for the table the statement names before it, however that name is quoted; its
// columns are read in that table's database, also while a prefix of a column is typed.
TEST_F(QuotedAssist, AnAliasIsReadAfterAQuotedTableName)
{
    const struct {
        const char* token;
        QStringList text;
        const char* list;
        const char* readIn;
    } cases[] = {
        {"a.", {"select a.", "from [my db].dbo.t1 a"}, "of T1", "use [my db]"},
        {"a.o", {"select a.o", "from [my db].dbo.t1 a"}, "of T1", "use [my db]"},
        {"b.", {"select b.* from edb.dbo.[x'] b where b.id = 1"}, "of X'", "use [edb]"},
        {"[my c].", {"select * from dbo.customers as [my c]"}, "of CUSTOMERS", "use [SalesDemo]"},
        {"o.", {"select * from dbo.[ Orders] o join dbo.customers c on c.id = o.id"}, "of  ORDERS", "use [SalesDemo]"},
        {"c.", {"select * from dbo.[ Orders] o join dbo.customers c on c.id = o.id"}, "of CUSTOMERS", "use [SalesDemo]"},
        {"q.", {"select * from /* x */ dbo . \"x\"\"y\" -- y", "  q"}, "of X\"Y", "use [SalesDemo]"},
        {"c.", {"select * from dbo.[ Orders] o, [dbo].customers c"}, "of CUSTOMERS", "use [SalesDemo]"},
        {"y.", {"select x y from dbo.customers c"}, "no list", ""},
        {"where.", {"select * from dbo.customers where"}, "no list", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        session->clearRecord();
        EXPECT_EQ(what(build(QString::fromUtf8(c.token), c.text)), QString::fromUtf8(c.list));
        if (*c.readIn)
            EXPECT_EQ(columnsReadIn(), QString::fromUtf8(c.readIn));
    }
}
