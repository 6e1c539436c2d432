// A definition window added the way every built one is: one registration call from its own
// file (class name, factory, opener, script routine, help topic) and one line in the list. Here
// the test is that file and that line: nothing else names the window, yet the object list opens
// it for its code, the list's cross-reference action finds it, the script writer uses its routine
// and the help finds its topic.
#include "connection/catalog_queries.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "connection/object_script.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "platform/db/scripted_session.h"
#include "platform/exceptions.h"
#include "services/application.h"
#include "services/help.h"
#include "services/registered_windows.h"
#include "services/object_types.h"
#include "shell/main_window.h"
#include "tables/definition_registry.h"
#include "support/list_rows.h"
#include "support/test_env.h"

#include <QDir>
#include <QIODevice>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

// The new window: it shows the request it was opened for.
class TfrmNewKind : public QWidget {
public:
    TfrmNewKind(TfrmObject* owner, const OpenRequest& r) : request(r)
    {
        Q_UNUSED(owner);
        setWindowTitle(QStringLiteral("NEW KIND - ") + r.database + QStringLiteral(".") + r.schema +
                       QStringLiteral(".") + r.name);
    }
    // The class-level script routine under the registry's contract: UTF-16 text, then the silent abort.
    static void GetScript(IConnectionWindow*, const DefineScriptRequest& r, QIODevice& stream)
    {
        const QString text = QStringLiteral("-- new kind %1.%2\r\n").arg(r.schema, r.name);
        stream.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        throw EAbort();
    }
    OpenRequest request;
};

// The window's own registration, as its file would hold it: it takes over the table code and
// takes the first sub-item of the list's selected row as an argument.
void RegisterNewKindWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmNewKind", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmNewKind(owner, r);
    })
        .Opens({ObjType::Table},
               [](OpenRequest& r, const OpenContext& c) { r.tableName = c.sel.hasItem ? c.sel.subItems.value(0) : "-"; })
        .Script<TfrmNewKind>({ObjType::Table})
        .Help("table", {70001});
}

// The live tables, as they stand before the test, put back after it.
struct RegistrationTables {
    QHash<QString, WindowFactory> windows = WindowFactories();
    QHash<TObjectTypeCode, Opener> openers = OpenRules();
    QHash<int, DefineScriptRoutine> scripts = DefinitionScripts();
    QList<RegisteredWindow> described = RegisteredWindows();
    ~RegistrationTables()
    {
        WindowFactories() = windows;
        OpenRules() = openers;
        DefinitionScripts() = scripts;
        RegisteredWindows() = described;
    }
};

void NewKindAnswer(ScriptedSession& s, const QString& sql, const QString& value)
{
    s.fixture().exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
}

void NewKindServer(ScriptedSession& s)
{
    for (const QString& sql : {QStringLiteral("select SERVERPROPERTY('productversion')"), catalog::facts::ProductVersion})
        NewKindAnswer(s, sql, "16.0.4135.4");
    NewKindAnswer(s, catalog::facts::Edition, "Developer Edition");
    NewKindAnswer(s, catalog::facts::LoginName, "sa");
    NewKindAnswer(s, catalog::facts::CurrentDatabase, "Sales");
    NewKindAnswer(s, catalog::facts::UserName, "dbo");
    NewKindAnswer(s, catalog::facts::DefaultSchema, "dbo");
    NewKindAnswer(s, catalog::facts::Spid, "55");
    s.fixture().pattern("set showplan.*").affects(0);
    s.fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"master"}, {"Sales"}});
    const std::vector<ColumnDesc> cols{column("xtype", "char(2)"),  column("name", "sysname"),
                                       column("db", "sysname"),     column("owner", "sysname"),
                                       column("xtype2", "char(2)"), column("crdate", "nvarchar(30)"),
                                       column("fg", "sysname"),     column("comment", "nvarchar(100)"),
                                       column("t", "nvarchar(100)")};
    s.fixture().pattern("use \\[Sales\\]\nselect distinct.*").returns(
        cols, {{"U ", "Orders", "Sales", "sales", "U ", "2024-01-02 03:04:05", "PRIMARY", QVariant(), ""}});
}

