// The user-command editor opened from the main window's menu command, used with clicks and keys,
// its questions answered in their real boxes: the command the list highlights is the command
// shown and the one 削除 deletes; a command's SQL comes back as it was written; a file of a
// later version does not stop the editor from opening on the commands it can read.
#include "controls/inputs/inputs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/qvdoc.h"
#include "services/main_window_iface.h"
#include "sql/sql_window.h"
#include "sql/user_command_window.h"
#include "box_replies_helper.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>

using namespace qvtest;
using namespace qv;

namespace {

const QString Changed = QString::fromUtf8("情報が変更されています。登録しますか？");
const QString DeleteAsked = QString::fromUtf8("選択中のコマンドを削除しますか？");

struct UserCommandE2E : DefineWindowE2E {
    UserCommandE2E() : DefineWindowE2E(QStringList()) {}
    BoxReplies replies;
    QString dir;

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        dir = UserCommandDir();
        QDir(dir).removeRecursively();
    }
    void TearDown() override
    {
        QDir(dir).removeRecursively();
        DefineWindowE2E::TearDown();
    }
    void Write(const QString& name, int seq, const QString& sql)
    {
        UserCommand c;
        c.Name = name;
        c.Seq = seq;
        c.Sql = sql;
        WriteUserCommand(dir, c);
    }
    // Opens the editor with the main window's command and runs `inside` in it; then 終了.
    void Edit(const std::function<void(TfrmUserCommand&)>& inside)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<TfrmUserCommand*>(QApplication::activeModalWidget());
            if (!w)
                return;
            poll.stop();
            seen = true;
            inside(*w);
            if (w->isVisible())
                Click(*w, w->actExit);
        });
        poll.start();
        main.action("actToolCommandSetup")->trigger();
        EXPECT_TRUE(seen);
    }
    static void Click(TfrmUserCommand& w, QAction* a) { clickWidget(w.tolCommand->widgetForAction(a)); }
    static void ClickRow(TfrmUserCommand& w, int row)
    {
        clickWidget(w.lstCommand->viewport(), w.lstCommand->visualItemRect(w.lstCommand->item(row)).center());
    }
    static void Type(QWidget* target, const QString& text)
    {
        target->setFocus();
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }
    // F5 pressed on the object list of the shown main window: how often 最新の情報に更新 ran.
    int ReloadsByF5()
    {
        int reloads = 0;
        const auto counted = QObject::connect(main.action("mnuReload"), &QAction::triggered, [&reloads] { ++reloads; });
        main.show();
        QApplication::setActiveWindow(&main);
        conn->lstObject->setFocus();
        pressKey(conn->lstObject, Qt::Key_F5);
        QObject::disconnect(counted);
        return reloads;
    }
    static QStringList Highlighted(const TfrmUserCommand& w)
    {
        QStringList out;
        for (QListWidgetItem* item : w.lstCommand->selectedItems())
            out << item->text();
        return out;
    }
};

} // namespace

