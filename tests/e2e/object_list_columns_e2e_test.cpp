// The connection window's object list, end to end on the demo server: a database's objects
// listed by a click on its tree node show their creation date and time whole in the 作成日時
// column at its default width, in the application's font and in a wider one.
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ObjectListColumnsE2E : DefineWindowE2E {
    ObjectListColumnsE2E() : DefineWindowE2E({}) {}

    // The SalesDemo node of the tree by database clicked; events until its objects are listed
    // (a cap that only stops a hang).
    bool ListSalesDemo()
    {
        clickWidget(conn->btnTree1);
        QTreeWidgetItem* root = conn->lstTree->topLevelItem(0);
        QTreeWidgetItem* sales = nullptr;
        for (int i = 0; root && i < root->childCount() && !sales; ++i)
            if (root->child(i)->text(0).compare(QStringLiteral("SalesDemo"), Qt::CaseInsensitive) == 0)
                sales = root->child(i);
        if (!sales)
            return false;
        conn->lstTree->scrollToItem(sales);
        clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(sales).center());
        QElapsedTimer t;
        t.start();
        while (conn->lstObject->topLevelItemCount() == 0 && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return conn->lstObject->topLevelItemCount() > 0;
    }
};

} // namespace

// Each listed date and time fits its column: the column is at least as wide as the text and the
// item's margins the list draws it with. The list's font, then one half as large again (the
// default widths were made for the smaller font).
TEST_F(ObjectListColumnsE2E, CreatedDatesShowWholeAtTheDefaultWidth)
{
    const QFont appFont = conn->lstObject->font();
    QFont wider = appFont;
    wider.setPointSizeF(appFont.pointSizeF() * 1.5);
    const struct {
        const char* what;
        QFont font;
    } cases[] = {{"application font", appFont}, {"wider font", wider}};
    main.resize(1280, 800);
    main.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn->lstObject->setFont(c.font);
        conn->lstObject->clear();
        ASSERT_TRUE(ListSalesDemo()) << errors.join("\n").toStdString();
        QTreeWidget* list = conn->lstObject;
        int created = -1;
        for (int col = 0; col < list->columnCount(); ++col)
            if (list->headerItem()->text(col) == QString::fromUtf8("作成日時"))
                created = col;
        ASSERT_GE(created, 0) << "no 作成日時 column";
        const QFontMetrics fm(list->font());
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        int dates = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QString text = list->topLevelItem(i)->text(created);
            if (text.isEmpty())
                continue;
            ++dates;
            EXPECT_GE(list->columnWidth(created), fm.horizontalAdvance(text) + margins)
                << text.toStdString() << " at " << list->font().toString().toStdString();
        }
        EXPECT_GT(dates, 0) << "no object listed with its creation date";
        list->scrollToItem(list->topLevelItem(0));
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        saveGrab(list, QStringLiteral("object_list_created_%1").arg(c.font.pointSizeF()));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}
