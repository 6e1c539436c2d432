// Help as a user reaches it in the main window on the demo server: the help menu's contents and
// new-features items, F1 inside the connection window and inside a table window opened by a
// double click on its list entry, and F1 inside each definition window. Each opens the manual
// beside the program at its topic in the desktop's browser (the browser is stood in for by the
// "file" URL handler), once, with no box.
#include "support/list_rows.h"
#include "services/help.h"
#include "shell/main_window.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// The browser's stand-in: notes every URL the program hands to the desktop. Any message box
// that comes up is noted and closed as soon as it shows.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    QStringList boxes;
public slots:
    void open(const QUrl& url) { urls << url; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                boxes << box->text();
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            }
        return false;
    }
};

struct HelpE2E : DefineWindowE2E {
    HelpE2E() : DefineWindowE2E({}) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        qApp->installEventFilter(&catcher);
        main.resize(1280, 860);
        main.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&catcher);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        DefineWindowE2E::TearDown();
    }
    // The item of the main menu bar's menu `menu` whose caption is `caption`.
    QAction* MenuItem(const QString& menu, const QString& caption)
    {
        for (QAction* top : main.menuBar()->actions()) {
            if (top->text() != menu || !top->menu())
                continue;
            for (QAction* a : top->menu()->actions())
                if (a->text() == caption)
                    return a;
        }
        return nullptr;
    }
    QAction* TopItem(const QString& caption)
    {
        for (QAction* top : main.menuBar()->actions())
            if (top->text() == caption)
                return top;
        return nullptr;
    }
    // What the browser was asked to open since the last call, as "file#anchor" lines.
    std::string Opened()
    {
        QStringList out;
        for (const QUrl& u : catcher.urls)
            out << u.toLocalFile() + (u.hasFragment() ? "#" + u.fragment() : QString());
        catcher.urls.clear();
        return out.join("\n").toStdString();
    }
    void PressF1(QWidget* w)
    {
        w->setFocus();
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, Qt::Key_F1, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
    }
    std::string Failures() const
    {
        return (boxes.join("\n") + "\n" + catcher.boxes.join("\n") + "\n" + errors.join("\n")).toStdString();
    }

    UrlCatcher catcher;
};

} // namespace

TEST_F(HelpE2E, MenuItemsAndF1OpenTheManualAtTheirTopic)
{
    const QString manual = QCoreApplication::applicationDirPath() + "/help/ja/index.html";
    ASSERT_TRUE(QFileInfo::exists(manual)) << manual.toStdString();

    QAction* contents = MenuItem(QStringLiteral("ヘルプ(&H)"), QStringLiteral("Qorvel ヘルプ(&C)"));
    ASSERT_TRUE(contents);
    contents->trigger();
    // The contents go by their anchor too: a file URL without one needs xdg-open.
    EXPECT_EQ(Opened(), QString(manual + "#contents").toStdString());

    QAction* news = TopItem(QStringLiteral("新機能(&N)"));
    ASSERT_TRUE(news);
    news->trigger();
    EXPECT_EQ(Opened(), QString(manual + "#whatsnew").toStdString());

    // The connection window is the active child after the log-on.
    PressF1(conn->lstObject);
    EXPECT_EQ(Opened(), QString(manual + "#object").toStdString());

    // A table window, opened by a double click on its entry in the object list.
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), QStringLiteral("SalesDemo"));
    ASSERT_TRUE(sales);
    QTreeWidgetItem* tables = ChildNamed(sales, QStringLiteral("TABLE"));
    ASSERT_TRUE(tables);
    conn->lstTree->setCurrentItem(tables);
    QTreeWidgetItem* orders = nullptr;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        if (conn->lstObject->topLevelItem(i)->text(0) == QLatin1String("Orders"))
            orders = conn->lstObject->topLevelItem(i);
    ASSERT_TRUE(orders);
    conn->lstObject->setCurrentItem(orders);
    conn->lstObject->scrollToItem(orders);
    QCoreApplication::processEvents();
    QWidget* viewport = conn->lstObject->viewport();
    const QPoint at = conn->lstObject->visualItemRect(orders).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    auto* table = Child<TfrmTable>();
    ASSERT_TRUE(table) << Failures();
    QCoreApplication::processEvents();
    PressF1(table->txtName);
    EXPECT_EQ(Opened(), QString(manual + "#table").toStdString());

    EXPECT_TRUE(boxes.isEmpty()) << Failures();
    EXPECT_TRUE(catcher.boxes.isEmpty()) << Failures();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
}

