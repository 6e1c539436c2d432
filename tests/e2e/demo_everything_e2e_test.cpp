// The whole demo as the README starts it: the TDS test server on the demo folder alone, the main
// window logged on through unixODBC and FreeTDS from its command line. Every SalesDemo object is
// opened from the database node's list (Enter on its row) and every administration, tool and view
// window from its main-menu command. Each must open a window with content, show no message box
// and no error box, drop no error, and leave the server's record of unanswered statements as it
// was. A window that falls short is named with what went wrong and what the server could not
// answer.
//
// The windows listed in ExpectedToPass() must pass; the others are walked and reported on
// standard output (their statements are being answered elsewhere), and the list grows as they
// come to pass: a window that passes without being on it is reported too. ExpectedShort() names
// the windows that fall short on the demo by design, each with its reason.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "services/qvform.h"
#include "services/registered_windows.h"
#include "support/key_helper.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "controls/grid/grid_base.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/editor_strings.h"
#include "editor/view/editor.h"
#include "platform/dropped_errors.h"
#include "sql/sql_history.h"
#include "support/test_env.h"
#include "test_server_helper.h"
#include "tree_item_helper.h"
#include "support/hook_table.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// The main-menu commands of the registered administration and tool windows, then those of the
// view windows (the administration menu's export and import entries are hidden and left out).
QStringList MenuWindows()
{
    QStringList list;
    for (CommandMenu menu : {CommandMenu::Admin, CommandMenu::AdminData, CommandMenu::Tool})
        for (const RegisteredWindow* w : RegisteredCommands(menu))
            list << QString::fromLatin1(w->action.name);
    list << "actViewSQL" << "actViewScript" << "actViewField" << "actViewTemplate";
    return list;
}

// The windows that pass on the demo as it stands. To be extended as the answers of the others
// arrive (the object definition windows, the administration lists, the data tools).
const QSet<QString>& ExpectedToPass()
{
    static const QSet<QString> set = {
        "actAdminAttach", "actAdminBackup", "actAdminDatabase", "actAdminJob", "actAdminLoad", "actAdminLock",
        "actAdminRestore", "actAdminSession", "actAdminStorage", "actAdminUser", "actToolIndexAdviser", "actViewComp",
        "actViewSQL", "actViewScript", "actViewTemplate",
        "CONSTRAINT CK_Products_UnitPrice", "CONSTRAINT DF_Customers_CreditLimit", "CONSTRAINT DF_Customers_IsActive",
        "CONSTRAINT DF_Customers_Joined", "CONSTRAINT DF_Customers_Rank", "CONSTRAINT DF_Customers_RowGuid",
        "CONSTRAINT DF_Customers_UpdatedAt", "CONSTRAINT DF_Orders_OrderID", "CONSTRAINT DF_Orders_OrderedAt",
        "CONSTRAINT DF_Orders_Status", "CONSTRAINT DF_Products_Discontinued", "CONSTRAINT FK_Orders_Customers",
        "CONSTRAINT PK_Customers", "CONSTRAINT PK_Orders", "CONSTRAINT PK_Products", "CONSTRAINT UQ_Customers_Code",
        "CONSTRAINT PK_PriceList", "INDEX IX_Orders_CustomerID", "INDEX PK_Customers", "INDEX PK_Orders",
        "INDEX PK_PriceList", "INDEX PK_Products", "INDEX UQ_Customers_Code",
        "FUNCTION fnTaxIncluded", "PROCEDURE GetCustomerOrders", "SEQUENCE OrderNumbers", "SYNONYM Kokyaku",
        "TABLE Customers", "TABLE Orders", "TABLE PriceList", "TABLE PriceListHistory", "TABLE Products",
        "TRIGGER trCustomers_Update", "VIEW vCustomerOrders",
    };
    return set;
}

