// A script opened in the SQL window inside the main window, as the user opens it, is held by the
// editor at about one byte a character while its characters are below U+0100; typing (Latin-1
// and Japanese) and undo keep the text right and the rest of the script narrow.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"

#include "support/key_helper.h"

#include "editor/editor_strings.h"
#include "editor/row_text.h"
#include "editor/screen_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/options.h"
#include "shell/main_window.h"
#include "sql/memo_frame.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct SqlWindowStoreBytes : qvtest::SqlWindowInMain {
    void SetUp() override
    {
        SqlWindowFixture::SetUp();
        qvOption.Encoding = 2; // UTF-8 files
        OpenWindowInMain(QSize(1000, 700));
    }
    // Bytes the editor's row store holds per character of its text (line breaks count two).
    double BytesPerCharacter() const
    {
        const TEditorScreenStrings& st = memo->InternalList();
        qint64 chars = 0;
        for (int i = 0; i < st.Count(); ++i)
            chars += st.RowView(i).size() + (st.GetRows(i) == raCrlf ? 2 : 0);
        return double(st.StoredBytes()) / double(chars);
    }
};

QString StoreBytesLine(int i)
{
    return QStringLiteral("select c%1, N'déjà vu', 1.5e3 from dbo.Orders where id = %1 -- «note»").arg(i);
}

} // namespace

TEST_F(SqlWindowStoreBytes, OpenedLatinScriptTakesAboutOneBytePerCharacter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.sql");
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines << StoreBytesLine(i);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join("\r\n") + "\r\n").toUtf8());
    }
    TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
    sql->actOpenExecute();
    QApplication::processEvents();
    ASSERT_EQ(memo->Lines().Count(), lines.size());
    // The text's byte a character plus the row's words (about 1.2 at these row lengths); two
    // bytes a character would be above 2.1.
    EXPECT_LE(BytesPerCharacter(), 1.4) << "opened";

    // The user goes to the end of the script, then types Latin-1 and Japanese characters.
    qvtest::pressKey(memo, Qt::Key_End, Qt::ControlModifier);
    qvtest::pressKey(memo, Qt::Key_Up);
    qvtest::pressKey(memo, Qt::Key_End);
    for (const QString& ch : {QStringLiteral("é"), QStringLiteral("日"), QStringLiteral("x")}) {
        qvtest::pressKey(memo, 0, Qt::NoModifier, ch);
        QApplication::processEvents();
    }
    EXPECT_EQ(memo->Lines().Get(lines.size() - 1), lines.last() + QStringLiteral("é日x"));
    EXPECT_EQ(memo->Lines().Get(lines.size() - 2), lines[lines.size() - 2]);
    EXPECT_LE(BytesPerCharacter(), 1.4) << "typed";

    // Lengths and offsets count rows without widening their blocks: the text's length and the
    // caret's offset at its end read no block.
    qsizetype length = 0;
    for (const QString& l : lines)
        length += l.size() + 2;
    const qint64 widened = TRowText::Widenings();
    EXPECT_EQ(memo->GetTextLen(), length + 3);
    EXPECT_EQ(memo->SelStart(), length + 1);
    EXPECT_EQ(TRowText::Widenings(), widened);

    // Page by page through the whole script: what is read for the screen stays a few blocks.
    qvtest::pressKey(memo, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i) {
        qvtest::pressKey(memo, Qt::Key_PageDown);
        QApplication::processEvents();
    }
    EXPECT_LE(BytesPerCharacter(), 1.4) << "paged";

    // Undo of the typing gives the script back as it was read.
    for (int i = 0; i < 10 && memo->CanUndo(); ++i) {
        qvtest::pressKey(memo, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
    }
    EXPECT_EQ(memo->Lines().Get(lines.size() - 1), lines.last());
    EXPECT_TRUE(memo->Lines().ToStringList() == lines);
    EXPECT_LE(BytesPerCharacter(), 1.4) << "undone";
}
