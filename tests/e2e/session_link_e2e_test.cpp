// The session of the SQL window end to end through FreeTDS: the server's refusal of a database
// keeps the session; a link cut in a transaction the user began, or a reconnect that cannot
// enter the session's database, stops the script. A relay between the driver and the test
// server cuts the link at a chosen statement and can send the new link to another server.
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/message_box.h"
#include "services/options.h"
#include "shell/main_window.h"
#include "connection/catalog_queries.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/dm_sqlserver.h"
#include "connection/logon_dialog.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "sql/exec_script.h"
#include "sql/exec_script_window.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "linked_main_e2e_helper.h"
#include "stall_proxy_helper.h"
#include "support/test_state.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "test_server_helper.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// One box as the user saw it: its text and whether "処理を続行する" was offered and came ticked.
struct SeenBox {
    QString text;
    bool offered = false;
    bool ticked = false;
};

// Answers the boxes as they come: "処理を続行する" is ticked by a click when `goOn` says so (the
// user's explicit choice), then OK; a question gets はい.
class LinkUser {
public:
    explicit LinkUser(std::function<bool(const QString&)> goOn) : m_goOn(std::move(goOn))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    QList<SeenBox> boxes;
    QStringList texts() const
    {
        QStringList out;
        for (const SeenBox& b : boxes)
            out << b.text;
        return out;
    }

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        m_last = modal;
        if (auto* box = qobject_cast<CheckMessageDialog*>(modal)) {
            SeenBox seen{box->message->text()};
            for (QCheckBox* c : box->checkBoxes)
                if (c->text() == QStringLiteral("処理を続行する")) {
                    seen.offered = true;
                    seen.ticked = c->isChecked();
                    if (!c->isChecked() && m_goOn(seen.text))
                        clickControl(c);
                }
            boxes << seen;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &enter);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << SeenBox{box->text()};
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (b)
                clickControl(b);
            else
                box->close();
            return;
        }
        boxes << SeenBox{modal->windowTitle()};
        modal->close();
    }

    std::function<bool(const QString&)> m_goOn;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// "[connection] database> statement" lines of a server log.
struct LinkLogged {
    int connection = 0;
    QString database;
    QString sql;
};
QList<LinkLogged> LinkStatements(const QString& log)
{
    static const QRegularExpression head(QStringLiteral("^\\[(\\d+)\\] ([^>\\s]*)> "), QRegularExpression::MultilineOption);
    static const QRegularExpression other(QStringLiteral("^\\[\\d+\\] "), QRegularExpression::MultilineOption);
    QList<QRegularExpressionMatch> heads;
    for (auto it = head.globalMatch(log); it.hasNext();)
        heads << it.next();
    QList<LinkLogged> out;
    for (int i = 0; i < heads.size(); ++i) {
        const qsizetype from = heads[i].capturedEnd();
        qsizetype to = i + 1 < heads.size() ? heads[i + 1].capturedStart() : log.size();
        const QRegularExpressionMatch next = other.match(log, from);
        if (next.hasMatch() && next.capturedStart() < to)
            to = next.capturedStart();
        out.append({heads[i].captured(1).toInt(), heads[i].captured(2), log.mid(from, to - from).trimmed()});
    }
    return out;
}

int LinkCount(const QList<LinkLogged>& sent, const QString& sql)
{
    int n = 0;
    for (const LinkLogged& s : sent)
        n += s.sql == sql ? 1 : 0;
    return n;
}

// The demo server's fixtures without the database SalesDemo (copied into dir).
bool CopyDemoWithout(const QString& dir, const QString& database)
{
    const QDir from(demoFixtures());
    QDir to(dir);
    std::function<bool(const QDir&, QDir)> copy = [&](const QDir& src, QDir dst) {
        for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (fi.fileName() == database || fi.fileName() == database + QStringLiteral(".json"))
                continue;
            if (fi.isDir()) {
                if (!dst.mkpath(fi.fileName()) || !copy(QDir(fi.filePath()), QDir(dst.filePath(fi.fileName()))))
                    return false;
            } else if (!QFile::copy(fi.filePath(), dst.filePath(fi.fileName()))) {
                return false;
            }
        }
        return true;
    };
    return copy(from, to);
}

