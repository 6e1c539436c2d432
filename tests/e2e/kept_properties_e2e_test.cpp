// What a drop and create takes that no definition states, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, SalesDemo objects that carry extended properties (an
// index, a sequence, a synonym, a schema) and a procedure that is signed. Each window applies a
// change as the user does (its page, 作成 on its tool bar); the server's log shows the properties
// written back after the create in the same transaction, and a signature's loss asked about
// before anything is sent.
#include "shell/main_window.h"
#include "connection/ddl_exec.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/index_window.h"
#include "objects/source_base.h"
#include "sql/memo_frame.h"
#include "recreate_e2e_helper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct KeptPropertiesE2E : RecreateE2E {
    explicit KeptPropertiesE2E(const QStringList& folders = {QStringLiteral("e2e/fixtures/kept_properties"),
                                                             QStringLiteral("e2e/fixtures/recreate_keeps")})
        : RecreateE2E(folders)
    {
    }
};

} // namespace

// Every window that drops and creates its object writes the object's extended properties back
// after the create, before the transaction commits: the index from its definition page, the
// sequence, synonym and schema from their source pages.
TEST_F(KeptPropertiesE2E, EveryRecreateWritesTheExtendedPropertiesBack)
{
    const QString add = QStringLiteral("EXEC sp_addextendedproperty @name = N'MS_Description', @value = N");
    struct Case {
        const char* what;
        int type;
        const char* name;
        const char* table;
        QStringList source; // empty: the definition page with a fill factor set
        QStringList expected;
    };
    const Case cases[] = {
        {"index", 46, "IX_Orders_CustomerID", "Orders", {},
         {"DROP INDEX [dbo].[Orders].[IX_Orders_CustomerID]", "CREATE INDEX [IX_Orders_CustomerID]",
          add + "'顧客別・注文日順の索引', @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', "
                "@level1name = N'Orders', @level2type = N'INDEX', @level2name = N'IX_Orders_CustomerID'",
          "commit request"}},
        {"sequence", 58, "OrderNumbers", "", {"create sequence dbo.OrderNumbers as bigint start with 100"},
         {"DROP SEQUENCE [dbo].[OrderNumbers]", "create sequence dbo.OrderNumbers as bigint start with 100",
          add + "'注文番号の採番', @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SEQUENCE', "
                "@level1name = N'OrderNumbers'\n"
                "EXEC sp_addextendedproperty @name = N'Owner', @value = NULL, @level0type = N'SCHEMA', @level0name = N'dbo', "
                "@level1type = N'SEQUENCE', @level1name = N'OrderNumbers'",
          "commit request"}},
        // Besides its description the synonym has a float, an int and a datetime: each comes back
        // as that type (a variable of the type, run in a scope of its own), never as its text.
        {"synonym", 60, "Kokyaku", "", {"create synonym dbo.Kokyaku for dbo.Orders"},
         {"DROP SYNONYM [dbo].[Kokyaku]", "create synonym dbo.Kokyaku for dbo.Orders",
          add + "'顧客の別名', @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SYNONYM', @level1name = N'Kokyaku'\n"
                "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(float, 1.0000000000000001E-1) EXEC sp_addextendedproperty "
                "@name = N''Rate'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', @level1type = N''SYNONYM'', "
                "@level1name = N''Kokyaku''')\n"
                "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(int, 0x0000002A) EXEC sp_addextendedproperty "
                "@name = N''Revision'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', @level1type = N''SYNONYM'', "
                "@level1name = N''Kokyaku''')\n"
                "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(datetime, 0x0000B16800759871) EXEC sp_addextendedproperty "
                "@name = N''ValidFrom'', @value = @v, @level0type = N''SCHEMA'', @level0name = N''dbo'', @level1type = N''SYNONYM'', "
                "@level1name = N''Kokyaku''')",
          "commit request"}},
        {"schema", 125, "Reports", "", {"create schema Reports authorization dbo"},
         {"DROP SCHEMA [Reports]", "create schema Reports authorization dbo",
          add + "'帳票用のスキーマ', @level0type = N'SCHEMA', @level0name = N'Reports'", "commit request"}},
    };
    for (const Case& c : cases) {
        auto* w = OpenIn<TfrmDefine>(c.type, c.name, c.table);
        ASSERT_TRUE(w) << c.what << Problems();
        if (c.source.isEmpty()) {
            auto* index = qobject_cast<TfrmIndex*>(w);
            ASSERT_TRUE(index) << c.what;
            ClickButton(index->chkFillFactor);
            index->txtFillFactorPercent->setText("80");
        } else {
            EditSource(w, c.source);
        }
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        const QStringList sent = Statements(from);
        EXPECT_TRUE(qvtest::InOrder(sent, QStringList{"begin transaction request"} + c.expected, true)) << c.what << Problems();
        EXPECT_TRUE(errors.isEmpty()) << c.what << Problems();
        EXPECT_FALSE(w->Modified()) << c.what << Problems();
        CloseWithoutApplying(w);
    }
}

namespace {

// The demo's principals with what a drop takes: the user Tanaka and the role SalesReaders have a
// description (an extended property).
struct KeptPrincipalPropertiesE2E : KeptPropertiesE2E {
    KeptPrincipalPropertiesE2E() : KeptPropertiesE2E({QStringLiteral("e2e/fixtures/principal_recreate")}) {}
};

} // namespace

