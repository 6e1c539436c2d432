// The schema window on the scripted session, opened through the connection window as the
// object list opens it: one window per schema, the statements of new, existing, source-page
// and delete applies, the script routine's encodings, the window settings and the rendering.
#include "objects/schema_text.h"
#include "objects/schema_window.h"

#include "services/message_box.h"
#include "services/textfiles.h"
#include "connection/ddl_preview.h"
#include "connection/property_value.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/textcodec.h"
#include "sql/memo_frame.h"
#include "editor/sqlmemo/qvmemo.h"
#include "support/exec_window_closer.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/define_session_helper.h"
#include "tables/define_script.h"
#include "tables/define_text.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QPushButton>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

// The owner query as the session receives it. The text builder puts a use line in front, ends
// lines with CR LF and names the parameter :NAME; by the time it is sent, the use line is a
// statement of its own, the line ends are plain LF and the parameter is a question mark. The
// fixture matches exact text, so a change to the query in the builder has to be made here too.
const QString OwnerSelect = QStringLiteral("SELECT ow.name from sys.schemas sc\n"
                                           "inner join sys.database_principals ow\n"
                                           "on sc.principal_id = ow.principal_id\n"
                                           "where sc.name = ?");

// Grabs go to QORVEL_RENDER_DIR (else the test's private folder) for a look by eye.

struct SchemaWindow : DefineSession {
    void SetUp() override
    {
        // The base set-up and the connection come first; the rules for the three database switches
        // are then added to the session's fixture. A test that uses another database name has to
        // script its own use line.
        DefineSession::SetUp();
        Connect();
        for (const char* db : {"use [sales]", "use [master]", "use [hr]"})
            session->fixture().exact(db);
    }
    // The schema `name` exists in every database with this owner.
    void Exists(const QString& name, const QString& owner)
    {
        // The query text holds no database name because the switch is sent separately, so one rule
        // answers for sales, master and hr alike. The parameter keeps rules for different schemas
        // apart, which lets one test script s1, s2 and s3 together.
        FixtureRule& r = session->fixture().exact(OwnerSelect);
        r.params = QVariantList{name};
        r.returns({column("name", "sysname")}, {{owner}});
    }
    void Missing(const QString& name)
    {
        // The query succeeds with its column but no rows. This is how an absent schema looks to
        // the window, as opposed to a statement that fails.
        FixtureRule& r = session->fixture().exact(OwnerSelect);
        r.params = QVariantList{name};
        r.returns({column("name", "sysname")}, {});
    }
    // The schema's own name travels as the object name, and the "dbo" argument stays the same for
    // each call. An empty name opens a window for a new schema. The result is null when Open gives
    // no window, so callers check it before use.
    TfrmSchema* OpenSchema(const QString& db, const QString& name, TOpenMode mode = omDefine, int type = ObjType::OwnSchema)
    {
        return qobject_cast<TfrmSchema*>(Open(type, db, "dbo", name, mode));
    }
};

} // namespace