// Counts the paint events of the main window's widgets while it lives; a zero-interval timer asks
// for a repaint of the status bar each time the program handles events, and presses Esc (a key
// event to the focused widget, as the window system delivers it) once `ready` says the wait has
// begun and some paints went through.
class PaintsAndEscape : public QObject {
public:
    PaintsAndEscape(QWidget* window, QWidget* repaint, std::function<bool()> ready)
        : m_window(window), m_repaint(repaint), m_ready(std::move(ready))
    {
        qApp->installEventFilter(this);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    ~PaintsAndEscape() override { qApp->removeEventFilter(this); }
    int paintsBeforeEscape = 0;
    bool escapeSent = false;
    QString statusAtEscape; // what the status bar said while the program waited
    QString grabName;       // set: the window is saved as a picture when Esc is pressed

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !escapeSent && o->isWidgetType()
            && static_cast<QWidget*>(o)->window() == m_window)
            ++paintsBeforeEscape;
        return false;
    }

private:
    void tick()
    {
        if (escapeSent)
            return;
        m_repaint->update();
        if (paintsBeforeEscape < 3 || !m_ready())
            return;
        escapeSent = true;
        if (auto* panel = m_window->findChild<QLabel*>(QStringLiteral("stsPanel2")))
            statusAtEscape = panel->text();
        if (!grabName.isEmpty())
            saveGrab(m_window, grabName);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    QWidget* m_window;
    QWidget* m_repaint;
    std::function<bool()> m_ready;
    QTimer m_timer;
};

class SessionLinkE2E : public LinkedMainE2E<> {
protected:
    void SetUp() override
    {
        LinkedMainE2E::SetUp();
        qvOption.AutoTran = false;
    }
    // Logged on through port, the SQL window open on SalesDemo.
    TfrmSQL* OpenSqlWindow(quint16 port) { return LogOn(port) ? OpenSqlOnSalesDemo() : nullptr; }
    void Run(TfrmSQL* sql, const QStringList& lines)
    {
        sql->txtSQL->Lines().Assign(lines);
        sql->txtSQL->setFocus();
        sql->actExec->trigger();
    }

    // Types the text and presses F5 in the editor, as the user runs it.
    void RunByKey(TfrmSQL* sql, const QStringList& lines)
    {
        sql->txtSQL->Lines().Assign(lines);
        sql->txtSQL->SetModified(true);
        sql->txtSQL->setFocus();
        pressKey(sql->txtSQL, Qt::Key_F5);
    }
    // Runs four batches whose first opens a transaction (the extra fixtures may say the server
    // holds one after it) with the link cut at the third; the user goes on and agrees to connect
    // again. The run must stop: the fourth batch never reaches the server, the box about the cut
    // names the transaction, no box comes ticked, and the loss is said once.
    void ExpectACutStopsTheScriptAfter(const QString& first, const QStringList& extraFixtures, bool byKey)
    {
        TestServer server(QStringList{demoFixtures()} + extraFixtures);
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        StallProxy proxy(server.port(), 120000);
        ASSERT_TRUE(proxy.ok());
        TfrmSQL* sql = OpenSqlWindow(proxy.port());
        ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();

        proxy.dropOnRequest(QStringLiteral("dbo.Products"));
        LinkUser user([](const QString&) { return true; });
        const QStringList script{first, QStringLiteral("go"), QStringLiteral("select * from dbo.Customers"),
                                 QStringLiteral("go"), QStringLiteral("select * from dbo.Products"), QStringLiteral("go"),
                                 QStringLiteral("select * from dbo.Orders")};
        if (byKey)
            RunByKey(sql, script);
        else
            Run(sql, script);
        EXPECT_TRUE(proxy.dropped());

        const QString all = user.texts().join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logWithStateReads();
        const QList<LinkLogged> sent = LinkStatements(server.logWithStateReads());
        // Once on the first link (a SET comes again on the new one as a setting of the session);
        // the editor keeps lines, so a CR alone in the first batch reaches the server as a line break.
        const auto lines = [](QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'); };
        int firstSent = 0, firstLink = 0;
        QString afterFirst; // what the session sent next on that link
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (lines(sent[i].sql) == lines(first)) {
                firstLink = firstLink ? firstLink : sent[i].connection;
                firstSent += sent[i].connection == firstLink ? 1 : 0;
                for (qsizetype j = i + 1; j < sent.size() && afterFirst.isEmpty(); ++j)
                    if (sent[j].connection == firstLink)
                        afterFirst = sent[j].sql;
            }
        EXPECT_EQ(firstSent, 1) << all.toStdString();
        // The batch that began the transaction is followed by the one read of the server's state.
        EXPECT_EQ(afterFirst, db::ServerStateStatement()) << all.toStdString();
        EXPECT_EQ(LinkCount(sent, QStringLiteral("select * from dbo.Customers")), 1) << all.toStdString();
        EXPECT_EQ(LinkCount(sent, QStringLiteral("select * from dbo.Orders")), 0) << all.toStdString();
        SeenBox cut;
        for (const SeenBox& b : user.boxes)
            if (b.text.contains(db::LostLinkText()) && cut.text.isEmpty())
                cut = b;
        EXPECT_TRUE(cut.text.contains(db::LostLinkText())) << all.toStdString();
        EXPECT_TRUE(cut.text.contains(QStringLiteral("トランザクション"))) << all.toStdString();
        EXPECT_TRUE(cut.offered);
        for (const SeenBox& b : user.boxes)
            EXPECT_FALSE(b.ticked) << "came ticked: " << b.text.toStdString();
        EXPECT_EQ(user.texts().filter(db::TransactionLostText()).size(), 1) << all.toStdString();
        main.close(); // before the server and the relay go
    }
    QString ConnectionPanel()
    {
        auto* panel = main.findChild<QLabel*>(QStringLiteral("stsPanel0"));
        return panel ? panel->text() : QStringLiteral("<no panel>");
    }

};

} // namespace