// A user and a role re-created from their source pages get their extended properties back on the
// USER level after the CREATE, before the commit, whatever else the run writes back: the user
// mapped to another login (which needs the drop), the role's script applied as it stands.
TEST_F(KeptPrincipalPropertiesE2E, AUserAndARoleGetTheirExtendedPropertiesBack)
{
    const QString add = QStringLiteral("EXEC sp_addextendedproperty @name = N'MS_Description', @value = N");
    struct Case {
        const char* what;
        int type;
        const char* schema;
        const char* name;
        QString from, to; // the source's text replaced ("": applied as it stands)
        QStringList expected;
    };
    const Case cases[] = {
        {"user mapped to another login", ObjType::User, "", "Tanaka", "FOR LOGIN [Tanaka]", "FOR LOGIN [Suzuki]",
         {"DROP USER [Tanaka]", "CREATE USER [Tanaka] FOR LOGIN [Suzuki] WITH DEFAULT_SCHEMA = [Reports]",
          add + QString::fromUtf8("'監査担当', @level0type = N'USER', @level0name = N'Tanaka'"), "commit request"}},
        {"role applied as it stands", ObjType::Role, "dbo", "SalesReaders", "", "",
         {"DROP ROLE [SalesReaders]", "CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]",
          add + QString::fromUtf8("'売上の閲覧', @level0type = N'USER', @level0name = N'SalesReaders'"), "commit request"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* w = OpenInMain(c.type, "SalesDemo", c.schema, c.name);
        ASSERT_TRUE(w) << Problems();
        QTabBar* bar = w->pagObject->tabBar();
        Click(bar, bar->tabRect(w->pagObject->indexOf(w->tabSource)).center());
        ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
        const QString text = w->fraMemo->txtSQL->Lines().ToStringList().join(u'\n');
        ASSERT_TRUE(c.from.isEmpty() || text.contains(c.from)) << text.toStdString();
        EditSource(w, (c.from.isEmpty() ? text : QString(text).replace(c.from, c.to)).split(u'\n'));
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        EXPECT_TRUE(qvtest::InOrder(Statements(from), QStringList{"begin transaction request"} + c.expected, true)) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_FALSE(w->Modified()) << Problems();
        CloseWithoutApplying(w);
    }
}

namespace {

// The procedure window with its boxes real message boxes.
struct SignedModuleE2E : KeptPropertiesE2E {
    void SetUp() override
    {
        KeptPropertiesE2E::SetUp();
        TfrmDefine::MessageHook = nullptr;
    }
    QStringList shown;
    QStringList after; // the box that ends a run that went ahead
};

} // namespace

// A signed procedure compiled from its source page: the drop would lose its signatures, which
// cannot be put back without the private key's password. The question names them before anything
// is sent; Esc leaves it open with nothing sent, いいえ sends nothing and keeps the edit, はい runs
// the drop and create.
TEST_F(SignedModuleE2E, ASignaturesLossIsAskedAboutBeforeAnythingIsSent)
{
    struct Case {
        const char* what;
        QMessageBox::StandardButton answer; // NoButton: Esc
        bool sent;
    };
    const Case cases[] = {
        {"いいえ", QMessageBox::No, false},
        {"Esc, then いいえ", QMessageBox::NoButton, false},
        {"はい", QMessageBox::Yes, true},
    };
    for (const Case& c : cases) {
        auto* w = OpenIn<TfrmSourceBase>(ObjType::Procedure, "GetCustomerOrders", "", omSource);
        ASSERT_TRUE(w) << c.what << Problems();
        QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
        const qsizetype at = lines.indexOf(QRegularExpression(".*oldest first.*"));
        ASSERT_GE(at, 0) << lines.join("\n").toStdString();
        lines[at] += " (checked)";
        w->fraMemo->txtSQL->Lines().Assign(lines);
        w->SetModified(true);
        shown.clear();
        after.clear();
        DropPendingModalAnswers();
        whenModal([this, c](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            shown << (box ? box->text() : m->objectName());
            if (box && c.answer != QMessageBox::NoButton && box->button(c.answer)) {
                if (c.sent) // then the box that ends the run
                    whenModal([this](QWidget* next) {
                        auto* done = qobject_cast<QMessageBox*>(next);
                        after << (done ? done->text() : next->objectName());
                        if (done && done->button(QMessageBox::Ok))
                            done->button(QMessageBox::Ok)->click();
                        else
                            next->close();
                    });
                box->button(c.answer)->click();
            }
            else if (box) {
                // A question with はい and いいえ takes no Esc: the box stays and nothing is sent
                // until it is answered; then いいえ.
                const qsizetype before = server.logText().size();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &press);
                QCoreApplication::processEvents();
                if (!box->isVisible() || server.logText().size() != before)
                    shown << QStringLiteral("Esc closed the box or sent something");
                box->button(QMessageBox::No)->click();
            }
        });
        const qsizetype from = server.logText().size();
        ClickCompile(w);
        QCoreApplication::processEvents();
        DropPendingModalAnswers();
        EXPECT_EQ(after, c.sent ? QStringList{QString::fromUtf8("コンパイルは正常に終了しました。")} : QStringList()) << c.what;
        const QString log = server.logText().mid(from);
        ASSERT_EQ(shown.size(), 1) << c.what << log.toStdString() << Problems();
        EXPECT_TRUE(shown.first().contains("[dbo].[GetCustomerOrders]")) << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8("[OrderSigner], [AuditKey] (副署名)"))) << shown.first().toStdString();
        EXPECT_EQ(log.contains("begin transaction request"), c.sent) << c.what << log.toStdString();
        EXPECT_EQ(log.contains("drop procedure [dbo].[GetCustomerOrders]", Qt::CaseInsensitive), c.sent) << c.what << log.toStdString();
        EXPECT_EQ(w->Modified(), !c.sent) << c.what << log.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << c.what << Problems();
        errors.clear();
        CloseWithoutApplying(w);
    }
}
