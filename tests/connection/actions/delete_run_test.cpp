// The delete run over the object list's rows on a scripted session, shape by shape: an ordinary
// refusal with and without 「削除時のエラーを無視する」, a refusal with which the server rolled the
// transaction back, ended it in a way that is not known, or may have ended it (its state could
// not be read), and a lost link with and without a transaction open. Only an ordinary refusal
// lets the run go on; after any other the rows whose drops went with the transaction stay, and
// the error names them.
#include "connection/object_actions.h"

#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "support/qt_print.h"
#include "support/scripted_connection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv;
using namespace qv::actions;
using namespace qv::db;

namespace {

// The tables in list order: B's drop is the one that fails; D, the case-only twin of A, is
// dropped last.
const QList<Row> Tables{{" a.b]'", 45, {"Sales", "dbo", "TABLE"}},
                        {"b\"%1", 45, {"Sales", "dbo", "TABLE"}},
                        {"表", 45, {"Sales", "dbo", "TABLE"}},
                        {" A.b]'", 45, {"Sales", "dbo", "TABLE"}}};

QString Drop(int row) { return DropStatement(Tables.at(row), false, true); }

struct DeleteSession : qvtest::ScriptedConnection {
    explicit DeleteSession(bool keep) : ScriptedConnection(keep)
    {
        for (int row : {0, 2, 3})
            driver->fixture().exact(Drop(row));
        driver->fixture().exact("begin transaction");
    }
    DeleteOutcome run(bool ignore)
    {
        DeleteHooks h;
        h.session = &conn;
        h.drop = [this](const Row& r) { ScriptedConnection::run(DropStatement(r, false, true)); };
        return RunDelete(Tables, ignore, h);
    }
    QStringList drops() const { return driver->statements().filter("drop table"); }
};

QString Message(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const Exception& x) {
        return x.message();
    } catch (...) {
    }
    return QString();
}

} // namespace

TEST(DeleteRun, OnlyAnOrdinaryRefusalLetsTheRunGoOn)
{
    struct Case {
        const char* what;
        bool keep;     // AutoTran: the session's transaction holds the drops
        bool ignore;   // 「削除時のエラーを無視する」
        std::function<void(ScriptedSession&)> failB;
        QList<int> sent;       // rows whose drops reached the server, in order
        QList<int> deleted;    // rows taken off the list
        QList<int> undone, unknown;
        bool stoppedRun;       // no ordinary failure: the run stopped there whatever the box said
        const char* tail;      // what the error says after B's own text (empty: nothing)
    };
    const QString failure = QStringLiteral("[FreeTDS][SQL Server]Cannot drop the table 'b\"%1'");
    const auto refused = [failure](int native, const QString& state = "42000") {
        return [failure, native, state](ScriptedSession& d) { d.fixture().exact(Drop(1)).fails(failure, state, native); };
    };
    const auto ending = [failure](int native) {
        return [failure, native](ScriptedSession& d) {
            FixtureRule& r = d.fixture().exact(Drop(1));
            r.fails(failure, "42000", native);
            r.endsTransaction = true;
        };
    };
    const Case cases[] = {
        {"an ordinary refusal, errors not ignored", true, false, refused(3701), {0, 1}, {0}, {}, {}, false, ""},
        // B is tried again in the second pass and, the only row left, reports.
        {"an ordinary refusal, errors ignored", true, true, refused(3701), {0, 1, 2, 3, 1}, {0, 2, 3}, {}, {}, false, ""},
        {"a deadlock victim under AutoTran", true, true, ending(1205), {0, 1}, {}, {0}, {}, true,
         "サーバーがこのエラーでトランザクションを終了したため、次のオブジェクトの削除は取り消されています。\ndbo. a.b]'"},
        {"a DDL trigger's ROLLBACK under AutoTran", true, true, ending(3609), {0, 1}, {}, {}, {0}, true,
         "サーバーがこのエラーでトランザクションを終了しました。次のオブジェクトの削除が確定されたか取り消されたかは分かりません。\n"
         "dbo. a.b]'"},
        {"the state after the refusal not read", true, true,
         [failure](ScriptedSession& d) {
             d.fixture().exact(Drop(1)).fails(failure, "42000", 3701);
             FixtureRule& state = d.fixture().exact(ServerStateStatement());
             state.fails("[FreeTDS][SQL Server]Read failed", "42000", 0);
             state.after = QRegularExpression::escape(Drop(1));
             state.once();
         },
         {0, 1}, {}, {}, {0}, true, "次のオブジェクトの削除が確定されたか取り消されたかは分かりません。\ndbo. a.b]'"},
        {"a lost link under AutoTran", true, true, refused(0, "08S01"), {0, 1}, {}, {}, {0}, true,
         "接続が切れたため、次のオブジェクトの削除が確定されたか取り消されたかは分かりません。\ndbo. a.b]'"},
        // Each drop committed on its own: A stays dropped.
        {"a lost link without a transaction", false, true, refused(0, "08S01"), {0, 1}, {0}, {}, {}, true, ""},
        {"a rollback without a transaction", false, true, ending(1205), {0, 1, 2, 3, 1}, {0, 2, 3}, {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSession s(c.keep);
        c.failB(*s.driver);
        const DeleteOutcome out = s.run(c.ignore);
        QStringList sent;
        for (int row : c.sent)
            sent << Drop(row);
        EXPECT_EQ(s.drops(), sent);
        // As vectors: an emptied list and an empty one compare through memcmp with a null pointer.
        const auto ints = [](const QList<int>& l) { return std::vector<int>(l.begin(), l.end()); };
        EXPECT_EQ(ints(out.deleted), ints(c.deleted));
        EXPECT_EQ(ints(out.undone), ints(c.undone));
        EXPECT_EQ(ints(out.unknown), ints(c.unknown));
        EXPECT_EQ(out.stoppedRun, c.stoppedRun);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.errorRow, 1);
        const QString text = Message(out.error);
        EXPECT_TRUE(text.contains(failure)) << text.toStdString();
        const QString tail = QString::fromUtf8(c.tail);
        if (tail.isEmpty())
            EXPECT_FALSE(text.contains("次のオブジェクト")) << text.toStdString();
        else
            EXPECT_TRUE(text.endsWith("\n" + tail)) << text.toStdString();
        EXPECT_FALSE(text.contains("dbo. A.b]'")) << text.toStdString(); // the twin was never dropped
    }
}