// The windows that fall short on the demo by design: what they show instead, and why.
struct ShortByDesign {
    const char* problem; // every problem the window has contains this
    const char* reason;
};
const QHash<QString, ShortByDesign>& ExpectedShort()
{
    static const QHash<QString, ShortByDesign> map = {
        // The connection's database is master, which has no user tables to list.
        {"actViewField", {"shows nothing", "the tables and columns of master, which has no user tables"}},
        // The trace window asks first for the folder its trace files go to.
        {"actViewSQLCatch", {"dialog \"トレースファイル格納フォルダの選択\"", "asks for its trace folder before it opens"}},
        // The access matrix reads the trace files of a folder on the server, asked for first.
        {"actViewSQLCRUD", {"dialog \"トレースファイル格納フォルダの選択\"", "asks for the server's trace folder before it reads"}},
    };
    return map;
}


// Whether a window shows something read from the server: a list or grid with rows, or a text or
// editor with text.
bool HasContent(QWidget* w)
{
    for (auto* v : w->findChildren<QAbstractItemView*>())
        if (v->model() && v->model()->rowCount() > 0)
            return true;
    for (auto* g : w->findChildren<TqvCustomGrid*>())
        if (g->RowCount() > g->FixedRows())
            return true;
    for (auto* e : w->findChildren<TEditor*>())
        if (!e->Lines().GetTextStr().trimmed().isEmpty())
            return true;
    for (auto* e : w->findChildren<QPlainTextEdit*>())
        if (!e->toPlainText().trimmed().isEmpty())
            return true;
    for (auto* e : w->findChildren<QTextEdit*>())
        if (!e->toPlainText().trimmed().isEmpty())
            return true;
    for (auto* e : w->findChildren<QLineEdit*>())
        if (!e->text().trimmed().isEmpty())
            return true;
    return false;
}

