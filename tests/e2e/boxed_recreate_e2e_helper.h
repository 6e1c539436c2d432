#pragma once
// The set-up of the end-to-end tests that apply a re-create from a definition window and answer
// its real message boxes: the boxes noted by their text, the problems of a failure gathered, every
// box answered はい (or OK), and the server's raw log of one 作成.
#include "source_page_e2e_helper.h"
#include "connection/ddl_preview.h"
#include "services/options.h"
#include "sql/memo_frame.h"
#include "editor/sqlmemo/qvmemo.h"
#include "support/modal_helper.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace qvtest {

class BoxedRecreateE2E : public SourcePageE2E {
protected:
    using SourcePageE2E::SourcePageE2E;
    QStringList shown; // the real boxes, by their text

    void SetUp() override
    {
        SourcePageE2E::SetUp();
        qv::TfrmDefine::MessageHook = nullptr; // real message boxes
    }
    std::string Problems() const
    {
        return (shown.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }
    // Every real box of the apply noted and answered: はい where it asks, else OK.
    void AnswerEveryBox()
    {
        AnswerQuestion([](QMessageBox*) { return false; }, QMessageBox::Yes);
    }
    // The next box noted in `shown` and closed with Esc or OK, rendered as `grabAs` where one is
    // given. A box that stays open, or another modal window, is noted and closed.
    void CloseTheNextBox(bool escape, const QString& grabAs = {})
    {
        whenModal([this, escape, grabAs](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            if (!box) {
                shown << QString("(closed %1)").arg(m->metaObject()->className());
                m->close();
                return;
            }
            shown << box->text();
            if (!grabAs.isEmpty())
                saveGrab(box, grabAs);
            if (escape)
                pressKey(box, Qt::Key_Escape);
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            if (box->isVisible()) {
                shown << "(the box stayed open)";
                box->close();
            }
        });
    }
    // 作成 clicked, the box that refuses it (one with OK) noted in `shown` and closed with Esc or OK
    // (CloseTheNextBox); what the server received from the click on.
    QString ApplyAnsweringTheBox(qv::TfrmDefine* w, bool escape, const QString& grabAs = {})
    {
        shown.clear();
        CloseTheNextBox(escape, grabAs);
        const qsizetype from = server.rawLogText().size();
        ClickCompileButton(w);
        DropPendingModalAnswers();
        return server.rawLogText().mid(from);
    }
    // Noted in `shown` when Esc closed a question with はい and いいえ or something was sent meanwhile.
    static inline const QString kEscClosed = QStringLiteral("Esc closed the box or sent something");
    // Every real box noted: the question `isQuestion` picks answered with `answer` (Escape: the Esc
    // key first, which leaves it open with nothing sent, else kEscClosed is noted; then いいえ),
    // after `seen` ran on it; any other box answered はい where it asks, else OK.
    void AnswerQuestion(const std::function<bool(QMessageBox*)>& isQuestion, QMessageBox::StandardButton answer,
                        const std::function<void(QMessageBox*)>& seen = {})
    {
        whenModal([this, isQuestion, answer, seen](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                shown << QString("(closed %1)").arg(w->metaObject()->className());
                w->close();
                return;
            }
            shown << box->text();
            const bool question = isQuestion(box);
            if (question && seen)
                seen(box);
            if (question && answer == QMessageBox::Escape) {
                // A question with はい and いいえ takes no Esc: the box stays and nothing is sent
                // until it is answered; then いいえ.
                const qsizetype before = server.rawLogText().size();
                pressKey(box, Qt::Key_Escape);
                QCoreApplication::processEvents();
                if (!box->isVisible() || server.rawLogText().size() != before)
                    shown << kEscClosed;
                AnswerQuestion(isQuestion, answer, seen); // the next one
                if (box->isVisible())
                    box->button(QMessageBox::No)->click();
                return;
            }
            AnswerQuestion(isQuestion, answer, seen); // the next one
            if (QAbstractButton* b = box->button(question ? answer : QMessageBox::Yes))
                b->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->close();
        });
    }
    // The object opened from the main window in `mode`, its source page shown by a click on its
    // tab; null when it did not open or shows another page.
    template <class W = qv::TfrmDefine>
    W* OpenShowingSource(int type, const QString& database, const QString& schema, const QString& name,
                         qv::TOpenMode mode = qv::omDefine, const QString& table = {})
    {
        auto* w = OpenInMain<W>(type, database, schema, name, mode, table);
        if (!w)
            return nullptr;
        ShowSourcePage(w);
        return w->pagObject->currentWidget() == w->tabSource ? w : nullptr;
    }
    // SalesDemo's object opened from the main window on its source page; null when it did not open
    // or shows another page.
    qv::TfrmDefine* OpenOnSourcePage(int type, const QString& schema, const QString& name, const QString& table = {})
    {
        return OpenShowingSource(type, "SalesDemo", schema, name, qv::omSource, table);
    }
    // The box of the check before COMMIT among those shown, or "" when none came.
    QString LossBox() const;
    // After an apply that went through: no box of the check, the change taken; the window closed.
    void ExpectCommittedAndClose(qv::TfrmDefine* w)
    {
        EXPECT_TRUE(LossBox().isEmpty()) << Problems();
        EXPECT_FALSE(w->Modified()) << Problems();
        if (w->Modified())
            CloseWithoutApplying(w);
        else
            w->close();
    }
    // The server's log of an apply the check let through: both reads, then one COMMIT with no
    // ROLLBACK before it, and no error; the window closed with its change taken.
    void ExpectCheckedCommit(qv::TfrmDefine* w, const QString& log)
    {
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
        EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.indexOf("commit request")) << log.toStdString();
        EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        ExpectCommittedAndClose(w);
    }
    // The server's log of an apply the check rolled back: both reads, the ROLLBACK after the
    // second, no COMMIT; the window keeps the change. The check's box ("" when none came).
    QString ExpectCheckedRollback(qv::TfrmDefine* w, const QString& log)
    {
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.lastIndexOf("rollback request")) << log.toStdString();
        EXPECT_FALSE(log.contains("commit request")) << log.toStdString();
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";
        return LossBox();
    }
    // 作成 again after a run the check rolled back: both reads find the object as the re-create
    // leaves it, and the run commits, sent once; the window closed.
    void ExpectTheNextApplyCommits(qv::TfrmDefine* w) { ExpectCheckedCommit(w, Apply(w)); }
    // 作成 with the preview on, Esc pressed in the preview (its キャンセル clicked if Esc left it
    // open, and `escStayed` set); what the server received from the click on. `previewed`: the
    // preview's lines.
    QString ApplyEscapingPreview(qv::TfrmDefine* w, QStringList& previewed, bool& escStayed,
                                 const QString& grabAs = {})
    {
        const bool showDDL = qv::qvOption.ShowDDL;
        qv::qvOption.ShowDDL = true;
        escStayed = false;
        whenModal([&previewed, &escStayed, grabAs](QWidget* d) {
            auto* preview = qobject_cast<qv::TfrmDDLPreview*>(d);
            if (!preview) {
                d->close();
                return;
            }
            previewed = preview->txtLog->Lines().ToStringList();
            if (!grabAs.isEmpty())
                saveGrab(preview, grabAs);
            pressKey(preview, Qt::Key_Escape);
            escStayed = preview->isVisible();
            if (escStayed)
                clickWidget(preview->btnCancel, preview->btnCancel->rect().center());
        });
        const qsizetype from = server.rawLogText().size();
        ClickCompileButton(w);
        DropPendingModalAnswers();
        qv::qvOption.ShowDDL = showDDL;
        return server.rawLogText().mid(from);
    }
    // 作成 with the preview on and Esc pressed in it: the preview Esc closed holds each of
    // `previewed`, the server received none of `unsent` (in any letter case), and the window keeps
    // the name `name` and its edit. What the server received from the click on.
    QString ExpectEscInPreviewSendsNothing(qv::TfrmDefine* w, const QStringList& previewed, const QStringList& unsent,
                                           const QString& name, const QString& grabAs = {})
    {
        QStringList lines;
        bool stayed = false;
        const QString log = ApplyEscapingPreview(w, lines, stayed, grabAs);
        EXPECT_FALSE(stayed) << "the preview stayed open after Esc";
        const QString text = lines.join(u'\n');
        for (const QString& p : previewed)
            EXPECT_TRUE(text.contains(p)) << p.toStdString() << "\n" << text.toStdString();
        for (const QString& word : unsent)
            EXPECT_FALSE(log.contains(word, Qt::CaseInsensitive)) << word.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(w->txtName->text(), name);
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        return log;
    }
    // A part of the server's log with each statement's "[n] db> " prefix taken off.
    static QString WithoutPrompts(const QString& log)
    {
        QString out;
        for (QString line : log.split('\n')) {
            const qsizetype prompt = line.indexOf("> ");
            if (line.startsWith('[') && prompt > 0 && prompt < 40)
                line = line.mid(prompt + 2);
            out += line + '\n';
        }
        return out;
    }
    // The texts of `expected` appear in `log` in that order; none of `absent` appears.
    static void ExpectInOrder(const QString& log, const QStringList& expected, const QStringList& absent, const char* what)
    {
        qsizetype at = 0;
        for (const QString& e : expected) {
            const qsizetype found = log.indexOf(e, at);
            EXPECT_GE(found, 0) << what << ": " << e.toStdString() << " (in order)\n" << log.toStdString();
            if (found >= 0)
                at = found + e.size();
        }
        for (const QString& a : absent)
            EXPECT_FALSE(log.contains(a)) << what << ": " << a.toStdString() << "\n" << log.toStdString();
    }
    // 作成 with every box answered; what the server received from then on.
    QString Apply(qv::TfrmDefine* w)
    {
        return Apply(w, [this] { AnswerEveryBox(); });
    }
    // 作成 with the boxes answered as `answer` sets up (AnswerQuestion); what the server received
    // from then on.
    QString Apply(qv::TfrmDefine* w, const std::function<void()>& answer)
    {
        shown.clear();
        answer();
        const qsizetype from = server.rawLogText().size();
        ClickCompileButton(w);
        DropPendingModalAnswers();
        return server.rawLogText().mid(from);
    }
};

