#pragma once
// The set-up of the end-to-end tests of re-creates: SalesDemo's definition windows opened as the
// object list opens them, their source page chosen on its tab and given a text, and the server's
// log read back as statements.
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"
#include "key_apply_e2e_helper.h"

#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace qvtest {

class RecreateE2E : public KeyApplyE2E {
protected:
    explicit RecreateE2E(const QStringList& folders) : KeyApplyE2E(folders, true) {}

    template <class W>
    W* OpenIn(int type, const QString& name, const QString& table, qv::TOpenMode mode = qv::omDefine)
    {
        return OpenInMain<W>(type, "SalesDemo", "dbo", name, mode, table);
    }
    // The source page, chosen on its tab.
    static void ToSource(qv::TfrmDefine* w)
    {
        QTabBar* bar = w->pagObject->tabBar();
        Click(bar, bar->tabRect(w->pagObject->indexOf(w->tabSource)).center());
        if (w->pagObject->currentWidget() != w->tabSource) // a tab scrolled out of the bar's view
            w->pagObject->setCurrentWidget(w->tabSource);
    }
    // The source page holding `text`, as the user's edit.
    static void EditSource(qv::TfrmDefine* w, const QStringList& text)
    {
        ToSource(w);
        w->fraMemo->txtSQL->Lines().Assign(text);
        w->SetModified(true);
    }
    // The statements of the log from `from` on, one a string (the log's "[1] db> " prefix taken off).
    QStringList Statements(qsizetype from) const
    {
        QStringList out;
        for (QString piece : ("\n" + server.logText().mid(from)).split(QStringLiteral("\n[1] "), Qt::SkipEmptyParts)) {
            const qsizetype prompt = piece.indexOf(QStringLiteral("> "));
            const qsizetype lineEnd = piece.indexOf(u'\n');
            if (prompt >= 0 && (lineEnd < 0 || prompt < lineEnd))
                piece = piece.mid(prompt + 2);
            out << piece.trimmed();
        }
        return out;
    }
};

// Whether `want` appears in `sent` in that order (other statements between them allowed). A
// statement may also open a batch of several when `batchHead` is set.
inline ::testing::AssertionResult InOrder(const QStringList& sent, const QStringList& want, bool batchHead = false)
{
    qsizetype at = 0;
    for (const QString& w : want) {
        // A statement may come in one batch with its "use" line or its IF EXISTS guard before it,
        // and with the program's way back to the session's database after it.
        static const QRegularExpression wayBack(QStringLiteral("\n(use \\[[^\\]]*\\])$"));
        qsizetype found = -1;
        for (qsizetype i = at; i < sent.size() && found < 0; ++i) {
            QString s = sent.at(i);
            if (w != s && !w.endsWith(wayBack.match(s).captured(1)))
                s.remove(wayBack);
            if (s == w || s.endsWith(QLatin1Char('\n') + w) || (batchHead && s.startsWith(w + QLatin1Char('\n'))))
                found = i;
        }
        if (found < 0)
            return ::testing::AssertionFailure() << "missing after statement " << at << ":\n"
                                                 << w.toStdString() << "\n--- sent:\n"
                                                 << sent.join("\n---\n").toStdString();
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

} // namespace qvtest
