// The SQL window's editor as a user drives it: a large script opened through the window's open
// command, block comments in the comment colour, and a new window inside the main window.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "shell/main_window.h"
#include "services/editor_settings.h"
#include "services/options.h"
#include "shell/editor_commands.h"
#include "sqltext/format_option.h"
#include "sqltext/sql_formatter.h"
#include "connection/object_session.h"
#include "connection/dm_sqlserver.h"
#include "editor/editor_fountain.h"
#include "editor/editor_strings.h"
#include "editor/row_text.h"
#include "editor/screen_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/scripted_session.h"
#include "platform/registry.h"
#include "platform/textcodec.h"
#include "sql/sql_history.h"
#include "editor/search/search_dialogs.h"
#include "support/hook_table.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

// What the format command widens a selection to, computed on the whole text: from the start of
// the line (lines ended by CR LF) that holds the selection's start, to the selection's end.
struct SelRange {
    int start = 0;
    int length = 0;
};
SelRange WidenToLineStart(const QString& text, int start, int length)
{
    const int p = start > 0 ? int(text.lastIndexOf(QStringLiteral("\r\n"), start - 1)) : -1;
    const int lineStart = p < 0 ? 0 : qMin(p + 2, start);
    return {lineStart, length + start - lineStart};
}

struct SqlWindowProduct : qvtest::SqlWindowFixture {
    void SetUp() override
    {
        SqlWindowFixture::SetUp();
        qvOption.Encoding = 2;
        TfrmSQL::MessageHook = [](QWidget*, const QString& text, int, const QString&, bool*) {
            ADD_FAILURE() << text.toStdString();
        };
    }
    void TearDown() override { SqlWindowFixture::TearDown(); }
    // An SQL window on the fixture's session in the main window's area, shown at the first
    // start's size.
    TfrmSQL* OpenInMain(TfrmMain& main)
    {
        main.resize(1024, 720);
        main.show();
        auto* sql = new TfrmSQL(&owner);
        main.AddChildWindow(sql);
        QApplication::processEvents();
        return sql;
    }
    // script in the window's editor with the caret at its start, the editor focused in the
    // active main window and drawn once, as a user sees it before a command.
    static void ShowScript(TfrmMain& main, TqvMemo* memo, const QString& script)
    {
        memo->Lines().SetTextStr(script);
        memo->SetRowCol(0, 0);
        memo->setFocus();
        QApplication::setActiveWindow(&main);
        QApplication::processEvents();
        memo->grab();
    }
    // Undo brings before back whole, redo after, and undo before again.
    static void ExpectUndoRedoUndo(TqvMemo* memo, const QString& before, const QString& after)
    {
        memo->Undo();
        EXPECT_EQ(memo->Lines().GetTextStr(), before);
        memo->Redo();
        EXPECT_EQ(memo->Lines().GetTextStr(), after);
        memo->Undo();
        EXPECT_EQ(memo->Lines().GetTextStr(), before);
    }
    // The main window's format command (実行 → 整形) when it is there and on, else null.
    static QAction* FormatCommand(TfrmMain& main)
    {
        QAction* format = main.action(QStringLiteral("actEditFormat"));
        return format && format->isEnabled() ? format : nullptr;
    }
};

void key(QWidget* w, int k, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

// A generated T-SQL script of about `bytes` bytes in UTF-8; answers its line count.
int WriteScript(const QString& path, qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 256);
    int lines = 0;
    for (int i = 0; out.size() < bytes; ++i) {
        out += "select o.name, o.object_id, N'顧客" + QByteArray::number(i) + "' as c from sys.objects o -- row\r\n";
        out += "/* block " + QByteArray::number(i) + " */ update t set x = x + 1 where id = " + QByteArray::number(i) + "\r\n";
        out += "go\r\n";
        lines += 3;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return -1;
    return lines;
}

// The pixels of the comment colour of the settings (0x008000: green 128, with a few of tolerance
// for the edges of the glyphs) in the band of the editor's shown row Row (below the ruler), in a
// shot of window W.
int CommentPixelsInRow(QWidget& w, const QImage& shot, TqvMemo* memo, int row)
{
    const QColor comment(0, 128, 0);
    const QRect text = QRect(memo->viewport()->mapTo(&w, QPoint(0, 0)), memo->viewport()->size());
    const int rowHeight = memo->RowHeight();
    int n = 0;
    const int top = text.top() + memo->TopMargin();
    for (int y = top + row * rowHeight; y < top + (row + 1) * rowHeight && y < text.bottom(); ++y)
        for (int x = text.left() + memo->LeftMargin(); x < text.right(); ++x) {
            const QColor c = shot.pixelColor(x * shot.width() / w.width(), y * shot.height() / w.height());
            if (std::abs(c.red() - comment.red()) < 40 && std::abs(c.green() - comment.green()) < 40
                && std::abs(c.blue() - comment.blue()) < 40)
                ++n;
        }
    return n;
}

} // namespace

