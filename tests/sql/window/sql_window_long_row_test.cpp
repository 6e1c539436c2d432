// A script of one line wider than the editor draws (10,000 columns), word wrap off, in the SQL
// window inside the main window, driven by keys, clicks and the replace dialog as a user does:
// what is typed at the drawn limit goes in as typed, Backspace takes the last typed character, 置換
// replaces the hit that was found past the limit, text typed after Ctrl+End and Backspace lands
// at the line's end, the caret stays in view on the hide mark while the status bar says in which
// column it stands, and the saved file holds exactly that. With word wrap on, a key at the
// line's start costs what it costs in a short line.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "shell/main_window.h"
#include "sql/memo_frame.h"

#include "editor/editor_strings.h"
#include "editor/fountain.h"
#include "editor/row_text.h"
#include "editor/search/search_dialogs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/wrap.h"
#include "services/options.h"
#include "platform/file_pieces.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyleHints>
#include <QToolBar>

using namespace qv;

namespace {

struct SqlWindowLongRow : qvtest::SqlWindowInMain {
    int encoding = qvOption.Encoding;
    void TearDown() override
    {
        TfrmSQL::OpenDialogHook = nullptr;
        TfrmSQL::SaveDialogHook = nullptr;
        SqlWindowInMain::TearDown();
        qvOption.Encoding = encoding;
    }
    // A minified script of Bytes in one line (no line break) written to the file Name.
    QByteArray WriteOneLineScript(const QString& name, qsizetype bytes)
    {
        QByteArray oneLine;
        while (oneLine.size() < bytes)
            oneLine += "select o.name, N'顧客' from sys.objects o where o.id = 1; ";
        QFile f(work.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oneLine);
        TfrmSQL::OpenDialogHook = [path = f.fileName()](QWidget*) { return QStringList{path}; };
        return oneLine;
    }
};

// Answers the find and replace dialog from the event loop, as a user does: the search and
// replace texts typed in, then 置換; any later showing of it is cancelled.
struct ReplaceDialogAnswer {
    QString find, replace;
    int shown = 0;
    QTimer timer;
    ReplaceDialogAnswer(QString f, QString r) : find(std::move(f)), replace(std::move(r))
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TfrmEditSearchBase*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (shown++ > 0) {
                d->btnCancel->click();
                return;
            }
            d->cmbSearch->setEditText(find);
            d->cmbReplace->setEditText(replace);
            d->btnReplace->click();
        });
        timer.start();
    }
};

} // namespace

