// The user-command editor opened from the main window's menu command, used with clicks and keys,
// its questions answered in their real boxes: the command the list highlights is the command
// shown and the one 削除 deletes; a command's SQL comes back as it was written; a file of a
// later version does not stop the editor from opening on the commands it can read.
#include "controls/inputs/inputs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/qvdoc.h"
#include "sql/user_command_window.h"
#include "box_replies_helper.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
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
