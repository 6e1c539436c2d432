// The table's own options that CREATE TABLE does not state, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the table window inside the main window re-creates
// Orders (set with LOCK_ESCALATION = DISABLE and 'large value types out of row') for a type change
// with 作成, every box answered as the user does. What the server receives sets both again on the
// new table, in the same transaction, after its CREATE TABLE and before its rows come back; the
// check before COMMIT finds them kept and the run commits. Where the user's change leaves the new
// table no text, ntext or image column, the old table's text in row limit is not set again.
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"

#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TableOptionsE2E : BoxedRecreateE2E {
    TableOptionsE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_table_options")) {}
    BackupDataOn backupData;
};

} // namespace

TEST_F(TableOptionsE2E, ARecreateSetsTheTablesLockEscalationAndLargeValueOptionAgain)
{
    TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Problems();
    ThirdColumnToBigint(w);
    const QString log = Apply(w);

    const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Orders]");
    const qsizetype escalation = log.indexOf("ALTER TABLE [dbo].[Orders] SET (LOCK_ESCALATION = DISABLE)");
    const qsizetype largeValues = log.indexOf("EXEC sp_tableoption N'[dbo].[Orders]', 'large value types out of row', 1");
    const qsizetype rowsBack = log.indexOf("INSERT INTO [dbo].[Orders]");
    EXPECT_GE(create, 0) << log.toStdString();
    EXPECT_GT(escalation, create) << log.toStdString();
    EXPECT_GT(largeValues, create) << log.toStdString();
    EXPECT_GT(rowsBack, escalation) << "the options are set before the rows come back\n" << log.toStdString();
    EXPECT_GT(rowsBack, largeValues) << log.toStdString();
    EXPECT_EQ(log.count("LOCK_ESCALATION"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("'text in row'")) << log.toStdString();
    EXPECT_FALSE(log.contains("'table lock on bulk load'")) << log.toStdString();
    EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    ExpectCommittedAndClose(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

struct SourceOptionsE2E : BoxedRecreateE2E {
    SourceOptionsE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_source_options")) {}
    BackupDataOn backupData;

    // On the source page, `from` in the line that holds `marker` typed over with `to`.
    static void ReplaceInLine(TfrmDefine* w, const QString& marker, const QString& from, const QString& to)
    {
        const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(marker); });
        ASSERT_NE(line, lines.cend()) << lines.join("\n").toStdString();
        const qsizetype at = line->indexOf(from);
        ASSERT_GE(at, 0) << line->toStdString();
        EditScriptLine(w, marker, int(line->size() - at - from.size()), int(from.size()), to);
    }
};

} // namespace