TEST_F(SqlWindowProduct, OpensALargeScriptInOneUpdateAndStaysResponsive)
{
    const QString path = work.filePath("large.sql");
    const int lines = WriteScript(path, 5 * 1024 * 1024);
    ASSERT_GT(lines, 0);
    TfrmSQL w(&owner);
    w.show();
    int changes = 0, moves = 0;
    auto* memo = w.fraMemo->txtSQL;
    const auto change = memo->OnChange;
    const auto move = memo->OnCaretMoved;
    memo->OnChange = [&, change](TEditor* e) {
        ++changes;
        change(e);
    };
    memo->OnCaretMoved = [&, move](TEditor* e) {
        ++moves;
        move(e);
    };
    TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
    w.actOpenExecute();

    EXPECT_EQ(memo->Lines().Count(), lines);
    EXPECT_EQ(memo->Lines()[lines - 1], "go");
    EXPECT_EQ(memo->Row(), 0);
    EXPECT_EQ(memo->Col(), 0);
    EXPECT_FALSE(memo->CanUndo());
    EXPECT_TRUE(w.actExec->isEnabled());
    EXPECT_TRUE(w.actSave->isEnabled());
    // However many lines the file has, the editor hears of the load a few times, not per line.
    EXPECT_LE(changes, 3);
    EXPECT_LE(moves, 3);

    // Caret moves and typing on the loaded text.
    for (int i = 0; i < 100; ++i)
        key(memo, Qt::Key_Down);
    EXPECT_EQ(memo->Row(), 100);
    for (int i = 0; i < 100; ++i)
        key(memo, Qt::Key_X, QStringLiteral("x"));
    EXPECT_TRUE(memo->Lines()[100].startsWith(QString(100, u'x')));
    EXPECT_TRUE(memo->Modified());
}

TEST_F(SqlWindowProduct, BlockCommentsShowInTheCommentColour)
{
    TfrmMain main; // loads the editor settings, as at program start
    TfrmSQL w(&owner);
    w.resize(900, 500);
    w.show();
    auto* memo = w.fraMemo->txtSQL;
    memo->Lines().SetTextStr(QStringLiteral("/* a block comment */\r\n"
                                            "select 1\r\n"
                                            "/* over\r\n"
                                            "   two lines */\r\n"));
    QApplication::processEvents();
    const QImage shot = w.grab().toImage();
    auto greenIn = [&](int row) { return CommentPixelsInRow(w, shot, memo, row); };
    EXPECT_GT(greenIn(0), 10);
    EXPECT_EQ(greenIn(1), 0); // "select 1": a reserved word and a number
    EXPECT_GT(greenIn(2), 5);
    EXPECT_GT(greenIn(3), 5); // the second row of the comment too
    if (qEnvironmentVariableIsSet("QORVEL_RENDER_DIR"))
        shot.save(qEnvironmentVariable("QORVEL_RENDER_DIR") + "/sql_window_comments.png");
}

TEST_F(SqlWindowProduct, NewWindowFitsIntoTheMainWindowArea)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    QApplication::processEvents();
    const QRect area = main.mdiArea()->viewport()->rect();
    ASSERT_LT(area.height(), 600); // the window's default size would not fit
    for (const int stored : {0, 3000}) {
        if (stored) { // a size stored from a larger screen
            TqvRegistry reg;
            ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\QVS22\\GUI\\EXECSQL", true));
            reg.WriteInteger("Width", stored);
            reg.WriteInteger("Height", stored);
        }
        auto* sql = new TfrmSQL(&owner);
        QMdiSubWindow* sub = main.AddChildWindow(sql);
        QApplication::processEvents();
        // The area as it is with the window in it (its task button may take room below).
        const QRect now = main.mdiArea()->viewport()->rect();
        EXPECT_TRUE(now.contains(sub->geometry())) << stored << ": " << sub->geometry().width() << "x"
                                                    << sub->geometry().height() << "+" << sub->x() << "+" << sub->y();
        if (!stored && qEnvironmentVariableIsSet("QORVEL_RENDER_DIR")) {
            QApplication::processEvents();
            main.grab().save(qEnvironmentVariable("QORVEL_RENDER_DIR") + "/sql_window_in_main.png");
        }
        delete sub;
    }
}

