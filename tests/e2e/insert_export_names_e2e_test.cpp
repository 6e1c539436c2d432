// The INSERT export of a table or view window's data page names the window's own table, end to
// end through FreeTDS: each table and view opened as the object list opens it in the main window,
// its データ tab clicked, the grid's 結果のINSERT文を出力する clicked, the save dialog answered with a
// file and the real box after it with OK; the file is compared byte for byte. The names hold a
// blank at the start, a dot, a "]", a "'", a '"', a "%1", Japanese letters, or differ from
// another only by letter case (e2e/fixtures/insert_export_names answers their reads with the
// demo's answers about " Orders" and " vCustomerOrders", e2e/fixtures/blank_names those two).
#include "boxed_recreate_e2e_helper.h"
#include "controls/export/export_dialogs.h"
#include "controls/frame/data_frame.h"
#include "platform/db/query.h"
#include "platform/textcodec.h"
#include "services/object_types.h"
#include "services/options.h"
#include "support/mouse_helper.h"
#include "tables/data_object_window.h"
#include "tables/data_page.h"

#include <QFile>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

const QString kWritten = QString::fromUtf8("ファイルに出力しました。");

// The rows of " Orders" and " vCustomerOrders" as their INSERT lines write them after the table.
const QString kOrderLines =
    QStringLiteral(" ([OrderID], [CustomerID], [OrderedAt], [ShipTime], [Total], [Status]) VALUES (2001, 3, "
                   "'2025-01-10T08:00:00.000', NULL, 300, N'受付')\r\ngo\r\nINSERT INTO %1 ([OrderID], [CustomerID], "
                   "[OrderedAt], [ShipTime], [Total], [Status]) VALUES (2002, 3, '2025-01-11T09:30:00.000', '10:00:00', 450, "
                   "N'出荷')\r\ngo\r\n");
const QString kViewLines =
    QStringLiteral(" ([CustomerCode], [Name], [OrderID], [Total]) VALUES ('C00003', N'鈴木 一郎', 2001, 300)\r\ngo\r\n"
                   "INSERT INTO %1 ([CustomerCode], [Name], [OrderID], [Total]) VALUES ('C00003', N'鈴木 一郎', 2002, 450)\r\ngo\r\n");

struct InsertExportNamesE2E : BoxedRecreateE2E {
    InsertExportNamesE2E()
        : BoxedRecreateE2E(QStringList{QStringLiteral("e2e/fixtures/insert_export_names"), QStringLiteral("e2e/fixtures/blank_names")})
    {
    }
    int savedEncoding = qvOption.Encoding;
    QString savedDir = qvOption.FileDir;
    void SetUp() override
    {
        BoxedRecreateE2E::SetUp();
        qvOption.Encoding = TextEncoding::Utf8;
    }
    void TearDown() override
    {
        ExportDialogHooks::fileDialog() = nullptr;
        qvOption.Encoding = savedEncoding;
        qvOption.FileDir = savedDir;
        BoxedRecreateE2E::TearDown();
    }
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The window of the table or view as the object list opens it, on its data page.
    TfrmDataObject* OpenOnData(int type, const QString& name)
    {
        auto* w = qobject_cast<TfrmDataObject*>(OpenInMain(type, "SalesDemo", "dbo", name));
        if (!w)
            return nullptr;
        QTabBar* tabs = w->pagObject->tabBar();
        clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabData)).center());
        QCoreApplication::processEvents();
        return w;
    }
    // 結果のINSERT文を出力する clicked, the save dialog answered with `path` (empty: キャンセル) and
    // every box after it with OK; the dialog's proposal comes back in `proposed`.
    void ExportTo(TfrmDataObject* w, const QString& path, QString* proposed = nullptr)
    {
        shown.clear();
        ExportDialogHooks::fileDialog() = [path, proposed](const QString&, const QString& offered, const QString&) {
            if (proposed)
                *proposed = offered;
            return path;
        };
        AnswerEveryBox();
        QToolButton* b = w->fraDataPage->fraData->btnInsert;
        EXPECT_TRUE(b->isVisible() && b->isEnabled());
        clickWidget(b, b->rect().center());
        QCoreApplication::processEvents();
        DropPendingModalAnswers();
    }
};

struct ExportCase {
    int type;
    const char* name;       // the table or view opened (schema dbo)
    const char* quoted;     // as its INSERT lines name it
};

} // namespace

TEST_F(InsertExportNamesE2E, TheDataPagesInsertExportNamesTheWindowsOwnTable)
{
    const ExportCase cases[] = {
        {ObjType::Table, " Orders", "[dbo].[ Orders]"},
        {ObjType::Table, " ORDERS", "[dbo].[ ORDERS]"},
        {ObjType::Table, "d.ot", "[dbo].[d.ot]"},
        {ObjType::Table, "o]rders", "[dbo].[o]]rders]"},
        {ObjType::Table, "o'rders", "[dbo].[o'rders]"},
        {ObjType::Table, "o\"rders", "[dbo].[o\"rders]"},
        {ObjType::Table, "%1", "[dbo].[%1]"},
        {ObjType::Table, "注文", "[dbo].[注文]"},
        {ObjType::View, " vCustomerOrders", "[dbo].[ vCustomerOrders]"},
        {ObjType::View, "v.w", "[dbo].[v.w]"},
        {ObjType::View, "ビュー]'%1", "[dbo].[ビュー]]'%1]"},
    };
    int n = 0;
    for (const ExportCase& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        QPointer<TfrmDataObject> w = OpenOnData(c.type, name);
        ASSERT_TRUE(w) << Problems();
        TfraData* f = w->fraDataPage->fraData;
        ASSERT_TRUE(f->qryData->Active()) << Problems();
        const QString path = work.path() + QStringLiteral("/export%1.sql").arg(++n);

        // キャンセル in the save dialog: no file, no box.
        QString proposed;
        ExportTo(w, QString(), &proposed);
        EXPECT_TRUE(proposed.endsWith("insert.sql")) << proposed.toStdString();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(shown.isEmpty()) << Problems();

        ExportTo(w, path);
        EXPECT_EQ(shown, QStringList{kWritten}) << Problems();
        const QString quoted = QString::fromUtf8(c.quoted);
        const QString expected = "INSERT INTO " + quoted + (c.type == ObjType::Table ? kOrderLines : kViewLines).arg(quoted);
        EXPECT_EQ(QString::fromUtf8(FileBytes(path)), QString::fromUtf8("\xEF\xBB\xBF") + expected);
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        errors.clear();
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
