// The lists' 作成日時 columns, end to end on the demo server: a database's objects listed by a
// click on its tree node in the connection window, and the security, database and job lists
// opened from the main menu, show each creation date and time whole at the column's default
// width, in the application's font and in a wider one.
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "shell/main_window.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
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

    // A node of the tree by database clicked: SalesDemo, or with `kind` its child of that
    // kind ("TABLE"), reached by expanding SalesDemo; events until its objects are listed (a cap
    // that only stops a hang).
    bool ListSalesDemo(const QString& kind = {})
    {
        clickWidget(conn->btnTree1);
        auto childNamed = [](QTreeWidgetItem* parent, const QString& name) -> QTreeWidgetItem* {
            for (int i = 0; parent && i < parent->childCount(); ++i)
                if (parent->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0)
                    return parent->child(i);
            return nullptr;
        };
        QTreeWidgetItem* node = childNamed(conn->lstTree->topLevelItem(0), QStringLiteral("SalesDemo"));
        if (node && !kind.isEmpty()) {
            node->setExpanded(true);
            QCoreApplication::processEvents();
            node = childNamed(node, kind);
        }
        if (!node)
            return false;
        conn->lstObject->clear();
        conn->lstTree->scrollToItem(node);
        clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
        QElapsedTimer t;
        t.start();
        while (conn->lstObject->topLevelItemCount() == 0 && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return conn->lstObject->topLevelItemCount() > 0;
    }
};

} // namespace

// Each listed date and time fits its column: the column is at least as wide as the text and the
// item's margins the list draws it with, and no wider than the default widths or the dates ask.
// A database's objects and its tables (whose default width is the narrower), in the list's font
// and one half as large again (the default widths were made for a smaller font).
TEST_F(ObjectListColumnsE2E, CreatedDatesShowWholeAtTheDefaultWidth)
{
    const QFont appFont = conn->lstObject->font();
    QFont wider = appFont;
    wider.setPointSizeF(appFont.pointSizeF() * 1.5);
    const struct {
        const char* what;
        const char* node; // "" the database's node
        QFont font;
    } cases[] = {{"the database's objects, the list's font", "", appFont},
                 {"its tables, the list's font", "TABLE", appFont},
                 {"the database's objects, a wider font", "", wider},
                 {"its tables, a wider font", "TABLE", wider}};
    main.resize(1280, 800);
    main.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn->lstObject->setFont(c.font);
        ASSERT_TRUE(ListSalesDemo(QString::fromLatin1(c.node))) << errors.join("\n").toStdString();
        QTreeWidget* list = conn->lstObject;
        int created = -1;
        for (int col = 0; col < list->columnCount(); ++col)
            if (list->headerItem()->text(col) == QString::fromUtf8("作成日時"))
                created = col;
        ASSERT_GE(created, 0) << "no 作成日時 column";
        const QFontMetrics fm(list->font());
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        int dates = 0, widest = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QString text = list->topLevelItem(i)->text(created);
            if (text.isEmpty())
                continue;
            ++dates;
            widest = std::max(widest, fm.horizontalAdvance(text) + margins);
            EXPECT_GE(list->columnWidth(created), fm.horizontalAdvance(text) + margins)
                << text.toStdString() << " at " << list->font().toString().toStdString();
        }
        EXPECT_GT(dates, 0) << "no object listed with its creation date";
        // No wider than the larger of the default widths (150, 160) and what the dates need.
        EXPECT_LE(list->columnWidth(created), std::max(160, widest + 2 * fm.horizontalAdvance(QLatin1Char('0'))));
        list->scrollToItem(list->topLevelItem(0));
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        saveGrab(list, QStringLiteral("object_list_created_%1_%2").arg(QString::fromLatin1(c.node)).arg(c.font.pointSizeF()));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}

// The security list (logins), the database list and the job list, each opened by its menu command
// with the application's font one half as large again: every 作成日時 column they fill holds its
// dates whole.
TEST_F(ObjectListColumnsE2E, CreatedDatesShowWholeInTheOtherListsWithAWiderFont)
{
    const QFont appFont = QApplication::font();
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{appFont};
    QFont wider = appFont;
    wider.setPointSizeF(appFont.pointSizeF() * 1.5);
    QApplication::setFont(wider);
    main.resize(1280, 800);
    main.show();
    for (const char* command : {"actAdminUser", "actAdminDatabase", "actAdminJob"}) {
        SCOPED_TRACE(command);
        QAction* open = main.action(QString::fromLatin1(command));
        ASSERT_TRUE(open && open->isEnabled());
        const QList<QWidget*> before = main.MDIChildren();
        open->trigger();
        QWidget* window = nullptr;
        for (QWidget* w : main.MDIChildren())
            if (!before.contains(w))
                window = w;
        ASSERT_TRUE(window) << errors.join("\n").toStdString();
        int dates = 0;
        for (TqvListView* list : window->findChildren<TqvListView*>()) {
            int created = -1;
            for (int col = 0; col < list->columnCount(); ++col)
                if (list->headerItem()->text(col) == QString::fromUtf8("作成日時"))
                    created = col;
            if (created < 0)
                continue;
            const QFontMetrics fm(list->font());
            EXPECT_EQ(list->font().pointSizeF(), wider.pointSizeF()) << list->objectName().toStdString();
            const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QString text = list->topLevelItem(i)->text(created);
                if (text.isEmpty())
                    continue;
                ++dates;
                EXPECT_GE(list->columnWidth(created), fm.horizontalAdvance(text) + margins)
                    << list->objectName().toStdString() << ": " << text.toStdString();
            }
            saveGrab(list, QStringLiteral("created_column_%1_%2").arg(QString::fromLatin1(command), list->objectName()));
        }
        EXPECT_GT(dates, 0) << "no list of the window shows a creation date";
        window->close();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(Unmatched(), QString());
}
