// A cancelled edit in a definition window changes nothing, end to end on the demo server: the
// window opened in the main window, its cells and fields driven by real mouse and key events,
// the boxes real message boxes answered by an event. A cell editor or a text field left with Esc
// gives back what it held, 作成 then finds no change, 終了 asks nothing, and the server receives
// no statement that changes anything.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/inputs/inputs.h"
#include "tables/define_frame.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DefineCancelE2E : DefineWindowE2E {
    DefineCancelE2E() : DefineWindowE2E({}) {}
    QStringList shown; // the real boxes, by their text

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        // The boxes of the definition windows are real message boxes here.
        TfrmDefine::MessageHook = nullptr;
        main.resize(1280, 900);
        main.show();
        QApplication::setActiveWindow(&main);
    }
    std::string Failures() const
    {
        return (shown.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString();
    }
    TfrmTable* OpenTable(const QString& name)
    {
        QWidget* w = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", name, omDefine, false, 0, QString());
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<TfrmTable*>(w);
    }
    // The next real box is noted and answered with `button`.
    void Answer(QMessageBox::StandardButton button) { AnswerNextBox(shown, button); }
    static void Mouse(QWidget* target, QEvent::Type type, QPoint at)
    {
        QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    // Clicks the tool button of the action.
    static void Click(TfrmDefine* w, QAction* action)
    {
        auto* button = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(action));
        ASSERT_TRUE(button);
        const QPoint at = button->rect().center();
        Mouse(button, QEvent::MouseButtonPress, at);
        Mouse(button, QEvent::MouseButtonRelease, at);
    }
    // Types the text key by key into the widget.
    static void Type(QWidget* target, const QString& text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }
    // A click on the cell; returns its editor once it shows.
    static QWidget* ClickCell(TqvStringGrid* g, int col, int row)
    {
        const QPoint at = g->CellRect(col, row).center();
        Mouse(g->viewport(), QEvent::MouseButtonPress, at);
        Mouse(g->viewport(), QEvent::MouseButtonRelease, at);
        QElapsedTimer wait;
        wait.start();
        while ((!g->InplaceEditor() || !g->InplaceEditor()->isVisible()) && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return g->InplaceEditor();
    }
    static QList<QStringList> Cells(const TqvStringGrid* g)
    {
        QList<QStringList> rows;
        for (int r = 0; r < g->RowCount(); ++r)
            rows << g->Rows(r);
        return rows;
    }
    // What the server received since `from` that changes something.
    QStringList Changes(qsizetype from) const
    {
        QStringList out;
        for (const QString& line : server.logText().mid(from).split('\n'))
            for (const char* word : {"ALTER ", "DROP ", "CREATE ", "sp_rename", "sp_addextendedproperty",
                                     "sp_updateextendedproperty", "commit request"})
                if (line.contains(QLatin1String(word), Qt::CaseInsensitive))
                    out << line;
        return out;
    }
    // 作成 finds nothing to do (an unchanged window keeps it off; its apply then says so), then
    // 終了: the window closes without a question.
    void ApplyFindsNothingAndCloses(TfrmDefine* w)
    {
        shown.clear();
        EXPECT_FALSE(w->actCompile->isEnabled());
        Answer(QMessageBox::Ok);
        w->Compile();
        EXPECT_EQ(shown, QStringList{QString::fromUtf8("変更箇所が見つかりませんでした。")}) << Failures();
        EXPECT_FALSE(w->Modified());
        shown.clear();
        QPointer<TfrmDefine> gone = w;
        Answer(QMessageBox::No); // a close question, if one came, applies nothing
        Click(w, w->actExit);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isEmpty()) << Failures(); // no close question: nothing is changed
        EXPECT_FALSE(gone);
        DropPendingModalAnswers();
    }
};

} // namespace

// The 型 cell of Rank double-clicked (a step to the next type of its list) and left with Esc;
// then 作成 and 終了. The key column keeps its type, no column changes, nothing is asked.
TEST_F(DefineCancelE2E, EscInTheTypeCellChangesNoColumn)
{
    TfrmTable* w = OpenTable("Customers");
    ASSERT_TRUE(w) << Failures();
    TqvStringGrid* g = w->grdColumn;
    const int rank = 6;
    ASSERT_EQ(g->Cells(table::colName, rank), "Rank");
    const QList<QStringList> loaded = Cells(g);
    const qsizetype from = server.logText().size();

    QWidget* editor = ClickCell(g, table::colType, rank);
    ASSERT_TRUE(editor && editor->isVisible());
    const QPoint inside = editor->rect().center() - QPoint(editor->width() / 4, 0);
    Mouse(editor, QEvent::MouseButtonDblClick, inside);
    Mouse(editor, QEvent::MouseButtonRelease, inside);
    pressKey(editor, Qt::Key_Escape);
    EXPECT_EQ(Cells(g), loaded);

    ApplyFindsNothingAndCloses(w);
    EXPECT_EQ(Changes(from), QStringList()) << Failures();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Typed texts left with Esc: a type typed over Rank's (whose pick clears the collation and the
// mask of a character column), a name typed into the empty last row (which adds a row), a
// default typed over one; each Esc gives the grid back as loaded and the window unmodified.
TEST_F(DefineCancelE2E, EscAfterTypingPutsTheGridBack)
{
    TfrmTable* w = OpenTable("Customers");
    ASSERT_TRUE(w) << Failures();
    TqvStringGrid* g = w->grdColumn;
    const QList<QStringList> loaded = Cells(g);
    const qsizetype from = server.logText().size();
    struct Case {
        const char* what;
        int col;
        int row; // -1: the empty last row
        const char* typed;
    };
    const Case cases[] = {
        {"type over a character column", table::colType, 3, "int"},
        {"name in the last row", table::colName, -1, "Extra"},
        {"default", table::colDefault, 6, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = c.row < 0 ? g->RowCount() - 1 : c.row;
        QWidget* editor = ClickCell(g, c.col, row);
        ASSERT_TRUE(editor && editor->isVisible());
        static_cast<QLineEdit*>(editor)->selectAll();
        Type(editor, QString::fromLatin1(c.typed));
        ASSERT_NE(Cells(g), loaded);
        EXPECT_TRUE(w->Modified());
        pressKey(editor, Qt::Key_Escape);
        EXPECT_EQ(Cells(g), loaded);
        EXPECT_FALSE(w->Modified());
    }
    // A text field: the table comment typed into and left with Esc.
    TqvStrEdit* comment = w->txtComment;
    const QString before = comment->text();
    comment->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(comment->hasFocus());
    Type(comment, QStringLiteral("typed"));
    ASSERT_NE(comment->text(), before);
    pressKey(comment, Qt::Key_Escape);
    EXPECT_EQ(comment->text(), before);
    EXPECT_FALSE(w->Modified());

    ApplyFindsNothingAndCloses(w);
    EXPECT_EQ(Changes(from), QStringList()) << Failures();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
