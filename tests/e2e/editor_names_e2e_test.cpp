// The SQL window's editor colours a name in brackets as a name, end to end: logged on to the
// demo server, a statement typed into the SQL window with a quote inside a bracketed name and a
// string after it paints the name in the name colour and only the string in the string colour.
#include "editor/editor_fountain.h"
#include "editor/row_tokens.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "sql/sql_window.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct EditorNamesE2E : DefineWindowE2E {
    EditorNamesE2E() : DefineWindowE2E({}) {}
};

} // namespace

TEST_F(EditorNamesE2E, AQuoteInABracketedNameStartsNoString)
{
    main.show();
    QApplication::processEvents();
    main.action(QStringLiteral("actViewSQL"))->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql);
    TqvMemo* memo = sql->fraMemo->txtSQL;
    memo->setFocus();
    const QString typed = QStringLiteral("select [it's], 'x' from [a]]b]");
    for (QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &release);
    }
    ASSERT_EQ(memo->Lines().ToStringList().value(0), typed);
    saveGrab(sql, "sql_window_bracketed_names");

    auto parser = memo->ActiveFountain()->CreateParser();
    const TPaintRow row = PaintRowTokens(memo->InternalList(), 0, *parser, true);
    TEditorColors& colours = memo->View().Colors();
    QStringList strings, names;
    for (const TRowToken& t : row.Tokens) {
        const QString text = row.Text.mid(t.Start, t.Length);
        if (t.Color == &colours.Str())
            strings << text;
        if (text.startsWith(QLatin1Char('[')))
            names << text;
    }
    EXPECT_EQ(strings, QStringList{"'x'"});
    EXPECT_EQ(names, QStringList({"[it's]", "[a]]b]"}));
}