// 終了 closes the window with its frame: no empty frame is left in the main window.
TEST_F(SqlWindowProduct, ExitClosesTheWindowWithItsFrame)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    auto* sql = new TfrmSQL(&owner);
    QPointer<QMdiSubWindow> sub = main.AddChildWindow(sql);
    QApplication::processEvents();
    ASSERT_TRUE(sub && sub->isVisible());
    sql->actExit->trigger();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!sub || !sub->isVisible());
    EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
}

// Caret moves and keystrokes in a large script cost the rows they touch, never the whole text:
// with the SQL window inside the main window (whose command states follow every caret move and
// change), 100 moves and 100 typed characters in a 200,000-row script read the whole text not
// once.
TEST_F(SqlWindowProduct, CaretMovesAndKeystrokesNeverReadTheWholeText)
{
    TfrmMain main;
    main.resize(1024, 720);
    main.show();
    auto* sql = new TfrmSQL(&owner);
    main.AddChildWindow(sql);
    QApplication::processEvents();
    QStringList rows;
    rows.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        rows << QStringLiteral("select %1 as n from sys.objects where object_id > %1").arg(i);
    TqvMemo* memo = sql->fraMemo->txtSQL;
    memo->Lines().Assign(rows);
    memo->SetRowCol(100000, 0);
    memo->setFocus();
    QApplication::setActiveWindow(&main);
    QApplication::processEvents();

    const long before = TEditorStrings::WholeTextReads();
    for (int i = 0; i < 100; ++i) {
        key(memo, i % 2 ? Qt::Key_Down : Qt::Key_Right);
        QApplication::processEvents();
    }
    for (int i = 0; i < 100; ++i) {
        key(memo, Qt::Key_A, QStringLiteral("a"));
        QApplication::processEvents();
    }
    EXPECT_EQ(TEditorStrings::WholeTextReads() - before, 0);
    EXPECT_TRUE(memo->Lines().Get(memo->Row()).contains(QStringLiteral("aaaa")));
    // The command states still follow the text: format needs text, and has it.
    ASSERT_TRUE(main.action(QStringLiteral("actEditFormat")));
    EXPECT_TRUE(main.action(QStringLiteral("actEditFormat"))->isEnabled());
}

// Ambiguous-width letters (é, Greek, Cyrillic) take the cells the editor font gives them: one
// in a font without East Asian coverage, two in a Japanese font. Typed into the SQL window
// inside the main window with the editor font of the settings.
TEST_F(SqlWindowProduct, AmbiguousLettersTakeTheCellsOfTheEditorFont)
{
    const auto saved = prpEditor;
    struct Case {
        const char* family;
        const char16_t* text;
        int cols;
    };
    const Case cases[] = {
        {"DejaVu Sans Mono", u"é", 1}, {"DejaVu Sans Mono", u"α", 1}, {"DejaVu Sans Mono", u"д", 1},
        {"DejaVu Sans Mono", u"あ", 2}, {"Noto Sans Mono CJK JP", u"é", 2}, {"Noto Sans Mono CJK JP", u"α", 2},
        {"Noto Sans Mono CJK KR", u"д", 2}, {"Noto Sans Mono CJK JP", u"x", 1},
    };
    for (const Case& c : cases) {
        TfrmMain main; // reads the stored settings
        prpEditor.Font.Name = QString::fromLatin1(c.family);
        main.resize(1024, 720);
        main.show();
        auto* sql = new TfrmSQL(&owner);
        main.AddChildWindow(sql);
        QApplication::processEvents();
        TqvMemo* memo = sql->fraMemo->txtSQL;
        ASSERT_EQ(memo->font().family(), QString::fromLatin1(c.family));
        const QString text = QString::fromUtf16(c.text);
        key(memo, Qt::Key_unknown, text);
        EXPECT_EQ(memo->Lines()[0], text) << c.family;
        EXPECT_EQ(memo->Col(), c.cols) << c.family << " " << text.toStdString();
        prpEditor = saved;
    }
}

