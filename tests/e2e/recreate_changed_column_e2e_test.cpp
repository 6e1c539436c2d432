// A column changed on the table window's definition page, end to end through FreeTDS against the
// TDS test server: Customers (an identity table, so any change re-creates it) gets a change of the
// user's in one column's cell by click and keys, and 作成 with every box answered. The check
// before COMMIT leaves out of that column only what its grid row states; what no row states (a
// ROWGUIDCOL) and the CREATE TABLE does not write back is named in the check's box and the
// re-create rolls back, unless the question before sending named it and the user answered はい;
// a change of what the row states commits.
#include "boxed_recreate_e2e_helper.h"
#include "define_window_e2e_helper.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ChangedColumnCase {
    const char* folder;
    int row;           // the grid row changed (1: CustomerID)
    int col;           // its cell
    const char* text;  // typed into it
    const char* sent;  // what the CREATE TABLE writes of the column (a regular expression)
    const char* named; // the property the check's box names, "" where the run commits
};

class ChangedColumnE2E : public BoxedRecreateE2E, public ::testing::WithParamInterface<ChangedColumnCase> {
protected:
    ChangedColumnE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/recreate_typed"),
                                       QStringLiteral("e2e/fixtures/") + QString::fromUtf8(GetParam().folder)})
    {
    }
    BackupDataOn backupData;
};

} // namespace

TEST_P(ChangedColumnE2E, WhatTheRowDoesNotStateStaysCompared)
{
    const ChangedColumnCase& c = GetParam();
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    TypeIntoColumnCell(w, c.col, c.row, QString::fromUtf8(c.text));
    pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
    ASSERT_EQ(w->grdColumn->Cells(c.col, c.row), QString::fromUtf8(c.text));
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    const QString log = Apply(w);

    EXPECT_FALSE(shown.join("\n").contains(QString::fromUtf8("ROWGUIDCOL"))) << "nothing asked before sending\n" << Problems();
    EXPECT_TRUE(log.contains(QRegularExpression(QString::fromUtf8(c.sent)))) << c.sent << "\n" << log.toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    if (!*c.named) {
        ExpectCheckedCommit(w, log);
        return;
    }
    const QString box = ExpectCheckedRollback(w, log);
    EXPECT_TRUE(box.contains(QString::fromUtf8("・") + QString::fromUtf8(c.named) + QString::fromUtf8("：1 → 0"))) << Problems();
    // Only that one: what the row states (its type, its default) is the user's change.
    EXPECT_EQ(box.count(QString::fromUtf8("・")), 1) << box.toStdString();
    CloseWithoutApplying(w);
}

INSTANTIATE_TEST_SUITE_P(
    Customers, ChangedColumnE2E,
    ::testing::Values(
        // RowGuid, the ROWGUIDCOL, given another default: the CREATE TABLE writes no ROWGUIDCOL,
        // and nothing before sending named it.
        ChangedColumnCase{"recreate_rowguidcol", 12, table::colDefault, "(newsequentialid())",
                          "\\[RowGuid\\]\\s+uniqueidentifier[^,\\n]*newsequentialid", "column [RowGuid]: is_rowguidcol"},
        // CustomerID made bigint in an ascending key: its new type is the change; commits.
        ChangedColumnCase{"recreate_column_kept", 1, table::colType, "bigint", "\\[CustomerID\\]\\s+bigint IDENTITY", ""}),
    [](const ::testing::TestParamInfo<ChangedColumnCase>& info) { return std::string(info.param.folder); });

namespace {

struct AskedRowGuidColE2E : BoxedRecreateE2E {
    AskedRowGuidColE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/recreate_typed"),
                                       QStringLiteral("e2e/fixtures/recreate_rowguidcol_asked")})
    {
    }
    BackupDataOn backupData;
};

} // namespace

// RowGuid, the ROWGUIDCOL, given another default where the question before sending names the
// ROWGUIDCOL: いいえ sends nothing and keeps the change; はい re-creates, and the check leaves out
// what the user accepted to lose, though it compares the changed column otherwise: the run commits.
TEST_F(AskedRowGuidColE2E, TheAcceptedRowGuidColIsNoLossOfTheChangedColumn)
{
    const QString question = QString::fromUtf8("テーブルを再作成すると、次の設定は引き継がれずに失われます。");
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    TypeIntoColumnCell(w, table::colDefault, 12, QStringLiteral("(newsequentialid())"));
    pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
    ASSERT_TRUE(w->IsRecreate()) << Problems();
    const auto isQuestion = [question](QMessageBox* b) { return b->text().startsWith(question); };
    QString log = Apply(w, [&] { AnswerQuestion(isQuestion, QMessageBox::No); });
    EXPECT_TRUE(shown.join("\n").contains(QString::fromUtf8("・列 RowGuid の ROWGUIDCOL"))) << Problems();
    EXPECT_FALSE(log.contains("CREATE TABLE")) << log.toStdString();
    EXPECT_FALSE(log.contains("re-create check")) << log.toStdString();
    EXPECT_TRUE(w->Modified());

    log = Apply(w, [&] { AnswerQuestion(isQuestion, QMessageBox::Yes); });
    EXPECT_TRUE(log.contains(QRegularExpression("\\[RowGuid\\]\\s+uniqueidentifier[^,\\n]*newsequentialid"))) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
