// The index options sys.indexes holds from 2016, 2017 and 2019 on, end to end: logged on to the
// TDS test server (version 15) through the FreeTDS ODBC driver, the table, index, constraint or
// view window inside the main window re-creates Orders, its index, the key PK_Customers or the
// indexed view vCustomerOrders with 作成, every box answered as the user does. OPTIMIZE_FOR_SEQUENTIAL_KEY and a column store's COMPRESSION_DELAY reach the
// server in the CREATE of the index, and the check before COMMIT, which reads them after the
// re-create only where a statement set them again, finds them kept: the run commits. The
// suppressed duplicate key messages, which no statement sets, are named in the question before
// anything is sent: Esc leaves it open, いいえ sends nothing, はい re-creates and the check leaves
// them out.
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct IndexOptionsE2E : BoxedRecreateE2E {
    using BoxedRecreateE2E::BoxedRecreateE2E;
    BackupDataOn backupData;
    TfrmIndex* OpenIndex()
    {
        return qobject_cast<TfrmIndex*>(OpenInMain(ObjType::Index, "SalesDemo", "dbo", "IX_Orders_CustomerID", omDefine, "Orders"));
    }
    // The index made clustered on the index window's define page (a change only a re-create makes).
    void MadeClustered(TfrmIndex* w)
    {
        ASSERT_FALSE(w->chkCluster->isChecked());
        clickWidget(w->chkCluster, w->chkCluster->rect().center());
        ASSERT_TRUE(w->chkCluster->isChecked());
    }
    // One apply that committed (ExpectCheckedCommit) with `option` sent after `create`.
    void ExpectSentAndCommitted(TfrmDefine* w, const QString& log, const QString& create, const QString& option)
    {
        const qsizetype created = log.indexOf(create);
        EXPECT_GE(created, 0) << log.toStdString();
        EXPECT_GT(log.indexOf(option, created), created) << log.toStdString();
        ExpectCheckedCommit(w, log);
    }
};

struct SequentialKeyE2E : IndexOptionsE2E {
    SequentialKeyE2E() : IndexOptionsE2E(QStringLiteral("e2e/fixtures/recreate_sequential_key")) {}
};

struct CompressionDelayE2E : IndexOptionsE2E {
    CompressionDelayE2E() : IndexOptionsE2E(QStringLiteral("e2e/fixtures/recreate_compression_delay")) {}
};

struct UncarriedSettingE2E : IndexOptionsE2E {
    using IndexOptionsE2E::IndexOptionsE2E;
    // The question's line for the index.
    static QString Named(const QString& index)
    {
        return QString::fromUtf8("・インデックス %1 の重複キーメッセージの抑制（SUPPRESS_DUP_KEY_MESSAGES）").arg(index);
    }
    // The window `changed` opens with its change made, applied three times; the question, which
    // names `index`'s suppressed messages, answered by Esc (it stays open, then いいえ) and いいえ
    // sends nothing and the window keeps the change; はい commits with `option` sent after `create`.
    void AskedBeforeAnythingIsSent(const std::function<TfrmDefine*()>& changed, const QString& question,
                                   const QString& index, const QString& create, const QString& option)
    {
        for (const QMessageBox::StandardButton answer : {QMessageBox::Escape, QMessageBox::No, QMessageBox::Yes}) {
            SCOPED_TRACE(answer == QMessageBox::Yes ? "はい" : answer == QMessageBox::No ? "いいえ" : "Esc");
            TfrmDefine* w = changed();
            ASSERT_TRUE(w) << Problems();
            const QString log = Apply(w, [&] {
                AnswerQuestion([question](QMessageBox* box) { return box->text().startsWith(question); }, answer,
                               [w](QMessageBox* box) {
                                   saveGrab(box, QStringLiteral("uncarried_index_setting_question_") +
                                                     QString::fromLatin1(w->metaObject()->className()).section(QStringLiteral("::"), -1));
                               });
            });
            EXPECT_TRUE(shown.value(0).startsWith(question)) << Problems();
            EXPECT_TRUE(shown.value(0).contains(Named(index))) << Problems();
            const QPointer<TfrmDefine> open = w;
            if (answer == QMessageBox::Yes) {
                ExpectSentAndCommitted(w, log, create, option);
            } else {
                EXPECT_EQ(shown.size(), 1) << Problems();
                EXPECT_FALSE(log.contains("begin transaction request")) << log.toStdString();
                EXPECT_FALSE(log.contains("DROP ")) << log.toStdString();
                EXPECT_FALSE(log.contains("re-create check")) << log.toStdString();
                EXPECT_TRUE(w->Modified()) << "the window keeps the change";
            }
            if (open)
                ASSERT_TRUE(CloseWithoutApplying(open)) << Problems();
        }
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    }
};

struct UncarriedIndexSettingE2E : UncarriedSettingE2E {
    UncarriedIndexSettingE2E() : UncarriedSettingE2E(QStringLiteral("e2e/fixtures/recreate_index_uncarried")) {}
};