// The format command over a long script reads the window's text once, as the statement it
// formats: no line copied out besides (the longest line is measured in place), no whole text
// read for it; the formatted text is shown and one undo brings the script back.
TEST_F(SqlWindowProduct, FormatCommandReadsTheTextOnce)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    QString script;
    for (int i = 0; i < 2000; ++i)
        script += QStringLiteral("select a%1, b from t%1 where x = %1\r\n").arg(i);
    ShowScript(main, memo, script);
    QAction* format = FormatCommand(main);
    ASSERT_TRUE(format);
    const QString expected = FormatSQLText(memo->Lines().GetTextStr(), FormatOption);
    const long lines = TEditorStrings::LineReads();
    const long whole = TEditorStrings::WholeTextReads();
    format->trigger();
    EXPECT_EQ(TEditorStrings::LineReads() - lines, 0) << "lines copied out of " << memo->Lines().Count();
    EXPECT_EQ(TEditorStrings::WholeTextReads() - whole, 1) << "the statement is the one read";
    EXPECT_EQ(memo->Lines().GetTextStr(), expected);
    memo->Undo();
    EXPECT_EQ(memo->Lines().GetTextStr(), script);

    // With word wrap on, a line is measured over all its rows: 10,001 characters are refused
    // (the warning shown, the text kept), 10,000 are formatted.
    memo->SetWordWrap(true);
    for (const int length : {10001, 10000}) {
        const QString line = QStringLiteral("select a,b from ") + QString(length - 16, u'x');
        const QString formatted = FormatSQLText(line, FormatOption);
        ASSERT_NE(formatted, line);
        memo->Lines().SetTextStr(line);
        ASSERT_GT(memo->ListCount(), 1) << "the line is not wrapped";
        bool warned = false;
        if (length > MaxFormatLineLength)
            qvtest::whenModal([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->text(), QStringLiteral("1行の文字数が10000文字を超えているため、整形できません。"));
                warned = true;
                box->accept();
            });
        memo->setFocus(); // back in the editor after the warning
        QApplication::setActiveWindow(&main);
        main.EditorStateChanged();
        ASSERT_TRUE(format->isEnabled()) << length;
        EXPECT_EQ(memo->Lines().LongestLineLength(), length);
        format->trigger();
        EXPECT_EQ(warned, length > MaxFormatLineLength) << length;
        EXPECT_EQ(memo->Lines().GetTextStr(), length > MaxFormatLineLength ? line : formatted) << length;
    }
}

// The format command over a selection formats it widened to the start of its first line and
// reads no whole text for that: the widening is counted from the rows, over the wrapped rows
// of the line when word wrap is on. The rest of the script stays as it is; one undo brings it
// back.
TEST_F(SqlWindowProduct, FormatCommandOnASelectionReadsNoWholeText)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    // Short lines, and in the middle a line long enough to wrap into several rows.
    QString script;
    std::vector<qsizetype> lineStarts;
    for (int i = 0; i < 3000; ++i) {
        lineStarts.push_back(script.size());
        script += i == 1500 ? QStringLiteral("select ") + QList<QString>(60, QStringLiteral("col_name")).join(u',')
                                  + QStringLiteral(" from wide_table where id = 7\r\n")
                            : QStringLiteral("select a%1, b from t%1 where x = %1\r\n").arg(i);
    }
    const qsizetype longAt = lineStarts[1500], shortAt = lineStarts[5];
    const struct {
        bool wrap;
        qsizetype start, length;
        const char* what;
    } cases[] = {
        {false, longAt + 100, 500, "inside the long line, into the next"},
        {false, shortAt + 7, 100, "from the middle of a short line"},
        {false, shortAt, 70, "at a line start"},
        {true, longAt + 300, 150, "in a wrapped row of the long line"},
        {true, longAt, 40, "at the long line's start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo->SetWordWrap(c.wrap);
        ShowScript(main, memo, script);
        if (c.wrap) {
            ASSERT_GT(memo->ListCount(), memo->Lines().Count()) << "no line is wrapped";
        }
        QAction* format = FormatCommand(main);
        ASSERT_TRUE(format);
        memo->SetSelStart(int(c.start));
        memo->SetSelLength(int(c.length));
        ASSERT_EQ(memo->SelText(), script.mid(c.start, c.length));
        const SelRange r = WidenToLineStart(script, int(c.start), int(c.length));
        const QString expected = script.left(r.start) + FormatSQLText(script.mid(r.start, r.length), FormatOption)
                                 + script.mid(r.start + r.length);
        ASSERT_NE(expected, script);
        main.EditorStateChanged();
        ASSERT_TRUE(format->isEnabled());
        const long whole = TEditorStrings::WholeTextReads();
        format->trigger();
        EXPECT_EQ(TEditorStrings::WholeTextReads() - whole, 0) << "whole texts read";
        EXPECT_EQ(memo->Lines().GetTextStr(), expected);
        memo->Undo();
        EXPECT_EQ(memo->Lines().GetTextStr(), script);
    }
}