// A window is identified by database and schema name together: s1 in master gets its own window,
// while a second request for s1 in sales only brings the first one forward.
TEST_F(SchemaWindow, OpeningTheSameSchemaTwiceGivesOneWindow)
{
    Exists("s1", "dbo");
    TfrmSchema* first = OpenSchema("sales", "s1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "SCHEMA - sales.s1 @ srv.master");
    EXPECT_EQ(first->TaskCaption(), "s1");
    EXPECT_EQ(first->cmbOwner->currentText(), "dbo");
    QWidget* other = OpenSchema("master", "s1"); // another window comes forward meanwhile
    ASSERT_TRUE(other);
    const qsizetype before = Mark();
    // Null here means that no new window was made, not that opening failed; the active subwindow
    // checked below shows that the existing one was raised.
    EXPECT_EQ(Open(ObjType::OwnSchema, "sales", "dbo", "s1"), nullptr);
    EXPECT_EQ(Mark(), before); // nothing was read for the second call
    ASSERT_TRUE(main->mdiArea()->activeSubWindow());
    EXPECT_EQ(main->mdiArea()->activeSubWindow()->widget(), first);
    // The codes 4 and 126 open the same window class; new schemas never match.
    EXPECT_EQ(Open(ObjType::Schema, "sales", "dbo", "s1"), nullptr);
    // Both calls pass an empty name and the same database, yet each must give its own window,
    // since two unsaved schemas have nothing to be matched by.
    TfrmSchema* new1 = OpenSchema("sales", "");
    TfrmSchema* new2 = OpenSchema("sales", "");
    ASSERT_TRUE(new1 && new2);
    EXPECT_NE(new1, new2);
    EXPECT_EQ(new1->windowTitle(), QString::fromUtf8("SCHEMA - 新規"));
    EXPECT_EQ(new1->TaskCaption(), QString::fromUtf8("新規"));
}

// Follows a window from new to existing: typing a name makes it modified, the apply creates the
// schema, and the reload then locks the name panel and reveals the source page.
TEST_F(SchemaWindow, NewSchemaRunsTheSwitchAndTheCreateOnly)
{
    TfrmSchema* w = OpenSchema("sales", "");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->IsNew());
    EXPECT_TRUE(w->pnlName->isEnabled());
    // A new schema has no source to show, so the page stays hidden until the create has succeeded.
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    EXPECT_EQ(w->cmbOwner->currentText(), "dbo"); // the connection's database user
    EXPECT_FALSE(w->Modified());
    w->txtName->setText("s1");
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->actCompile->isEnabled());
    // Scripted before the apply because the window reads the owner back straight after the CREATE;
    // without this rule the reload would have no schema to find.
    Exists("s1", "dbo");
    session->fixture().exact("CREATE SCHEMA [s1] AUTHORIZATION [dbo]").affects(0);
    const qsizetype mark = Mark();
    w->actCompile->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    const QStringList sent = StatementsFrom(mark);
    ASSERT_GE(sent.size(), 2);
    // The go lines of the script only separate batches and are not sent, so four script lines
    // become two statements.
    EXPECT_EQ(sent.mid(0, 2), QStringList({"use [sales]", "CREATE SCHEMA [s1] AUTHORIZATION [dbo]"}));
    // What follows is the reload of the now existing schema, nothing else runs.
    EXPECT_EQ(sent.mid(2), QStringList({"use [sales]", OwnerSelect}));
    EXPECT_FALSE(w->IsNew());
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(w->pnlName->isEnabled());
    EXPECT_EQ(w->windowTitle(), "SCHEMA - sales.s1 @ srv.master");
    EXPECT_TRUE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
}

// The database name is checked before the schema name, and each failed check ends the apply before
// anything reaches the server.
TEST_F(SchemaWindow, RequiredNamesWarnAndSendNothing)
{
    TfrmSchema* w = OpenSchema("sales", "");
    ASSERT_TRUE(w);
    // Both names are empty at this point, yet the first Compile reports only the database. Once
    // that is filled in, the second Compile gets as far as the missing schema name, which makes
    // exactly two messages.
    w->cmbDatabase->setEditText("");
    const qsizetype mark = Mark();
    w->Compile();
    w->cmbDatabase->setEditText("sales");
    w->Compile();
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("データベース名を入力して下さい。"),
                                  "48:" + QString::fromUtf8("名前を入力して下さい。")}));
    EXPECT_EQ(Mark(), mark);
    EXPECT_TRUE(w->IsNew());
}