// The re-create tests with the source history on: before and after each apply saved under
// `history` without a dialog; the options put back after.
class HistoryRecreateE2E : public BoxedRecreateE2E {
protected:
    using BoxedRecreateE2E::BoxedRecreateE2E;
    qv::TqvOption saved = qv::qvOption;
    const QString history = work.path() + "/history";
    void SetUp() override
    {
        BoxedRecreateE2E::SetUp();
        SaveSourceHistoryInto(history);
    }
    void TearDown() override
    {
        qv::qvOption = saved; // before the main window stores its options
        BoxedRecreateE2E::TearDown();
    }
};

// The source page's script with a comment line of the user's in front of its CREATE.
inline void CommentInFrontOfSource(qv::TfrmDefine* w)
{
    ShowSourcePage(w);
    QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    const qsizetype create = lines.indexOf(QRegularExpression("\\s*create\\b.*", QRegularExpression::CaseInsensitiveOption));
    lines.insert(std::max<qsizetype>(create, 0), QStringLiteral("-- checked"));
    w->fraMemo->txtSQL->Lines().Assign(lines);
    w->SetModified(true);
}

// The box of the check before COMMIT that rolled a re-create back.
inline const QString kCheckLoss =
    QString::fromUtf8("再作成の結果が元のオブジェクトと一致しません。次のプロパティは再作成で失われるため、変更を取り消しました。");

