#pragma once
// The set-up of the end-to-end tests that change a key or a unique index through its definition
// window: the main window shown at a size that holds the window, the execution window's
// questions answered Yes, a run stopped at an error closed as the user would (its log kept in
// closer.log), real mouse clicks on lists and buttons, and the server log of one apply.
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "services/object_types.h"
#include "support/exec_window_closer.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "define_window_e2e_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace qvtest {

class KeyApplyE2E : public DefineWindowE2E {
protected:
    using DefineWindowE2E::DefineWindowE2E;

    ExecWindowCloser closer{ExecWindowCloser::Questions::AnsweredYes};

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        main.resize(1280, 900);
        main.show();
        QApplication::setActiveWindow(&main);
    }
    // After the test's own: its window closed without applying (CloseWithoutApplying).
    void TearDown() override
    {
        closer.stop();
        DefineWindowE2E::TearDown();
        DropPendingModalAnswers();
    }
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes.join("\n") + "\n" + Unmatched() + "\n" + closer.log.join("\n")).toStdString();
    }
    // A definition window of SalesDemo's dbo schema opened as the object list opens it.
    template <class W>
    W* OpenDefinition(int type, const QString& name, const QString& table)
    {
        return OpenInMain<W>(type, "SalesDemo", "dbo", name, qv::omDefine, table);
    }
    static void Click(QWidget* target, QPoint at)
    {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
    }
    // A click on the list's entry called name (the selection becomes that entry alone).
    static bool ClickEntry(QListWidget* list, const QString& name)
    {
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        list->scrollToItem(found.first());
        Click(list->viewport(), list->visualItemRect(found.first()).center());
        return found.first()->isSelected();
    }
    static void ClickButton(QAbstractButton* b) { Click(b, b->rect().center()); }
    // The next modal window: a message box has its text noted in shown (its picture saved under
    // grab, where one is given) and is answered with a click on OK or, with escape, with Esc;
    // any other window is closed.
    static void AnswerNextBoxOkOrEsc(QStringList& shown, bool escape, const char* grab = nullptr)
    {
        whenModal([&shown, escape, grab](QWidget* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (!box) {
                d->close();
                return;
            }
            if (grab)
                saveGrab(box, grab);
            shown << box->text();
            if (escape)
                pressKey(box, Qt::Key_Escape);
            else
                ClickButton(box->button(QMessageBox::Ok));
        });
    }
    // 作成 on the window's tool bar; returns when the run has ended.
    template <class W>
    static void ClickCompile(W* w)
    {
        auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actCompile));
        ASSERT_TRUE(button && button->isEnabled());
        ClickButton(button);
        qv::TfrmDDLExec::WaitProc();
    }
    // 作成 clicked (ClickCompile) on a run that meets no error and no statement the fixtures do not
    // answer; the server's log from `from` on.
    template <class W>
    QString CompileCleanly(W* w, qsizetype from)
    {
        ClickCompile(w);
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
        return server.logText().mid(from);
    }
    // The statements the server logged since `from` hold `read` once, before the run's
    // transaction begins (read before anything is sent, not remembered from an earlier run).
    void ExpectReadOnceBeforeTheRun(qsizetype from, const QString& read) const
    {
        const QString sent = server.logText().mid(from);
        EXPECT_EQ(sent.count(read), 1) << read.toStdString() << "\n" << sent.toStdString();
        EXPECT_LT(sent.indexOf(read), sent.indexOf("[1] begin transaction request")) << sent.toStdString();
    }
    // The run of an apply as the server logged it: from its transaction's begin up to the
    // window's reload (reloadMark: the first line the reload sends; by default its first prepared
    // read, which goes without a "use" in the database the session is in), or to the end of the log.
    QString Run(qsizetype from, const QString& reloadMark = QStringLiteral("[1] procedure call sp_prepexec\n")) const
    {
        const QString log = server.logText().mid(from);
        const qsizetype begin = log.indexOf("[1] begin transaction request\n");
        if (begin < 0)
            return QString();
        const qsizetype reload = log.indexOf(reloadMark, begin);
        return log.mid(begin, reload < 0 ? -1 : reload - begin);
    }
};

// KeyApplyE2E whose tear-down first closes the test's window of type W left open, without
// applying (no question left open).
template <class W>
class WindowApplyE2E : public KeyApplyE2E {
protected:
    using KeyApplyE2E::KeyApplyE2E;
    void TearDown() override
    {
        if (W* w = this->template Child<W>())
            this->CloseWithoutApplying(w);
        KeyApplyE2E::TearDown();
    }
};

} // namespace qvtest