// Names are typed raw and quoted only when the statement is built: a]b becomes [a]]b], so a
// closing bracket inside a name cannot end the identifier early.
TEST_F(SchemaWindow, NamesAreBracketedWithTheClosingBracketDoubled)
{
    TfrmSchema* w = OpenSchema("sa]les", "");
    ASSERT_TRUE(w);
    session->fixture().exact("use [sa]]les]");
    w->txtName->setText("a]b");
    w->cmbOwner->setEditText("o]wner");
    // The raw name is right here, because the owner query takes the name as a parameter and not as
    // bracketed text.
    Exists("a]b", "o]wner");
    session->fixture().exact("CREATE SCHEMA [a]]b] AUTHORIZATION [o]]wner]").affects(0);
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(StatementsFrom(mark).mid(0, 2), QStringList({"use [sa]]les]", "CREATE SCHEMA [a]]b] AUTHORIZATION [o]]wner]"}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

// The same Compile acts by the current page: on the definition page it sends ALTER AUTHORIZATION,
// on the source page it drops the schema and creates it again from the text.
TEST_F(SchemaWindow, ExistingSchemaAltersTheOwnerAndTheSourcePageRecreates)
{
    Exists("s1", "dbo");
    TfrmSchema* w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->actCompile->isEnabled());
    w->cmbOwner->setEditText("dbo"); // set back to the loaded value: still the owner statement
    session->fixture().exact("ALTER AUTHORIZATION ON SCHEMA::[s1] TO [dbo]").affects(0);
    qsizetype mark = Mark();
    // Compile is called directly rather than through its action, so the run does not depend on
    // whether the action is enabled.
    w->Compile();
    EXPECT_EQ(StatementsFrom(mark).mid(0, 2), QStringList({"use [sales]", "ALTER AUTHORIZATION ON SCHEMA::[s1] TO [dbo]"}));

    // The source page shows the CREATE text; applying it drops and re-creates.
    w->pagObject->setCurrentWidget(w->tabSource);
    // The source text keeps its use and go lines; they are part of what the user sees and may
    // edit.
    EXPECT_EQ(w->SourceLines(), QStringList({"use [sales]", "go", "CREATE SCHEMA [s1] AUTHORIZATION [dbo]", "go"}));
    // Unlike the definition page, the source page can be applied without any edit.
    EXPECT_TRUE(w->actCompile->isEnabled());
    session->fixture().exact("DROP SCHEMA [s1]").affects(0);
    session->fixture().exact("CREATE SCHEMA [s1] AUTHORIZATION [dbo]").affects(0);
    // A fresh mark leaves the owner change and its reload out of the list compared below.
    mark = Mark();
    w->Compile();
    // The permissions on the schema and its extended properties are read first (none here):
    // nothing to write again.
    EXPECT_EQ(StatementsFrom(mark).mid(0, 7),
              QStringList({"use [sales]",
                           "select p.state, p.permission_name, u.name from sys.database_permissions p inner join "
                           "sys.database_principals u on u.principal_id = p.grantee_principal_id where p.class = 3 and "
                           "p.major_id = schema_id(?) order by u.name, p.permission_name",
                           "use [sales]",
                           "select p.name, convert(nvarchar(4000), p.value)" + qv::source::TypedValueColumns("p.value") +
                               " from sys.extended_properties p where p.class = 3 and p.major_id = schema_id(?) order by p.name",
                           "use [sales]", "DROP SCHEMA [s1]", "CREATE SCHEMA [s1] AUTHORIZATION [dbo]"}));
    // These two look at the whole run, including what follows the first seven statements, so a
    // stray write after the CREATE would also be caught.
    EXPECT_FALSE(StatementsFrom(mark).join("\n").contains("sp_addextendedproperty"));
    EXPECT_FALSE(StatementsFrom(mark).join("\n").contains("GRANT"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

// Leaving a modified page asks first. Cancel keeps both page and edit, while No drops the edit,
// reloads the owner and lets the page change go through.
TEST_F(SchemaWindow, PageChangeAsksWhenModified)
{
    Exists("s1", "dbo");
    TfrmSchema* w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    w->cmbOwner->setEditText("guest");
    // Replies are taken from this list in turn. When it is used up, a question is answered with
    // Yes, which later tests rely on for their second attempt.
    answers = {IDCANCEL};
    w->pagObject->setCurrentWidget(w->tabSource);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabDefine); // the page and the edit stay
    EXPECT_EQ(w->cmbOwner->currentText(), "guest");
    EXPECT_TRUE(w->Modified());
    answers = {IDNO};
    w->pagObject->setCurrentWidget(w->tabSource);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EXPECT_EQ(w->cmbOwner->currentText(), "dbo"); // reloaded from the server
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(0).endsWith(QString::fromUtf8("情報が変更されています。コンパイルしますか？")));
}

// The single No is used by the first trigger, so guest stays. The second trigger finds the list
// empty, gets Yes and reloads dbo from the server.
TEST_F(SchemaWindow, RevertAsksThenReloads)
{
    Exists("s1", "dbo");
    TfrmSchema* w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    w->cmbOwner->setEditText("guest");
    answers = {IDNO};
    w->actRefresh->trigger();
    EXPECT_EQ(w->cmbOwner->currentText(), "guest");
    w->actRefresh->trigger(); // Yes
    EXPECT_EQ(w->cmbOwner->currentText(), "dbo");
    EXPECT_EQ(boxes, QStringList({"36:" + QString::fromUtf8("全ての変更を取り消しますか？"),
                                  "36:" + QString::fromUtf8("全ての変更を取り消しますか？")}));
}

TEST_F(SchemaWindow, DeleteRunsOneUseLineAndCloses)
{
    Exists("s1", "dbo");
    // A QPointer turns null when its object is destroyed, so it can show whether the window is
    // still there; a plain pointer would dangle after the delete.
    QPointer<TfrmSchema> w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    answers = {IDNO};
    w->actDelete->trigger();
    ASSERT_TRUE(w);
    session->fixture().exact("USE [sales] DROP SCHEMA [s1]").affects(0);
    const qsizetype mark = Mark();
    w->actDelete->trigger();
    // Switch and drop go out as one statement here, unlike the apply paths, which send the use
    // line separately. The full list is compared, so nothing else may be sent.
    EXPECT_EQ(StatementsFrom(mark), QStringList({"USE [sales] DROP SCHEMA [s1]"}));
    EXPECT_EQ(boxes, QStringList({"292:" + QString::fromUtf8("オブジェクトを削除しますか？"),
                                  "292:" + QString::fromUtf8("オブジェクトを削除しますか？"),
                                  "64:" + QString::fromUtf8("オブジェクトが削除されました。")}));
    // A closed window is destroyed only when its deferred delete event is handled. No event loop
    // runs here, so the event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
}

// A failed drop is reported as an error, without the message that the object was deleted, and the
// window stays open for another try.
TEST_F(SchemaWindow, DeleteErrorKeepsTheWindow)
{
    Exists("s1", "dbo");
    QPointer<TfrmSchema> w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    session->fixture().exact("USE [sales] DROP SCHEMA [s1]").fails("Cannot drop schema 's1' because it is being referenced");
    w->actDeleteExecute();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains("being referenced"));
    EXPECT_EQ(boxes.size(), 1); // only the question
    // Flushing the deferred deletes makes the next check meaningful: a window already marked for
    // deletion would vanish here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w);
}

TEST_F(SchemaWindow, MissingSchemaOpensNoWindow)
{
    Missing("gone");
    // The owner query finds no row, so the window gives up while loading: one message is shown and
    // no window remains under that title.
    EXPECT_EQ(Open(ObjType::OwnSchema, "sales", "dbo", "gone"), nullptr);
    EXPECT_EQ(boxes, QStringList({"16:" + QString::fromUtf8("定義情報を読み込めませんでした。")}));
    EXPECT_TRUE(main->FindWindow(TfrmSchema::staticMetaObject, "SCHEMA - sales.gone @ srv.master", false) == nullptr);
}

TEST_F(SchemaWindow, OpenModesChooseThePage)
{
    // Three different schemas are needed because opening one that already has a window returns
    // null, and the lines below use the result at once.
    Exists("s1", "dbo");
    Exists("s2", "dbo");
    Exists("s3", "dbo");
    EXPECT_EQ(OpenSchema("sales", "s1", omSource)->pagObject->currentIndex(), 1);
    EXPECT_EQ(OpenSchema("sales", "s2", omData)->pagObject->currentIndex(), 0);
    EXPECT_EQ(OpenSchema("sales", "s3", omGrant)->pagObject->currentIndex(), 1); // the form's own page
    EXPECT_EQ(OpenSchema("sales", "", omSource)->pagObject->currentIndex(), 0);  // no source page when new
}

// The codes 125, 4 and 126 each have a registered script routine. Two of them are run here, one
// into memory and one into a file, because the kind of target decides the encoding.
TEST_F(SchemaWindow, ScriptToMemoryIsUtf16AndToAFileTheEncodingOption)
{
    Exists("売上", "dbo");
    ASSERT_TRUE(DefinitionScripts().contains(125));
    ASSERT_TRUE(DefinitionScripts().contains(4));
    ASSERT_TRUE(DefinitionScripts().contains(126));
    // Script mode follows this option for the database switch, where the window itself always
    // switches. With qmNever the text would start at CREATE SCHEMA.
    ScriptOption.Database = qmAlways;
    DefineScriptRequest r;
    r.objectType = ObjType::Schema;
    r.database = "sales";
    r.schema = "dbo";
    r.name = QString::fromUtf8("売上");
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    // The routine ends with EAbort even when it succeeds; the script has been written by then, so
    // the buffer is checked afterwards.
    EXPECT_THROW(DefinitionScripts().value(4)(conn, r, memory), EAbort);
    const QString expected = QString::fromUtf8("use [sales]\r\ngo\r\nCREATE SCHEMA [売上] AUTHORIZATION [dbo]\r\ngo\r\n");
    // Compares raw bytes, two for each UTF-16 unit, so a byte-order mark at the start would make
    // the check fail.
    EXPECT_EQ(memory.data(), QByteArray(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2));

    qvOption.Encoding = 2;
    QTemporaryDir dir;
    QFile file(dir.filePath("s.sql"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same request written to a file follows the encoding option, which gives UTF-8 here,
    // while the memory target above got UTF-16.
    EXPECT_THROW(DefinitionScripts().value(125)(conn, r, file), EAbort);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected.toUtf8()); // no byte-order mark

    // The DROP variant with the option; no window was left behind.
    ScriptOption.Drop = true;
    QBuffer drop;
    drop.open(QIODevice::WriteOnly);
    // Calls the window's own routine directly instead of going through the table of scripts; it
    // ends with EAbort in the same way.
    EXPECT_THROW(TfrmSchema::GetScript(conn, "sales", "dbo", QString::fromUtf8("売上"), drop), EAbort);
    EXPECT_EQ(TextEncoding::get(TextEncoding::Utf16LE).decode(drop.data()),
              QString::fromUtf8("use [sales]\r\ngo\r\nDROP SCHEMA [売上]\r\ngo\r\n"));
    EXPECT_TRUE(main->FindWindow(TfrmSchema::staticMetaObject, QString::fromUtf8("SCHEMA - sales.売上 @ srv.master"), false) ==
                nullptr);
}

// EAbort is raised for success and failure alike, so the exception alone proves nothing. The empty
// buffer is what shows that the schema was not found before any text was written.
TEST_F(SchemaWindow, ScriptOfAMissingSchemaRaisesBeforeWriting)
{
    Missing("gone");
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    DefineScriptRequest r;
    r.database = "sales";
    r.name = "gone";
    EXPECT_THROW(DefinitionScripts().value(125)(conn, r, memory), EAbort);
    EXPECT_TRUE(memory.data().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()); // silent in script mode
}

TEST_F(SchemaWindow, ClosingWritesTheSizeAndReopeningUsesIt)
{
    Exists("s1", "dbo");
    TfrmSchema* w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    // The MDI frame is what gets resized and closed, but the size that is kept is that of the
    // window inside it, which is smaller by the frame's borders and title.
    QWidget* frame = w->parentWidget();
    ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(frame));
    frame->resize(700, 480);
    const QSize size = w->size();
    // If the resize had left the window at its first size, the reopened window would match even
    // without stored settings, so the test stops here in that case.
    ASSERT_NE(size, QSize(640, 440)); // not the first size
    frame->close();
    // The old window must be gone before the schema is opened again; otherwise the second open
    // could find it and return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Velmora\\QVS22\\GUI\\SCHEMA"));
        EXPECT_EQ(reg.GetInteger("Width", 0), size.width());
        EXPECT_EQ(reg.GetInteger("Height", 0), size.height());
    }
    TfrmSchema* again = OpenSchema("sales", "s1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), size);
}

// Goes through the three replies to the close question in turn: Cancel keeps the window, Yes keeps
// it too when the apply fails, and No closes it and drops the edit.
TEST_F(SchemaWindow, ClosingAModifiedWindowAsks)
{
    Exists("s1", "dbo");
    QPointer<TfrmSchema> w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    w->cmbOwner->setEditText("guest");
    answers = {IDCANCEL};
    w->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w);
    // Yes applies; a failing run keeps the window open and modified.
    session->fixture().exact("ALTER AUTHORIZATION ON SCHEMA::[s1] TO [guest]").fails("Cannot find the principal 'guest'");
    qvOption.CloseDDL = true;
    answers = {IDYES};
    // The execution window stops at the error; the user closes it.
    ExecWindowCloser closer;
    // Closing runs the apply inside this call, and the execution window waits at the error. The
    // closer therefore has to exist before this line, or the call would not return.
    w->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->Modified());
    closer.stop();
    // One question for each of the two closes so far; the failed run adds no message box of its
    // own.
    EXPECT_EQ(boxes.size(), 2);
    answers = {IDNO};
    w->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
}

