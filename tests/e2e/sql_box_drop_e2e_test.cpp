// A database dropped through the program leaves the SQL windows' database boxes, end to end
// through FreeTDS against the TDS test server (database names compared by case, as under a
// case-sensitive collation). A SQL window shows X; X is dropped from the database list (削除, the
// real question answered by a click) or by a `drop database` the user runs in a second
// SQL window. The box that showed X then shows the database the server has the session in, its
// list no longer offers X, and its next run starts there without a "use" of X. A box that shows
// another database (X's case-only twin among them) keeps it. いいえ in the question changes nothing
// (Esc does not close a question of はい and いいえ alone).
#include "admin/backup/dblist_window.h"
#include "tools_e2e_helper.h"

#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "sql/exec_script_window.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

using namespace qv;

namespace {

struct DroppedName {
    const char* label; // the test's name
    QString name;      // the database dropped
    QString twin;      // a database another SQL window shows, which stays; empty: none
};

QString Bracketed(const QString& name) { return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']'; }

QStringList Offered(const TfrmSQL* w)
{
    QStringList out;
    for (int i = 0; i < w->cmbDatabase->count(); ++i)
        out << w->cmbDatabase->itemText(i);
    return out;
}

struct SqlBoxDropE2E : qvtest::ToolsE2E, ::testing::WithParamInterface<DroppedName> {
    SqlBoxDropE2E() : ToolsE2E({QStringLiteral("e2e/fixtures/sql_box_drop")}, {QStringLiteral("--case-sensitive-names")}) {}

    const QString x = GetParam().name;
    TfrmSQL* shows = nullptr; // the window whose box shows x
    TfrmSQL* twin = nullptr;  // the window whose box shows x's twin

    QString Connected(const QString& database) const
    {
        return QStringLiteral("127.0.0.1,%1 . %2 に接続中").arg(QString::number(server.port()), database);
    }
    TfrmSQL* OpenSql()
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        return Child<TfrmSQL>();
    }
    void Run(TfrmSQL* w, const QString& text)
    {
        w->activateWindow();
        w->txtSQL->Lines().Assign(QStringList{text});
        w->txtSQL->SetModified(true);
        w->txtSQL->setFocus();
        qvtest::pressKey(w->txtSQL, Qt::Key_F5);
    }
    // Events are handled until `done` holds; the cap only catches a hang.
    static bool WaitFor(const std::function<bool()>& done)
    {
        const QDeadlineTimer cap(30000);
        while (!done() && !cap.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }
    // The user goes into x in one SQL window and, where the case has one, into x's twin in another.
    void ShowXAndItsTwin()
    {
        shows = OpenSql();
        ASSERT_TRUE(shows) << Faults().toStdString();
        Run(shows, QStringLiteral("use ") + Bracketed(x));
        ASSERT_EQ(Current(), x) << Faults().toStdString();
        ASSERT_EQ(shows->cmbDatabase->currentText(), x);
        ASSERT_TRUE(Offered(shows).contains(x));
        if (GetParam().twin.isEmpty())
            return;
        twin = OpenSql();
        ASSERT_TRUE(twin && twin != shows) << Faults().toStdString();
        Run(twin, QStringLiteral("use ") + Bracketed(GetParam().twin));
        ASSERT_EQ(Current(), GetParam().twin) << Faults().toStdString();
        ASSERT_EQ(twin->cmbDatabase->currentText(), GetParam().twin);
        ASSERT_EQ(shows->cmbDatabase->currentText(), x); // another window's "use" leaves the box alone
    }
    // After the drop of x: every box that showed x shows where the server has the session, no box
    // offers x, the twin's box keeps the twin, and the status bar says the session's database.
    void ExpectXGone(const QString& sessionIn)
    {
        ASSERT_EQ(Current(), sessionIn) << Faults().toStdString();
        EXPECT_TRUE(WaitFor([&] { return shows->cmbDatabase->currentText() == sessionIn; }))
            << shows->cmbDatabase->currentText().toStdString() << Faults().toStdString();
        for (TfrmSQL* w : Children<TfrmSQL>())
            EXPECT_FALSE(Offered(w).contains(x)) << Offered(w).join(" | ").toStdString();
        if (twin) {
            EXPECT_EQ(twin->cmbDatabase->currentText(), GetParam().twin);
            EXPECT_TRUE(Offered(twin).contains(GetParam().twin));
        }
        EXPECT_EQ(main.stsMain()->panelText(0), Connected(sessionIn));
        EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
        EXPECT_TRUE(qv::DroppedErrors().isEmpty()) << Faults().toStdString();
        Shot(shows, QStringLiteral("sql_box_after_drop_") + QLatin1String(GetParam().label));
    }
    // The window that showed x runs from the session's database: no "use" of x reaches the server.
    void ExpectTheNextRunStartsIn(const QString& sessionIn)
    {
        const qsizetype next = LogSize();
        Run(shows, QStringLiteral("select @@trancount"));
        const QStringList sent = SentSince(next);
        EXPECT_EQ(sent.value(0), sessionIn + QStringLiteral("> use ") + Bracketed(sessionIn)) << sent.join("\n").toStdString();
        for (const QString& s : sent)
            EXPECT_FALSE(s.contains(QStringLiteral("use ") + Bracketed(x))) << sent.join("\n").toStdString();
        EXPECT_EQ(Current(), sessionIn);
        EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
        if (twin) {
            // The twin's window still runs in the twin.
            const qsizetype mark = LogSize();
            Run(twin, QStringLiteral("select @@trancount"));
            EXPECT_EQ(SentSince(mark).value(0), sessionIn + QStringLiteral("> use ") + Bracketed(GetParam().twin))
                << SentSince(mark).join("\n").toStdString();
            EXPECT_EQ(Current(), GetParam().twin);
        }
    }
    template <class T>
    QList<T*> Children()
    {
        QList<T*> out;
        for (QWidget* w : main.MDIChildren())
            if (auto* t = qobject_cast<T*>(w))
                out << t;
        return out;
    }
};

} // namespace