TfrmNewKind* LastNewKind(TfrmMain& main)
{
    const QList<QWidget*> children = main.MDIChildren();
    return children.isEmpty() ? nullptr : dynamic_cast<TfrmNewKind*>(children.last());
}

} // namespace

TEST(DefinitionRegistration, AWindowRegisteredInOneCallOpensFromTheObjectList)
{
    const RegistrationTables restore;
    // The one line of the list.
    DefinitionRegistry live;
    live.windows = &WindowFactories();
    live.openers = &OpenRules();
    live.scripts = &DefinitionScripts();
    live.described = &RegisteredWindows();
    RegisterNewKindWindow(live);
    EXPECT_EQ(HelpBinding::topicOfClass(QStringLiteral("TfrmNewKind")), QStringLiteral("table"));
    EXPECT_EQ(HelpBinding::topicOfContext(70001), QStringLiteral("table"));

    // A window opened by mistake (one reading the catalog) shows its failure here, not in a box
    // that waits for an answer.
    QStringList failures;
    SetExceptionBox([&failures](const QString&, const QString& text, bool) { failures << text; });
    const auto restoreBox = qScopeGuard([] { SetExceptionBox(nullptr); });
    auto session = std::make_shared<ScriptedSession>();
    NewKindServer(*session);
    TfrmMain main;
    main.resize(1000, 700);
    main.show();
    auto* w = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    w->lstTree->setCurrentItem(w->lstTree->currentItem()->child(0)); // TABLE
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 1);
    QTreeWidgetItem* orders = w->lstObject->topLevelItem(0);
    ASSERT_EQ(orders->text(0), "Orders");

    // A double click on the listed row opens the new window with the opener's arguments.
    qvtest::DoubleClickRow(w->lstObject, orders);
    TfrmNewKind* opened = LastNewKind(main);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->request.window, "TfrmNewKind");
    EXPECT_EQ(opened->request.objectType, ObjType::Table);
    EXPECT_EQ(opened->windowTitle(), "NEW KIND - Sales.sales.Orders");
    EXPECT_EQ(opened->request.mode, omDefine);
    EXPECT_EQ(opened->request.tableName, orders->text(1));
    EXPECT_FALSE(orders->text(1).isEmpty());
    EXPECT_EQ(opened->property("qvOwnerForm").value<QObject*>(), w);

    // The cross-reference action finds the window the code registered.
    orders->setSelected(true);
    w->actions()->mnuObjectClick();
    QAction* cross = w->actions()->action("actCross");
    ASSERT_TRUE(cross && cross->isEnabled());
    cross->trigger();
    TfrmNewKind* crossed = LastNewKind(main);
    ASSERT_TRUE(crossed);
    EXPECT_NE(crossed, opened);
    EXPECT_EQ(crossed->request.mode, omCross);
    EXPECT_EQ(crossed->request.name, "Orders");

    // Without its factory the code still reaches the window's class name: the stand-in names it.
    WindowFactories().remove(QStringLiteral("TfrmNewKind"));
    orders->setSelected(true);
    qvtest::DoubleClickRow(w->lstObject, orders);
    auto* standIn = qobject_cast<TfrmPlaceholder*>(main.MDIChildren().last());
    ASSERT_TRUE(standIn);
    QStringList texts;
    for (const QLabel* l : standIn->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("このオブジェクトの定義ウィンドウ（TfrmNewKind）はまだ利用できません。")))
        << texts.join("|").toStdString();
    QCoreApplication::processEvents();
    const QString out = qEnvironmentVariable("QORVEL_RENDER_DIR", qvtest::testHome());
    QDir().mkpath(out);
    EXPECT_TRUE(main.grab().save(out + "/registered_window_stand_in.png"));

    // The script writer takes the window's routine for its code.
    const ScriptRoutine routine = FindScriptRoutine(ObjType::Table);
    ASSERT_TRUE(routine);
    ScriptRequest request;
    request.type = ObjType::Table;
    request.database = "Sales";
    request.schema = "sales";
    request.objectName = "Orders";
    EXPECT_EQ(routine(ScriptContext{w->session(), w}, request), "-- new kind sales.Orders\r\n");
    EXPECT_TRUE(failures.isEmpty()) << failures.join("|").toStdString();
    main.close();
}