// "use [typo]" typed in the SQL window: the server says the database does not exist (911, which
// FreeTDS reports with state 08004) and the session goes on: the temporary table made before it
// is still there after it, on the same connection, with no reconnect question.
TEST_F(SessionLinkE2E, AMistypedDatabaseKeepsTheSession)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    TfrmSQL* sql = OpenSqlWindow(server.port());
    ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();
    db::Connection* conn = sql->OwnerSession()->dmSQLServer->Connection;

    LinkUser user([](const QString&) { return false; });
    Run(sql, {QStringLiteral("create table #keep (id int)")});
    Run(sql, {QStringLiteral("use [typo]")});
    Run(sql, {QStringLiteral("select count(*) as n from #keep")});

    const QString all = user.texts().join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logText();
    EXPECT_EQ(user.texts().filter(QStringLiteral("Database 'typo' does not exist")).size(), 1) << all.toStdString();
    EXPECT_FALSE(all.contains(db::LostLinkText())) << all.toStdString();
    EXPECT_TRUE(user.texts().filter(QStringLiteral("接続し直して実行しますか")).isEmpty()) << all.toStdString();
    EXPECT_TRUE(user.texts().filter(QStringLiteral("Invalid object name")).isEmpty()) << all.toStdString();
    EXPECT_TRUE(conn->Connected());
    EXPECT_FALSE(conn->Lost());

    // One connection for all three, and the count read from the table.
    int create = 0, count = 0;
    for (const LinkLogged& s : LinkStatements(server.logText())) {
        if (s.sql == QStringLiteral("create table #keep (id int)"))
            create = s.connection;
        if (s.sql == QStringLiteral("select count(*) as n from #keep"))
            count = s.connection;
    }
    EXPECT_NE(create, 0) << all.toStdString();
    EXPECT_EQ(create, count) << all.toStdString();
    db::Query* q = sql->fraData->qryData;
    ASSERT_TRUE(q && q->Active() && q->FieldCount() == 1) << all.toStdString();
    EXPECT_EQ(q->Fields().at(0)->AsInteger(), 0);
}

// A transaction the user began with "begin tran", then the link is cut at the third batch. The
// box says the transaction is gone and comes with "処理を続行する" unticked; even when the user ticks
// it and agrees to connect again, the fourth batch is not run: its transaction is gone.
TEST_F(SessionLinkE2E, ATypedTransactionCutStopsTheScript)
{
    ExpectACutStopsTheScriptAfter(QStringLiteral("begin tran"), {}, false);
}

