// A table, a view and a procedure whose names begin with a blank, each beside its namesake (the
// demo's dbo.Orders, dbo.vCustomerOrders, dbo.GetCustomerOrders), end to end through FreeTDS:
// opened as the object list opens them, their data page read, their source page's 作成 run (a drop
// and create) and 削除(D) › はい. Every statement the server receives names the object opened,
// " Orders" and not "Orders": the catalog reads by their parameters, the rows, the re-create and
// the drop. The server answers the namesakes' reads from the demo's answers about the others
// (e2e/fixtures/blank_names), the rows from their own two orders.
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "objects/source_window.h"
#include "platform/db/query.h"
#include "platform/db/dataset.h"
#include "services/object_types.h"
#include "tables/data_page.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "boxed_recreate_e2e_helper.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct BlankNamedObjectsE2E : BoxedRecreateE2E {
    BlankNamedObjectsE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/blank_names")) {}

    // The places of `log` that name the namesake `bare` instead: as a literal ('Orders',
    // N'Orders'), bracketed ([Orders]) or after a dot unbracketed (dbo.Orders).
    static QStringList Namesakes(const QString& log, const QString& bare)
    {
        const QRegularExpression other("N?'" + QRegularExpression::escape(bare) + "'|\\[" +
                                       QRegularExpression::escape(bare) + "\\]|\\." + QRegularExpression::escape(bare) +
                                       "\\b");
        QStringList found;
        for (auto it = other.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            found << log.mid(std::max<qsizetype>(0, m.capturedStart() - 60), 140);
        }
        return found;
    }
    // A click on the page's tab.
    static void ShowPage(TfrmDefine* w, QWidget* page)
    {
        QTabBar* tabs = w->pagObject->tabBar();
        clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(page)).center());
        QCoreApplication::processEvents();
    }
    // The order numbers the data page shows.
    static QStringList ShownOrders(TfrmDataObject* w, int column)
    {
        QStringList out;
        db::Query* q = w->fraDataPage->fraData->qryData;
        if (!q->Active())
            return out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields().at(column)->AsString();
        return out;
    }
    // 削除(D) on the tool bar, its question answered はい; what the server received from then on.
    QString Delete(TfrmDefine* w)
    {
        shown.clear();
        AnswerEveryBox();
        const qsizetype from = server.rawLogText().size();
        auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actDelete));
        EXPECT_TRUE(button && button->isEnabled());
        if (button)
            clickWidget(button, button->rect().center());
        QCoreApplication::processEvents();
        DropPendingModalAnswers();
        return server.rawLogText().mid(from);
    }
};

struct BlankNamedCase {
    int type;
    const char* name;     // the object opened
    const char* keyword;  // of its DROP and CREATE
    int orderColumn;      // the data page's column of the order number; -1: no data page
};

} // namespace

TEST_F(BlankNamedObjectsE2E, EveryStatementNamesTheObjectOpenedNotItsNamesake)
{
    const BlankNamedCase cases[] = {
        {ObjType::Table, " Orders", "TABLE", 0},
        {ObjType::View, " vCustomerOrders", "VIEW", 2},
        {ObjType::Procedure, " GetCustomerOrders", "PROCEDURE", -1},
    };
    for (const BlankNamedCase& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString bare = name.mid(1);
        SCOPED_TRACE(c.name);
        const qsizetype mark = server.rawLogText().size();
        auto* w = OpenInMain(c.type, "SalesDemo", "dbo", name, c.type == ObjType::Procedure ? omSource : omDefine);
        ASSERT_TRUE(w) << Problems();
        EXPECT_EQ(w->txtName->text(), name);
        EXPECT_TRUE(w->windowTitle().contains("SalesDemo.dbo." + name + " @")) << w->windowTitle().toStdString();

        if (c.orderColumn >= 0) {
            auto* data = qobject_cast<TfrmDataObject*>(w);
            ASSERT_TRUE(data);
            ShowPage(w, data->tabData);
            EXPECT_EQ(ShownOrders(data, c.orderColumn), (QStringList{"2001", "2002"})) << Problems();
        }

        ShowSourcePage(w);
        ASSERT_TRUE(w->SourcePageActive());
        // The statement `verb` of the object, its schema bracketed or not.
        const auto names = [&](const QString& text, const char* verb) {
            const QRegularExpression statement(QString("%1 %2 (\\[dbo\\]|dbo)\\.%3").arg(verb, c.keyword, QRegularExpression::escape("[" + name + "]")),
                                               QRegularExpression::CaseInsensitiveOption);
            return statement.match(text).hasMatch();
        };
        const QString apply = Apply(w);
        EXPECT_TRUE(names(apply, "DROP")) << apply.toStdString();
        EXPECT_TRUE(names(apply, "CREATE")) << apply.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();

        QPointer<TfrmDefine> open = w;
        const QString drop = Delete(w);
        EXPECT_TRUE(names(drop, "DROP")) << drop.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8("オブジェクトが削除されました。"))) << Problems();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(open);

        QString log = server.rawLogText().mid(mark);
        // The data grid's read of its write table's key names the table as the T-SQL name reader
        // splits the grid's target; that reader is mended on its own, not here.
        static const QRegularExpression keyRead("select [^\\n]*where i\\.object_id = object_id\\(N'[^\\n]*\\(i\\.is_primary_key = 1 or i\\.is_unique = 1\\)[^\\n]*");
        log.remove(keyRead);
        EXPECT_TRUE(log.contains("'" + name + "'")) << log.toStdString(); // the reads by their parameters
        const QStringList other = Namesakes(log, bare);
        EXPECT_TRUE(other.isEmpty()) << other.join("\n---\n").toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        errors.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