// 削除 in the database list: いいえ in the question leaves every box and list as it was; はい drops x
// from master, and the boxes follow.
TEST_P(SqlBoxDropE2E, TheDatabaseListsDropLeavesTheBoxesThatShowedIt)
{
    ShowXAndItsTwin();
    main.action(QStringLiteral("actAdminDatabase"))->trigger();
    auto* list = Child<TfrmDbList>();
    ASSERT_TRUE(list) << Faults().toStdString();
    list->resize(900, 500);
    list->show();
    QCoreApplication::processEvents();
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->lstDataBase->topLevelItemCount() && !item; ++i)
        if (list->lstDataBase->topLevelItem(i)->text(0) == x) // exactly: the twin is listed too
            item = list->lstDataBase->topLevelItem(i);
    ASSERT_TRUE(item) << Faults().toStdString();
    list->lstDataBase->scrollToItem(item);
    qvtest::clickWidget(list->lstDataBase->viewport(), list->lstDataBase->visualItemRect(item).center());
    ASSERT_EQ(list->lstDataBase->selectedItems(), QList<QTreeWidgetItem*>{item});
    list->UpdateActions();
    ASSERT_TRUE(list->actDelete->isEnabled());
    const QString sessionBefore = Current();

    // Esc: a question of はい and いいえ alone stays up; いいえ then sends nothing and moves nothing.
    watch.texts.clear();
    qsizetype mark = LogSize();
    bool stayedUp = false;
    WithModal<qv::CheckMessageDialog>([&] { qvtest::pressToolButton(list->actDelete); },
                                      [&](qv::CheckMessageDialog& box) {
                                          QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                          QApplication::sendEvent(&box, &esc);
                                          QCoreApplication::processEvents();
                                          stayedUp = box.isVisible();
                                          qvtest::answerBox(&box, QString::fromUtf8("いいえ(&N)"));
                                      });
    QCoreApplication::processEvents();
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(watch.texts, QStringList{QString::fromUtf8("データベースを削除しますか？")});
    EXPECT_TRUE(SentSince(mark).isEmpty()) << SentSince(mark).join("\n").toStdString();
    EXPECT_EQ(shows->cmbDatabase->currentText(), x);
    EXPECT_TRUE(Offered(shows).contains(x));
    EXPECT_EQ(Current(), sessionBefore);

    // はい: the drop goes from master, where the session stays.
    watch.press[QString::fromUtf8("データベースを削除しますか？")] = QString::fromUtf8("はい(&Y)");
    watch.texts.clear();
    mark = LogSize();
    qvtest::pressToolButton(list->actDelete);
    QCoreApplication::processEvents();
    const QStringList sent = SentSince(mark);
    const QString drop = sessionBefore + QStringLiteral("> use [master]\ndrop database ") + Bracketed(x);
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QString& s) { return s.startsWith(drop); }))
        << sent.join("\n").toStdString();
    EXPECT_EQ(watch.texts.value(1), QString::fromUtf8("データベースが削除されました。")) << Faults().toStdString();
    // The session goes back where it was unless that is the database dropped (by any case).
    const QString sessionIn =
        sessionBefore.compare(x, Qt::CaseInsensitive) == 0 ? QStringLiteral("master") : sessionBefore;
    ExpectXGone(sessionIn);
    ExpectTheNextRunStartsIn(sessionIn);
    ExpectNoUnanswered();
}