// The format command over a whole script walks the row store by blocks: the rows it looks up
// one by one (the statement's read, the replacement and its undo step, the caret's new place,
// the repaint of the end of the text it shows) are about the rows on the screen, not the rows
// of the text, and the text is tokenised once for the end's colours. The formatted text is
// shown with the caret after it, and one undo brings the script back.
TEST_F(SqlWindowProduct, FormatCommandLooksUpTheRowsOnScreenOnly)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    QString script;
    for (int i = 0; i < 6000; ++i)
        script += QStringLiteral("select a%1, b, c from t%1 /* c%1 */ where x = %1 and y = 'v%1'\r\n").arg(i);
    ShowScript(main, memo, script);
    QAction* format = FormatCommand(main);
    ASSERT_TRUE(format);
    const QString expected = FormatSQLText(script, FormatOption);
    TEditorScreenStrings& store = memo->InternalList();
    const qint64 lookups = store.RowLookups();
    store.ResetParsedRowCount();
    format->trigger();
    QApplication::processEvents();
    qvtest::saveGrab(&main, QStringLiteral("sql_window_formatted_end")); // the repaint of what it shows
    const qint64 looked = store.RowLookups() - lookups;
    const int rows = memo->Lines().Count();
    ASSERT_GT(rows, 20000);
    // The rows on the screen and one look-up per block (some 200 rows): well under one per 16
    // rows, where walking the rows one by one costs several per row.
    EXPECT_LE(looked, rows / 16) << "rows looked up one by one, of " << rows;
    EXPECT_LE(store.ParsedRowCount(), rows + 3 * memo->ScreenRows()) << "rows tokenised";
    EXPECT_EQ(memo->Lines().GetTextStr(), expected);
    // The caret after the formatted text, as when the selection is replaced.
    EXPECT_FALSE(memo->Selected());
    EXPECT_EQ(memo->SelStart(), int(expected.size()));
    // The end of the formatted text is on the screen, the caret's row among the rows shown.
    EXPECT_GE(memo->Row(), memo->TopRow());
    EXPECT_LT(memo->Row(), memo->TopRow() + memo->ScreenRows());
    ExpectUndoRedoUndo(memo, script, expected);
}

// The format command over a script whose statements are indented, deep or shallow: the
// formatter takes the same layout steps for both (the indenting blanks cost no step each), and
// the window shows what the formatter gives.
TEST_F(SqlWindowProduct, FormatCommandTakesNoStepPerIndentingBlank)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    QAction* format = main.action(QStringLiteral("actEditFormat"));
    const auto steps = [&](const QString& indent) {
        QString script = QStringLiteral("create procedure p as\r\nbegin\r\n");
        for (int i = 0; i < 300; ++i)
            script += QStringLiteral("%2select a%1,\r\n%2%2b\r\n%2from t%1\r\n%2where x = %1\r\n%2%2and y = 2\r\n"
                                     "%2update t set a = 1,\r\n%2%2b = 2\r\n%2where c = %1\r\n")
                          .arg(i)
                          .arg(indent);
        script += QStringLiteral("end\r\n");
        memo->Lines().SetTextStr(script);
        memo->setFocus();
        QApplication::setActiveWindow(&main);
        EXPECT_TRUE(format && format->isEnabled());
        const QString expected = FormatSQLText(script, FormatOption);
        const qint64 before = qv::FormatLayoutSteps();
        format->trigger();
        const qint64 taken = qv::FormatLayoutSteps() - before;
        EXPECT_EQ(memo->Lines().GetTextStr(), expected);
        return taken;
    };
    const qint64 shallow = steps(QString(4, u' '));
    EXPECT_GT(shallow, 0);
    EXPECT_EQ(steps(QString(40, u' ')), shallow);
}