TEST_F(SchemaWindow, PreviewShowsTheScriptUnderTheSchemaName)
{
    qvOption.ShowDDL = true;
    QString caption;
    QStringList shown;
    auto saved = TfrmDDLPreview::ExecHook;
    // The hook stands in for showing the dialog: it copies the caption and the lines, then answers
    // as if the user had cancelled.
    TfrmDDLPreview::ExecHook = [&](TfrmDDLPreview* p) {
        caption = p->windowTitle();
        shown = p->txtLog->Lines().ToStringList();
        return int(QDialog::Rejected);
    };
    TfrmSchema* w = OpenSchema("sales", "");
    w->txtName->setText("s1");
    const qsizetype mark = Mark();
    w->Compile();
    // The hook refers to local variables of this test, so it is put back before they go out of
    // scope.
    TfrmDDLPreview::ExecHook = saved;
    EXPECT_EQ(caption, QString::fromUtf8("s1 のコンパイル"));
    // The preview shows the script as written, go lines included, although these are not sent as
    // statements.
    EXPECT_EQ(shown, QStringList({"use [sales]", "go", "CREATE SCHEMA [s1] AUTHORIZATION [dbo]", "go"}));
    EXPECT_EQ(Mark(), mark); // cancelled: nothing ran
    EXPECT_TRUE(w->IsNew());
    // Cancelling the preview counts as not applied, so the window stays new and keeps its edit.
    EXPECT_TRUE(w->Modified());
}