// The user drops x with a statement of a second SQL window, which runs in master: the SQL window
// and the script window that showed x follow as after the database list's drop.
TEST_P(SqlBoxDropE2E, ADropTypedInAnotherSqlWindowLeavesTheBoxThatShowedIt)
{
    ShowXAndItsTwin();
    // A script window whose box the user set to x with the arrow keys.
    main.action(QStringLiteral("actViewScript"))->trigger();
    auto* script = Child<TfrmExecScript>();
    ASSERT_TRUE(script) << Faults().toStdString();
    script->cmbDatabase->setFocus();
    for (int i = 0; i < script->cmbDatabase->count() && script->cmbDatabase->currentText() != x; ++i)
        qvtest::pressKey(script->cmbDatabase, i == 0 ? Qt::Key_Home : Qt::Key_Down);
    ASSERT_EQ(script->cmbDatabase->currentText(), x);
    TfrmSQL* dropper = OpenSql();
    ASSERT_TRUE(dropper && dropper != shows && dropper != twin) << Faults().toStdString();
    ASSERT_EQ(dropper->cmbDatabase->currentText(), "master");
    const qsizetype mark = LogSize();
    Run(dropper, QStringLiteral("drop database ") + Bracketed(x));
    const QStringList sent = SentSince(mark);
    EXPECT_TRUE(sent.contains(QStringLiteral("master> drop database ") + Bracketed(x))) << sent.join("\n").toStdString();
    EXPECT_EQ(dropper->cmbDatabase->currentText(), "master");
    ExpectXGone(QStringLiteral("master"));
    EXPECT_TRUE(WaitFor([&] { return script->cmbDatabase->currentText() == "master"; }))
        << script->cmbDatabase->currentText().toStdString();
    for (int i = 0; i < script->cmbDatabase->count(); ++i)
        EXPECT_NE(script->cmbDatabase->itemText(i), x);
    ExpectTheNextRunStartsIn(QStringLiteral("master"));
    ExpectNoUnanswered();
}

INSTANTIATE_TEST_SUITE_P(
    Names, SqlBoxDropE2E,
    ::testing::Values(DroppedName{"LeadingBlank", QStringLiteral(" Sales"), QStringLiteral("Sales")},
                      DroppedName{"CaseTwin", QStringLiteral("sales"), QStringLiteral("Sales")},
                      DroppedName{"Dot", QStringLiteral("d.b"), QString()},
                      DroppedName{"Bracket", QStringLiteral("b]r"), QString()},
                      DroppedName{"Apostrophe", QStringLiteral("x'y"), QString()},
                      DroppedName{"DoubleQuote", QStringLiteral("q\"q"), QString()},
                      DroppedName{"PercentOne", QStringLiteral("%1"), QString()},
                      DroppedName{"Japanese", QString::fromUtf8("販売"), QString()}),
    [](const ::testing::TestParamInfo<DroppedName>& info) { return std::string(info.param.label); });