TEST_F(SqlWindowLongRow, EditsAtAndPastTheDrawnLimitLandWhereTheCaretStandsAndAreSavedSo)
{
    qvOption.Encoding = 2;
    // One line of 15,406 characters ("c0 c1 c2 …") with a hit well past the drawn limit.
    QString line;
    for (int i = 0; line.size() < 15406; ++i)
        line += QStringLiteral("c%1 ").arg(i);
    line.truncate(15406);
    const int hit = 13000;
    line.replace(hit, 10, QStringLiteral("351840 abc"));
    const QString path = work.filePath("long_row.sql");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((line + QStringLiteral("\r\n")).toUtf8());
    }
    TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
    sql->actOpen->trigger();
    ASSERT_EQ(memo->Lines().GetTextStr(), line + QStringLiteral("\r\n"));
    ASSERT_FALSE(memo->WordWrap());

    // A click in the row, End (the drawn limit), then typing: in order, where the caret stands.
    qvtest::clickWidget(memo->viewport(), QPoint(60, memo->TopMargin() + 2));
    const auto status = [&] { return main->findChild<TqvStatusBar*>()->panelText(2); };
    const QString shown = status();
    qvtest::pressKey(memo, Qt::Key_End);
    EXPECT_EQ(memo->Col(), 10000);
    // The row shows nothing of the place the caret stands for on the hide mark: the status bar
    // says which column that is, key after key.
    EXPECT_EQ(status(), QStringLiteral("カーソルは 10,001 桁目です (10,000 桁より右は表示されません)"));
    for (const QString& s : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("X"),
                            QStringLiteral("Y")})
        qvtest::pressKey(memo, Qt::Key_A + (s[0].unicode() - u'A'), Qt::NoModifier, s);
    qvtest::pressKey(memo, Qt::Key_Backspace);
    QString expected = line;
    expected.insert(10000, QStringLiteral("ABCX"));
    EXPECT_EQ(memo->Lines().GetTextStr(), expected + QStringLiteral("\r\n"));
    // The caret stands past the limit and is drawn on the hide mark, in view.
    EXPECT_GT(memo->Col(), 10000);
    EXPECT_EQ(memo->DrawnCol(), 10000);
    EXPECT_FALSE(memo->CaretOutOfView());
    EXPECT_EQ(status(), TfraMemo::HiddenCaretText(10004));
    // Back in the drawn columns the status bar shows what it showed before.
    qvtest::pressKey(memo, Qt::Key_Home);
    EXPECT_EQ(status(), shown);
    qvtest::pressKey(memo, Qt::Key_End);
    for (int i = 0; i < 4; ++i)
        qvtest::pressKey(memo, Qt::Key_Right);
    EXPECT_EQ(status(), TfraMemo::HiddenCaretText(10004));
    if (const QByteArray dir = qgetenv("QORVEL_RENDER_DIR"); !dir.isEmpty()) {
        memo->viewport()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/long_row_caret.png"));
        main->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/long_row_status.png"));
    }

    // 置換 of the hit past the limit replaces that hit.
    {
        qvtest::BoxAnswers boxes;
        ReplaceDialogAnswer answer(QStringLiteral("351840 abc"), QStringLiteral("ZZZ"));
        EXPECT_TRUE(qvtest::pressKey(memo, Qt::Key_R, Qt::ControlModifier));
        EXPECT_GE(answer.shown, 1);
    }
    expected.replace(hit + 4, 10, QStringLiteral("ZZZ"));
    EXPECT_EQ(memo->Lines().GetTextStr(), expected + QStringLiteral("\r\n"));

    // Ctrl+End and Backspace take the final line break; typed text goes on at the line's end.
    qvtest::pressKey(memo, Qt::Key_End, Qt::ControlModifier);
    qvtest::pressKey(memo, Qt::Key_Backspace);
    for (const QString& s : {QStringLiteral("G"), QStringLiteral("O")})
        qvtest::pressKey(memo, Qt::Key_A + (s[0].unicode() - u'A'), Qt::NoModifier, s);
    expected += QStringLiteral("GO");
    EXPECT_EQ(memo->Lines().GetTextStr(), expected);
    EXPECT_FALSE(memo->CaretOutOfView());

    // Saved byte for byte.
    TfrmSQL::SaveDialogHook = [&](QWidget*, const QString& p, int& filter) {
        filter = 1;
        return p;
    };
    qvtest::BoxAnswers boxes;
    sql->actSave->trigger();
    EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected.toUtf8());
}