TEST_F(SchemaWindow, OwnerListReadsTheDatabasesUsers)
{
    TfrmSchema* w = OpenSchema("sales", "");
    session->fixture().exact("use [sales] select name from sysusers order by name")
        .returns({column("name", "sysname")}, {{"dbo"}, {"guest"}, {"public"}});
    w->cmbOwner->setEditText("guest");
    // The handler is called directly, as opening the list would do; the names are read at this
    // point and not when the window opens.
    w->cmbOwner->OnDropDown();
    // The count equals the rows returned: the owner already typed in the box adds no entry of its
    // own, and the server's order is kept.
    ASSERT_EQ(w->cmbOwner->count(), 3);
    EXPECT_EQ(w->cmbOwner->itemText(2), "public");
}

// The pictures are compared with nothing; only the layout checks at the end can fail on how the
// window looks.
TEST_F(SchemaWindow, RendersNewAndExisting)
{
    Exists("s1", "dbo");
    main->resize(1000, 700);
    main->show();
    TfrmSchema* w = OpenSchema("sales", "");
    ASSERT_TRUE(w);
    w->parentWidget()->resize(640, 360);
    // Pending resize and layout events are handled first, so that the grab shows the window at its
    // new size.
    QCoreApplication::processEvents();
    saveGrab(w, "schema_window_new");
    TfrmSchema* e = OpenSchema("sales", "s1", omSource);
    ASSERT_TRUE(e);
    e->parentWidget()->resize(760, 420);
    QCoreApplication::processEvents();
    saveGrab(e, "schema_window_existing_source");
    // The owner box sits on the definition page, so that page has to be in front and laid out
    // before its position is measured below.
    e->pagObject->setCurrentWidget(e->tabDefine);
    QCoreApplication::processEvents();
    saveGrab(e, "schema_window_existing");
    saveGrab(main.get(), "schema_window_in_main");
    // Every control of the name panel and the definition page is laid out inside the window.
    for (QWidget* c : {static_cast<QWidget*>(e->cmbDatabase), static_cast<QWidget*>(e->txtName),
                       static_cast<QWidget*>(e->cmbOwner)}) {
        // A control's position is relative to its own parent, so its corner is mapped to the
        // window's coordinates before the two rectangles are compared.
        const QRect r(c->mapTo(e, QPoint(0, 0)), c->size());
        EXPECT_TRUE(e->rect().contains(r)) << c->objectName().toStdString();
        // Lying inside the window is not enough: a control squeezed below its minimum width would
        // pass the check above and still be cut off.
        EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString();
    }
}