// The format command over a script of strings and line comments, with a few block comments: the
// colours at the end of the text, where the caret goes, come from a scan that tokenises only the
// rows where a block comment may open or is open, not every row above the screen. The rows shown
// (the end of the text inside a comment left open) have the states a full parse of the text gives.
TEST_F(SqlWindowProduct, FormatCommandTokenisesOnlyTheBlockCommentRowsForTheEndsColours)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    QString script = QStringLiteral("/* header\r\n   of the script */\r\n");
    for (int i = 0; i < 3000; ++i) {
        script += QStringLiteral("select a%1, 'it''s -- %1' as s, b / 2 as t from t%1 where x = %1 -- note\r\n").arg(i);
        if (i % 1000 == 0)
            script += QStringLiteral("select '/* not a comment */' as s\r\n");
        if (i % 1000 == 500)
            script += QStringLiteral("/* a comment\r\nover two lines */\r\n");
    }
    script += QStringLiteral("select 1 /* left open\r\n");
    for (int i = 0; i < 200; ++i)
        script += QStringLiteral("select 'x', a%1 from t -- in the comment\r\n").arg(i);
    ShowScript(main, memo, script);
    QAction* format = FormatCommand(main);
    ASSERT_TRUE(format);
    const QString expected = FormatSQLText(script, FormatOption);
    const long scanned = TEditorParser::QuickScannedChars();
    format->trigger();
    QApplication::processEvents();
    memo->grab();
    const long tokenised = TEditorParser::QuickScannedChars() - scanned;
    ASSERT_EQ(memo->Lines().GetTextStr(), expected);
    EXPECT_LE(tokenised, long(expected.size() / 50)) << "characters tokenised of " << expected.size();

    // The rows on the screen against a full parse of the same text.
    TEditorScreenStrings& store = memo->InternalList();
    TEditorScreenStrings full;
    full.SetDefaultFountain(memo->ActiveFountain());
    full.SetDefaultInitBracketsFull(true);
    full.SetText(expected);
    ASSERT_EQ(full.Count(), store.Count());
    const int top = memo->TopRow(), bottom = std::min(store.Count(), top + memo->ScreenRows());
    ASSERT_GT(bottom - top, 2);
    int inComment = 0;
    for (int r = top; r < bottom; ++r) {
        ASSERT_FALSE(store.RowStatePending(r)) << r;
        const TRowAttributeData got = store.GetRowData(r), want = full.GetRowData(r);
        EXPECT_EQ(got.BracketIndex, want.BracketIndex) << r;
        EXPECT_EQ(got.StartToken, want.StartToken) << r;
        EXPECT_EQ(got.PrevToken, want.PrevToken) << r;
        EXPECT_EQ(got.ElementIndex, want.ElementIndex) << r;
        EXPECT_EQ(got.DataStr, want.DataStr) << r;
        inComment += want.BracketIndex == 0;
    }
    EXPECT_GT(inComment, 0) << "the rows shown are not inside the comment left open";
    qvtest::saveGrab(&main, QStringLiteral("sql_window_formatted_open_comment"));
    memo->Undo();
    EXPECT_EQ(memo->Lines().GetTextStr(), script);
}

// The format command reads the old text (the statement and the undo step's copy) and scans the
// new one for the end's colours in the rows' own one-byte form: the only blocks widened to
// UTF-16 are those of the rows compared for the undo step and of the rows shown, not every block
// of either text.
TEST_F(SqlWindowProduct, FormatCommandWidensOnlyTheBlocksItShows)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    QString script;
    for (int i = 0; i < 6000; ++i)
        script += QStringLiteral("select a%1, 'it''s' as s from t%1 where x = %1 -- note\r\n").arg(i);
    ShowScript(main, memo, script);
    QAction* format = FormatCommand(main);
    ASSERT_TRUE(format);
    const QString expected = FormatSQLText(script, FormatOption);
    const qint64 widened = TRowText::Widenings();
    format->trigger();
    QApplication::processEvents();
    memo->grab();
    const qint64 blocks = TRowText::Widenings() - widened;
    ASSERT_EQ(memo->Lines().GetTextStr(), expected);
    ASSERT_GT(memo->Lines().Count(), 20000);
    EXPECT_LE(blocks, 3) << "blocks widened";
    memo->Undo();
    EXPECT_EQ(memo->Lines().GetTextStr(), script);
}