TEST_F(SqlWindowLongRow, OpeningAOneLineScriptLooksAtEachByteOnceForLineEnds)
{
    // The open checks the file for unreadable bytes and then loads it, each in pieces cut at
    // line ends: each looks at a byte once for them, however long the line, as for many lines.
    qvOption.Encoding = 2;
    const QByteArray oneLine = WriteOneLineScript(QStringLiteral("one_line.sql"), 3 * 1024 * 1024);
    const qint64 before = FilePieceReader::LineEndBytesSearched();
    const qint64 buffers = TEditorStrings::LoadBuffersMade();
    qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
    EXPECT_LE(FilePieceReader::LineEndBytesSearched() - before, 2 * oneLine.size());
    // The line goes to its row piece by piece: the read buffer and the decoded string stay a
    // piece's size, as for lines.
    EXPECT_LE(TEditorStrings::LoadBuffersMade() - buffers, 3);
    EXPECT_EQ(memo->ListCount(), 1);
    // The first key at the line's start moves the units behind it where they stand: the row's
    // storage is not moved to larger memory (whose page faults cost tens of milliseconds at
    // 16 MB), nor is any later key's.
    qvtest::clickWidget(memo->viewport(), QPoint(60, memo->TopMargin() + 2));
    qvtest::pressKey(memo, Qt::Key_Home);
    const qint64 growths = TRowText::Growths();
    for (int i = 0; i < 20; ++i)
        qvtest::pressKey(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(TRowText::Growths(), growths);
    // The open ends the last line with a line break, as every line of a file.
    EXPECT_TRUE(memo->Lines().GetTextStr() == QString(20, u'x') + QString::fromUtf8(oneLine) + QStringLiteral("\r\n"));
}

TEST_F(SqlWindowLongRow, KeysAtTheStartOfALongRowMoveOnlyTheUnitsBeforeThem)
{
    // A script of one line opened through the tool bar, keys typed at the row's start: each key
    // moves the few units between it and the row's start, never the row (at 16 MB a move of the
    // row behind the caret took longer than a frame), widens nothing, and lands where the caret
    // stands; undo gives back each text before and redo each after, at the cost of a key.
    qvOption.Encoding = 2;
    const QByteArray oneLine = WriteOneLineScript(QStringLiteral("one_line_keys.sql"), 4 * 1024 * 1024);
    qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
    ASSERT_EQ(memo->ListCount(), 1);
    qvtest::clickWidget(memo->viewport(), QPoint(60, memo->TopMargin() + 2));
    qvtest::pressKey(memo, Qt::Key_Home);
    ASSERT_EQ(memo->Col(), 0);
    QStringList texts{QString::fromUtf8(oneLine) + QStringLiteral("\r\n")};
    ASSERT_TRUE(memo->Lines().GetTextStr() == texts.back());
    const qint64 widenings = TRowText::Widenings();
    const struct {
        Qt::Key key;
        const char* typed;
        int at, removed; // the edit at the row's start (none: -1)
    } keys[] = {{Qt::Key_X, "x", 0, 0},       {Qt::Key_Y, "y", 1, 0},      {Qt::Key_Backspace, "", 1, 1},
                {Qt::Key_Home, "", -1, 0},    {Qt::Key_Delete, "", 0, 1},  {Qt::Key_Z, "z", 0, 0}};
    for (size_t k = 0; k < std::size(keys); ++k) {
        const qint64 before = TRowText::UnitsCopied();
        qvtest::pressKey(memo, keys[k].key, Qt::NoModifier, QString::fromLatin1(keys[k].typed));
        // The key's few units, the first characters read by the checks the window makes on
        // every change (is there text to run) and the row's head the repaint draws from,
        // nothing near the row's length.
        EXPECT_LE(TRowText::UnitsCopied() - before, 1024 + TEditor::RowHeadUnits) << "key " << k;
        if (keys[k].at < 0)
            continue;
        texts << QString(texts.back()).replace(keys[k].at, keys[k].removed, QString::fromLatin1(keys[k].typed));
        EXPECT_TRUE(memo->Lines().GetTextStr() == texts.back()) << "key " << k;
    }
    EXPECT_EQ(TRowText::Widenings(), widenings);
    EXPECT_EQ(memo->Col(), 1);
    // Ctrl+Z, step by step, back to the file's text, and Ctrl+Y again to the last: each puts the
    // key's units back where they stood, as a key does (the repaint reading the row's head),
    // the row neither read out nor widened.
    const auto step = [&](Qt::Key key, qsizetype text) {
        const qint64 before = TRowText::UnitsCopied();
        const long read = TEditorScreenStrings::RowUnitsRead();
        qvtest::pressKey(memo, key, Qt::ControlModifier);
        EXPECT_LE(TRowText::UnitsCopied() - before, 1024 + TEditor::RowHeadUnits)
            << (key == Qt::Key_Z ? "undo" : "redo") << " to text " << text;
        EXPECT_EQ(TEditorScreenStrings::RowUnitsRead(), read) << (key == Qt::Key_Z ? "undo" : "redo") << " to text " << text;
        EXPECT_TRUE(memo->Lines().GetTextStr() == texts[text]) << (key == Qt::Key_Z ? "undo" : "redo") << " to text " << text;
    };
    for (qsizetype t = texts.size() - 1; t > 0; --t)
        step(Qt::Key_Z, t - 1);
    for (qsizetype t = 1; t < texts.size(); ++t)
        step(Qt::Key_Y, t);
    EXPECT_EQ(TRowText::Widenings(), widenings);
}

TEST_F(SqlWindowLongRow, TheFirstPaintOfAOneLineScriptCopiesOnlyTheColumnsItShows)
{
    // The open through the tool bar, its events and the window's paint (the editor, its status
    // bar and ruler): each character goes into the row once (the first piece read of the line
    // once more, when the row gets its room in front), and what the editor shows is drawn from a
    // copy of the row's head, the columns it can show: the row is not widened whole (32 MB of
    // UTF-16 at 16 MB, two thirds of the open's peak memory).
    qvOption.Encoding = 2;
    // The two drawings are compared: the caret must not blink between them on a slow machine.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const auto restoreFlash = qScopeGuard([flash] { QGuiApplication::styleHints()->setCursorFlashTime(flash); });
    const QByteArray oneLine = WriteOneLineScript(QStringLiteral("one_line_paint.sql"), 4 * 1024 * 1024);
    const QString line = QString::fromUtf8(oneLine);
    constexpr qsizetype kReadPiece = 256 * 1024;
    const qint64 widenings = TRowText::Widenings();
    const qint64 before = TRowText::UnitsCopied();
    qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
    QApplication::processEvents();
    main->grab();
    ASSERT_EQ(memo->ListCount(), 1);
    EXPECT_EQ(TRowText::Widenings(), widenings);
    EXPECT_LE(TRowText::UnitsCopied() - before, line.size() + kReadPiece + 2 * TEditor::RowHeadUnits);
    // What is drawn is the line's start, as a file of its first 20,000 characters draws it.
    const QImage drawn = memo->viewport()->grab().toImage();
    WriteOneLineScript(QStringLiteral("one_line_head.sql"), 0);
    {
        QFile f(work.filePath(QStringLiteral("one_line_head.sql")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(line.left(20000).toUtf8());
    }
    qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
    QApplication::processEvents();
    ASSERT_EQ(memo->InternalList().RowLength(0), 20000);
    EXPECT_TRUE(memo->viewport()->grab().toImage() == drawn);
}

TEST_F(SqlWindowLongRow, AKeyAtTheStartOfAWrappedLineCostsTheSameWhateverTheLineLength)
{
    // A one-line script opened through the tool bar, word wrap on, the caret clicked to the
    // line's start, keys typed there, each repainted: what a key re-wraps, re-parses, walks for
    // columns, reads and copies of the rows is the same in a line of 1 MB as in one of 4 MB
    // (81,000 rows at 16 MB): nothing of it grows with the rest of the line. Between keys the
    // idle walk runs to its end, as it does while the user pauses, and re-wraps the rows below
    // the screen that the key left cut short: it copies about the units of those rows.
    qvOption.Encoding = 2;
    struct Cost {
        long written, read, columns;
        qint64 parsed, copied, widened;
        long settled = 0; // rows the idle walk re-wrapped after the key
        qint64 idleCopied = 0;
        bool operator==(const Cost&) const = default;
    };
    const auto idle = [&] {
        for (int i = 0; i < 1000000 && memo->ParseAheadPending(); ++i)
            QApplication::processEvents();
        ASSERT_FALSE(memo->ParseAheadPending());
    };
    const auto keysAtStart = [&](qsizetype bytes) {
        const QByteArray oneLine = WriteOneLineScript(QStringLiteral("wrapped_%1.sql").arg(bytes), bytes);
        qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
        memo->SetWordWrap(true);
        QApplication::processEvents();
        idle();
        qvtest::clickWidget(memo->viewport(), QPoint(60, memo->TopMargin() + 2));
        qvtest::pressKey(memo, Qt::Key_Home);
        EXPECT_EQ(memo->Row(), 0);
        EXPECT_EQ(memo->Col(), 0);
        idle();
        TEditorScreenStrings& rows = memo->InternalList();
        std::vector<Cost> costs;
        for (int k = 0; k < 6; ++k) {
            const Cost before{TEditorScreenStrings::RowsWritten(), TEditorScreenStrings::RowUnitsRead(), ColumnUnitsWalked(),
                              rows.ParsedRowCount(), TRowText::UnitsCopied(), TRowText::Widenings()};
            qvtest::pressKey(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            memo->viewport()->grab();
            costs.push_back({TEditorScreenStrings::RowsWritten() - before.written,
                             TEditorScreenStrings::RowUnitsRead() - before.read, ColumnUnitsWalked() - before.columns,
                             rows.ParsedRowCount() - before.parsed, TRowText::UnitsCopied() - before.copied,
                             TRowText::Widenings() - before.widened});
            EXPECT_LE(costs.back().written, memo->ScreenRows() + 12) << bytes << ", key " << k;
            EXPECT_LE(costs.back().parsed, 3 * memo->ScreenRows() + 12) << bytes << ", key " << k;
            // The idle walk then re-wraps the rows below the screen that the key left cut short,
            // each row's units written once, not the block's units moved for every row.
            const qint64 copied = TRowText::UnitsCopied();
            const long settled = TEditorScreenStrings::RowsSettledAhead();
            idle();
            costs.back().settled = TEditorScreenStrings::RowsSettledAhead() - settled;
            costs.back().idleCopied = TRowText::UnitsCopied() - copied;
            EXPECT_LE(costs.back().idleCopied, 1024 * costs.back().settled + 2 * 65536) << bytes << ", key " << k;
        }
        EXPECT_TRUE(memo->Lines().GetTextStr() == QString(6, u'x') + QString::fromUtf8(oneLine) + QStringLiteral("\r\n"));
        memo->SetWordWrap(false);
        return costs;
    };
    const std::vector<Cost> shortLine = keysAtStart(1024 * 1024);
    const std::vector<Cost> longLine = keysAtStart(4 * 1024 * 1024);
    ASSERT_EQ(shortLine.size(), longLine.size());
    for (size_t k = 0; k < shortLine.size(); ++k) {
        const Cost& a = shortLine[k];
        const Cost& b = longLine[k];
        EXPECT_TRUE(a == b) << "key " << k << ": rows written " << a.written << " / " << b.written << ", parsed " << a.parsed
                            << " / " << b.parsed << ", units walked for columns " << a.columns << " / " << b.columns
                            << ", read " << a.read << " / " << b.read << ", copied " << a.copied << " / " << b.copied
                            << ", blocks widened " << a.widened << " / " << b.widened << "; rows re-wrapped while idle "
                            << a.settled << " / " << b.settled << ", units copied then " << a.idleCopied << " / " << b.idleCopied;
    }
}

TEST_F(SqlWindowLongRow, AKeyAnywhereInALongRowMapsTheColumnsOfTheRowsHeadOnce)
{
    // A script of one line, word wrap off, keys typed at its start, in its middle (past the
    // drawn limit, where an edit or a search puts the caret) and at its end: the caret, its
    // column, the status bar and the repaint each ask for the columns of the row's head, which
    // a key changes once; mapped for each of them, a key in the middle of a 16 MB row took
    // longer than one in a row widened whole.
    qvOption.Encoding = 2;
    const QByteArray oneLine = WriteOneLineScript(QStringLiteral("one_line_columns.sql"), 4 * 1024 * 1024);
    qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actOpen));
    ASSERT_EQ(memo->ListCount(), 1);
    QString text = QString::fromUtf8(oneLine);
    const int length = int(text.size());
    const struct {
        const char* where;
        int at;
    } places[] = {{"start", 0}, {"middle", length / 2}, {"end", length}};
    for (const auto& p : places) {
        if (p.at == 0) {
            qvtest::clickWidget(memo->viewport(), QPoint(60, memo->TopMargin() + 2));
            qvtest::pressKey(memo, Qt::Key_Home);
        } else {
            memo->SetRowCol(0, p.at);
        }
        memo->viewport()->repaint();
        ASSERT_EQ(memo->Col(), p.at) << p.where;
        for (const auto& [key, typed] : {std::pair{Qt::Key_X, "x"}, std::pair{Qt::Key_Backspace, ""}}) {
            const long walked = ColumnUnitsWalked();
            qvtest::pressKey(memo, key, Qt::NoModifier, QString::fromLatin1(typed));
            memo->viewport()->repaint();
            EXPECT_LE(ColumnUnitsWalked() - walked, 2 * TEditor::RowHeadUnits) << p.where << " " << (*typed ? "key" : "Backspace");
        }
        EXPECT_EQ(memo->Col(), p.at) << p.where;
    }
    EXPECT_TRUE(memo->Lines().GetTextStr() == text + QStringLiteral("\r\n"));
}
