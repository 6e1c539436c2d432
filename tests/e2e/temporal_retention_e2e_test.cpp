// The versioning page of PriceList on SQL Server 2017, end to end: logged on to the TDS test server
// through the FreeTDS ODBC driver, PriceList keeps its history for 6 months. The user types another
// history table name on the versioning page and clicks 作成: versioning is switched off and on again
// with the retention written back, and the check before COMMIT reads the table before anything is
// sent and again before the COMMIT, leaving out only the history table's name. Where the second
// read finds the retention gone, the run is rolled back and the box names it; the next 作成 commits.
#include "tables/table_temporal_page.h"
#include "tables/table_window.h"
#include "controls/inputs/inputs.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QLineEdit>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kOn = QStringLiteral("ALTER TABLE [dbo].[PriceList] SET (SYSTEM_VERSIONING = ON (HISTORY_TABLE = "
                                   "[dbo].[PriceListHistory2], DATA_CONSISTENCY_CHECK = ON, HISTORY_RETENTION_PERIOD = 6 MONTHS))");
const QString kOff = QStringLiteral("ALTER TABLE [dbo].[PriceList] SET (SYSTEM_VERSIONING = OFF)");

class TemporalRetentionE2E : public BoxedRecreateE2E {
protected:
    explicit TemporalRetentionE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/temporal_retention")})
        : BoxedRecreateE2E(folders)
    {
    }
    // PriceList's window inside the main window, its versioning page shown by a click on the tab,
    // the history table's name typed over with `history` key by key.
    TfrmTable* OpenWithHistory(const QString& history)
    {
        auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "PriceList");
        if (!w)
            return nullptr;
        QTabBar* tabs = w->pagObject->tabBar();
        clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabTemporal)).center());
        QLineEdit* name = w->pnlTmp->txtTmpHistTblName;
        clickWidget(name, name->rect().center());
        pressKey(name, Qt::Key_A, Qt::ControlModifier);
        TypeText(name, history);
        return w;
    }
};

class TemporalRetentionLostE2E : public TemporalRetentionE2E {
protected:
    TemporalRetentionLostE2E()
        : TemporalRetentionE2E({QStringLiteral("e2e/fixtures/temporal_retention_lost"), QStringLiteral("e2e/fixtures/temporal_retention")})
    {
    }
};

} // namespace

// The history table changed on the versioning page: OFF, then ON with the new history table and
// HISTORY_RETENTION_PERIOD = 6 MONTHS, between the check's two reads; the run commits, no box.
TEST_F(TemporalRetentionE2E, ANewHistoryTableKeepsTheRetentionAndIsCheckedBeforeCommit)
{
    TfrmTable* w = OpenWithHistory("PriceListHistory2");
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabTemporal);
    ASSERT_EQ(w->pnlTmp->txtTmpHistTblName->text(), "PriceListHistory2");
    ASSERT_TRUE(w->Modified());
    saveGrab(w, "table_window_temporal_retention");
    const QString log = Apply(w);

    const qsizetype first = log.indexOf("select /* re-create check */");
    const qsizetype off = log.indexOf(kOff);
    const qsizetype on = log.indexOf(kOn);
    const qsizetype second = log.lastIndexOf("select /* re-create check */");
    EXPECT_TRUE(0 <= first && first < off && off < on && on < second) << log.toStdString();
    EXPECT_EQ(log.count("SYSTEM_VERSIONING = ON"), 1) << log.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems(); // nothing asked, nothing lost
    EXPECT_FALSE(exec.log.join("\n").contains(QString::fromUtf8("ロールバック"))) << Problems();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The check's second read finds the retention gone (the history kept forever): the retention is no
// change the page states, so the run is rolled back and the box names it with its values; the
// window keeps the change, and the next 作成 sends the run once more and commits.
TEST_F(TemporalRetentionLostE2E, ARetentionTheSecondReadFindsGoneRollsBackAndIsNamed)
{
    TfrmTable* w = OpenWithHistory("PriceListHistory2");
    ASSERT_TRUE(w) << Problems();
    const QString log = Apply(w);

    EXPECT_EQ(log.count(kOn), 1) << log.toStdString();
    const QString box = ExpectCheckedRollback(w, log);
    EXPECT_TRUE(box.contains(QString::fromUtf8("・table: history_retention_period：6 → -1"))) << Problems();
    EXPECT_TRUE(box.contains(QString::fromUtf8("・table: history_retention_period_unit_desc：MONTH → INFINITE"))) << Problems();
    EXPECT_FALSE(box.contains("history_table：")) << Problems(); // the page's own change
    // Said in the execution log, or in a box where the log was closed already.
    EXPECT_TRUE((exec.log + shown).join("\n").contains(QString::fromUtf8("再作成後のオブジェクトが元と異なるため、トランザクションをロールバックしました。")))
        << Problems();
    EXPECT_EQ(w->pnlTmp->txtTmpHistTblName->text(), "PriceListHistory2");

    const QString again = Apply(w);
    EXPECT_EQ(again.count(kOff), 1) << again.toStdString();
    EXPECT_EQ(again.count(kOn), 1) << again.toStdString();
    ExpectCheckedCommit(w, again);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
