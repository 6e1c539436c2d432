// The statistics dialog through the connection window's action on the scripted session: the
// statements per mode over the selected rows, removal per database, failures.
#include "admin/session/session_analyze_dialog.h"
#include "session_window_helper.h"

#include "controls/inputs/inputs.h"

#include "services/escape_watch.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace qv;

namespace {

// The dialog does not enter its modal loop here: RunModal hands it to drive, which presses the
// controls and returns. Message boxes are noted in boxes as flags, a colon and the text, so a
// check covers the kind of box as well as its wording.
struct AnalyzeDialog : qvtest::SessionWindowTest {
    // Must be set before Run, since calling an empty std::function throws.
    std::function<void(TfrmAnalyze*)> drive;
    bool shown = false;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        TfrmAnalyze::RunModal() = [this](TfrmAnalyze* d) {
            shown = true;
            drive(d);
        };
        TfrmAnalyze::Message() = [this](const QString& text, int flags) {
            boxes << QString::number(flags) + ":" + text;
            return 1;
        };
        Connect();
        // The default answer for both statements, used unless a rule tried earlier matches; see
        // FailFirst.
        session->fixture().pattern("USE \\[.*\\] (UPDATE|DROP) STATISTICS .*").affects(0);
    }
    void TearDown() override
    {
        TfrmAnalyze::RunModal() = nullptr;
        TfrmAnalyze::Message() = nullptr;
        SessionWindowTest::TearDown();
    }
    // shown proves that the dialog really came up. A test that runs twice has to reset it first,
    // or a leftover true would hide a dialog that did not open. A failed assertion here leaves
    // only Run, not the calling test.
    void Run()
    {
        QAction* a = conn->actions()->action("actAnalyze");
        ASSERT_TRUE(a);
        a->trigger();
        ASSERT_TRUE(shown);
    }
    // A failing answer tried before every other rule.
    void FailFirst(const QString& sql, const QString& message)
    {
        db::FixtureRule r;
        r.text = sql;
        r.fails(message);
        // Rules are tried from the front. Appended at the end, the failure would stay hidden
        // behind the pattern from SetUp, which matches these statements too.
        session->fixture().rules.insert(session->fixture().rules.begin(), r);
    }
    int SelectedRows() const
    {
        // Rows lose their selection as the run deals with them, so the count tells how far it
        // came: 0 after a full walk, 1 when Esc leaves one of two rows undone.
        int n = 0;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            n += conn->lstObject->topLevelItem(i)->isSelected();
        return n;
    }
};

