// What a batch gives: the server's answer decides whether a batch shows rows, whatever its first
// word; every result set of a batch gets its page; a batch without rows is a success with its
// count; and each frame learns the text its page came from and whether re-running that text
// gives the page back.
#include "sql/sql_run.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>

#include <memory>
#include "support/qt_print.h"

using namespace qv;
using namespace qv::db;

namespace {

struct Results : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    std::vector<std::unique_ptr<Query>> queries;
    BindVariables binds;
    QStringList pages, notes, errors, texts;

    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        auto& f = session->fixture();
        f.exact("declare @n int\nset @n = 3\nselect @n as n").returns({column("n", "int")}, {{3}});
        f.exact("select 1 as a\nselect 2 as b").returns({column("a", "int")}, {{1}}).returns({column("b", "int")}, {{2}});
        f.exact("select * into #t from t").affects(5);
        f.exact("select 1 as a\nselect 2 as b\nselect 3 as c")
            .returns({column("a", "int")}, {{1}})
            .returns({column("b", "int")}, {{2}})
            .returns({column("c", "int")}, {{3}});
        f.exact("exec p_empty").returns({column("x", "int")}, {});
        f.exact("exec p_late").affects(2).returns({column("x", "int")}, {}).returns({column("y", "int")}, {{7}});
        f.exact("sp_who").returns({column("spid", "smallint")}, {{1}, {53}});
        f.exact("select 1").returns({column("", "int")}, {{1}});
    }
    SqlRun make()
    {
        SqlRun::Host h;
        h.queryFor = [this](int n) {
            while (int(queries.size()) <= n) {
                queries.push_back(std::make_unique<Query>());
                queries.back()->SetConnection(&conn);
            }
            return queries[size_t(n)].get();
        };
        h.frameText = [this](int n, const QString& text, bool bySql) {
            texts << QString("%1:%2:%3").arg(n).arg(text.trimmed().replace("\r\n", "/")).arg(bySql ? "sql" : "memory");
        };
        h.resultPage = [this](int n, const QString& caption) {
            const Query* q = queries[size_t(n)].get();
            pages << caption + "#" + QString::number(n) + "=" + (q->FieldCount() ? q->Fields()[0]->FieldName() : QString("?"));
        };
        h.note = [this](const QString& t, bool, bool&) { notes << t; };
        h.error = [this](const QString& m, int, int, bool, bool&) { errors << m; };
        return SqlRun(h, binds);
    }
};

} // namespace

TEST_F(Results, TheAnswerDecidesPagesAndNotes)
{
    struct Case {
        QStringList lines;
        QStringList pages, notes, texts;
    };
    const QList<Case> cases{
        {{"declare @n int", "set @n = 3", "select @n as n"}, {"結果#0=n"}, {}, {"0:declare @n int/set @n = 3/select @n as n:memory"}},
        {{"sp_who"}, {"結果#0=spid"}, {}, {"0:sp_who:memory"}},
        // Two results of one SELECT batch: neither page comes back by running the text again.
        {{"select 1 as a", "select 2 as b"}, {"結果#0=a", "結果2#1=b"}, {},
         {"0:select 1 as a/select 2 as b:sql", "0:select 1 as a/select 2 as b:memory", "1:select 1 as a/select 2 as b:memory"}},
        {{"select 1 as a", "select 2 as b", "select 3 as c"}, {"結果#0=a", "結果2#1=b", "結果3#2=c"}, {},
         {"0:select 1 as a/select 2 as b/select 3 as c:sql", "0:select 1 as a/select 2 as b/select 3 as c:memory",
          "1:select 1 as a/select 2 as b/select 3 as c:memory", "2:select 1 as a/select 2 as b/select 3 as c:memory"}},
        {{"select * into #t from t"}, {}, {" SQLを実行しました。\r\n(対象：5 レコード )"}, {"0:select * into #t from t:sql"}},
        {{"exec p_empty"}, {}, {" SQLを実行しました。"}, {"0:exec p_empty:memory"}},
        // An empty result of a call gets no page; the rows after it do, on the same frame.
        {{"exec p_late"}, {"結果#0=y"}, {}, {"0:exec p_late:memory", "0:exec p_late:memory"}},
        // A batch without a page leaves its frame to the next result.
        {{"select * into #t from t", "go", "select 1"}, {"結果#0="}, {" SQLを実行しました。\r\n(対象：5 レコード )"},
         {"0:select * into #t from t:sql", "0:select 1:sql"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(" / ").toStdString());
        pages.clear();
        notes.clear();
        texts.clear();
        EXPECT_TRUE(make().run(c.lines));
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(texts, c.texts);
    }
}
