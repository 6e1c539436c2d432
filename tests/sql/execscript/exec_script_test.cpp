#include "sql/exec_script.h"

#include "support/modal_helper.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <QFile>
#include <optional>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

TEST(ExecScriptRules, RemarkLines)
{
    const struct { const char* line; bool remark; } cases[] = {
        {"", true},          {"  \t", true},          {"rem x", true},        {"REM", true},
        {"Rem\tnote", true}, {"remark", true},        {"REMARK about", true}, {"REMARKS", false},
        {"remove", false},   {"select 1", false},     {"  rem  ", true},      {"--rem", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScriptRemarkLine(c.line), c.remark) << c.line;
    EXPECT_EQ(TrimRemarkLines({"rem a", "", "select 1", "rem inner", "select 2", "REMARK", " "}),
              (QStringList{"select 1", "rem inner", "select 2"}));
}

TEST(ExecScriptRules, FailedBatchLogKeepsHeadAndLastLine)
{
    EXPECT_EQ(FailedBatchLogLines({"1", "2", "3", "4", "5", "6"}), (QStringList{"1", "2", "3", "  -- (中略) --", "6"}));
    EXPECT_EQ(FailedBatchLogLines({"1", "2", "3", "4"}), (QStringList{"1", "2", "3", "4"}));
}

namespace {

struct ScriptRun : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    Query query;
    QTemporaryDir dir;
    QStringList logged;

    void SetUp() override
    {
        conn.SetDriver(session);
        conn.Open();
        query.SetConnection(&conn);
        session->fixture().exact("use [Sales]");
    }
    QString file(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
    ScriptRunOutcome run(const QStringList& files, bool stop)
    {
        ScriptRunner r(query);
        r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
        return r.Run("Sales", files, TextEncoding::get(TextEncoding::Utf8), stop);
    }
};

} // namespace

TEST_F(ScriptRun, RemarksAreDroppedAndBatchesSplitAtGo)
{
    auto& f = session->fixture();
    f.exact("REMARKS\nselect 1");
    f.exact("select 2");
    const QString a = file("a.sql", "rem x\nREMARKS\nselect 1\n go \n\nrem only\n\ngo\nselect 2\nrem tail\n");
    const ScriptRunOutcome out = run({a}, false);
    EXPECT_EQ(session->statements(), (QStringList{"use [Sales]", "REMARKS\nselect 1", "select 2"}));
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.completed, QList<bool>{true});
    EXPECT_EQ(logged, (QStringList{"", "スクリプト実行 [ " + a + " ]", "《正常終了》", "《正常終了》"}));
}

TEST_F(ScriptRun, FailingBatchIsLoggedShortAndStopsTheRun)
{
    session->fixture().exact("l1\nl2\nl3\nl4\nl5\nl6").fails("Invalid object name 'x'.");
    const QString a = file("a.sql", "l1\nl2\nl3\nl4\nl5\nl6\ngo\n");
    const QString b = file("b.sql", "select 9\n");
    const ScriptRunOutcome out = run({a, b}, true);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.completed, (QList<bool>{false, false}));
    EXPECT_FALSE(session->statements().contains("select 9"));
    EXPECT_EQ(logged.mid(2, 6),
              (QStringList{"《エラー》", "l1", "l2", "l3", "  -- (中略) --", "l6"}));
    EXPECT_TRUE(logged.last().contains("Invalid object name 'x'."));
}

TEST_F(ScriptRun, WithoutStopTheNextFileRuns)
{
    auto& f = session->fixture();
    f.exact("bad").fails("boom");
    f.exact("select 9");
    const ScriptRunOutcome out = run({file("a.sql", "bad\n"), file("b.sql", "select 9\n")}, false);
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.completed, (QList<bool>{false, true}));
    EXPECT_TRUE(session->statements().contains("select 9"));
}

