// The script window inside the main window runs a file as its bytes say, through unixODBC and
// FreeTDS against the demo: a file the SQL window saved in UTF-8 with its mark while the option
// says SHIFT-JIS reaches the server as its characters, and a file with bytes that decode to no
// character is sent only after the question before it is answered はい.
#include "define_window_e2e_helper.h"

#include "services/options.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/textcodec.h"
#include "sql/exec_script.h"
#include "sql/exec_script_window.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/test_state.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

using namespace qvtest;
using namespace qv;

namespace {

class ScriptFileEncodingE2E : public DefineWindowE2E {
protected:
    ScriptFileEncodingE2E() : DefineWindowE2E({}) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        qvOption.Encoding = 0; // SHIFT-JIS
        TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int) { boxes << text; };
        TfrmExecScript::AskHook = [this](QWidget*, const QString&, bool* removeCompleted, bool* stopOnError) {
            *removeCompleted = true;
            *stopOnError = false;
            return int(IDYES);
        };
        main.resize(1280, 860);
        main.show();
        QApplication::setActiveWindow(&main);
    }
    void TearDown() override
    {
        RestoreHooks();
        qvOption.Encoding = m_encoding;
        DefineWindowE2E::TearDown();
    }
    // The script window from the main window's 表示 command, on SalesDemo, with `files` to run.
    TfrmExecScript* ScriptWindow(const QStringList& files)
    {
        main.action(QStringLiteral("actViewScript"))->trigger();
        TfrmExecScript* w = Child<TfrmExecScript>();
        if (!w)
            return nullptr;
        w->cmbDatabase->setCurrentIndex(w->cmbDatabase->findText(QStringLiteral("SalesDemo")));
        w->lstScript->clear();
        w->AddFiles(files);
        return w;
    }
    QStringList LogLines(TfrmExecScript* w) const { return w->txtLog->Lines().ToStringList(); }

private:
    int m_encoding = qvOption.Encoding;
};

QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

} // namespace

// The SQL window saves the two inserts; SHIFT-JIS cannot hold them and its question's default
// button writes UTF-8 with its mark. The script window sends both batches as typed: the server's
// log holds the exact characters, and each batch ends 《正常終了》.
TEST_F(ScriptFileEncodingE2E, AFileTheSqlWindowSavedInUtf8WithItsMarkRunsAsItsCharactersUnderShiftJis)
{
    const QString first = QString::fromUtf8("insert into edb.dbo.sj (id, v) values (1, N'〜 − ¥ 😀')");
    const QString second = QString::fromUtf8("insert into edb.dbo.sj (id, v) values (2, N'～ － ￥ ①')");
    const QString third = QString::fromUtf8("insert into edb.dbo.sj (id, v) values (3, N'— ‖ ¢ £ ¬ ‾ Ⅰ ㈱ 髙 﨑 𠮷 か\u3099')");
    const QString path = work.path() + "/script1.sql";
    main.action(QStringLiteral("actViewSQL"))->trigger();
    TfrmSQL* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << boxes.join("\n").toStdString();
    TfrmSQL::SaveDialogHook = [&](QWidget*, const QString&, int& filter) {
        filter = 1;
        return path;
    };
    QStringList noted;
    TfrmSQL::MessageHook = [&](QWidget*, const QString& text, int, const QString&, bool*) { noted << text; };
    sql->txtSQL->Lines().Assign({first, "go", second, "go", third, "go"});
    sql->txtSQL->SetModified(true);
    QString question;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (question.isEmpty())
            question = box->text();
        pressKey(box, Qt::Key_Return); // the default button
    });
    answer.start();
    clickWidget(sql->tolOption->widgetForAction(sql->actSave));
    answer.stop();
    ASSERT_TRUE(question.contains(QStringLiteral("は SHIFT-JIS では書けません。"))) << question.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_EQ(saved.readAll(), "\xEF\xBB\xBF" + (QStringList{first, "go", second, "go", third, "go"}.join("\r\n") + "\r\n").toUtf8());

    TfrmExecScript* w = ScriptWindow({path});
    ASSERT_TRUE(w) << boxes.join("\n").toStdString();
    const qsizetype mark = server.logText().size();
    pressToolButton(w->actExec);
    const QString sent = server.logText().mid(mark);
    for (const QString& statement : {first, second, third})
        EXPECT_TRUE(sent.contains(statement)) << statement.toStdString() << "\n---\n" << sent.toStdString();
    EXPECT_FALSE(sent.contains(QChar(0xFFFD))) << sent.toStdString();
    EXPECT_EQ(LogLines(w), (QStringList{"", "スクリプト実行 [ " + path + " ]", "《正常終了》", "《正常終了》", "《正常終了》"}))
        << LogLines(w).join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList{"スクリプトの実行を終了しました。"});
    EXPECT_TRUE(w->RunList().isEmpty());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Three files in the run list, the second a SHIFT-JIS file whose third line holds bytes that