struct UncarriedViewIndexSettingE2E : UncarriedSettingE2E {
    UncarriedViewIndexSettingE2E()
        : UncarriedSettingE2E(QStringList{QStringLiteral("e2e/fixtures/recreate_view_index_uncarried"),
                                          QStringLiteral("e2e/fixtures/recreate_keeps")})
    {
    }
};

struct UncarriedKeySettingE2E : UncarriedSettingE2E {
    UncarriedKeySettingE2E() : UncarriedSettingE2E(QStringLiteral("e2e/fixtures/recreate_key_uncarried")) {}
};

} // namespace

TEST_F(SequentialKeyE2E, TheTableWindowsRecreateWritesOptimizeForSequentialKeyBack)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Problems();
    ThirdColumnToBigint(w);
    ExpectSentAndCommitted(w, Apply(w), "CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders]",
                           "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(SequentialKeyE2E, TheIndexWindowsRecreateWritesOptimizeForSequentialKeyBack)
{
    TfrmIndex* w = OpenIndex();
    ASSERT_TRUE(w) << Problems();
    // The source page shows the option as the apply writes it.
    ShowSourcePage(w);
    EXPECT_TRUE(w->fraMemo->txtSQL->Lines().ToStringList().contains("WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)"));
    saveGrab(w, "index_window_sequential_key_source");
    QTabBar* tabs = w->pagObject->tabBar();
    clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabDefine)).center());
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabDefine);
    MadeClustered(w);
    ExpectSentAndCommitted(w, Apply(w), "CREATE CLUSTERED INDEX [IX_Orders_CustomerID]",
                           "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

TEST_F(CompressionDelayE2E, TheTableWindowsRecreateWritesAColumnStoresCompressionDelayBack)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Problems();
    ThirdColumnToBigint(w);
    ExpectSentAndCommitted(w, Apply(w),
                           "CREATE NONCLUSTERED COLUMNSTORE INDEX [NCCI_Orders] ON [dbo].[Orders] ([CustomerID], [OrderedAt])",
                           "WITH (COMPRESSION_DELAY = 30)");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The table window: the question that names what no statement gives back names the index's
// suppressed messages among them.
TEST_F(UncarriedIndexSettingE2E, TheTableWindowNamesTheSuppressedMessagesBeforeAnythingIsSent)
{
    AskedBeforeAnythingIsSent(
        [this]() -> TfrmDefine* {
            auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
            if (w)
                ThirdColumnToBigint(w);
            return w;
        },
        QString::fromUtf8("テーブルを再作成すると、次の設定は引き継がれずに失われます。"), "IX_Orders_CustomerID",
        "CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID]", "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");
}

// The index window asks the same before it drops the index.
TEST_F(UncarriedIndexSettingE2E, TheIndexWindowNamesTheSuppressedMessagesBeforeAnythingIsSent)
{
    AskedBeforeAnythingIsSent(
        [this]() -> TfrmDefine* {
            TfrmIndex* w = OpenIndex();
            if (w)
                MadeClustered(w);
            return w;
        },
        QString::fromUtf8("インデックスを再作成すると、次の設定は引き継がれずに失われます。"), "IX_Orders_CustomerID",
        "CREATE CLUSTERED INDEX [IX_Orders_CustomerID]", "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");
}

// The constraint window asks the same before it drops the key (PK_Customers applied again as it
// stands: its drop and ADD).
TEST_F(UncarriedKeySettingE2E, TheConstraintWindowNamesTheKeysSuppressedMessagesBeforeAnythingIsSent)
{
    AskedBeforeAnythingIsSent(
        [this]() -> TfrmDefine* {
            auto* w = qobject_cast<TfrmConst*>(OpenInMain(ObjType::Constraint, "SalesDemo", "dbo", "PK_Customers", omDefine, "Customers"));
            if (w) {
                w->SetModified(true);
                w->UpdateActions();
            }
            return w;
        },
        QString::fromUtf8("制約を再作成すると、次の設定は引き継がれずに失われます。"), "PK_Customers", "ADD CONSTRAINT [PK_Customers]",
        "WITH (OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");
}

// The view window's source apply asks the same before it drops the view with its indexes.
TEST_F(UncarriedViewIndexSettingE2E, TheViewWindowNamesItsIndexsSuppressedMessagesBeforeAnythingIsSent)
{
    AskedBeforeAnythingIsSent(
        [this]() -> TfrmDefine* {
            auto* w = OpenInMain<TfrmView>(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders");
            if (w)
                CommentInFrontOfSource(w);
            return w;
        },
        QString::fromUtf8("ビューを再作成すると、次の設定は引き継がれずに失われます。"), "CX_vCustomerOrders",
        "CREATE UNIQUE CLUSTERED INDEX [CX_vCustomerOrders] ON [dbo].[vCustomerOrders]",
        "WITH (FILLFACTOR = 70, OPTIMIZE_FOR_SEQUENTIAL_KEY = ON)");
}