// The second command edited, the first clicked, the question answered with キャンセル or Esc:
// the second stays highlighted with its fields, and 削除 → はい deletes the second, not the first.
TEST_F(UserCommandE2E, CancelledSwitchKeepsTheShownCommandHighlightedAndDeleted)
{
    for (const QString& cancel : {QString::fromUtf8("キャンセル"), QString()}) {
        SCOPED_TRACE(cancel.isEmpty() ? "Esc" : "キャンセル");
        Write("first", 1, "select 1");
        Write("second", 2, "select 2");
        replies.texts.clear();
        replies.Expect(Changed, cancel);
        replies.Expect(DeleteAsked, QString::fromUtf8("はい(&Y)"));
        QStringList highlighted, after;
        QString shown;
        Edit([&](TfrmUserCommand& w) {
            ClickRow(w, 1);
            Type(w.txtSQL, " -- edited");
            ClickRow(w, 0);
            highlighted = Highlighted(w);
            shown = w.txtName->text();
            Click(w, w.actDelete);
            for (int i = 0; i < w.lstCommand->count(); ++i)
                after << w.lstCommand->item(i)->text();
        });
        EXPECT_EQ(replies.texts, QStringList({Changed, DeleteAsked}));
        EXPECT_EQ(highlighted, QStringList({"second"}));
        EXPECT_EQ(shown, "second");
        EXPECT_TRUE(QFile::exists(UserCommandFile(dir, "first")));
        EXPECT_FALSE(QFile::exists(UserCommandFile(dir, "second")));
        EXPECT_EQ(after, QStringList({"first"}));
        QDir(dir).removeRecursively();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A command typed in the editor and added comes back, in the file and in the editor, with the
// SQL it was given: one line stays one line, two stay two.
TEST_F(UserCommandE2E, SqlComesBackAsItWasTyped)
{
    struct Case {
        const char* name;
        QStringList keys; // text typed, Enter between the pieces
        QString sql;
    } cases[] = {
        {"one", {"select 1"}, "select 1"},
        {"two", {"select 1", "from t"}, "select 1\r\nfrom t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir).removeRecursively(); // the editor opens empty
        Edit([&](TfrmUserCommand& w) {
            Type(w.txtName, c.name);
            for (qsizetype i = 0; i < c.keys.size(); ++i) {
                if (i > 0)
                    pressKey(w.txtSQL, Qt::Key_Return);
                Type(w.txtSQL, c.keys.at(i));
            }
            Click(w, w.actAdd);
        });
        EXPECT_EQ(ReadUserCommand(UserCommandFile(dir, c.name)).Sql, c.sql);
        // The editor holds the text as typed, without a line break after its last line.
        QString shown;
        Edit([&](TfrmUserCommand& w) { shown = w.txtSQL->Lines().GetTextStr(); });
        EXPECT_EQ(shown, c.sql);
    }
    // A one-line command edited at its end and saved with 保存 stays one line.
    QDir(dir).removeRecursively();
    Write("edited", 1, "select 1");
    Edit([&](TfrmUserCommand& w) {
        w.txtSQL->setFocus();
        pressKey(w.txtSQL, Qt::Key_End);
        Type(w.txtSQL, " where 1 = 1");
        Click(w, w.actSave);
    });
    EXPECT_EQ(ReadUserCommand(UserCommandFile(dir, "edited")).Sql, "select 1 where 1 = 1");
    QString shown;
    Edit([&](TfrmUserCommand& w) { shown = w.txtSQL->Lines().GetTextStr(); });
    EXPECT_EQ(shown, "select 1 where 1 = 1");
    // Typed at the very end of the text (Ctrl+End), a word goes on the command's one line.
    Edit([&](TfrmUserCommand& w) {
        w.txtSQL->setFocus();
        pressKey(w.txtSQL, Qt::Key_End, Qt::ControlModifier);
        Type(w.txtSQL, " and 2 = 2");
        Click(w, w.actSave);
    });
    EXPECT_EQ(ReadUserCommand(UserCommandFile(dir, "edited")).Sql, "select 1 where 1 = 1 and 2 = 2");
    EXPECT_TRUE(replies.texts.isEmpty()) << replies.texts.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A file of a later version listed first: the editor opens on the first command it can read,
// without a word; choosing the refused file says why.
TEST_F(UserCommandE2E, LaterVersionListedFirstDoesNotStopTheOpening)
{
    Write("b", 1, "select 1");
    QFile v3(dir + "a.cmd");
    ASSERT_TRUE(v3.open(QIODevice::WriteOnly));
    v3.write("<QVDOC QVDOC-VERSION=\"3\"><USERCMD SEQ=\"0\" SQL=\"x\"/></QVDOC>");
    v3.close();
    QStringList listed, highlighted, errorsAtOpening;
    QString shown, sql;
    Edit([&](TfrmUserCommand& w) {
        for (int i = 0; i < w.lstCommand->count(); ++i)
            listed << w.lstCommand->item(i)->text();
        highlighted = Highlighted(w);
        shown = w.txtName->text();
        sql = w.txtSQL->Lines().ToStringList().join("\r\n");
        errorsAtOpening = errors;
        ClickRow(w, 0);
    });
    EXPECT_EQ(listed, QStringList({"a", "b"}));
    EXPECT_TRUE(errorsAtOpening.isEmpty()) << errorsAtOpening.join("\n").toStdString();
    EXPECT_EQ(highlighted, QStringList({"b"}));
    EXPECT_EQ(shown, "b");
    EXPECT_EQ(sql, "select 1");
    EXPECT_EQ(errors, QStringList({QvDocVersionMessage()}));
}

// A key the program or another command already binds is refused when the command is added: the
// box says so, nothing is written, and the key goes on running its command. A free key is taken.
TEST_F(UserCommandE2E, AKeyAlreadyBoundIsRefusedAndKeepsRunningItsCommand)
{
    const QString taken = QString::fromUtf8("同じショートカットが既に存在しています。");
    UserCommand other;
    other.Name = "other";
    other.Seq = 1;
    other.ShortCut = ShortCutToCode(QKeySequence(Qt::Key_F7));
    other.Sql = "select 'other'";
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        bool refused;
    } cases[] = {
        {"F5cmd", Qt::Key_F5, Qt::NoModifier, true},          // 最新の情報に更新 / the SQL window's run
        {"CtrlJcmd", Qt::Key_J, Qt::ControlModifier, true},    // SQLリファレンス
        {"F7cmd", Qt::Key_F7, Qt::NoModifier, true},           // the other command's key
        // keys a kind of window takes for itself, none of them open
        {"F2cmd", Qt::Key_F2, Qt::NoModifier, true},                      // the object list's rename
        {"PageCmd", Qt::Key_PageDown, Qt::ControlModifier, true},          // every window's next page
        {"HomeCmd", Qt::Key_Home, Qt::NoModifier, true},                   // the editor's line start
        {"InsCmd", Qt::Key_Insert, Qt::NoModifier, true},                  // the data grid's new record
        {"free", Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir).removeRecursively();
        WriteUserCommand(dir, other);
        main.SetCommandList();
        replies.texts.clear();
        if (c.refused) {
            replies.Expect(taken, "OK");
            replies.Expect(Changed, QString::fromUtf8("いいえ(&N)")); // 終了 with the refused command unsaved
        }
        Edit([&](TfrmUserCommand& w) {
            ClickRow(w, 0); // the other command shown, then a new one typed over it
            w.txtName->selectAll();
            Type(w.txtName, c.name);
            w.hotCommand->setFocus();
            w.hotCommand->clear();
            pressKey(w.hotCommand, c.key, c.mods);
            Type(w.txtSQL, " -- typed");
            Click(w, w.actAdd);
        });
        EXPECT_EQ(replies.texts, c.refused ? QStringList({taken, Changed}) : QStringList()) << replies.texts.join("\n").toStdString();
        EXPECT_EQ(QFile::exists(UserCommandFile(dir, c.name)), !c.refused);
    }
    // The refused keys still run the program's commands.
    EXPECT_EQ(ReloadsByF5(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// Commands written before with keys the program binds (or an earlier command took) do not take
// them from the program: their menu entries show no key and F5 goes on reloading the object list;
// a free key stays the command's.
TEST_F(UserCommandE2E, AStoredCommandDoesNotTakeAKeyAlreadyBound)
{
    struct Case {
        const char* name;
        QKeySequence key;
        bool bound; // the menu entry gets the key
    } cases[] = {
        {"a_F5cmd", QKeySequence(Qt::Key_F5), false},
        {"b_CtrlJcmd", QKeySequence(Qt::CTRL | Qt::Key_J), false},
        {"c_free", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), true},
        {"d_sameAsFree", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), false},
    };
    int seq = 0;
    for (const Case& c : cases) {
        UserCommand cmd;
        cmd.Name = c.name;
        cmd.Seq = ++seq;
        cmd.ShortCut = ShortCutToCode(c.key);
        cmd.Sql = "select 'uc' as x";
        WriteUserCommand(dir, cmd);
    }
    main.SetCommandList();
    QMap<QString, QKeySequence> shown;
    for (QAction* a : main.menu("mnuCommandMenu")->actions())
        if (a->property("qvCommandItem").toBool())
            shown.insert(a->text(), a->shortcut());
    for (const Case& c : cases)
        EXPECT_EQ(shown.value(c.name), c.bound ? c.key : QKeySequence()) << c.name;
    EXPECT_EQ(ReloadsByF5(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// With no SQL window open, a user command cannot take a key the SQL window takes for itself (its
// F5, its editor's Home): typed in the editor the key is refused with the box, stored in a file
// written before it is left off the menu; and the key in the SQL window opened after does the
// window's work, never the command's: the server gets the window's SQL and not the command's.
TEST_F(UserCommandE2E, AKeyTheSqlWindowTakesIsRefusedWhileNoSqlWindowIsOpen)
{
    const QString taken = QString::fromUtf8("同じショートカットが既に存在しています。");
    const QString windowSql = "select 'sqlwin' as x";
    const struct {
        const char* name;
        int key;
        const char* typedAfter; // typed after the key, before F5 runs the text ("": the key ran it)
        bool stored;
    } cases[] = {
        {"F5 typed in the editor", Qt::Key_F5, "", false},
        {"F5 stored before", Qt::Key_F5, "", true},
        {"Home typed in the editor", Qt::Key_Home, "/*h*/", false},
        {"Home stored before", Qt::Key_Home, "/*h*/", true},
    };
    main.resize(1100, 800);
    main.show();
    QApplication::setActiveWindow(&main);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir).removeRecursively();
        QFile::remove(unmatched);
        replies.texts.clear();
        ASSERT_EQ(Child<TfrmSQL>(), nullptr);
        if (c.stored) {
            UserCommand cmd;
            cmd.Name = "keycmd";
            cmd.Seq = 1;
            cmd.ShortCut = ShortCutToCode(QKeySequence(c.key));
            cmd.Sql = "select 'uc' as x";
            WriteUserCommand(dir, cmd);
            main.SetCommandList();
        } else {
            replies.Expect(taken, "OK");
            replies.Expect(Changed, QString::fromUtf8("いいえ(&N)")); // 終了 with the refused command unsaved
            Edit([&](TfrmUserCommand& w) {
                Type(w.txtName, "keycmd");
                w.hotCommand->setFocus();
                pressKey(w.hotCommand, c.key);
                Type(w.txtSQL, "select 'uc' as x");
                if (const QString to = qEnvironmentVariable("QORVEL_RENDER_DIR"); !to.isEmpty())
                    w.grab().save(to + "/user_command_key.png");
                Click(w, w.actAdd);
            });
            EXPECT_EQ(replies.texts, QStringList({taken, Changed})) << replies.texts.join("\n").toStdString();
            EXPECT_FALSE(QFile::exists(UserCommandFile(dir, "keycmd")));
        }
        for (QAction* a : main.menu("mnuCommandMenu")->actions())
            if (a->property("qvCommandItem").toBool())
                EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
        // The SQL window opened now.
        main.action("actViewSQL")->trigger();
        TfrmSQL* sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql);
        QApplication::setActiveWindow(&main); // the main window's shortcuts are live, as for a user
        sql->txtSQL->setFocus();
        Type(sql->txtSQL, windowSql);
        pressKey(sql->txtSQL, c.key);
        if (*c.typedAfter) {
            Type(sql->txtSQL, c.typedAfter);
            pressKey(sql->txtSQL, Qt::Key_F5);
        }
        const QString received = Unmatched();
        EXPECT_TRUE(received.contains(c.typedAfter + windowSql)) << received.toStdString();
        EXPECT_FALSE(received.contains("select 'uc' as x")) << received.toStdString();
        sql->txtSQL->SetModified(false);
        main.CloseActiveChild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