// The script window, "stop on error" off: a transaction the script began, then the link is cut
// at its third batch. The run stops there, the log says why, and nothing after the cut reaches
// the server on any link (no reconnect is even asked for): the rest would run without the
// transaction, outside any.
TEST_F(SessionLinkE2E, TheScriptWindowStopsAtALinkLostInsideTheTransaction)
{
    TestServer server(QStringList{demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 120000);
    ASSERT_TRUE(proxy.ok());
    ASSERT_TRUE(LogOn(proxy.port())) << errors.join("\n").toStdString();
    const QString path = work.path() + QStringLiteral("/cut.sql");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("begin tran\r\ngo\r\nselect * from dbo.Customers\r\ngo\r\nselect * from dbo.Products\r\ngo\r\n"
                "select * from dbo.Orders\r\ngo\r\nselect @@trancount\r\ngo\r\ncommit tran\r\n");
    }
    main.action(QStringLiteral("actViewScript"))->trigger();
    TfrmExecScript* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w);
    w->cmbDatabase->setCurrentIndex(w->cmbDatabase->findText(QStringLiteral("SalesDemo")));
    w->lstScript->clear();
    w->AddFiles({path});
    proxy.dropOnRequest(QStringLiteral("dbo.Products"));
    LinkUser user([](const QString&) { return true; });
    pressToolButton(w->actExec);
    QCoreApplication::processEvents();
    EXPECT_TRUE(proxy.dropped());
    const QStringList log = w->txtLog->Lines().ToStringList();
    const QString all = log.join("\n") + "\n===\n" + user.texts().join("\n---\n") + "\n===\n" + server.logWithStateReads();
    const QList<LinkLogged> sent = LinkStatements(server.logWithStateReads());
    EXPECT_EQ(LinkCount(sent, QStringLiteral("select * from dbo.Customers")), 1) << all.toStdString();
    for (const char* rest : {"select * from dbo.Orders", "select @@trancount", "commit tran"})
        EXPECT_EQ(LinkCount(sent, QString::fromLatin1(rest)), 0) << rest << "\n" << all.toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("《正常終了》")).size(), 2) << all.toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), ScriptLinkLostText()) << all.toStdString();
    EXPECT_TRUE(log.join("\n").contains(db::LostLinkText())) << all.toStdString();
    EXPECT_TRUE(user.texts().filter(db::TransactionLostText()).isEmpty()) << all.toStdString();
    main.close(); // before the server and the relay go
}

// The link is cut at the third of five batches; the user goes on and agrees to connect again,
// but the new link finds SalesDemo gone: the run stops with a box that names the database and
// the server's reason, and no later batch reaches either server (never in master).
TEST_F(SessionLinkE2E, AReconnectIntoAGoneDatabaseStopsTheScript)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    QTemporaryDir without;
    ASSERT_TRUE(CopyDemoWithout(without.path(), QStringLiteral("SalesDemo")));
    TestServer other({without.path()});
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    StallProxy proxy(server.port(), 120000);
    ASSERT_TRUE(proxy.ok());
    TfrmSQL* sql = OpenSqlWindow(proxy.port());
    ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();

    proxy.dropOnRequest(QStringLiteral("dbo.Products"));
    proxy.setUpstream(other.port());
    LinkUser user([](const QString&) { return true; });
    Run(sql, {QStringLiteral("set textsize 65536"), QStringLiteral("go"), QStringLiteral("select * from dbo.Customers"),
              QStringLiteral("go"), QStringLiteral("select * from dbo.Products"), QStringLiteral("go"),
              QStringLiteral("select * from dbo.Orders"), QStringLiteral("go"), QStringLiteral("select * from dbo.Customers")});
    EXPECT_TRUE(proxy.dropped());

    const QString all = user.texts().join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logText()
                        + "\n=== the new server\n" + other.logText();
    const QList<LinkLogged> first = LinkStatements(server.logText());
    const QList<LinkLogged> second = LinkStatements(other.logText());
    EXPECT_EQ(LinkCount(first, QStringLiteral("select * from dbo.Customers")), 1) << all.toStdString();
    EXPECT_EQ(LinkCount(first, QStringLiteral("select * from dbo.Orders")), 0) << all.toStdString();
    EXPECT_GE(LinkCount(second, QStringLiteral("use [SalesDemo]")), 1) << all.toStdString();
    for (const LinkLogged& s : second)
        EXPECT_FALSE(s.sql.contains(QStringLiteral("dbo.")) || s.sql.contains(QStringLiteral("textsize")))
            << "reached the new server: " << s.database.toStdString() << "> " << s.sql.toStdString();
    const QStringList refused = user.texts().filter(db::SessionDatabaseRefusedText(QStringLiteral("SalesDemo")));
    ASSERT_GE(refused.size(), 1) << all.toStdString();
    EXPECT_TRUE(refused.first().contains(QStringLiteral("Database 'SalesDemo' does not exist"))) << all.toStdString();
    for (const SeenBox& b : user.boxes)
        EXPECT_FALSE(b.ticked) << "came ticked: " << b.text.toStdString();
    main.close(); // before the server and the relays go
}