// decode to no character. The question before it names the file and the line; it must be
// answered with a button (Esc does nothing) and いいえ is its default: Enter or いいえ leave the file
// unsent, its header says so, the files around it run and it alone stays in the list. はい sends it
// with those bytes as U+FFFD.
TEST_F(ScriptFileEncodingE2E, AFileWithBytesThatDoNotDecodeIsAskedAboutBeforeItIsSent)
{
    const QString a = WriteBytes(work.path() + "/a.sql", "select * from dbo.Customers\r\n");
    const QString b = WriteBytes(work.path() + "/b.sql", "select * from dbo.Products\r\ngo\r\ninsert into edb.dbo.sj (id, v) values (4, N'"
                                                             + QByteArray::fromHex("8540") + "')\r\n");
    const QString c = WriteBytes(work.path() + "/c.sql", "insert into edb.dbo.sj (id, v) values (5, N'" +
                                                             TextEncoding::get(TextEncoding::Ansi).encode(QString::fromUtf8("髙")) + "')\r\n");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());
    const QString replaced = QString::fromUtf8("insert into edb.dbo.sj (id, v) values (4, N'\uFFFD@')");
    const QString asked = QStringLiteral("ファイル \"%1\" の 3 行目から、SHIFT-JIS として読めないバイトがあります。\n"
                                         "読めない部分は置き換えて送られます。このファイルを実行しますか？")
                              .arg(b);
    const struct {
        const char* what;
        QMessageBox::StandardButton click; // NoButton: Esc, which the box does not take, then Enter
        bool sent;
    } cases[] = {{"Esc, then Enter", QMessageBox::NoButton, false}, {"いいえ", QMessageBox::No, false}, {"はい", QMessageBox::Yes, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        boxes.clear();
        TfrmExecScript* w = ScriptWindow({a, b, c});
        ASSERT_TRUE(w) << boxes.join("\n").toStdString();
        QStringList seen;
        bool defaultIsNo = false, stayedAfterEsc = false;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            seen << box->text();
            defaultIsNo = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
            if (k.click != QMessageBox::NoButton) {
                clickWidget(box->button(k.click));
                return;
            }
            saveGrab(box, "script_runner_undecodable_question");
            pressKey(box, Qt::Key_Escape);
            stayedAfterEsc = box->isVisible();
            pressKey(box, Qt::Key_Return);
        });
        const qsizetype mark = server.logText().size();
        pressToolButton(w->actExec);
        const QString sent = server.logText().mid(mark);
        EXPECT_EQ(seen, QStringList{asked});
        EXPECT_TRUE(defaultIsNo);
        EXPECT_EQ(stayedAfterEsc, k.click == QMessageBox::NoButton);
        EXPECT_TRUE(sent.contains("select * from dbo.Customers")) << sent.toStdString();
        EXPECT_TRUE(sent.contains(QString::fromUtf8("insert into edb.dbo.sj (id, v) values (5, N'髙')"))) << sent.toStdString();
        EXPECT_EQ(sent.contains("select * from dbo.Products"), k.sent) << sent.toStdString();
        EXPECT_EQ(sent.contains(replaced), k.sent) << sent.toStdString();
        const QStringList log = LogLines(w);
        const qsizetype header = log.indexOf("スクリプト実行 [ " + b + " ]");
        ASSERT_GE(header, 0) << log.join("\n").toStdString();
        if (k.sent) {
            EXPECT_EQ(log.mid(header + 1, 2), (QStringList{"《正常終了》", "《正常終了》"})) << log.join("\n").toStdString();
            EXPECT_TRUE(w->RunList().isEmpty());
        } else {
            EXPECT_EQ(log.value(header + 1), ScriptFileNotRunText()) << log.join("\n").toStdString();
            EXPECT_EQ(w->RunList(), QStringList{b});
        }
        EXPECT_TRUE(log.contains("スクリプト実行 [ " + c + " ]")) << log.join("\n").toStdString();
        EXPECT_EQ(boxes, QStringList{"スクリプトの実行を終了しました。"});
        if (!k.sent)
            saveGrab(w, "script_runner_file_not_run");
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
