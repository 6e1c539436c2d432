// A procedure created WITH ENCRYPTION on SQL Server 2000, end to end: logged on through the FreeTDS
// ODBC driver to the TDS test server posing as SQL Server 2000 (8.00.2039), SalesDemo's
// dbo.GetCustomerOrders opened on its source page inside the main window. Its syscomments rows hold
// the encrypted bytes as their text, flagged encrypted: a real box says the procedure is encrypted,
// no window opens, and nothing of those bytes is shown; its script says it cannot be read and
// holds none of them.
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "objects/source_base.h"
#include "boxed_recreate_e2e_helper.h"

#include <QBuffer>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct EncryptedModule2000E2E : BoxedRecreateE2E {
    EncryptedModule2000E2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/encrypted_module_2000")) {}
};

} // namespace

// Opened twice, the box closed with Esc, then with OK: each time the box alone, no window, and
// the read of the pieces sent once per opening.
TEST_F(EncryptedModule2000E2E, ItsSourcePageSaysItIsEncryptedAndShowsNothingOfIt)
{
    ASSERT_EQ(conn->session()->DBVer, 8) << Problems();
    const QString said = QString::fromUtf8("dbo.GetCustomerOrders は暗号化されているため、ソースを表示できません。");
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "OK");
        shown.clear();
        CloseTheNextBox(escape, escape ? QStringLiteral("encrypted_module_2000_box") : QString());
        const QList<QWidget*> before = main.MDIChildren();
        const qsizetype from = server.rawLogText().size();
        auto* w = OpenInMain<TfrmSourceBase>(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", omSource, QString());
        DropPendingModalAnswers();
        const QString sent = server.rawLogText().mid(from);
        EXPECT_EQ(w, nullptr);
        if (w) {
            ADD_FAILURE() << "a source page opened with: " << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
            CloseWithoutApplying(w);
        }
        EXPECT_EQ(main.MDIChildren(), before);
        EXPECT_EQ(shown, QStringList{said}) << Problems();
        EXPECT_EQ(sent.count("encrypted from syscomments where id = object_id(N'[dbo].[GetCustomerOrders]')"), 1) << sent.toStdString();
        EXPECT_FALSE(sent.contains("sys.sql_modules")) << sent.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }

    // Its script, read as the object list's スクリプト出力 reads it: the reason, none of the bytes.
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    shown.clear();
    const QString failure = OutputScript(ScriptContext{conn->session(), conn}, ObjType::Procedure, "SalesDemo", "dbo",
                                         "GetCustomerOrders", &out, {}, {}, false, {});
    EXPECT_EQ(failure, QString::fromUtf8("dbo.GetCustomerOrders のソースを読めません（存在しないか、暗号化されています）。"));
    EXPECT_FALSE(QString::fromUtf8(out.data()).contains("CREATE PROC")) << out.data().toStdString();
    EXPECT_TRUE(shown.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