// A procedure that begins a transaction and does not commit it ("exec" of it in the SQL window),
// then the link is cut at the third batch: the transaction was the server's, so the run stops
// as after a typed "begin tran"; even when the user ticks "処理を続行する" and agrees to connect
// again, the fourth batch is not run.
TEST_F(SessionLinkE2E, ATransactionLeftOpenByAProcedureThenACutStopsTheScript)
{
    QTemporaryDir procs;
    QFile f(procs.filePath(QStringLiteral("procedures.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({ "rules": [ { "match": "exec dbo.OpenOrder", "transaction": "begin" } ] })");
    f.close();
    ExpectACutStopsTheScriptAfter(QStringLiteral("exec dbo.OpenOrder"), {f.fileName()}, true);
}

// SET IMPLICIT_TRANSACTIONS ON after a line comment that a CR ends, alone or in a list of options:
// the server reads the SET and the select after it begins a transaction there, so the session
// asks the server after it and a cut stops the run as after a typed "begin tran". The editor
// keeps lines, so the CR reaches the session as a line break, and the session takes the server's
// word in any case: this test does not depend on how the T-SQL tokens read a lone CR (the tests
// that do are named above SessionE2E.ImplicitTransactionsAfterACommentEndedByALoneCrAreTakenFromTheServer).
TEST_F(SessionLinkE2E, ImplicitTransactionsAfterACommentEndedByACrThenACutStopsTheScript)
{
    ExpectACutStopsTheScriptAfter(QStringLiteral("-- note\rSET IMPLICIT_TRANSACTIONS ON"), {}, false);
}

TEST_F(SessionLinkE2E, ImplicitTransactionsInAListOfOptionsThenACutStopsTheScript)
{
    ExpectACutStopsTheScriptAfter(QStringLiteral("SET NOCOUNT, IMPLICIT_TRANSACTIONS ON"), {}, true);
}

// A procedure called by its Japanese name alone as the batch's first statement begins a
// transaction and does not commit it: the session asks the server after the call, and a cut
// stops the run as after a typed "begin tran".
TEST_F(SessionLinkE2E, AProcedureCalledByItsJapaneseNameThenACutStopsTheScript)
{
    QTemporaryDir procs;
    QFile f(procs.filePath(QStringLiteral("procedures.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"({ "rules": [ { "match": "受注登録 1", "transaction": "begin" } ] })").toUtf8());
    f.close();
    ExpectACutStopsTheScriptAfter(QStringLiteral("受注登録 1"), {f.fileName()}, true);
}

// "use [tempdb]" typed and run with F5: the status bar and the window's database box show
// tempdb, the next run starts there, and after a cut the reconnect goes back to tempdb before
// the next statement runs, which runs there (never back in the log-on's SalesDemo).
TEST_F(SessionLinkE2E, ATypedUseMovesTheWindowAndTheReconnectFollows)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 120000);
    ASSERT_TRUE(proxy.ok());
    TfrmSQL* sql = OpenSqlWindow(proxy.port());
    ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();
    const QString inTempdb = QStringLiteral("127.0.0.1,%1 . tempdb に接続中").arg(proxy.port());

    LinkUser user([](const QString&) { return false; });
    RunByKey(sql, {QStringLiteral("use [tempdb]")});
    EXPECT_EQ(ConnectionPanel(), inTempdb);
    EXPECT_EQ(sql->cmbDatabase->currentText(), QStringLiteral("tempdb"));

    proxy.dropOnRequest(QStringLiteral("#cut"));
    RunByKey(sql, {QStringLiteral("create table #cut (id int)")});
    EXPECT_TRUE(proxy.dropped());
    RunByKey(sql, {QStringLiteral("create table #after (id int)")});

    const QString all = user.texts().join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logText();
    const QList<LinkLogged> sent = LinkStatements(server.logText());
    int first = 0, second = 0;
    for (const LinkLogged& s : sent) {
        if (s.sql == QStringLiteral("use [tempdb]") && first == 0)
            first = s.connection;
        if (s.sql == QStringLiteral("create table #after (id int)")) {
            second = s.connection;
            EXPECT_EQ(s.database, QStringLiteral("tempdb")) << all.toStdString();
        }
    }
    ASSERT_NE(second, 0) << all.toStdString();
    EXPECT_NE(first, second) << all.toStdString();
    // On the new link: back into tempdb before anything of the user's, never into SalesDemo.
    QStringList onNewLink;
    for (const LinkLogged& s : sent)
        if (s.connection == second && s.sql.startsWith(QStringLiteral("use ")))
            onNewLink << s.sql;
    ASSERT_FALSE(onNewLink.isEmpty()) << all.toStdString();
    EXPECT_EQ(onNewLink.first(), QStringLiteral("use [tempdb]")) << all.toStdString();
    EXPECT_FALSE(onNewLink.contains(QStringLiteral("use [SalesDemo]"))) << all.toStdString();
    EXPECT_EQ(ConnectionPanel(), inTempdb) << all.toStdString();
    EXPECT_EQ(sql->cmbDatabase->currentText(), QStringLiteral("tempdb"));
    saveGrab(&main, QStringLiteral("sql-window-after-typed-use"));
    EXPECT_EQ(user.texts().filter(QStringLiteral("接続し直して実行しますか")).size(), 1) << all.toStdString();
    main.close(); // before the server and the relay go
}

// A second SQL window opened while the link is lost, the question to connect again answered
// いいえ: the list of databases cannot be read, yet its box shows the session's database; once
// the first window's next statement connects again (はい) it still does, before any run of its own,
// and its drop-down, opened with a click, lists the server's databases again (read once), the
// session's database still shown.
TEST_F(SessionLinkE2E, AWindowOpenedWhileTheLinkIsLostShowsTheSessionsDatabaseAfterTheReconnect)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 120000);
    ASSERT_TRUE(proxy.ok());
    TfrmSQL* sql = OpenSqlWindow(proxy.port());
    ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();
    db::Connection* link = sql->OwnerSession()->dmSQLServer->Connection;
    LinkUser user([](const QString&) { return false; });

    proxy.dropOnRequest(QStringLiteral("dbo.Products"));
    Run(sql, {QStringLiteral("select * from dbo.Products")});
    ASSERT_TRUE(proxy.dropped());
    ASSERT_TRUE(link->Lost());

    bool agree = false; // いいえ while the window opens, はい at the next statement
    int asked = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++asked, agree; });
    main.action(QStringLiteral("actViewSQL"))->trigger();
    TfrmSQL* second = Child<TfrmSQL>();
    ASSERT_TRUE(second && second != sql);
    ASSERT_GE(asked, 1);
    EXPECT_TRUE(link->Lost());
    EXPECT_FALSE(user.texts().filter(db::LostLinkStateText()).isEmpty()) << user.texts().join("\n---\n").toStdString();
    EXPECT_EQ(second->cmbDatabase->currentText(), QStringLiteral("SalesDemo"));

    const int askedOpening = asked;
    agree = true;
    QApplication::setActiveWindow(&main);
    Run(sql, {QStringLiteral("select * from dbo.Customers")});
    const QString all = user.texts().join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logText();
    ASSERT_EQ(asked, askedOpening + 1) << all.toStdString();
    ASSERT_TRUE(link->Connected()) << all.toStdString();
    ASSERT_TRUE(sql->fraData->qryData->Active()) << all.toStdString();
    EXPECT_EQ(second->cmbDatabase->currentText(), QStringLiteral("SalesDemo")) << all.toStdString();
    saveGrab(&main, QStringLiteral("sql-window-opened-while-lost"));

    // The drop-down of the second window, opened and closed (Esc) twice: the list as the first
    // window read it while the link was up, read once more on this link.
    QStringList whole;
    for (int i = 0; i < sql->cmbDatabase->count(); ++i)
        whole << sql->cmbDatabase->itemText(i);
    ASSERT_GT(whole.size(), 1);
    ASSERT_TRUE(whole.contains(QStringLiteral("SalesDemo")));
    const QString listSql = catalog::DatabaseListSql(false);
    const int readBefore = LinkCount(LinkStatements(server.logText()), listSql);
    const qsizetype errorsBefore = errors.size();
    QApplication::setActiveWindow(second->window());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clickControl(second->cmbDatabase);
        QAbstractItemView* popup = second->cmbDatabase->view();
        ASSERT_TRUE(popup->isVisible());
        QStringList listed;
        for (int i = 0; i < popup->model()->rowCount(); ++i)
            listed << popup->model()->index(i, 0).data().toString();
        EXPECT_EQ(listed, whole) << (errors.join("\n") + server.logText()).toStdString();
        EXPECT_EQ(second->cmbDatabase->currentText(), QStringLiteral("SalesDemo"));
        if (round == 0)
            saveGrab(popup->window(), QStringLiteral("sql-window-opened-while-lost-list"));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(popup, &esc);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(second->cmbDatabase->currentText(), QStringLiteral("SalesDemo"));
    }
    EXPECT_EQ(LinkCount(LinkStatements(server.logText()), listSql), readBefore + 1) << server.logText().toStdString();
    EXPECT_EQ(errors.size(), errorsBefore) << errors.join("\n").toStdString();
    saveGrab(second, QStringLiteral("sql-window-opened-while-lost-after-list"));
    main.close(); // before the server and the relay go
    TdmSQLServer::SetReconnectHook(nullptr);
}

