// Objects beside namesakes whose names differ only by a blank at the start, end to end: logged on
// to the TDS test server through the FreeTDS ODBC driver, each window opened in the main window as
// the object list opens it, its reads and its 削除 answered by real message boxes, and what the
// server received read in its log. The role " r" is dropped as " r", never "r"; the sequence " s"
// shows its own start (1, where "s" stands at 5001) and is dropped as " s"; the database " Sales"
// reads its own files (SalesData, where "Sales" holds OtherData) and its drop script names it.
#include "admin/database/database_window.h"
#include "boxed_recreate_e2e_helper.h"
#include "controls/grid/string_grid.h"
#include "objects/role_window.h"
#include "objects/sequence_window.h"
#include "support/mouse_helper.h"

#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kDeleteQuestion = QString::fromUtf8("オブジェクトを削除しますか？");
const QString kDeleted = QString::fromUtf8("オブジェクトが削除されました。");

struct ExistingNamesE2E : BoxedRecreateE2E {
    ExistingNamesE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/existing_names")) {}

    // 削除 clicked on the window's tool bar, its question answered with `answer` (Escape: the Esc
    // key first, then いいえ); what the server received meanwhile.
    QString ClickDelete(TfrmDefine* w, QMessageBox::StandardButton answer)
    {
        shown.clear();
        AnswerQuestion([](QMessageBox* box) { return box->text() == kDeleteQuestion; }, answer);
        const qsizetype from = server.rawLogText().size();
        auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actDelete));
        EXPECT_TRUE(button && button->isEnabled());
        if (button && button->isEnabled())
            clickWidget(button, button->rect().center());
        QCoreApplication::processEvents();
        DropPendingModalAnswers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return server.rawLogText().mid(from);
    }
    // What the server received while `open` opened a window.
    template <class F>
    QString Received(F open)
    {
        const qsizetype from = server.rawLogText().size();
        open();
        return server.rawLogText().mid(from);
    }
};

} // namespace

// 削除 of the role " r": Esc on the question sends nothing and keeps the window; はい drops " r"
// and says so, and "r" is never named.
TEST_F(ExistingNamesE2E, TheRoleWithABlankInFrontIsDroppedAndNotItsNamesake)
{
    QPointer<TfrmRole> w;
    AnswerEveryBox(); // a box at the open (a read that failed) is noted, not waited on
    const QString reads = Received([&] { w = OpenInMain<TfrmRole>(ObjType::Role, "SalesDemo", "dbo", " r"); });
    DropPendingModalAnswers();
    ASSERT_TRUE(w) << Problems();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(reads.contains("sp_helprole")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("N'r'")) << "a read went to the namesake\n" << reads.toStdString();

    const QString escaped = ClickDelete(w, QMessageBox::Escape);
    EXPECT_EQ(shown, QStringList({kDeleteQuestion})) << Problems();
    EXPECT_FALSE(escaped.contains("DROP ROLE")) << escaped.toStdString();
    ASSERT_TRUE(w) << "Esc keeps the window";

    const QString sent = ClickDelete(w, QMessageBox::Yes);
    EXPECT_TRUE(sent.contains("DROP ROLE [ r]")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("DROP ROLE [r]")) << sent.toStdString();
    EXPECT_EQ(shown, QStringList({kDeleteQuestion, kDeleted})) << Problems();
    EXPECT_FALSE(w) << "the window closes once the role is dropped";
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The sequence " s" shows its own figures, not those of "s", and 削除 › はい drops " s".
TEST_F(ExistingNamesE2E, TheSequenceWithABlankInFrontShowsAndDropsItself)
{
    QPointer<TfrmSeq> w = OpenInMain<TfrmSeq>(ObjType::Sequence, "SalesDemo", "dbo", " s");
    ASSERT_TRUE(w) << Problems();
    EXPECT_EQ(w->txtLastNo->text(), "1") << "the namesake starts at 5001";
    const QString sent = ClickDelete(w, QMessageBox::Yes);
    EXPECT_TRUE(sent.contains("DROP SEQUENCE [dbo].[ s]")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("DROP SEQUENCE [dbo].[s]")) << sent.toStdString();
    EXPECT_EQ(shown, QStringList({kDeleteQuestion, kDeleted})) << Problems();
    EXPECT_FALSE(w);
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The database " Sales": its collation and options are read for " Sales", its files from
// " Sales" (SalesData, where "Sales" holds OtherData), and its drop script names it.
TEST_F(ExistingNamesE2E, TheDatabaseWithABlankInFrontReadsItselfAndItsDropScriptNamesIt)
{
    QPointer<Tfrmdb> w;
    const QString reads = Received([&] { w = OpenInMain<Tfrmdb>(ObjType::Database, QString(), "sa", " Sales"); });
    ASSERT_TRUE(w) << Problems();
    EXPECT_TRUE(reads.contains("use [ Sales]")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("use [Sales]")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("N'Sales'")) << reads.toStdString();
    QStringList logical;
    for (int r = 1; r < w->grdFile->RowCount(); ++r)
        logical << w->grdFile->Cells(0, r) + w->grdFile->Cells(1, r);
    EXPECT_TRUE(logical.join("|").contains("SalesData")) << logical.join("|").toStdString();
    EXPECT_FALSE(logical.join("|").contains("OtherData")) << logical.join("|").toStdString();
    EXPECT_EQ(w->GetDropScript(), QStringList({"use [master]", "go", "DROP DATABASE [ Sales]", "go"}));
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