// Products' source page re-creates the table from its text, which cannot state the options
// CREATE TABLE does not take (lock escalation, sp_tableoption): the re-create sets them again
// after the text, in the same transaction, as the definition page does, but for what the user's
// text sets itself, and the check before COMMIT compares them. The text in row limit is set only
// where the text gives the table an image column again (the server refuses it on any other).
TEST_F(SourceOptionsE2E, TheSourcePageSetsTheTablesOptionsAgainButThoseItsTextSets)
{
    const QString escalation = "ALTER TABLE [dbo].[Products] SET (LOCK_ESCALATION = DISABLE)";
    const QString option = "EXEC sp_tableoption N'[dbo].[Products]', '%1', %2";
    const QString textInRow = option.arg("text in row", "'256'"), largeValues = option.arg("large value types out of row", "1"),
                  bulkLoad = option.arg("table lock on bulk load", "1");
    const struct {
        const char* what;
        std::function<void(TfrmDefine*)> edit;
        QStringList sent;    // after the text, in this order
        QStringList notSent;
    } cases[] = {
        {"Weight float(53) to float(24)", [](TfrmDefine* w) { ReplaceInLine(w, "[Weight]", "float(53)", "float(24)"); },
         {escalation, largeValues, bulkLoad}, {textInRow}},
        {"Picture varbinary(max) to image", [](TfrmDefine* w) { ReplaceInLine(w, "[Picture]", "varbinary(max)", "image"); },
         {escalation, textInRow, largeValues, bulkLoad}, {}},
        // Typed last, without a "go" after it: what the re-create adds runs in a batch of its own.
        {"the text sets its own lock escalation",
         [](TfrmDefine* w) {
             w->fraMemo->txtSQL->setFocus();
             pressKey(w->fraMemo->txtSQL, Qt::Key_End, Qt::ControlModifier);
             TypeText(w->fraMemo->txtSQL, "\nALTER TABLE Products SET (LOCK_ESCALATION = AUTO)");
         },
         {"ALTER TABLE Products SET (LOCK_ESCALATION = AUTO)", largeValues, bulkLoad}, {escalation, textInRow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Products");
        ASSERT_TRUE(w) << Problems();
        ShowSourcePage(w);
        c.edit(w);
        ASSERT_TRUE(w->Modified());
        const QString log = Apply(w);
        qsizetype at = log.indexOf("CREATE TABLE [dbo].[Products]");
        EXPECT_GE(at, 0) << log.toStdString();
        for (const QString& statement : c.sent) {
            const qsizetype next = log.indexOf(statement, at);
            EXPECT_GT(next, at) << statement.toStdString() << "\n" << log.toStdString();
            at = std::max(at, next);
        }
        EXPECT_LT(at, log.lastIndexOf("select /* re-create check */")) << log.toStdString();
        for (const QString& statement : c.notSent)
            EXPECT_FALSE(log.contains(statement)) << statement.toStdString() << "\n" << log.toStdString();
        // Each option a batch of its own, after the text's last one.
        EXPECT_TRUE(log.contains("> " + largeValues + "\n")) << log.toStdString();
        const QPointer<TfrmTable> open = w;
        ExpectCheckedCommit(w, log);
        if (open) // closed as the user does, for the next case's window
            ASSERT_TRUE(CloseWithoutApplying(open)) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// Orders with a column Note ntext, set with a text in row limit, and Attachment varbinary(max).
struct TextInRowE2E : BoxedRecreateE2E {
    TextInRowE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_text_in_row")) {}
    BackupDataOn backupData;
    static constexpr int note = 7;

    TfrmTable* OpenOrders()
    {
        auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
        if (w && (w->grdColumn->Cells(table::colName, note) != "Note" || w->grdColumn->Cells(table::colType, note) != "ntext"))
            ADD_FAILURE() << "Orders has no Note ntext in row " << note;
        return w;
    }
    // 作成 with every box answered: the new table gets no text in row limit (the server refuses
    // the option on a table without a text, ntext or image column, and the whole re-create would
    // roll back at every try); the check before COMMIT leaves the limit out, and the run commits.
    // What the server received.
    QString ApplyCommitsWithoutTextInRow(TfrmTable* w)
    {
        const QString log = Apply(w);
        const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Orders]");
        EXPECT_GE(create, 0) << log.toStdString();
        EXPECT_FALSE(log.contains("'text in row'")) << log.toStdString();
        EXPECT_GT(log.indexOf("INSERT INTO [dbo].[Orders]"), create) << log.toStdString();
        ExpectCheckedCommit(w, log);
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
        return log.mid(create);
    }
};

} // namespace

// Orders' only ntext column, Note, deleted on the definition page with a click on its row and one
// on 列の削除, then 作成.
TEST_F(TextInRowE2E, DeletingTheLastNtextColumnSendsNoTextInRowAndCommits)
{
    TfrmTable* w = OpenOrders();
    ASSERT_TRUE(w) << Problems();
    TqvStringGrid* g = w->grdColumn;
    clickWidget(g->viewport(), g->CellRect(table::colName, note).center());
    ASSERT_EQ(g->Row(), note);
    pressToolButton(w->btnColDelete);
    ASSERT_EQ(g->Cells(table::colName, note), "Attachment");
    ASSERT_TRUE(w->IsRecreate());
    saveGrab(&main, QStringLiteral("table_text_in_row_column_deleted"));
    const QString create = ApplyCommitsWithoutTextInRow(w);
    EXPECT_FALSE(create.contains("[Note]")) << create.toStdString();
}

// Note and Attachment deleted with 列の削除: the new table has no large value column left, and the
// server keeps no large value file group for it; the check lets the file group go with them.
TEST_F(TextInRowE2E, DeletingTheLastLargeValueColumnsLetsTheirFileGroupGoAndCommits)
{
    TfrmTable* w = OpenOrders();
    ASSERT_TRUE(w) << Problems();
    TqvStringGrid* g = w->grdColumn;
    for (const char* name : {"Note", "Attachment"}) {
        clickWidget(g->viewport(), g->CellRect(table::colName, note).center());
        ASSERT_EQ(g->Cells(table::colName, note), name);
        pressToolButton(w->btnColDelete);
    }
    ASSERT_TRUE(w->IsRecreate());
    const QString create = ApplyCommitsWithoutTextInRow(w);
    EXPECT_FALSE(create.contains("[Note]")) << create.toStdString();
    EXPECT_FALSE(create.contains("[Attachment]")) << create.toStdString();
    EXPECT_FALSE(shown.join("\n").contains("lob_filegroup")) << Problems();
}

// Note given the type nvarchar(max) with the keys and moved up a row with 上へ移動 (a change only
// a re-create makes), then 作成.
TEST_F(TextInRowE2E, TheLastNtextColumnMadeNvarcharMaxSendsNoTextInRowAndCommits)
{
    TfrmTable* w = OpenOrders();
    ASSERT_TRUE(w) << Problems();
    TqvStringGrid* g = w->grdColumn;
    TypeIntoColumnCell(w, table::colType, note, QStringLiteral("nvarchar"));
    TypeIntoColumnCell(w, table::colLength, note, QStringLiteral("max"));
    pressKey(g->InplaceEditor(), Qt::Key_Return);
    clickWidget(g->viewport(), g->CellRect(table::colName, note).center());
    pressToolButton(w->actColUp);
    ASSERT_EQ(g->Cells(table::colName, note - 1), "Note");
    ASSERT_EQ(g->Cells(table::colType, note - 1), "nvarchar");
    ASSERT_EQ(g->Cells(table::colLength, note - 1), "max");
    ASSERT_TRUE(w->IsRecreate());
    const QString create = ApplyCommitsWithoutTextInRow(w);
    EXPECT_TRUE(create.contains(QRegularExpression("\\[Note\\]\\s+nvarchar\\(max\\)"))) << create.toStdString();
    EXPECT_LT(create.indexOf("[Note]"), create.indexOf("[Status]")) << create.toStdString();
}

namespace {

// A re-create of Orders whose question before anything is sent names what the DROP loses.
struct LossQuestionE2E : BoxedRecreateE2E {
    using BoxedRecreateE2E::BoxedRecreateE2E;
    BackupDataOn backupData;
    static inline const QString question = QString::fromUtf8("テーブルを再作成すると、次の設定は引き継がれずに失われます。");
    // After いいえ to the question: nothing of the re-create was sent and the window keeps the change.
    void ExpectNothingSent(TfrmTable* w, const QString& log)
    {
        EXPECT_FALSE(log.contains("begin transaction request")) << log.toStdString();
        EXPECT_FALSE(log.contains("DROP TABLE")) << log.toStdString();
        EXPECT_FALSE(log.contains("re-create check")) << log.toStdString();
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";
    }
};

struct SessionSettingsE2E : LossQuestionE2E {
    SessionSettingsE2E() : LossQuestionE2E(QStringLiteral("e2e/fixtures/recreate_session_settings")) {}
};

} // namespace

// Orders made under ANSI_NULLS OFF, its Status column under ANSI_PADDING OFF and an index with
// incremental statistics: no statement after the CREATE gives them back, so the question before
// anything is sent names each. いいえ sends nothing and the window keeps the change; はい
// re-creates, and the check before COMMIT, which reads them otherwise after the re-create, leaves
// out what the user accepted to lose: the run commits.
TEST_F(SessionSettingsE2E, WhatTheSessionFixedAtTheCreateIsNamedBeforeAnythingIsSent)
{
    const QStringList named = {QString::fromUtf8("・テーブルの ANSI_NULLS OFF（再作成後は ON になります）"),
                               QString::fromUtf8("・列 Status の ANSI_PADDING OFF（再作成後は ON になります）"),
                               QString::fromUtf8("・統計 IX_Orders_CustomerID の増分統計（INCREMENTAL）")};
    const struct {
        const char* what;
        bool yes;
    } cases[] = {{"いいえ", false}, {"はい", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
        ASSERT_TRUE(w) << Problems();
        ThirdColumnToBigint(w);
        QString log;
        if (c.yes) {
            log = Apply(w);
        } else {
            shown.clear();
            whenModal([this](QWidget* box) {
                auto* b = qobject_cast<QMessageBox*>(box);
                shown << (b ? b->text() : QString());
                if (b && b->text().startsWith(question) && b->button(QMessageBox::No))
                    b->button(QMessageBox::No)->click();
                else
                    box->close();
            });
            const qsizetype from = server.rawLogText().size();
            ClickCompileButton(w);
            DropPendingModalAnswers();
            log = server.rawLogText().mid(from);
        }
        const QString asked = shown.value(0);
        EXPECT_TRUE(asked.startsWith(question)) << Problems();
        for (const QString& line : named)
            EXPECT_TRUE(asked.contains(line)) << line.toStdString() << "\n" << Problems();
        const QPointer<TfrmTable> open = w;
        if (c.yes) {
            EXPECT_GT(log.indexOf("INSERT INTO [dbo].[Orders]"), log.indexOf("CREATE TABLE [dbo].[Orders]")) << log.toStdString();
            ExpectCheckedCommit(w, log);
        } else {
            EXPECT_EQ(shown.size(), 1) << Problems();
            ExpectNothingSent(w, log);
        }
        if (open)
            ASSERT_TRUE(CloseWithoutApplying(open)) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// Orders with a SPARSE column of an alias type, an encrypted column, its large values on their own
// file group and its key on OrderID descending.
struct UncarriedAttributesE2E : LossQuestionE2E {
    UncarriedAttributesE2E() : LossQuestionE2E(QStringLiteral("e2e/fixtures/recreate_uncarried_attributes")) {}
};

} // namespace

// CustomerID given the type bigint with the keys, then 作成. No statement of the re-create writes
// SPARSE, ENCRYPTED WITH, TEXTIMAGE_ON or an alias type (the definition page holds the base type),
// so the question before anything is sent names each:
// いいえ (or Esc, which leaves the box open, then いいえ) sends nothing and the window keeps the
// change; はい re-creates with the key written descending as it was, and the check before COMMIT
// leaves out what the user accepted to lose and finds the key as it was: the run commits.
TEST_F(UncarriedAttributesE2E, WhatNoStatementWritesIsNamedBeforeAnythingIsSentAndTheKeyKeepsItsOrder)
{
    const QStringList named = {QString::fromUtf8("・列 ShipTime の SPARSE"), QString::fromUtf8("・列 Status の暗号化（ENCRYPTED WITH）"),
                               QString::fromUtf8("・テーブルの TEXTIMAGE_ON [LOBFG]（再作成後は行と同じファイルグループになります）"),
                               QString::fromUtf8("・列 ShipTime の別名データ型 [dbo].[ShipClock]（再作成後は基本データ型 time になります）")};
    const struct {
        const char* what;
        QMessageBox::StandardButton answer;
    } cases[] = {{"いいえ", QMessageBox::No}, {"Esc, then いいえ", QMessageBox::Escape}, {"はい", QMessageBox::Yes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
        ASSERT_TRUE(w) << Problems();
        ASSERT_EQ(w->grdColumn->Cells(table::colName, 2), "CustomerID");
        TypeIntoColumnCell(w, table::colType, 2, QStringLiteral("bigint"));
        pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
        ASSERT_TRUE(w->IsRecreate());
        QString asked;
        const QString log = Apply(w, [&] {
            AnswerQuestion([](QMessageBox* b) { return b->text().startsWith(question); }, c.answer,
                           [&asked](QMessageBox* b) {
                               asked = b->text();
                               saveGrab(b, QStringLiteral("table_recreate_uncarried_question"));
                           });
        });
        for (const QString& line : named)
            EXPECT_TRUE(asked.contains(line)) << line.toStdString() << "\n" << Problems();
        EXPECT_FALSE(shown.contains(kEscClosed)) << Problems();
        const QPointer<TfrmTable> open = w;
        if (c.answer == QMessageBox::Yes) {
            EXPECT_TRUE(log.contains("PRIMARY KEY ([OrderID] DESC)")) << log.toStdString();
            ExpectCheckedCommit(w, log);
        } else {
            ExpectNothingSent(w, log);
        }
        if (open)
            ASSERT_TRUE(CloseWithoutApplying(open)) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
