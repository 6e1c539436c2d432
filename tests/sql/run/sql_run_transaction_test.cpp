// After an error with which the server ended the transaction the batches before relied on, the
// SQL window's run stops unless the user ticks "処理を続行する" in that error's box: the box
// comes unticked whatever was chosen at an earlier error, and says where what follows would run.
#include "sql/sql_run.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

#include <memory>

using namespace qv;
using namespace qv::db;

namespace {

struct EndedRun : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    std::vector<std::unique_ptr<Query>> queries;
    BindVariables binds;
    struct Box {
        QString text;
        bool offered, ticked; // "処理を続行する" offered, and ticked as the box came
    };
    QList<Box> boxes;
    QList<bool> ticks; // the user's answer to each box in turn (unticked when none is left)

    void prepare(bool keeps)
    {
        conn.SetDriver(session);
        conn.KeepsTransaction = [keeps](Connection&) { return keeps; };
        conn.Open();
        if (keeps)
            conn.StartTransaction();
    }
    bool run(const QStringList& lines)
    {
        SqlRun::Host h;
        h.queryFor = [this](int n) {
            while (int(queries.size()) <= n) {
                queries.push_back(std::make_unique<Query>());
                queries.back()->SetConnection(&conn);
            }
            return queries[size_t(n)].get();
        };
        h.error = [this](const QString& m, int, int, bool offer, bool& cont) {
            boxes << Box{m, offer, cont};
            cont = ticks.isEmpty() ? false : ticks.takeFirst();
        };
        SqlRun r(h, binds);
        return r.run(lines);
    }
};

} // namespace

TEST_F(EndedRun, TheBoxOfAnErrorThatEndedTheTransactionComesUntickedAndStopsTheRun)
{
    struct Case {
        const char* what;
        bool keeps;            // AutoTran
        bool tickAtEnded;      // the user ticks "処理を続行する" in the box of the ended transaction
        QStringList after;     // the statements sent after the failing duplicate
    };
    const Case cases[] = {
        {"AutoTran off, left unticked", false, false, {}},
        {"AutoTran off, ticked in that box", false, true, {"insert into t values (117)", "insert into t values (118)"}},
        {"AutoTran on, left unticked", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session = std::make_shared<ScriptedSession>();
        queries.clear();
        boxes.clear();
        prepare(c.keeps);
        auto& f = session->fixture();
        for (const char* sql : {"set xact_abort off", "begin transaction", "insert into t values (111)", "set xact_abort on",
                                "insert into t values (117)", "insert into t values (118)"})
            f.exact(QString::fromLatin1(sql));
        f.exact("raiserror('soft error', 16, 1)").fails("[FreeTDS][SQL Server]soft error", "42000", 50000);
        f.exact("insert into t values (111, N'dup')").fails("[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint", "23000", 2627);
        // The server's count after each batch read at once: levels the transaction word began
        // (one more inside AutoTran's), none after the duplicate under XACT_ABORT.
        const int base = c.keeps ? 1 : 0;
        for (int n : {base, base + 1, base + 1, base + 1, base + 1, 0})
            f.serverState(n).once();
        f.exact(XactAbortStatement()).returns({column("", "int")}, {{16384}}).once();
        ticks = {true, c.tickAtEnded}; // "処理を続行する" ticked at the raiserror, then as the case says
        const bool done = run({"set xact_abort off", "go", "begin transaction", "go", "insert into t values (111)", "go",
                               "raiserror('soft error', 16, 1)", "go", "set xact_abort on", "go",
                               "insert into t values (111, N'dup')", "go", "insert into t values (117)", "go",
                               "insert into t values (118)"});
        EXPECT_EQ(done, c.tickAtEnded);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_FALSE(boxes[0].ticked);
        // The duplicate's box: offered, unticked although the user went on at the error before,
        // and it says that the changes are gone and where the rest would run.
        EXPECT_TRUE(boxes[1].offered);
        EXPECT_FALSE(boxes[1].ticked);
        EXPECT_TRUE(boxes[1].text.endsWith(TransactionUndoneText() + "\n" + SqlRun::afterEndedText(c.keeps)))
            << boxes[1].text.toStdString();
        const QStringList sent = session->statements();
        const qsizetype dup = sent.indexOf("insert into t values (111, N'dup')");
        ASSERT_GE(dup, 0);
        QStringList after = sent.mid(dup + 1);
        after.removeAll(XactAbortStatement());
        after.removeAll(ServerStateStatement());
        after.removeAll("begin transaction"); // the driver put in step with the server
        EXPECT_EQ(after, c.after);
    }
}
