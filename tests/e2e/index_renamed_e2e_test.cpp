// An index renamed on the source page of its window, end to end: logged on to the TDS test server
// through the FreeTDS ODBC driver, SalesDemo's IX_Orders_CustomerID of dbo.Orders (which has a
// description) opened in the main window, the name in its CREATE INDEX replaced, 作成 clicked and
// the real boxes answered by an event; what the server received read in its statement log. The
// fixture answers the re-create check's reads of dbo.Orders with the index under its old name
// before and under its new one after, and the window's reads of the new name as the demo answers
// those of the old one.
#include "shell/main_window.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/index_window.h"
#include "services/options.h"
#include "sql/memo_frame.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kOld = QStringLiteral("IX_Orders_CustomerID");
const QString kNew = QString::fromUtf8("IX_Orders_顧客");

struct IndexRenamedE2E : BoxedRecreateE2E {
    explicit IndexRenamedE2E(const QString& fixture = QStringLiteral("e2e/fixtures/index_renamed"))
        : BoxedRecreateE2E(QStringList{fixture, QStringLiteral("e2e/fixtures/index_renamed_reads")})
    {
    }
    TqvOption saved = qvOption;
    void TearDown() override
    {
        BoxedRecreateE2E::TearDown();
        qvOption = saved;
    }
    // IX_Orders_CustomerID opened from the main window on its source page.
    TfrmIndex* OpenOnSource()
    {
        auto* w = qobject_cast<TfrmIndex*>(OpenInMain(ObjType::Index, "SalesDemo", "dbo", kOld, omDefine, "Orders"));
        if (!w)
            return nullptr;
        ShowSourcePage(w);
        return w->pagObject->currentWidget() == w->tabSource ? w : nullptr;
    }
};

struct IndexRenamedLostE2E : IndexRenamedE2E {
    IndexRenamedLostE2E() : IndexRenamedE2E(QStringLiteral("e2e/fixtures/index_renamed_lost")) {}
};

const QString kDescription = QString::fromUtf8("@value = N'顧客ごとの注文'");

} // namespace

// The name in the CREATE INDEX replaced: Esc at the preview sends nothing; then 作成 drops the
// index under its old name, creates it under the new one, writes its description back onto the
// new name and commits with the check passed; the window shows and reads the index under its new
// name, the source history's after text is saved under it, and a second 作成 addresses it so.
TEST_F(IndexRenamedE2E, AnIndexRenamedOnItsSourcePageIsReloadedUnderItsNewName)
{
    const QString history = work.path() + "/history";
    SaveSourceHistoryInto(history);
    TfrmIndex* w = OpenOnSource();
    ASSERT_TRUE(w) << Problems();
    ReplaceInSource(w, "INDEX [" + kOld + "]", "INDEX [" + kNew + "]");

    // Esc at the preview: nothing is sent, the window keeps the edit and the old name.
    QStringList previewed;
    bool stayed = false;
    QString log = ApplyEscapingPreview(w, previewed, stayed);
    EXPECT_FALSE(stayed) << "the preview stayed open after Esc";
    EXPECT_TRUE(previewed.join("\n").contains("CREATE INDEX [" + kNew + "]")) << previewed.join("\n").toStdString();
    for (const char* word : {"begin transaction", "DROP", "CREATE", "sp_addextendedproperty", "commit", "rollback"})
        EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->txtName->text(), kOld);
    qvOption.ShowDDL = false;

    log = Apply(w);
    ExpectInOrder(log,
                  {"select /* re-create check */", "begin transaction request", "[" + kOld + "]",
                   "CREATE INDEX [" + kNew + "]", "sp_addextendedproperty",
                   kDescription, "@level2type = N'INDEX', @level2name = N'" + kNew + "'",
                   "select /* re-create check */", "commit request"},
                  {},
                  "first 作成");
    const qsizetype commit = log.indexOf("commit request");
    ASSERT_GE(commit, 0) << Problems();
    EXPECT_FALSE(log.left(commit).contains("rollback request")) << log.toStdString();
    EXPECT_FALSE(log.contains("@level2name = N'" + kOld + "'")) << log.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    // The window reads the index again under its new name, never under the old one.
    const QString reads = log.mid(commit);
    EXPECT_TRUE(reads.contains(kNew)) << reads.toStdString();
    EXPECT_FALSE(reads.contains(kOld)) << reads.toStdString();
    EXPECT_EQ(w->txtName->text(), kNew);
    EXPECT_TRUE(w->windowTitle().contains(kNew)) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains(kOld)) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_EQ(w->lstIdxCol->count(), 2);
    EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains("CREATE INDEX [" + kNew + "]"))
        << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
    saveGrab(&main, "index_renamed_main");
    saveGrab(w, "index_renamed_window");
    // The history: the text before under the old name, after under the new one.
    const QMap<QString, QString> files = SourceHistoryFiles(history);
    QStringList before, after;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        (it.key().startsWith("before/") ? before : after) << it.key();
    ASSERT_EQ(before.size(), 1) << QStringList(files.keys()).join(", ").toStdString();
    ASSERT_EQ(after.size(), 1) << QStringList(files.keys()).join(", ").toStdString();
    EXPECT_TRUE(before.first().contains(kOld)) << before.first().toStdString();
    EXPECT_TRUE(after.first().contains(kNew)) << after.first().toStdString();
    EXPECT_TRUE(files.value(after.first()).contains("INDEX [" + kNew + "]")) << files.value(after.first()).toStdString();

    // A second 作成 as the window shows it now: the index by its new name.
    w->SetModified(true);
    w->UpdateActions();
    log = Apply(w);
    ExpectInOrder(log,
                  {"begin transaction request", "[" + kNew + "]", "CREATE INDEX [" + kNew + "]",
                   "@level2name = N'" + kNew + "'", "commit request"},
                  {}, "second 作成");
    EXPECT_FALSE(log.contains(kOld)) << log.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    w->close();
}