TEST_F(AnalyzeDialog, UpdatesTablesAndViewsOfEveryDatabase)
{
    Row("Orders", 45, "Sales", "dbo");
    Row("usp_x", 51, "Sales", "dbo"); // only tables and views are touched
    // The closing bracket in these names tests the quoting: inside brackets it is doubled, so
    // Ar]chive is sent as [Ar]]chive] and V]1 as [V]]1].
    Row("V]1", 47, "Ar]chive", "s1");
    const struct {
        const char* mode;
        QString sample;
        bool percent;
        QStringList sent;
    } cases[] = {
        {"exact", "1024", false, {"USE [Sales] UPDATE STATISTICS [dbo].[Orders]", "USE [Ar]]chive] UPDATE STATISTICS [s1].[V]]1]"}},
        {"rows", "1024", false,
         {"USE [Sales] UPDATE STATISTICS [dbo].[Orders] WITH SAMPLE 1024 ROWS",
          "USE [Ar]]chive] UPDATE STATISTICS [s1].[V]]1] WITH SAMPLE 1024 ROWS"}},
        // Choosing percent with the sample 1024 turns it into 100.
        {"percent", "1024", true,
         {"USE [Sales] UPDATE STATISTICS [dbo].[Orders] WITH SAMPLE 100 PERCENT",
          "USE [Ar]]chive] UPDATE STATISTICS [s1].[V]]1] WITH SAMPLE 100 PERCENT"}},
        // No sample: nothing runs, the closing message still comes.
        {"rows", "", false, {}},
    };
    for (const auto& c : cases) {
        // The case before has cleared the selection, so all rows are selected again, the procedure
        // included.
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            conn->lstObject->topLevelItem(i)->setSelected(true);
        boxes.clear();
        shown = false;
        const qsizetype mark = Mark();
        drive = [&](TfrmAnalyze* d) {
            EXPECT_TRUE(d->rdoComp->isChecked());
            EXPECT_FALSE(d->txtSample->isEnabled());
            if (QString(c.mode) != "exact") {
                d->rdoEst->click();
                EXPECT_TRUE(d->txtSample->isEnabled());
                d->adjustSize();
                SavePng(d, "analyze");
                // The text goes in before percent is chosen, since it is the click on rdoPer that
                // cuts 1024 down to 100.
                d->txtSample->setText(c.sample);
                if (c.percent)
                    d->rdoPer->click();
            }
            d->btnOk->click();
        };
        Run();
        EXPECT_EQ(From(mark), c.sent) << c.mode;
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:統計情報の収集が完了しました。")}) << c.mode;
        EXPECT_EQ(SelectedRows(), 0) << c.mode;
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST_F(AnalyzeDialog, RemovesStatisticsLookedUpInEachObjectsDatabase)
{
    const QString names = "SELECT st.name AS [Name] FROM dbo.sysobjects AS tbl INNER JOIN sys.schemas AS stbl ON "
                          "stbl.schema_id = tbl.uid INNER JOIN dbo.sysindexes st ON ( (st.indid <> 0 and st.indid <> 255) "
                          "and 0 = OBJECTPROPERTY(st.id,'IsMSShipped')) AND (st.id=tbl.id) WHERE (tbl.type in ('U', 'S', "
                          "'V')) and (tbl.name = ? and stbl.name= ?) ORDER BY [Name] ASC";
    session->fixture().exact("use [Sales]");
    session->fixture().exact("use [Archive]");
    auto& sales = session->fixture().exact(names);
    // Both lookup rules have the same text and differ only in params, object name first and then
    // schema, so each object gets its own statistics names.
    sales.params = QVariantList{"Orders", "dbo"};
    sales.returns({db::column("Name", "sysname")}, {{"PK_Orders"}, {"st_date"}});
    auto& archive = session->fixture().exact(names);
    archive.params = QVariantList{"Old", "hist"};
    archive.returns({db::column("Name", "sysname")}, {{"_WA_Sys_1"}});
    // An index's statistics refuse DROP STATISTICS: passed over.
    FailFirst("USE [Sales] DROP STATISTICS [dbo].[Orders].[PK_Orders]", "Cannot drop the index 'Orders.PK_Orders'");

    Row("Orders", 45, "Sales", "dbo");
    Row("Old", 45, "Archive", "hist");
    const qsizetype mark = Mark();
    drive = [](TfrmAnalyze* d) {
        d->rdoDel->click();
        d->btnOk->click();
    };
    Run();
    // The lookup comes after use because the system tables it reads are those of the current
    // database. The refused drop of PK_Orders neither stops the walk nor reaches errors: st_date
    // and the second database still follow.
    EXPECT_EQ(From(mark), (QStringList{"use [Sales]", names, "USE [Sales] DROP STATISTICS [dbo].[Orders].[PK_Orders]",
                                       "USE [Sales] DROP STATISTICS [dbo].[Orders].[st_date]", "use [Archive]", names,
                                       "USE [Archive] DROP STATISTICS [hist].[Old].[_WA_Sys_1]"}));
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:統計情報を削除しました。")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(AnalyzeDialog, FailureEndsTheWalkAndEscStopsIt)
{
    FailFirst("USE [Sales] UPDATE STATISTICS [dbo].[B]", "no permission");
    Row("A", 45, "Sales", "dbo");
    Row("B", 45, "Sales", "dbo");
    Row("C", 45, "Sales", "dbo");
    drive = [](TfrmAnalyze* d) { d->btnOk->click(); };
    qsizetype mark = Mark();
    Run();
    // C is not sent: the failure of B ends the walk and is reported once, yet the closing message
    // still comes.
    EXPECT_EQ(From(mark), (QStringList{"USE [Sales] UPDATE STATISTICS [dbo].[A]", "USE [Sales] UPDATE STATISTICS [dbo].[B]"}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("no permission"));
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:統計情報の収集が完了しました。")});

    // Esc before the second row.
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        conn->lstObject->topLevelItem(i)->setSelected(i != 1);
    // The loop above leaves out B, whose rule fails. Of A and C only A is sent before the Esc
    // counts, and one row stays selected.
    escapeAfter = 1;
    shown = false;
    mark = Mark();
    Run();
    EXPECT_EQ(From(mark), QStringList{"USE [Sales] UPDATE STATISTICS [dbo].[A]"});
    EXPECT_EQ(SelectedRows(), 1);
}

// The standard error box raised inside the run, while the loop's Esc watch holds the input,
// takes a real click on its button and a real Esc; the program goes on. A box that ignores
// the input is closed by the test (so that it cannot hang) and noted as a failure.
TEST_F(AnalyzeDialog, TheErrorBoxOfAFailedRunTakesAClickAndEsc)
{
    qv::TObjectActions::ui().escape = savedUi.escape; // the real Esc watch
    qv::SetExceptionBox(nullptr);                     // the real error box
    FailFirst("USE [Sales] UPDATE STATISTICS [dbo].[A]", "Cannot update statistics of 'A'");
    Row("A", 45, "Sales", "dbo");
    drive = [](TfrmAnalyze* d) { d->btnOk->click(); };

    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "click");
        QString text;
        bool answered = false;
        bool ignored = false;
        QTimer answer;
        // With an interval of 0 the timer fires whenever an event loop has nothing else to do, so
        // it gets its turn inside the box's own loop while Run still waits for the answer. Ticks
        // without an active message box do nothing.
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (answered) { // the input did not reach the box
                ignored = true;
                // A box that took the input would be closed by this tick. done ends its loop, so
                // Run can return and the test can report the failure.
                box->done(QMessageBox::Ok);
                return;
            }
            answered = true;
            text = box->text();
            EXPECT_TRUE(EscapeWatch::active()); // the loop's watch is on while the box is up
            if (byKey) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &press);
                QApplication::sendEvent(box, &release);
            } else {
                QAbstractButton* ok = box->buttons().value(0);
                // Leaves the lambda only. answered is already true, so the next tick closes the
                // box.
                ASSERT_TRUE(ok);
                const QPointF at = ok->rect().center();
                // A button clicks on release if the press was on it too, so both are sent at its
                // centre. The release names the left button as its cause but has no button still
                // held.
                QMouseEvent press(QEvent::MouseButtonPress, at, ok->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, at, ok->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(ok, &press);
                QApplication::sendEvent(ok, &release);
            }
        });
        answer.start();
        boxes.clear();
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            conn->lstObject->topLevelItem(i)->setSelected(true);
        this->shown = false;
        Run();
        answer.stop();
        // Stays false when no box appeared at all, which ignored alone would not show.
        EXPECT_TRUE(answered);
        EXPECT_FALSE(ignored);
        EXPECT_TRUE(text.contains("Cannot update statistics of 'A'")) << text.toStdString();
        // The run ends as before: the closing message, the watch over.
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8("64:統計情報の収集が完了しました。")});
        EXPECT_FALSE(EscapeWatch::active());
    }
}

} // namespace