// コミット and ロールバック with AutoTran on while the server holds its answer: the windows stay
// painted, Esc stops the wait, and a box (the real one, answered by a click) says in full that
// the transaction's outcome is unknown and how to make sure; nothing says the commit failed. The
// link is given up and the next statement offers to connect again.
class EndTransactionEscape : public SessionLinkE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(EndTransactionEscape, EscapeStopsAHeldCommitOrRollback)
{
    const bool commit = GetParam();
    qvOption.AutoTran = true;
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 30000); // its end cuts a wait that nothing else stops
    ASSERT_TRUE(proxy.ok());
    TfrmObject* conn = LogOn(proxy.port());
    ASSERT_TRUE(conn) << errors.join("\n").toStdString() << server.logText().toStdString();
    db::Connection* link = conn->session()->dmSQLServer->Connection;
    ASSERT_TRUE(link->InTransaction());

    proxy.stallAfter(0); // the server's answer to what the driver sends next is held
    PaintsAndEscape user(&main, main.stsMain(), [&] { return proxy.stalled(); });
    user.grabName = commit ? QStringLiteral("session_commit_waiting") : QStringLiteral("session_rollback_waiting");
    QStringList shown; // the boxes: their texts; the box is seen and answered with a click on OK
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        shown << (box ? box->text() : w->windowTitle());
        saveGrab(w, commit ? QStringLiteral("session_commit_escape_box") : QStringLiteral("session_rollback_escape_box"));
        if (QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr)
            clickControl(ok);
        else
            w->close();
    });
    main.action(commit ? QStringLiteral("actDBCommit") : QStringLiteral("actDBRollback"))->trigger();

    EXPECT_TRUE(user.escapeSent);
    EXPECT_GE(user.paintsBeforeEscape, 3);
    EXPECT_EQ(user.statusAtEscape, EscapeHintText());
    // The box says the whole of it: the link given up, the outcome unknown, how to check.
    ASSERT_EQ(shown.size(), 1) << errors.join("\n").toStdString();
    EXPECT_EQ(shown[0], db::LostLinkText() + QStringLiteral("\n") + db::CommitUnansweredText(commit));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("select @@trancount")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("読み直して")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const QString status = main.stsMain()->panelText(2) + QStringLiteral("\n") + main.stsMain()->findChild<QLabel*>(QStringLiteral("stsPanel2"))->toolTip();
    EXPECT_FALSE(status.contains(QStringLiteral("できませんでした"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("結果は分かりません"))) << status.toStdString();
    saveGrab(&main, commit ? QStringLiteral("session_commit_after_escape") : QStringLiteral("session_rollback_after_escape"));
    EXPECT_TRUE(link->Lost());
    EXPECT_FALSE(link->InTransaction());
    main.close(); // before the server and the relay go
}