// With the source history options on, applying a change to an existing schema keeps its script
// before and after the change.
TEST_F(SchemaWindow, ApplyKeepsTheSourceBeforeAndAfter)
{
    const TqvOption savedQv = qvOption;
    const TScriptOption savedScript = ScriptOption;
    QTemporaryDir before, after;
    qvOption.SaveBeforeSrc = true;
    qvOption.SaveBeforeSrcDir = before.path();
    qvOption.SaveAfterSrc = true;
    qvOption.SaveAfterSrcDir = after.path();
    ScriptOption.NameTable.clear();
    Exists("s1", "dbo");
    TfrmSchema* w = OpenSchema("sales", "s1");
    ASSERT_TRUE(w);
    // Typing the loaded owner again is enough for Compile to send the owner statement. The fixture
    // answers dbo before and after, so both saved scripts hold the same text.
    w->cmbOwner->setEditText("dbo");
    session->fixture().exact("ALTER AUTHORIZATION ON SCHEMA::[s1] TO [dbo]").affects(0);
    w->Compile();
    for (const QString& root : {before.path(), after.path()}) {
        // The search goes through subfolders, so the test does not depend on the folder layout or
        // the file name, only on a .sql file being somewhere below each root.
        QDirIterator it(root, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(it.hasNext()) << root.toStdString();
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // What is saved is the schema's CREATE script, not the ALTER statement that was run.
        EXPECT_TRUE(text.contains("CREATE SCHEMA [s1] AUTHORIZATION [dbo]")) << text.constData();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    qvOption = savedQv;
    ScriptOption = savedScript;
}
