#pragma once
// What the end-to-end tests of the definition windows do on a window's source page and its boxes
// the way a user does: the page shown by a click on its tab, a line of the script edited with
// real keys, 作成 clicked on the tool bar, and the next real message box noted and answered.
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "define_window_e2e_helper.h"
#include "platform/db/connection.h"
#include "services/options.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace qvtest {

// The source page by a click on its tab.
inline void ShowSourcePage(qv::TfrmDefine* w)
{
    QTabBar* tabs = w->pagObject->tabBar();
    clickWidget(tabs, tabs->tabRect(w->pagObject->indexOf(w->tabSource)).center());
}

// `text` typed into the editor, a line break as Return.
inline void TypeText(QWidget* editor, const QString& text)
{
    for (const QChar ch : text) {
        if (ch == u'\n')
            pressKey(editor, Qt::Key_Return);
        else
            pressKey(editor, ch.unicode() < 128 ? QChar(ch.toUpper()).unicode() : 0, Qt::NoModifier, QString(ch));
    }
}

// In the source page's editor: the caret to the end of the line that holds `marker`, `back`
// characters to the left, `erase` of them taken out with Backspace, then `text` typed.
inline void EditScriptLine(qv::TfrmDefine* w, const QString& marker, int back, int erase, const QString& text)
{
    QWidget* editor = w->fraMemo->txtSQL;
    editor->setFocus();
    const QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    qsizetype row = 0;
    while (row < lines.size() && !lines.at(row).contains(marker))
        ++row;
    ASSERT_LT(row, lines.size()) << marker.toStdString() << "\n" << lines.join("\n").toStdString();
    pressKey(editor, Qt::Key_Home, Qt::ControlModifier);
    for (qsizetype i = 0; i < row; ++i)
        pressKey(editor, Qt::Key_Down);
    pressKey(editor, Qt::Key_End);
    for (int i = 0; i < back; ++i)
        pressKey(editor, Qt::Key_Left);
    for (int i = 0; i < erase; ++i)
        pressKey(editor, Qt::Key_Backspace);
    TypeText(editor, text);
}

// In the source page's editor, the first `from` of the line `line` typed over as `to` (as
// EditScriptLine: the caret after it, `from` taken out with Backspace, `to` typed).
inline void TypeOver(qv::TfrmDefine* w, const QString& line, const QString& from, const QString& to)
{
    const qsizetype at = line.indexOf(from);
    ASSERT_GE(at, 0) << from.toStdString() << " in " << line.toStdString();
    EditScriptLine(w, line, int(line.size() - at - from.size()), int(from.size()), to);
}

// The source page's text with `from` replaced by `to`, as the user's edit.
inline void ReplaceInSource(qv::TfrmDefine* w, const QString& from, const QString& to)
{
    QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    ASSERT_TRUE(text.contains(from)) << text.toStdString();
    w->fraMemo->txtSQL->Lines().SetTextStr(text.replace(from, to));
    w->SetModified(true);
    w->UpdateActions();
}

// 作成 clicked on the window's tool bar; returns when the run is over.
inline void ClickCompileButton(qv::TfrmDefine* w)
{
    auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actCompile));
    ASSERT_TRUE(button && button->isEnabled());
    clickWidget(button, button->rect().center());
    qv::TfrmDDLExec::WaitProc();
    QCoreApplication::processEvents();
}

// The next real box is noted in `shown` by its text and answered with `button` (closed when it
// has no such button); another modal window is closed.
inline void AnswerNextBox(QStringList& shown, QMessageBox::StandardButton button)
{
    whenModal([&shown, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            w->close();
            return;
        }
        shown << box->text();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->close();
    });
}

// The fixture of a definition window's end-to-end test on a fixture folder whose answers come
// before the demo's: the execution window's questions answered Yes, automatic transactions off
// with no transaction left open by the log-on, the main window shown. At the end a definition
// window that still holds a change is closed without applying it, and the options put back.
class SourcePageE2E : public DefineWindowE2E {
protected:
    explicit SourcePageE2E(const QString& folder) : DefineWindowE2E({folder}, true) {}
    explicit SourcePageE2E(const QStringList& folders, const QStringList& serverArgs = {})
        : DefineWindowE2E(folders, true, serverArgs)
    {
    }
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        qv::qvOption.AutoTran = false;
        qv::db::Connection* connection = conn->session()->dmSQLServer->Connection;
        if (connection->InTransaction())
            connection->Commit();
        main.resize(1280, 900);
        main.show();
        QApplication::setActiveWindow(&main);
    }
    void TearDown() override
    {
        for (QWidget* c : main.MDIChildren())
            if (auto* w = qobject_cast<qv::TfrmDefine*>(c); w && w->Modified())
                CloseWithoutApplying(w);
        qv::qvOption.AutoTran = m_savedAutoTran;
        DefineWindowE2E::TearDown();
        DropPendingModalAnswers();
    }

    ExecWindowCloser exec{ExecWindowCloser::Questions::AnsweredYes, &boxes};

private:
    bool m_savedAutoTran = qv::qvOption.AutoTran;
};

} // namespace qvtest