inline QString BoxedRecreateE2E::LossBox() const
{
    for (const QString& text : shown)
        if (text.startsWith(kCheckLoss))
            return text;
    return QString();
}

// A table window's third column given the type bigint on its definition page (a change only a
// re-create makes).
inline void ThirdColumnToBigint(qv::TfrmDefine* w)
{
    auto* t = qobject_cast<qv::TfrmTable*>(w);
    ASSERT_TRUE(t);
    t->grdColumn->SetCells(qv::table::colType, 2, "bigint");
    t->grdColumnSetEditText(qv::table::colType, 2, "bigint");
    ASSERT_TRUE(t->IsRecreate());
}

// A click on the cell of the definition page's grid, its editor's text selected with Ctrl+A and
// `text` typed over it key by key.
inline void TypeIntoColumnCell(qv::TfrmTable* w, int col, int row, const QString& text)
{
    auto* g = w->grdColumn;
    // A row below the view is reached as the user reaches it: from the first row, key by key.
    if (!g->viewport()->rect().contains(g->CellRect(col, row))) {
        clickWidget(g->viewport(), g->CellRect(col, 1).center());
        for (int i = 0; i < 100 && g->Row() < row; ++i)
            pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Down);
        ASSERT_EQ(g->Row(), row);
        ASSERT_TRUE(g->viewport()->rect().contains(g->CellRect(col, row).center()));
    }
    clickWidget(g->viewport(), g->CellRect(col, row).center());
    const auto editor = [g]() -> QWidget* {
        return g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : nullptr;
    };
    if (!editor())
        pressKey(g, Qt::Key_F2);
    ASSERT_TRUE(editor());
    pressKey(editor(), Qt::Key_A, Qt::ControlModifier);
    TypeText(editor(), text);
}

} // namespace qvtest
