// Status panel 2 and the object list, end to end on the demo server: the count the panel shows
// follows the connection window's list when the list changes under it (a database detached and
// its list emptied, a listing that failed halfway and dropped what it had), and a window in front
// with a status of its own keeps it when a command ends its progress there; the security list
// in front counts its own entries.
#include "shell/main_window.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "objects/security_list_window.h"
#include "define_window_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct StatusCountE2E : DefineWindowE2E {
    StatusCountE2E() : DefineWindowE2E({}) {}
    QString Panel() const { return main.stsMain()->panelText(2); }
    // Events until the panel says `text`; a cap that only stops a hang.
    void WaitFor(const QString& text)
    {
        QElapsedTimer t;
        t.start();
        while (Panel() != text && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace

TEST_F(StatusCountE2E, TheCountFollowsTheObjectList)
{
    main.resize(1280, 900);
    main.show();
    QTreeWidget* list = conn->lstObject;
    // The list as a listing leaves it, and the count the listing's end writes.
    list->clear();
    for (const char* name : {"Customers", "Orders", "Products"})
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(name)}));
    main.SetDefMessage();
    ASSERT_EQ(Panel(), QString::fromUtf8("3個のオブジェクトがあります。"));
    // A row dropped (a listing that failed halfway drops what it had added), then all.
    delete list->takeTopLevelItem(2);
    WaitFor(QString::fromUtf8("2個のオブジェクトがあります。"));
    EXPECT_EQ(Panel(), QString::fromUtf8("2個のオブジェクトがあります。"));
    list->clear(); // the database detached: its list emptied
    WaitFor(QString::fromUtf8("0個のオブジェクトがあります。"));
    EXPECT_EQ(Panel(), QString::fromUtf8("0個のオブジェクトがあります。"));
    // Another text in the panel (a command's message) is not replaced by the count.
    main.SetStatusText(2, QString::fromUtf8("コミットしました。"));
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Customers")}));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel(), QString::fromUtf8("コミットしました。"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// The security list in front: the panel counts its entries (the logins, then the users of the
// tab chosen), with the selection as the user makes it; the connection window brought in front
// again shows its own count.
TEST_F(StatusCountE2E, TheSecurityListInFrontShowsItsOwnCount)
{
    main.resize(1280, 900);
    main.show();
    main.SetDefMessage();
    const QString connCount = DefMessageText(conn->ObjectCount(), conn->SelectedObjectCount());
    main.action(QStringLiteral("actAdminUser"))->trigger();
    auto* list = Child<TfrmUserList>();
    ASSERT_TRUE(list) << errors.join("\n").toStdString();
    ASSERT_EQ(main.mdiArea()->activeSubWindow(), list->frame());
    ASSERT_EQ(list->lstObject->topLevelItemCount(), 2); // sa and Tanaka
    ASSERT_NE(connCount, QString::fromUtf8("2個のオブジェクトがあります。"));
    EXPECT_EQ(Panel(), QString::fromUtf8("2個のオブジェクトがあります。"));

    // One login clicked.
    QTreeWidgetItem* tanaka = list->lstObject->topLevelItem(1);
    clickWidget(list->lstObject->viewport(), list->lstObject->visualItemRect(tanaka).center());
    EXPECT_EQ(Panel(), QString::fromUtf8("2個中 1個のオブジェクトを選択中。"));

    // The users tab (master's four users).
    QTabBar* tabs = list->pagUsrList->tabBar();
    clickWidget(tabs, tabs->tabRect(list->pagUsrList->indexOf(list->tabUser)).center());
    ASSERT_EQ(list->lstObject->topLevelItemCount(), 4);
    EXPECT_EQ(Panel(), QString::fromUtf8("4個のオブジェクトがあります。"));

    // The connection window in front again.
    main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(conn->frame()));
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel(), DefMessageText(conn->ObjectCount(), conn->SelectedObjectCount()));
    // And the list once more.
    main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(list->frame()));
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel(), QString::fromUtf8("4個のオブジェクトがあります。"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
