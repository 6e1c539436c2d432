// Where a sequence stands after its source page re-creates it, end to end: logged on to the TDS
// test server through the FreeTDS ODBC driver, the sequence window opened inside the main window,
// its source page edited with real keys and 作成 clicked, the real boxes answered. The fixture
// answers the catalog read of the check before COMMIT as the server keeps a sequence: after
// ALTER SEQUENCE … RESTART WITH n the current value reads n and no value used until one is taken;
// a new sequence reads its START WITH.
#include "objects/sequence_window.h"
#include "boxed_recreate_e2e_helper.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct SequenceRestartE2E : BoxedRecreateE2E {
    explicit SequenceRestartE2E(const QString& folder = QStringLiteral("e2e/fixtures/sequence_restart"))
        : BoxedRecreateE2E(folder)
    {
    }
    // After an apply: `want` in the log in that order, one COMMIT and no rollback before it, no
    // error, the window closed.
    void ExpectCommitted(TfrmSeq* w, const QString& log, const QStringList& want);
    // After an apply whose script holds `changed`: re-created with no restart and committed.
    void ExpectRecreatedWithoutRestart(TfrmSeq* w, const QString& log, const QString& changed)
    {
        EXPECT_FALSE(log.contains("RESTART WITH")) << log.toStdString();
        ExpectCommitted(w, log, {"DROP SEQUENCE [dbo].[OrderNumbers]", changed, "select /* re-create check */", "commit request"});
    }
    TfrmSeq* OpenSequence()
    {
        auto* w = OpenInMain<TfrmSeq>(ObjType::Sequence, "SalesDemo", "dbo", "OrderNumbers", omDefine, "");
        if (w)
            ShowSourcePage(w);
        return w;
    }
};

// The same sequence never used, and exhausted.
struct SequenceNeverUsedE2E : SequenceRestartE2E {
    SequenceNeverUsedE2E() : SequenceRestartE2E(QStringLiteral("e2e/fixtures/sequence_unused")) {}
};
struct SequenceExhaustedE2E : SequenceRestartE2E {
    SequenceExhaustedE2E() : SequenceRestartE2E(QStringLiteral("e2e/fixtures/sequence_exhausted")) {}
};

// The order of `want` in the log (each found after the one before it).
::testing::AssertionResult InLogOrder(const QString& log, const QStringList& want)
{
    qsizetype at = 0;
    for (const QString& w : want) {
        const qsizetype found = log.indexOf(w, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "missing: " << w.toStdString() << "\n--- log:\n" << log.toStdString();
        at = found + w.size();
    }
    return ::testing::AssertionSuccess();
}

// One COMMIT and no rollback before it.
bool CommittedOnce(const QString& log)
{
    const qsizetype rollback = log.indexOf("rollback request");
    return log.count("commit request") == 1 && (rollback < 0 || rollback > log.indexOf("commit request"));
}

} // namespace

// A sequence in use, its cache size changed on the source page: it is restarted at its current
// value and that value taken inside the transaction, so the check before COMMIT reads the current
// value and the last value used as they were and the re-create is committed; the next value
// handed out is still the one after 1500. (Restarted at the next value, the server would read
// 1501 as the current value and no value used, and the check would roll the re-create back.)
TEST_F(SequenceRestartE2E, AUsedSequenceIsRestartedAtItsCurrentValueAndCommitted)
{
    TfrmSeq* w = OpenSequence();
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->pnlCurrent->text().trimmed(), "1500");
    EditScriptLine(w, "CACHE", 0, 0, "50");
    ASSERT_TRUE(w->Modified());
    const QString log = Apply(w);
    EXPECT_EQ(w->pnlCurrent->text().trimmed(), "1500"); // read again after the commit
    ExpectCommitted(w, log,
                    {"select /* re-create check */", "DROP SEQUENCE [dbo].[OrderNumbers]", "CACHE 50",
                     "ALTER SEQUENCE [dbo].[OrderNumbers] RESTART WITH 1500",
                     "DECLARE @last numeric(38, 0)\nSELECT @last = NEXT VALUE FOR [dbo].[OrderNumbers]",
                     "select /* re-create check */", "commit request"});
}