// The read after the re-create finds the renamed index without its description: the check names
// it as the index's under its former name and rolls the change back; the window keeps the old
// name and the edit.
TEST_F(IndexRenamedLostE2E, ARenameThatLosesWhatTheIndexHadIsRolledBack)
{
    TfrmIndex* w = OpenOnSource();
    ASSERT_TRUE(w) << Problems();
    ReplaceInSource(w, "INDEX [" + kOld + "]", "INDEX [" + kNew + "]");
    const QString log = Apply(w);
    const QString box = ExpectCheckedRollback(w, log);
    EXPECT_TRUE(box.contains("extended property index [" + kOld + "] [MS_Description]")) << Problems();
    EXPECT_FALSE(box.contains(kNew)) << Problems();
    EXPECT_EQ(w->txtName->text(), kOld);
    EXPECT_TRUE(w->windowTitle().contains(kOld)) << w->windowTitle().toStdString();
    CloseWithoutApplying(w);
}

// A rename that the window could not follow is refused before anything is sent, with a box that
// says why: the index renamed onto another table (another name, the same name in another schema
// or database, a case-only twin or a schema with a blank in front: each another table on a server
// whose names compare by letter case), a key added back with no name of its own.
TEST_F(IndexRenamedE2E, ARenameTheWindowCannotFollowIsRefusedBeforeAnythingIsSent)
{
    const QString moved = QString::fromUtf8("インデックス名の変更と別のテーブルへの移動は同時にはできません。");
    const struct {
        const char* what;
        QString index, table, from, to, message;
    } cases[] = {
        {"renamed onto another table", kOld, "Orders", "ON [dbo].[Orders]", "ON [dbo].[Customers]", moved},
        {"renamed onto the table of another schema", kOld, "Orders", "ON [dbo].[Orders]", "ON [other].[Orders]", moved},
        {"renamed onto a schema with a blank in front", kOld, "Orders", "ON [dbo].[Orders]", "ON [ dbo].[Orders]", moved},
        {"renamed onto a case-only twin", kOld, "Orders", "ON [dbo].[Orders]", "ON [orders]", moved},
        {"renamed onto the table of another database", kOld, "Orders", "ON [dbo].[Orders]", "ON [Sales].[dbo].[Orders]",
         moved},
        {"a key with no name", "PK_Customers", "Customers", "ADD CONSTRAINT [PK_Customers]", "ADD",
         QString::fromUtf8("ソースの ADD CONSTRAINT に制約名がありません。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* w = qobject_cast<TfrmIndex*>(OpenInMain(ObjType::Index, "SalesDemo", "dbo", c.index, omDefine, c.table));
        ASSERT_TRUE(w) << Problems();
        ShowSourcePage(w);
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
        ReplaceInSource(w, c.from, c.to);
        if (c.index == kOld)
            ReplaceInSource(w, "[" + kOld + "]", "[" + kNew + "]");
        const QString log = Apply(w);
        ASSERT_EQ(shown.size(), 1) << Problems();
        EXPECT_TRUE(shown.first().startsWith(c.message)) << Problems();
        for (const char* word : {"begin transaction", "DROP", "ALTER TABLE", "CREATE", "re-create check", "commit", "rollback"})
            EXPECT_FALSE(log.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n" << log.toStdString();
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->txtName->text(), c.index);
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(errors.isEmpty()) << Problems();
}