INSTANTIATE_TEST_SUITE_P(Session, EndTransactionEscape, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Commit" : "Rollback"; });

// The link cut once ファイル › コミット sent the commit of a transaction the user began: the box
// says the outcome is unknown, and so does the box of the next statement after the user agreed
// to connect again; neither says the changes were not committed. The statement is not run.
TEST_F(SessionLinkE2E, ACommitCutLeavesItsOutcomeUnknownAlsoAfterTheReconnect)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 120000);
    ASSERT_TRUE(proxy.ok());
    TfrmSQL* sql = OpenSqlWindow(proxy.port());
    ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();
    db::Connection* link = sql->OwnerSession()->dmSQLServer->Connection;
    LinkUser user([](const QString&) { return false; });
    Run(sql, {QStringLiteral("begin tran")});
    ASSERT_TRUE(link->TransactionOpen()) << errors.join("\n").toStdString();

    proxy.dropOnRequest(QStringLiteral("commit transaction"));
    QApplication::setActiveWindow(&main);
    chooseMenuItem(main.menuBar(), QStringLiteral("ファイル"), QStringLiteral("コミット"));
    ASSERT_TRUE(proxy.dropped());
    ASSERT_TRUE(link->Lost());
    Run(sql, {QStringLiteral("select * from dbo.Customers")});

    const QStringList seen = user.texts() + errors;
    const QString all = seen.join("\n---\n");
    const QStringList unknown = seen.filter(QStringLiteral("確定されたかどうかは分かりません"));
    ASSERT_EQ(unknown.size(), 2) << all.toStdString();
    EXPECT_TRUE(unknown[0].contains(db::CommitLinkLostText())) << all.toStdString();
    EXPECT_TRUE(unknown[1].startsWith(QStringLiteral("接続し直しました。"))) << all.toStdString();
    EXPECT_EQ(seen.filter(QStringLiteral("接続し直して実行しますか")).size(), 1) << all.toStdString();
    EXPECT_TRUE(seen.filter(QStringLiteral("確定されていません")).isEmpty()) << all.toStdString();
    EXPECT_EQ(LinkCount(LinkStatements(server.logText()), QStringLiteral("select * from dbo.Customers")), 0) << all.toStdString();
    main.close(); // before the server and the relay go
}