// F1 in each definition window, opened inside the main window for an object of the demo, opens
// the topic its registration names; the help context numbers of the topic lead to it as well.
// Every definition window the program registers has its row here.
TEST_F(HelpE2E, F1InEveryDefinitionWindowOpensItsTopic)
{
    const QString manual = QCoreApplication::applicationDirPath() + "/help/ja/index.html";
    struct Case {
        const char* window;
        TObjectTypeCode type;
        const char* database;
        const char* schema;
        const char* name;
        const char* table; // of an index, trigger or constraint
        const char* anchor;
        QList<int> contexts;
    };
    const QList<Case> cases = {
        {"TfrmTable", ObjType::Table, "SalesDemo", "dbo", "Orders", "", "table", {}},
        {"TfrmView", ObjType::View, "SalesDemo", "dbo", "vCustomerOrders", "", "view", {}},
        {"TfrmIndex", ObjType::Index, "SalesDemo", "dbo", "IX_Orders_CustomerID", "Orders", "index", {}},
        {"TfrmConst", ObjType::Constraint, "SalesDemo", "dbo", "FK_Orders_Customers", "", "constraint", {}},
        {"TfrmSeq", ObjType::Sequence, "SalesDemo", "dbo", "OrderNumbers", "", "sequence", {11700}},
        {"TfrmSynonym", ObjType::Synonym, "SalesDemo", "dbo", "Kokyaku", "", "synonym", {11500}},
        {"TfrmTrigger", ObjType::Trigger, "SalesDemo", "dbo", "trCustomers_Update", "", "trigger", {11200}},
        {"TfrmSource", ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders", "", "source", {10800, 10900}},
        {"TfrmRole", ObjType::Role, "SalesDemo", "dbo", "SalesReaders", "", "role", {11300, 40400}},
        {"TfrmUser", ObjType::User, "SalesDemo", "", "Tanaka", "", "user", {12000}},
        {"TfrmLogin", ObjType::OwnLogin, "", "", "Tanaka", "", "login", {40200}},
        {"TfrmSchema", ObjType::OwnSchema, "SalesDemo", "dbo", "Reports", "", "schema", {40300}},
        {"TfrmTBS", ObjType::FileGroup, "SalesDemo", "", "PRIMARY", "", "filegroup", {40600, 11800}},
        {"Tfrmdb", ObjType::Database, "SalesDemo", "", "SalesDemo", "", "database", {}},
        {"TfrmJob", ObjType::Job, "", "", "SalesDemo 完全バックアップ", "", "jobs", {}},
        {"Tfrmjobschedule", ObjType::Schedule, "", "9", "毎晩 2 時", "", "jobs", {}},
    };
    QSet<QString> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        covered.insert(QLatin1String(c.window));
        QWidget* w = conn->OpenObject(c.type, QString::fromUtf8(c.database), QString::fromUtf8(c.schema),
                                      QString::fromUtf8(c.name), omDefine, false, 0, QString::fromUtf8(c.table));
        ASSERT_TRUE(w) << Failures();
        main.AddChildWindow(w);
        QCoreApplication::processEvents();
        EXPECT_STREQ(w->metaObject()->className(), (std::string("qv::") + c.window).c_str());
        const QMdiSubWindow* active = main.findChild<QMdiArea*>()->activeSubWindow();
        ASSERT_TRUE(active && active->widget() == w);
        PressF1(w->focusWidget() ? w->focusWidget() : w);
        EXPECT_EQ(Opened(), QString(manual + "#" + c.anchor).toStdString());
        for (int context : c.contexts)
            EXPECT_EQ(HelpBinding::topicOfContext(context), QString::fromLatin1(c.anchor)) << context;
    }
    EXPECT_EQ(covered, QSet<QString>(WindowFactories().keyBegin(), WindowFactories().keyEnd()));
    EXPECT_TRUE(boxes.isEmpty()) << Failures();
    EXPECT_TRUE(catcher.boxes.isEmpty()) << Failures();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
}

#include "help_e2e_test.moc"