// A failure with which the server undid the transaction: the log names the batches logged
// 《正常終了》 in that transaction, not those before a commit that began the next.
TEST_F(ScriptRun, BatchesTheServerUndidAreNamedAfterTheFailure)
{
    conn.KeepsTransaction = [](Connection&) { return true; };
    conn.StartTransaction();
    auto& f = session->fixture();
    for (const char* sql : {"insert into t values (0)", "insert into t values (1)", "insert into t values (3)", "commit",
                            "begin transaction"})
        f.exact(QString::fromLatin1(sql));
    f.exact("insert into t values (2)").fails("Transaction (Process ID 53) was deadlocked", "40001", 1205);
    // The server's count after every batch (a run that goes on after errors reads each): the
    // kept transaction, none after the typed commit, the next one, none after the failure.
    for (int n : {1, 1, 0, 1, 1, 0})
        f.serverState(n).once();
    const QString a = file("a.sql", "insert into t values (0)\ngo\ncommit\ngo\ninsert into t values (1)\ngo\ninsert into t values (3)\n");
    const QString b = file("b.sql", "insert into t values (2)\n");
    const ScriptRunOutcome out = run({a, b}, false);
    EXPECT_EQ(out.errors, 1);
    const qsizetype undone = logged.indexOf(QRegularExpression("^《取り消し》.*"));
    ASSERT_GT(undone, logged.indexOf("《エラー》")) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged[undone - 1].endsWith(TransactionUndoneText())) << logged.join("\n").toStdString();
    EXPECT_EQ(logged.mid(undone + 1),
              (QStringList{"  スクリプト [ " + a + " ] の 3, 4 番目のバッチ", ScriptNotRunText(Connection::TransactionEnd::RolledBack)}))
        << logged.join("\n").toStdString();
    // A failure the transaction survives names nothing.
    logged.clear();
    f.serverState(1);
    run({b}, false);
    EXPECT_EQ(logged.filter("《取り消し》"), QStringList()) << logged.join("\n").toStdString();
}

// A run cut short by the user's cancel between batches reads the server's state once it stops,
// as the end of a whole run does; the batches before went without it.
TEST_F(ScriptRun, ACancelledRunReadsTheStateWhenItStops)
{
    auto& f = session->fixture();
    f.exact("insert into t values (1)");
    f.exact("insert into t values (2)");
    f.serverState(0);
    const QString a = file("a.sql", "insert into t values (1)\ngo\ninsert into t values (2)\ngo\ninsert into t values (3)\ngo\n");
    session->clearRecord();
    ScriptRunner r(query);
    r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
    r.Cancelled = [this] { return logged.count("《正常終了》") == 2; };
    r.Run("Sales", {a}, TextEncoding::get(TextEncoding::Utf8), true);
    QStringList sent;
    for (const auto& rec : session->recorded())
        sent << rec.sql;
    EXPECT_EQ(sent.mid(sent.indexOf("insert into t values (1)")),
              (QStringList{"insert into t values (1)", "insert into t values (2)", ServerStateStatement()}));
    EXPECT_FALSE(conn.StateOwed());
}

// A cancel between lines ends the file it is in part way: only the files before it ran to their
// end, and the window removes only those from its list.
TEST_F(ScriptRun, ACancelledFileIsNotCompleted)
{
    auto& f = session->fixture();
    f.exact("insert into t values (1)");
    f.exact("insert into t values (2)");
    f.serverState(0);
    const QString a = file("a.sql", "insert into t values (1)\ngo\n");
    const QString b = file("b.sql", "insert into t values (2)\ngo\ninsert into t values (3)\ngo\n");
    const QString c = file("c.sql", "insert into t values (4)\ngo\n");
    ScriptRunner r(query);
    r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
    r.Cancelled = [this] { return logged.count("《正常終了》") == 2; };
    const ScriptRunOutcome out = r.Run("Sales", {a, b, c}, TextEncoding::get(TextEncoding::Utf8), true);
    EXPECT_EQ(out.completed, (QList<bool>{true, false, false}));
    EXPECT_EQ(out.errors, 0);
    // No header of a file that never runs: the log ends with the last batch that ran.
    EXPECT_FALSE(logged.contains("スクリプト実行 [ " + c + " ]")) << logged.join("\n").toStdString();
    EXPECT_EQ(logged.last(), "《正常終了》") << logged.join("\n").toStdString();
    // Esc during a file's last batch: the next file is not begun, nor its header written.
    logged.clear();
    ScriptRunner r2(query);
    r2.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
    r2.Cancelled = [this] { return logged.count("《正常終了》") == 1; };
    const ScriptRunOutcome out2 = r2.Run("Sales", {a, b, c}, TextEncoding::get(TextEncoding::Utf8), true);
    EXPECT_EQ(out2.completed, (QList<bool>{true, false, false}));
    EXPECT_FALSE(logged.contains("スクリプト実行 [ " + b + " ]")) << logged.join("\n").toStdString();
    EXPECT_EQ(logged.last(), "《正常終了》") << logged.join("\n").toStdString();
}