// Clicks a button the way a user does.
void Click(QAbstractButton* button)
{
    const QPointF at = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

struct DemoEverything : ::testing::Test {
    QTemporaryDir work;
    QString unmatched = work.path() + QStringLiteral("/unmatched.sql");
    TestServer server{{demoFixtures()}, {QStringLiteral("--record"), unmatched}};
    TfrmMain main;
    TfrmObject* conn = nullptr;
    QStringList errorBoxes;
    QStringList logonBoxes;
    decltype(TfrmLogon::Message) savedLogonMessage = TfrmLogon::Message;
    TqvOption savedOptions = qvOption;
    QMap<QString, QStringList> problems; // window → what went wrong (empty: it passed)

    void SetUp() override
    {
        usePrivateOdbcConfig();
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        qvOption.TempDir = work.path() + QStringLiteral("/");
        SqlLogStore::instance().reset();
        SetExceptionBox([this](const QString&, const QString& text, bool) { errorBoxes << text; });
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { logonBoxes << text; };
        InstallConnectionCommands(main);
        InstallSqlCommands(main);
        main.setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(server.port())});
        main.resize(1280, 860);
        main.show();
        main.FormPaint();
        conn = dynamic_cast<TfrmObject*>(main.CurrentForm());
        ASSERT_TRUE(conn) << logonBoxes.join("\n").toStdString() << server.logText().toStdString();
    }
    void TearDown() override
    {
        main.close();
        SetExceptionBox(nullptr);
        TfrmLogon::Message = savedLogonMessage;
        qvtest::RestoreHook(TfrmLogon::ConnectionFactory);
        qvOption = savedOptions;
    }
    QString Unmatched() const
    {
        QFile f(unmatched);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QSet<QWidget*> TopLevels()
    {
        QSet<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMessageBox*>(w))
                out.insert(w);
        return out;
    }

    // Runs act (which should open window `name`), answers every box it raises, and notes what
    // went wrong. The windows it opened are handed to inspect, then closed.
    void Walk(const QString& name, const std::function<void()>& act,
              const std::function<void(const QList<QWidget*>&)>& inspect = {})
    {
        const QString unmatchedBefore = Unmatched();
        const qsizetype errorsBefore = errorBoxes.size();
        const qsizetype droppedBefore = DroppedErrors().size();
        const QList<QWidget*> childrenBefore = main.MDIChildren();
        const QSet<QWidget*> topBefore = TopLevels();
        QStringList boxes;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&boxes] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                if (QAbstractButton* b = box->escapeButton() ? box->escapeButton() : box->buttons().value(0))
                    Click(b);
                return;
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                boxes << QStringLiteral("dialog \"%1\"").arg(dialog->windowTitle());
                dialog->reject();
            }
        });
        watch.start();
        try {
            act();
        } catch (...) {
            HandleException(std::current_exception()); // as the program's event loop does
        }
        QCoreApplication::processEvents();
        watch.stop();

        QStringList& p = problems[name];
        QList<QWidget*> opened;
        for (QWidget* w : main.MDIChildren())
            if (!childrenBefore.contains(w))
                opened << w;
        for (QWidget* w : TopLevels())
            if (!topBefore.contains(w) && w != &main)
                opened << w;
        if (opened.isEmpty())
            p << QStringLiteral("no window opened");
        for (QWidget* w : opened) {
            if (qobject_cast<TfrmPlaceholder*>(w))
                p << QStringLiteral("no definition window (placeholder \"%1\")").arg(w->windowTitle());
            else if (!HasContent(w))
                p << QStringLiteral("window \"%1\" (%2) shows nothing").arg(w->windowTitle(), QString::fromLatin1(w->metaObject()->className()));
        }
        for (const QString& b : boxes)
            p << QStringLiteral("message box: ") + b.left(300);
        for (const QString& e : errorBoxes.mid(errorsBefore))
            p << QStringLiteral("error box: ") + e.left(300);
        for (const QString& d : DroppedErrors().mid(droppedBefore))
            p << QStringLiteral("dropped error: ") + d.left(300);
        const QString unanswered = Unmatched().mid(unmatchedBefore.size());
        if (!unanswered.isEmpty())
            p << QStringLiteral("unanswered:\n") + unanswered.left(2000);
        if (inspect)
            inspect(opened);

        for (QWidget* w : opened) {
            QWidget* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w;
            frame->close();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(DemoEverything, EveryObjectAndEveryMenuWindowOpensWithContent)
{
    // Every entry of the SalesDemo node's list, opened with Enter on its row.
    QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo");
    ASSERT_TRUE(sales);
    conn->lstTree->setCurrentItem(sales);
    QStringList entries;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = conn->lstObject->topLevelItem(i);
        entries << it->text(3) + QLatin1Char(' ') + it->text(0);
    }
    ASSERT_EQ(entries.size(), 34) << entries.join(", ").toStdString();
    for (int i = 0; i < entries.size(); ++i) {
        Walk(entries[i], [&] {
            QTreeWidgetItem* it = conn->lstObject->topLevelItem(i);
            conn->lstObject->clearSelection();
            it->setSelected(true);
            conn->lstObject->setCurrentItem(it);
            conn->lstObject->setFocus();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(conn->lstObject, &enter);
        });
    }
    // Every administration, tool and view window from its main-menu command.
    for (const QString& action : MenuWindows()) {
        QAction* a = main.action(action);
        ASSERT_TRUE(a) << action.toStdString();
        Walk(action, [&] {
            if (QTreeWidgetItem* node = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"))
                conn->lstTree->setCurrentItem(node);
            if (auto* sub = qobject_cast<QMdiSubWindow*>(conn->parentWidget()))
                sub->mdiArea()->setActiveSubWindow(sub);
            a->trigger();
        });
    }

    QStringList report, newlyPassing;
    for (auto it = problems.constBegin(); it != problems.constEnd(); ++it) {
        const bool expected = ExpectedToPass().contains(it.key());
        if (it.value().isEmpty()) {
            if (!expected)
                newlyPassing << it.key();
            continue;
        }
        if (ExpectedShort().contains(it.key())) {
            // Short by design, and for that reason alone.
            const ShortByDesign& why = ExpectedShort()[it.key()];
            for (const QString& p : it.value())
                EXPECT_TRUE(p.contains(QString::fromUtf8(why.problem)))
                    << it.key().toStdString() << " (short by design: " << why.reason << ") also has: " << p.toStdString();
            continue;
        }
        report << QStringLiteral("%1%2:\n  %3").arg(expected ? QString() : QStringLiteral("(not yet expected) "), it.key(),
                                                   it.value().join(QStringLiteral("\n  ")));
        if (expected)
            ADD_FAILURE() << it.key().toStdString() << ":\n  " << it.value().join("\n  ").toStdString();
    }
    for (const QString& name : ExpectedToPass())
        EXPECT_TRUE(problems.contains(name)) << "not walked: " << name.toStdString();
    for (auto it = ExpectedShort().cbegin(); it != ExpectedShort().cend(); ++it)
        EXPECT_TRUE(problems.contains(it.key())) << "not walked: " << it.key().toStdString();
    std::cout << "Windows that fall short on the demo (" << report.size() << " of " << problems.size() << "):\n"
              << report.join(QStringLiteral("\n")).toStdString() << "\n";
    if (!newlyPassing.isEmpty())
        std::cout << "Passing but not yet in ExpectedToPass(): " << newlyPassing.join(", ").toStdString() << "\n";
}

// Every registered administration and tool window from its main-menu command the way a user opens
// it by keys: Alt and the menu's letter to the focused connection window, then the command's
// letter in the menu that opened. The window of the registered class shows inside the main window
// with its task button; closing its frame leaves no window, frame or task button behind.
TEST_F(DemoEverything, EveryRegisteredWindowOpensFromItsMenuByKeysAndClosesWithoutLeftovers)
{
    const QList<QWidget*> childrenBefore = main.MDIChildren();
    const qsizetype buttonsBefore = main.tolTask()->actions().size();
    const QSet<QWidget*> topBefore = TopLevels();
    int walked = 0;
    for (const RegisteredWindow& reg : RegisteredWindows()) {
        if (!reg.hasCommand())
            continue;
        const QString name = QString::fromLatin1(reg.action.name);
        SCOPED_TRACE(name.toStdString());
        QMenu* menu = main.findChild<QMenu*>(reg.menu == CommandMenu::Tool ? "mnuTool" : "mnuAdmin");
        QAction* action = main.action(name);
        ASSERT_TRUE(menu && action);
        ASSERT_TRUE(menu->actions().contains(action));
        const QKeySequence menuKey = QKeySequence::mnemonic(menu->menuAction()->text());
        const QKeySequence itemKey = QKeySequence::mnemonic(action->text());
        ASSERT_FALSE(menuKey.isEmpty() || itemKey.isEmpty()) << action->text().toStdString();
        bool menuOpened = false;
        QStringList classes;
        bool taskButtons = true;
        Walk(name, [&] {
            if (QTreeWidgetItem* node = ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"))
                conn->lstTree->setCurrentItem(node);
            if (auto* sub = qobject_cast<QMdiSubWindow*>(conn->parentWidget()))
                sub->mdiArea()->setActiveSubWindow(sub);
            main.activateWindow();
            conn->lstObject->setFocus();
            QCoreApplication::processEvents();
            pressKey(conn->lstObject, int(menuKey[0].key()), Qt::AltModifier);
            QCoreApplication::processEvents();
            menuOpened = QApplication::activePopupWidget() == menu;
            if (menuOpened)
                pressKey(menu, int(itemKey[0].key()), Qt::NoModifier, QString(QChar(int(itemKey[0].key()))).toLower());
        }, [&](const QList<QWidget*>& opened) {
            for (QWidget* w : opened) {
                classes << QString::fromLatin1(w->metaObject()->className());
                auto* form = qobject_cast<TqvForm*>(w);
                if (!form || !form->TaskButton() || !main.tolTask()->actions().contains(form->TaskButton()))
                    taskButtons = false;
            }
        });
        EXPECT_TRUE(menuOpened) << menuKey.toString().toStdString();
        EXPECT_EQ(classes, QStringList{QStringLiteral("qv::") + QString::fromLatin1(reg.windowClass)});
        EXPECT_TRUE(taskButtons);
        EXPECT_EQ(main.MDIChildren(), childrenBefore);
        EXPECT_EQ(main.tolTask()->actions().size(), buttonsBefore);
        EXPECT_EQ(TopLevels(), topBefore);
        ++walked;
    }
    EXPECT_GT(walked, 0);
}
