// After an error with which the server ended the transaction the batches before relied on, the
// SQL window's run stops unless the user ticks "処理を続行する" in that error's box: the box
// comes unticked whatever was chosen at an earlier error, and says where what follows would run.
#include "sql/sql_run.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <gtest/gtest.h>
#include "support/go_on_text.h"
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
        EXPECT_TRUE(boxes[1].text.endsWith(TransactionUndoneText() + "\n" + SqlWindowGoOnText(c.keeps)))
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

// Every shape of a failing batch against the rule, after "処理を続行する" was ticked at an error
// before it: the box of a batch with which the server may have ended the transaction (open
// before it or begun by it) comes unticked and says what is known; one with which it surely
// did not comes as the earlier choice left it. The user answers each box as it came.
TEST_F(EndedRun, EveryShapeOfAFailingBatchFollowsTheRule)
{
    struct Case {
        const char* what;
        bool openBefore;       // a "begin transaction" batch ran before the failing one
        const char* failing;   // the failing batch
        int native;            // its error (20017: the link went)
        int countAfter;        // @@trancount after it (-1: the link went, no read)
        int xactAbort;         // XACT_ABORT as asked after it (-1: not asked)
        bool implicitAfter;    // IMPLICIT_TRANSACTIONS on after it
        QString says;          // the line the box ends with ("" : none of the transaction's)
        bool ticked;           // the box came ticked
    };
    const QString undone = TransactionUndoneText() + "\n" + SqlWindowGoOnText(false);
    const QString inBatch = TransactionEndedInBatchText() + "\n" + SqlWindowGoOnText(false);
    const Case cases[] = {
        {"begun in the failing batch, XACT_ABORT on", false, "begin transaction\ninsert into t values (1, N'dup')", 2627, 0, 1,
         false, TransactionBegunMayHaveEndedText(true) + "\n" + SqlWindowGoOnText(false), false},
        {"begun in the failing batch, a deadlock", false, "begin transaction\ninsert into t values (1, N'dup')", 1205, 0, -1,
         false, TransactionBegunMayHaveEndedText(true) + "\n" + SqlWindowGoOnText(false), false},
        {"begun in the failing batch, a trigger's COMMIT", false, "begin transaction\nupdate t set a = 1", 3609, 0, -1, false,
         TransactionBegunMayHaveEndedText(false) + "\n" + SqlWindowGoOnText(false), false},
        {"begun in the failing batch, the transaction survives", false, "begin transaction\ninsert into t values (1, N'dup')",
         2627, 1, -1, false, "", true},
        // A batch the server refused whole ran no BEGIN, but the count cannot tell it from one
        // whose BEGIN ran and whose error ended the transaction: not known, so the box asks.
        {"begun in the failing batch, a refused batch (XACT_ABORT off)", false,
         "begin transaction\ninsert into t values (1, N'dup'", 102, 0, 0, false,
         TransactionBegunMayHaveEndedText(false) + "\n" + SqlWindowGoOnText(false), false},
        {"begun in an earlier batch, XACT_ABORT on", true, "insert into t values (1, N'dup')", 2627, 0, 1, false, undone,
         false},
        {"begun in an earlier batch, IMPLICIT_TRANSACTIONS on", true, "insert into t values (1, N'dup')", 2627, 0, 1, true,
         TransactionUndoneText() + "\n" + SqlWindowGoOnText(false, true), false},
        {"ended by the batch's own COMMIT, or by the error", true, "insert into t values (1, N'dup')\ncommit transaction",
         2627, 0, -1, false, inBatch, false},
        {"ended by the batch's own ROLLBACK, or by the error", true,
         "insert into t values (1, N'dup')\nrollback transaction", 2627, 0, -1, false, inBatch, false},
        {"begun and committed in the failing batch", false,
         "begin transaction\ninsert into t values (1, N'dup')\ncommit transaction", 2627, 0, -1, false, inBatch, false},
        {"a COMMIT refused with none open", false, "commit transaction", 3902, 0, -1, false, "", true},
        {"a nested BEGIN, XACT_ABORT on", true, "begin transaction\ninsert into t values (1, N'dup')", 2627, 0, 1, false,
         undone, false},
        {"a nested BEGIN, the transaction survives", true, "begin transaction\ninsert into t values (1, N'dup')", 2627, 2,
         -1, false, "", true},
        {"a SAVE TRANSACTION, XACT_ABORT on", true, "save transaction s1\ninsert into t values (1, N'dup')", 2627, 0, 1,
         false, undone, false},
        {"a SAVE TRANSACTION, the transaction survives", true, "save transaction s1\ninsert into t values (1, N'dup')", 2627,
         1, -1, false, "", true},
        {"a lost link inside the transaction", true, "insert into t values (2)", 20017, -1, -1, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session = std::make_shared<ScriptedSession>();
        queries.clear();
        boxes.clear();
        prepare(false);
        auto& f = session->fixture();
        f.exact("raiserror('soft error', 16, 1)").fails("[FreeTDS][SQL Server]soft error", "42000", 50000);
        f.exact("begin transaction");
        f.exact("insert into t values (9)");
        if (c.native == 20017)
            f.exact(c.failing).fails("[FreeTDS][SQL Server]Unexpected EOF from the server", "HY000", 20017);
        else
            f.exact(c.failing).fails("[FreeTDS][SQL Server]The failure", "23000", c.native);
        f.serverState(0).once(); // after the raiserror
        if (c.openBefore)
            f.serverState(1).once();
        if (c.countAfter >= 0)
            f.serverState(c.countAfter, c.implicitAfter).once();
        if (c.xactAbort >= 0)
            f.exact(XactAbortStatement()).returns({column("", "int")}, {{c.xactAbort == 1 ? 16384 : 0}}).once();
        f.serverState(c.countAfter > 0 ? c.countAfter : 0, c.implicitAfter); // any read after
        ticks = {true}; // ticked at the raiserror; every later box answered as it came
        QStringList lines{"raiserror('soft error', 16, 1)", "go"};
        if (c.openBefore)
            lines << "begin transaction" << "go";
        lines << QString::fromLatin1(c.failing).split('\n') << "go" << "insert into t values (9)";
        const bool done = [&] {
            SqlRun::Host host;
            host.queryFor = [this](int n) {
                while (int(queries.size()) <= n) {
                    queries.push_back(std::make_unique<Query>());
                    queries.back()->SetConnection(&conn);
                }
                return queries[size_t(n)].get();
            };
            host.error = [this](const QString& m, int, int, bool offer, bool& cont) {
                boxes << Box{m, offer, cont};
                if (!ticks.isEmpty())
                    cont = ticks.takeFirst();
            };
            SqlRun r(host, binds);
            return r.run(lines);
        }();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes[1].offered);
        EXPECT_EQ(boxes[1].ticked, c.ticked);
        EXPECT_EQ(done, c.ticked);
        if (c.says.isEmpty()) {
            for (const QString& line : {TransactionUndoneText(), TransactionEndedText(), TransactionMayHaveEndedText(),
                                        TransactionEndedInBatchText(), TransactionBegunMayHaveEndedText(true),
                                        TransactionBegunMayHaveEndedText(false)})
                EXPECT_FALSE(boxes[1].text.contains(line)) << boxes[1].text.toStdString();
        } else {
            EXPECT_TRUE(boxes[1].text.endsWith("\n" + c.says)) << boxes[1].text.toStdString();
        }
        // What is sent after the failing batch: the last insert only where the box came ticked.
        const QStringList sent = session->statements();
        EXPECT_EQ(sent.contains("insert into t values (9)"), c.ticked) << sent.join(" | ").toStdString();
    }
}