// New bounds that leave the current value out: the server refuses to restart there, so before
// anything is sent a box says so and asks whether the sequence starts over at the script's START
// WITH. Esc leaves the question open; いいえ sends nothing and the window keeps the edit; はい
// re-creates it with no restart and commits: what the user accepted moving (the current value,
// the last value used, whether a value is left) is not held against the re-create.
TEST_F(SequenceRestartE2E, BoundsThatLeaveTheCurrentValueOutAreAskedAboutBeforeAnythingIsSent)
{
    TfrmSeq* w = OpenSequence();
    ASSERT_TRUE(w) << Problems();
    EditScriptLine(w, "START WITH 1001", 0, 4, "1");
    EditScriptLine(w, "MAXVALUE 9999", 0, 4, "1000");
    const QString question = QString::fromUtf8(
        "シーケンス OrderNumbers の現在値 1500 はスクリプトの最小値 1 から最大値 1000 の範囲外のため、"
        "作成し直したシーケンスをこの値から続けることができません。\n"
        "スクリプトの開始値 1 から再開すると、既に払い出された値が再び使われることがあります。\n"
        "処理を続行しますか？");

    // Esc first: the question takes no Esc, it stays and nothing is sent; then いいえ.
    shown.clear();
    whenModal([this](QWidget* box) {
        auto* b = qobject_cast<QMessageBox*>(box);
        ASSERT_TRUE(b);
        shown << b->text();
        saveGrab(b, QStringLiteral("sequence_restart_bounds_question"));
        const qsizetype before = server.rawLogText().size();
        pressKey(b, Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (!b->isVisible() || server.rawLogText().size() != before)
            shown << QStringLiteral("Esc closed the box or sent something");
        if (b->isVisible())
            b->button(QMessageBox::No)->click();
    });
    qsizetype from = server.rawLogText().size();
    ClickCompileButton(w);
    DropPendingModalAnswers();
    QString log = server.rawLogText().mid(from);
    EXPECT_EQ(shown, QStringList{question});
    EXPECT_FALSE(log.contains("DROP SEQUENCE")) << log.toStdString();
    EXPECT_FALSE(log.contains("begin transaction request")) << log.toStdString();
    EXPECT_TRUE(w->Modified());

    log = Apply(w);
    EXPECT_EQ(shown.value(0), question);
    ExpectRecreatedWithoutRestart(w, log, "MAXVALUE 1000");
}

// A sequence that never handed out a value, its START WITH changed on the source page: no restart
// is sent, the server reads the new start as its current value, and the re-create is committed
// (the current value of a sequence never used follows the start the user changed).
TEST_F(SequenceNeverUsedE2E, ANewStartOfASequenceNeverUsedIsCommitted)
{
    TfrmSeq* w = OpenSequence();
    ASSERT_TRUE(w) << Problems();
    EditScriptLine(w, "START WITH 1001", 0, 4, "5000");
    ExpectRecreatedWithoutRestart(w, Apply(w), "START WITH 5000");
}

// An exhausted sequence given a higher MAXVALUE on its source page: restarted at its last value
// and that value taken, it has values left now, as the user's new bound makes it; the check does
// not hold that against the re-create, and it is committed.
TEST_F(SequenceExhaustedE2E, AHigherMaxValueOfAnExhaustedSequenceIsCommitted)
{
    TfrmSeq* w = OpenSequence();
    ASSERT_TRUE(w) << Problems();
    EditScriptLine(w, "MAXVALUE 1003", 0, 4, "2000");
    ExpectCommitted(w, Apply(w),
                    {"DROP SEQUENCE [dbo].[OrderNumbers]", "MAXVALUE 2000", "ALTER SEQUENCE [dbo].[OrderNumbers] RESTART WITH 1003",
                     "DECLARE @last numeric(38, 0)\nSELECT @last = NEXT VALUE FOR [dbo].[OrderNumbers]",
                     "select /* re-create check */", "commit request"});
}

void SequenceRestartE2E::ExpectCommitted(TfrmSeq* w, const QString& log, const QStringList& want)
{
    EXPECT_TRUE(InLogOrder(log, want));
    EXPECT_TRUE(CommittedOnce(log)) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    ExpectCommittedAndClose(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