// An error with which the server ended a transaction that earlier batches of the run were in
// stops the run, also with "エラーが発生した時点で処理を中断する" off: the log names those
// batches, says what became of their work as far as it is known, and that the rest did not run.
// Batches that went without their state read may have begun one unseen (a trigger's BEGIN
// TRANSACTION): all of them since the last read are named.
TEST_F(ScriptRun, AnErrorThatEndedTheRunsTransactionStopsTheRun)
{
    using End = Connection::TransactionEnd;
    struct Case {
        const char* what;
        const char* script;
        QList<int> counts;  // the server's state reads in order (after "use", each read batch, the failure)
        int native;
        bool xactAbort;
        End end;
        QString named;      // the batches named
        bool stop = false;  // "エラーが発生した時点で処理を中断する": the state reads wait
    };
    const Case cases[] = {
        {"a duplicate under XACT_ABORT in a typed transaction",
         "set xact_abort on\ngo\nbegin transaction\ngo\ninsert into t values (1)\ngo\ninsert into t values (1)\ngo\n"
         "insert into t values (2)\ngo\ninsert into t values (3)\n",
         {0, 0, 1, 1, 0}, 2627, true, End::RolledBack, "2, 3"},
        {"a trigger's COMMIT (3609)",
         "begin transaction\ngo\ninsert into t values (1)\ngo\ninsert into t values (4)\ngo\ninsert into t values (1)\ngo\n"
         "insert into t values (2)\ngo\ninsert into t values (3)\n",
         {0, 1, 1, 1, 0}, 3609, false, End::Ended, "1〜3"},
        {"unread inserts, then a duplicate under XACT_ABORT",
         "set xact_abort on\ngo\ninsert into t values (1)\ngo\ninsert into t values (4)\ngo\ninsert into t values (5)\ngo\n"
         "insert into t values (1)\ngo\ninsert into t values (2)\ngo\ninsert into t values (3)\n",
         {0, 0, 0}, 2627, true, End::MaybeEnded, "2〜4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        auto session = std::make_shared<ScriptedSession>();
        Connection conn;
        conn.SetDriver(session);
        conn.Open();
        Query query;
        query.SetConnection(&conn);
        auto& f = session->fixture();
        f.exact("use [Sales]");
        f.exact("set xact_abort on");
        f.exact("begin transaction");
        for (int v : {1, 4, 5})
            f.exact(QStringLiteral("insert into t values (%1)").arg(v)).once();
        f.exact("insert into t values (1)").fails("[FreeTDS][SQL Server]The failure", "23000", c.native);
        f.exact("insert into t values (2)");
        f.exact("insert into t values (3)");
        for (int n : c.counts)
            f.serverState(n).once();
        f.exact(XactAbortStatement()).returns({column("", "int")}, {{c.xactAbort ? 16384 : 0}}).once();
        const QString a = file("a.sql", QString::fromUtf8(c.script));
        ScriptRunner r(query);
        r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
        const ScriptRunOutcome out = r.Run("Sales", {a}, TextEncoding::get(TextEncoding::Utf8), c.stop);
        EXPECT_TRUE(out.stopped);
        EXPECT_EQ(out.errors, 1);
        EXPECT_FALSE(session->statements().contains("insert into t values (2)")) << session->statements().join("\n").toStdString();
        EXPECT_FALSE(session->statements().contains("insert into t values (3)"));
        const qsizetype head = logged.indexOf(ScriptEndedTransactionText(c.end));
        ASSERT_GT(head, logged.indexOf("《エラー》")) << logged.join("\n").toStdString();
        EXPECT_EQ(logged.mid(head + 1),
                  (QStringList{"  スクリプト [ " + a + " ] の " + c.named + " 番目のバッチ", ScriptNotRunText(c.end)}))
            << logged.join("\n").toStdString();
        // Only a known rollback is called one.
        EXPECT_EQ(logged.filter("取り消されています").isEmpty(), c.end != End::RolledBack) << logged.join("\n").toStdString();
    }
}

// A failing batch with which the server may have ended the transaction stops the run, "stop on
// error" off, also when the batch began the transaction itself or ended it with its own COMMIT
// (which may or may not have run before the error), and when the link went inside the
// transaction: the log says why, and nothing after it is sent.
TEST_F(ScriptRun, AFailingBatchThatMayHaveEndedTheTransactionStopsTheRun)
{
    using End = Connection::TransactionEnd;
    struct Case {
        const char* what;
        const char* script;
        QList<int> counts;    // the server's state reads in order
        int native;           // 20017: the link goes
        int xactAbort;        // -1: not asked
        QStringList tail;     // the log after the failure's message
        qsizetype done;       // batches logged 《正常終了》
    };
    const Case cases[] = {
        {"begun and failed in one batch under XACT_ABORT",
         "set xact_abort on\ngo\nbegin transaction\ninsert into t values (1)\ngo\ninsert into t values (2)\ngo\n"
         "insert into t values (3)\n",
         {0, 0, 0}, 2627, 1, {ScriptNotRunText(End::MaybeEnded)}, 1},
        {"a failure before the batch's own COMMIT",
         "set xact_abort on\ngo\nbegin transaction\ngo\ninsert into t values (4)\ngo\ninsert into t values (1)\ncommit transaction\n"
         "go\ninsert into t values (2)\ngo\ninsert into t values (3)\n",
         {0, 0, 1, 1, 0}, 2627, -1,
         {ScriptEndedTransactionText(End::EndedInBatch), "  スクリプト [ %1 ] の 2, 3 番目のバッチ", ScriptNotRunText(End::EndedInBatch)}, 3},
        {"the link lost inside the transaction",
         "begin transaction\ngo\ninsert into t values (4)\ngo\ninsert into t values (5)\ngo\ninsert into t values (2)\ngo\n"
         "insert into t values (3)\n",
         {0, 1, 1}, 20017, -1, {ScriptLinkLostText()}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        auto session = std::make_shared<ScriptedSession>();
        Connection conn;
        conn.SetDriver(session);
        conn.Open();
        conn.ReconnectQuery = [](Connection&) { return true; };
        Query query;
        query.SetConnection(&conn);
        auto& f = session->fixture();
        f.exact("use [Sales]");
        f.exact("set xact_abort on");
        f.exact("begin transaction");
        f.exact("insert into t values (4)");
        f.exact("insert into t values (2)");
        f.exact("insert into t values (3)");
        if (c.native == 20017)
            f.exact("insert into t values (5)").fails("[FreeTDS][SQL Server]Unexpected EOF from the server", "HY000", 20017);
        f.exact("begin transaction\ninsert into t values (1)").fails("[FreeTDS][SQL Server]The failure", "23000", c.native);
        f.exact("insert into t values (1)\ncommit transaction").fails("[FreeTDS][SQL Server]The failure", "23000", c.native);
        for (int n : c.counts)
            f.serverState(n).once();
        if (c.xactAbort >= 0)
            f.exact(XactAbortStatement()).returns({column("", "int")}, {{c.xactAbort ? 16384 : 0}}).once();
        const QString a = file("a.sql", QString::fromUtf8(c.script));
        ScriptRunner r(query);
        r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
        const ScriptRunOutcome out = r.Run("Sales", {a}, TextEncoding::get(TextEncoding::Utf8), false);
        EXPECT_TRUE(out.stopped);
        EXPECT_EQ(out.errors, 1);
        const QStringList sent = session->statements();
        EXPECT_FALSE(sent.contains("insert into t values (2)")) << sent.join("\n").toStdString();
        EXPECT_FALSE(sent.contains("insert into t values (3)"));
        QStringList tail;
        for (const QString& l : c.tail)
            tail << (l.contains("%1") ? l.arg(a) : l);
        ASSERT_GE(logged.size(), tail.size());
        EXPECT_EQ(logged.mid(logged.size() - tail.size()), tail) << logged.join("\n").toStdString();
        EXPECT_EQ(logged.count("《正常終了》"), c.done) << logged.join("\n").toStdString();
    }
}

namespace {

// The characters a user's script holds that a code page writes as others or not at all, a pair
// of surrogates and a combining mark among them.
QString AwkwardCharacters()
{
    return QString::fromUtf8("〜 − — ‖ ¥ ¢ £ ¬ ‾ ① Ⅰ ㈱ 髙 﨑 ～ ￥ 😀 𠮷 か\u3099 e\u0301");
}

} // namespace

// A file with a byte-order mark is sent as its characters whatever encoding the option names:
// the mark is no text, and the bytes after it are read in the encoding it names.
TEST_F(ScriptRun, AFileWithItsMarkIsSentAsItsCharactersUnderEveryEncoding)
{
    const QString statement = "insert into edb.dbo.sj (id, v) values (1, N'" + AwkwardCharacters() + "')";
    session->fixture().exact(statement);
    session->fixture().exact("select 2");
    const TextEncoding::Kind marked[] = {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE};
    int n = 0;
    for (const TextEncoding::Kind kind : marked) {
        const TextEncoding& e = TextEncoding::get(kind);
        const QString path = dir.filePath(QStringLiteral("marked%1.sql").arg(++n));
        WriteTextFile(path, statement + "\r\ngo\r\nselect 2\r\n", e, true);
        for (int option = 0; option <= 4; ++option) {
            SCOPED_TRACE(e.displayName().toStdString() + " under " + TextEncoding::fromOption(option).displayName().toStdString());
            session->clearRecord();
            logged.clear();
            ScriptRunner r(query);
            r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
            int asked = 0;
            r.RunUndecodable = [&](const QString&, qsizetype, const TextEncoding&) { return ++asked, false; };
            const ScriptRunOutcome out = r.Run("Sales", {path}, TextEncoding::fromOption(option), true);
            EXPECT_EQ(session->statements(), (QStringList{"use [Sales]", statement, "select 2"}));
            EXPECT_EQ(out.completed, QList<bool>{true});
            EXPECT_EQ(out.errors, 0);
            EXPECT_EQ(asked, 0);
        }
    }
}

// A file with bytes that decode to no character: the question names it, its first such line and
// the encoding before any batch of it is sent; not answered yes (or not asked), nothing of it
// goes, its header says so, it is not completed and the next file runs.
TEST_F(ScriptRun, AFileWithBytesThatDoNotDecodeRunsOnlyWhenTheAnswerSaysSo)
{
    auto& f = session->fixture();
    f.exact("select 1");
    f.exact("select 3");
    f.exact(QString::fromUtf8("select N'\uFFFD@'"));
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QString a = file("a.sql", "select 1\r\n");
    const QString b = dir.filePath("b.sql");
    {
        QFile out(b);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("select 1\r\ngo\r\nselect N'" + QByteArray::fromHex("8540") + "'\r\n");
    }
    const QString c = file("c.sql", "select 3\r\n");
    const struct {
        const char* what;
        std::optional<bool> answer; // none: no question set
        QStringList sent;
        QList<bool> completed;
    } cases[] = {
        {"no", false, {"use [Sales]", "select 1", "select 3"}, {true, false, true}},
        {"not asked", std::nullopt, {"use [Sales]", "select 1", "select 3"}, {true, false, true}},
        {"yes", true, {"use [Sales]", "select 1", "select 1", QString::fromUtf8("select N'\uFFFD@'"), "select 3"}, {true, true, true}},
    };
    for (const auto& c_ : cases) {
        SCOPED_TRACE(c_.what);
        session->clearRecord();
        logged.clear();
        ScriptRunner r(query);
        r.Log = [this](const QString& l, ScriptRunner::LogKind) { logged << l; };
        QStringList asked;
        if (c_.answer)
            r.RunUndecodable = [&](const QString& file, qsizetype line, const TextEncoding& e) {
                asked << QStringLiteral("%1 %2 %3").arg(file).arg(line).arg(e.displayName());
                return *c_.answer;
            };
        const ScriptRunOutcome out = r.Run("Sales", {a, b, c}, sjis, false);
        EXPECT_EQ(session->statements(), c_.sent);
        EXPECT_EQ(out.completed, c_.completed);
        EXPECT_EQ(out.errors, 0);
        EXPECT_EQ(asked, c_.answer ? QStringList{b + " 3 SHIFT-JIS"} : QStringList());
        const qsizetype header = logged.indexOf("スクリプト実行 [ " + b + " ]");
        ASSERT_GE(header, 0);
        EXPECT_EQ(logged.value(header + 1) == ScriptFileNotRunText(), !c_.completed[1]);
    }
}