// The log-on while the server holds its answer: the main window stays painted, Esc stops the
// log-on, and the log-on's message says so; the program goes on without the connection.
TEST_F(SessionLinkE2E, EscapeStopsAHeldLogOn)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 30000);
    ASSERT_TRUE(proxy.ok());
    proxy.stallAfter(0);
    PaintsAndEscape user(&main, main.stsMain(), [&] { return proxy.stalled(); });
    // The log-on dialog that comes back after the failure is closed by the user.
    const auto savedRunModal = TfrmLogon::RunModal;
    int dialogs = 0;
    TfrmLogon::RunModal = [&](TfrmLogon&) { return ++dialogs, false; };
    TfrmObject* conn = LogOn(proxy.port());
    TfrmLogon::RunModal = savedRunModal;

    EXPECT_FALSE(conn);
    EXPECT_TRUE(user.escapeSent);
    EXPECT_GE(user.paintsBeforeEscape, 3);
    EXPECT_EQ(user.statusAtEscape, EscapeHintText());
    EXPECT_EQ(errors.filter(db::LogonCancelledText()).size(), 1) << errors.join("\n").toStdString();
    EXPECT_EQ(dialogs, 1);
    main.close();
}

// The reconnect after a cut while the server holds the new log-on's answer: the windows stay
// painted, Esc stops it, the box says so, and the next run connects again and runs.
TEST_F(SessionLinkE2E, EscapeStopsAHeldReconnect)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port(), 30000);
    ASSERT_TRUE(proxy.ok());
    TfrmSQL* sql = OpenSqlWindow(proxy.port());
    ASSERT_TRUE(sql) << errors.join("\n").toStdString() << server.logText().toStdString();
    db::Connection* link = sql->OwnerSession()->dmSQLServer->Connection;
    int offers = 0;
    TdmSQLServer::SetReconnectHook([&](const QString&) { return ++offers, true; });
    LinkUser user([](const QString&) { return false; });

    proxy.dropOnRequest(QStringLiteral("dbo.Products"));
    Run(sql, {QStringLiteral("select * from dbo.Products")});
    ASSERT_TRUE(proxy.dropped());
    ASSERT_TRUE(link->Lost());

    proxy.stallAfter(0);
    QApplication::setActiveWindow(&main); // back in the main window after the box
    {
        PaintsAndEscape esc(&main, main.stsMain(), [&] { return proxy.stalled(); });
        Run(sql, {QStringLiteral("select * from dbo.Customers")});
        EXPECT_TRUE(esc.escapeSent);
        EXPECT_GE(esc.paintsBeforeEscape, 3);
        EXPECT_EQ(esc.statusAtEscape, EscapeHintText());
    }
    EXPECT_EQ(offers, 1);
    const QString all = user.texts().join("\n---\n") + "\n===\n" + errors.join("\n");
    EXPECT_EQ(user.texts().filter(db::LogonCancelledText()).size(), 1) << all.toStdString();
    EXPECT_TRUE(link->Lost());

    Run(sql, {QStringLiteral("select * from dbo.Customers")});
    EXPECT_EQ(offers, 2);
    ASSERT_TRUE(sql->fraData->qryData->Active()) << all.toStdString();
    EXPECT_EQ(sql->fraData->qryData->RecordCount(), 5);
    main.close(); // before the server and the relay go
}