// The format command's undo step keeps the text the command read as its statement: the rows of
// the old text are not read again for it, nor copied, and undo and redo bring each text back
// whole, with the caret where each leaves it. Scripts with a header the formatter leaves as it
// is: a line comment, and a block comment with a closing line comment.
TEST_F(SqlWindowProduct, FormatCommandKeepsTheTextItReadForItsUndo)
{
    QString lineHeader = QStringLiteral("-- header kept as it is\r\n");
    for (int i = 0; i < 6000; ++i)
        lineHeader += QStringLiteral("select a%1, b from t%1 where x = %1\r\n").arg(i);
    QString blockHeader = QStringLiteral("/*\r\nmaintenance script\r\n*/\r\n\r\n");
    for (int i = 0; i < 3000; ++i)
        blockHeader += QStringLiteral("select a%1, b from t%1 where x = %1\r\n").arg(i);
    blockHeader += QStringLiteral("-- end of script\r\n");
    const struct {
        QString script;
        const char* header;
    } cases[] = {
        {lineHeader, "-- header kept as it is\r\n"},
        {blockHeader, "/*\r\nmaintenance script\r\n*/\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        TfrmMain main;
        TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
        ShowScript(main, memo, c.script);
        QAction* format = FormatCommand(main);
        ASSERT_TRUE(format);
        const QString expected = FormatSQLText(c.script, FormatOption);
        ASSERT_TRUE(expected.startsWith(QString::fromUtf8(c.header))) << "the header is kept";
        const long copied = TEditorScreenStrings::UndoCharsCopied();
        format->trigger();
        EXPECT_EQ(TEditorScreenStrings::UndoCharsCopied() - copied, 0) << "characters read or copied for the undo step";
        EXPECT_EQ(memo->Lines().GetTextStr(), expected);
        EXPECT_EQ(memo->SelStart(), int(expected.size()));
        ExpectUndoRedoUndo(memo, c.script, expected);
        // A second format after the undo reads the text again and gives the same.
        format->trigger();
        EXPECT_EQ(memo->Lines().GetTextStr(), expected);
    }
}

// The format command of the main window, run on what was typed into the SQL window and then run
// again, leaves the text as the first run laid it out: a division laid out at a line start must
// not stand alone in the first column, where it would read as a statement-end "/" line.
TEST_F(SqlWindowProduct, FormattingTwiceChangesNothingTheSecondTime)
{
    TfrmMain main;
    TqvMemo* memo = OpenInMain(main)->fraMemo->txtSQL;
    memo->setFocus();
    QApplication::setActiveWindow(&main);
    key(memo, Qt::Key_unknown, QStringLiteral("insert into t)/(a) values (1)"));
    QAction* format = main.action(QStringLiteral("actEditFormat"));
    ASSERT_TRUE(format && format->isEnabled());
    format->trigger();
    const QString once = memo->Lines().GetTextStr();
    ASSERT_NE(once, QStringLiteral("insert into t)/(a) values (1)")) << "the command formatted nothing";
    for (int i = 0; i < memo->Lines().Count(); ++i)
        EXPECT_NE(memo->Lines()[i], QStringLiteral("/")) << once.toStdString();
    format->trigger();
    EXPECT_EQ(memo->Lines().GetTextStr(), once);
}

// The format command on a statement that ends in a line comment: the comment's line is the last
// one with text, no line of blanks follows it, and formatting again changes nothing. (A lone
// carriage return never reaches the formatter from the editor, which makes it a line end: the
// formatter's own tests hold that case.)
TEST_F(SqlWindowProduct, FormattingEndsWithTheCommentLine)
{
    const TFormatOption saved = FormatOption;
    const char* const typedTexts[] = {
        "select a from t where b = 1 -- note\n",
        "update t set a = 1 -- note\n",
    };
    for (const int andPos : {0, 1}) {
        for (const char* typed : typedTexts) {
            SCOPED_TRACE(std::string(typed) + " AndPos " + std::to_string(andPos));
            FormatOption = TFormatOption();
            FormatOption.AndPos = andPos;
            TfrmMain main;
            main.resize(1024, 720);
            main.show();
            auto* sql = new TfrmSQL(&owner);
            main.AddChildWindow(sql);
            QApplication::processEvents();
            TqvMemo* memo = sql->fraMemo->txtSQL;
            memo->setFocus();
            QApplication::setActiveWindow(&main);
            for (const QChar ch : QString::fromUtf8(typed)) {
                if (ch == u'\n')
                    key(memo, Qt::Key_Return, QStringLiteral("\r"));
                else
                    key(memo, Qt::Key_unknown, QString(ch));
            }
            QAction* format = main.action(QStringLiteral("actEditFormat"));
            ASSERT_TRUE(format && format->isEnabled());
            format->trigger();
            const QString once = memo->Lines().GetTextStr();
            ASSERT_TRUE(once.contains(QStringLiteral("-- note"))) << once.toStdString();
            ASSERT_NE(once.left(6), QStringLiteral("select")) << "the command formatted nothing";
            for (int i = 0; i < memo->Lines().Count(); ++i)
                EXPECT_FALSE(!memo->Lines()[i].isEmpty() && memo->Lines()[i].trimmed().isEmpty())
                    << "line " << i << " holds only blanks:\n" << once.toStdString();
            format->trigger();
            EXPECT_EQ(memo->Lines().GetTextStr(), once);
        }
    }
    FormatOption = saved;
}

// Replace-all as the user runs it from the main window (its shortcut, then "replace all" clicked
// in the dialog) over hits on lines close together: no row is parsed twice for it (not each
// changed line on its own two screens ahead, over the next hits' rows), and what the
// replacement opens shows on the rows below each hit, at the top and at the end of the text.
TEST_F(SqlWindowProduct, ReplaceAllParsesEachRowOnceAndShowsWhatTheReplacementOpens)
{
    TfrmMain main;
    TfrmSQL* sql = OpenInMain(main);
    TqvMemo* memo = sql->fraMemo->txtSQL;
    QString script;
    for (int i = 0; i < 30000; i += 3)
        script += QStringLiteral("select old_name from t%1\r\nselect c from t\r\n*/ select 2\r\n").arg(i);
    ShowScript(main, memo, script);
    TEditorScreenStrings& store = memo->InternalList();
    const qint64 parsedBefore = store.ParsedRowCount();

    QAction* replace = main.action(QStringLiteral("actEditReplace"));
    ASSERT_TRUE(replace && replace->isEnabled());
    ASSERT_FALSE(replace->shortcut().isEmpty());
    int shown = 0;
    TfrmEditSearchBase::ShowHook = [&shown](TfrmEditSearchBase* d) {
        ++shown;
        ASSERT_TRUE(d->cmbReplace);
        d->cmbSearch->setEditText(QStringLiteral("old_name"));
        d->cmbReplace->setEditText(QStringLiteral("n /*"));
        qvtest::clickWidget(d->btnAllReplace);
    };
    const QKeyCombination k = replace->shortcut()[0];
    qvtest::pressKey(memo, k.key(), k.keyboardModifiers());
    TfrmEditSearchBase::ShowHook = nullptr;
    ASSERT_EQ(shown, 1);
    QString expected = script;
    expected.replace(QStringLiteral("old_name"), QStringLiteral("n /*"));
    ASSERT_EQ(memo->Lines().GetTextStr(), expected);
    EXPECT_LE(store.ParsedRowCount() - parsedBefore, store.Count()) << "rows parsed by the replace-all";

    // Row 1 of every three is inside the comment its hit opened; row 2 closes it.
    for (const int key : {Qt::Key_Home, Qt::Key_End}) {
        qvtest::pressKey(memo, key, Qt::ControlModifier);
        QApplication::processEvents();
        const QImage shot = sql->grab().toImage();
        const int top = memo->TopRow();
        for (int shownRow = 0; shownRow < 6 && top + shownRow < store.Count() - 1; ++shownRow) {
            const int row = top + shownRow;
            const int green = CommentPixelsInRow(*sql, shot, memo, shownRow);
            if (row % 3 == 1)
                EXPECT_GT(green, 30) << "row " << row << ": " << store.Get(row).toStdString();
            else if (row % 3 == 0)
                EXPECT_GT(green, 5) << "row " << row << ": " << store.Get(row).toStdString(); // "/*" and after it
        }
        if (qEnvironmentVariableIsSet("QORVEL_RENDER_DIR"))
            shot.save(qEnvironmentVariable("QORVEL_RENDER_DIR")
                      + QStringLiteral("/sql_window_replace_all_%1.png").arg(key == Qt::Key_Home ? "top" : "end"));
    }
}
