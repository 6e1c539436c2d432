// A function a schema-bound view uses, re-created from its source page, end to end: logged on to
// the TDS test server through the FreeTDS ODBC driver, the function window inside the main window
// gets a change on its source page and 作成 is clicked. The server refuses the DROP: that refusal
// is the error the window lists, the run is rolled back, and nothing after the DROP reaches the
// server — the CREATE above all, whose own refusal would hide the cause.
#include "objects/source_base.h"
#include "boxed_recreate_e2e_helper.h"

#include <QListWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct SourceDropRefusedE2E : BoxedRecreateE2E {
    SourceDropRefusedE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/source_drop_refused")) {}
    static QStringList Listed(const TfrmSourceBase* w)
    {
        QStringList items;
        for (int i = 0; i < w->lstError->count(); ++i)
            items << w->lstError->item(i)->text();
        return items;
    }
};

} // namespace

// Twice: each 作成 sends the DROP once, lists its refusal alone, rolls back and sends no CREATE;
// the window keeps the change.
TEST_F(SourceDropRefusedE2E, ARefusedDropIsTheErrorShownAndNothingAfterItIsSent)
{
    auto* w = qobject_cast<TfrmSourceBase*>(OpenInMain(ObjType::Function, "SalesDemo", "dbo", "fnTaxIncluded", omDefine, ""));
    ASSERT_TRUE(w) << Problems();
    CommentInFrontOfSource(w);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const QString log = Apply(w);

        EXPECT_EQ(log.count(QStringLiteral("drop function [dbo].[fnTaxIncluded]"), Qt::CaseInsensitive), 1) << log.toStdString();
        const QString after = log.mid(log.indexOf(QStringLiteral("drop function"), 0, Qt::CaseInsensitive));
        EXPECT_FALSE(after.contains(QStringLiteral("create function"), Qt::CaseInsensitive)) << log.toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral("SET QUOTED_IDENTIFIER"), Qt::CaseInsensitive)) << log.toStdString();
        EXPECT_TRUE(after.contains("rollback request")) << log.toStdString();
        EXPECT_FALSE(log.contains("commit request")) << log.toStdString();

        ASSERT_TRUE(w->ErrorsShown()) << Problems();
        const QStringList listed = Listed(w);
        ASSERT_EQ(listed.size(), 1) << listed.join("\n").toStdString();
        EXPECT_TRUE(listed.first().endsWith(
            "Cannot DROP FUNCTION 'dbo.fnTaxIncluded' because it is being referenced by object 'vTaxed'."))
            << listed.first().toStdString();
        EXPECT_FALSE(listed.first().startsWith(QString::fromUtf8("行番号"))) << listed.first().toStdString();
        EXPECT_EQ(shown, QStringList({QString::fromUtf8("コンパイルエラーが発生しました。")})) << Problems();
        EXPECT_TRUE(w->Modified()) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }
    saveGrab(w, "source_drop_refused");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
