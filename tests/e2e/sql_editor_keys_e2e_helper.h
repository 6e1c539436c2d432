#pragma once
// The SQL window's editor driven as the user drives it: keys sent where the application sends
// them, a text typed key by key, F5 on what the editor holds, and what the completion list shows.
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>
#include <exception>

namespace qvtest {

// A press and its release, the release left out when the press closed the widget.
inline void SendKeyTo(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// The lines put in the editor as typed and F5 pressed there; what the run throws goes to `errors`.
inline void RunInSqlEditor(qv::TfrmSQL* w, const QStringList& lines, QStringList& errors)
{
    w->txtSQL->Lines().Assign(lines);
    w->txtSQL->SetModified(true);
    w->txtSQL->setFocus();
    try {
        pressKey(w->txtSQL, Qt::Key_F5);
    } catch (const std::exception& e) {
        errors << QString::fromUtf8(e.what());
    }
}

// Typing into the editor `memo` with its completion list.
struct MemoKeys {
    qv::TqvMemo* memo = nullptr;

    // Where a key goes: the focused control; the open list or the editor when the platform
    // reports no focus.
    QWidget* target() const
    {
        if (QWidget* f = QApplication::focusWidget())
            return f;
        if (memo->CodeAssist && memo->CodeAssist->isVisible())
            return memo->CodeAssist;
        return memo;
    }
    void type(const QString& text) const
    {
        for (QChar c : text) {
            int k = c.toUpper().unicode();
            if (c == u' ')
                k = Qt::Key_Space;
            SendKeyTo(target(), k, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
        }
    }
    // A fresh editor, the text typed key by key.
    void typeFresh(const QString& text) const
    {
        memo->CloseCodeAssist();
        memo->Lines().Assign({QString()});
        memo->SetRowCol(0, 0);
        memo->setFocus();
        type(text);
    }
    QString line0() const { return memo->Lines().Count() ? memo->Lines().ToStringList().value(0) : QString(); }
    QStringList listed() const
    {
        QStringList out;
        if (memo->CodeAssist && memo->CodeAssist->isVisible())
            for (int i = 0; i < memo->CodeAssist->topLevelItemCount(); ++i)
                out << memo->CodeAssist->topLevelItem(i)->text(0);
        return out;
    }
};

} // namespace qvtest
