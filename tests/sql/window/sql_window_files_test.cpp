// 開く and 保存 of the SQL window inside the main window, file by file: the byte-order mark
// decides the encoding, bytes the encoding cannot read give a warning that names the encoding
// and the first line, saving such a text asks first (No by default), and 保存 proposes the file
// that was opened and writes it back as it came.
#include "sql/memo_text.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "sql_window_fixture.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include "services/message_box.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

using namespace qv;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray utf16(const QString& s, bool big)
{
    return TextEncoding::get(big ? TextEncoding::Utf16BE : TextEncoding::Utf16LE).encode(s);
}

struct SqlWindowFiles : qvtest::SqlWindowInMain {
    int encoding = qvOption.Encoding;
    QString fileDir = qvOption.FileDir;
    void TearDown() override
    {
        SqlWindowInMain::TearDown();
        qvOption.Encoding = encoding;
        qvOption.FileDir = fileDir;
    }
};

} // namespace

TEST_F(SqlWindowFiles, OpenTakesTheMarkWarnsOfLossAndSaveAsksAndWritesBackAsItCame)
{
    const QString question = QString::fromUtf8("このテキストは、ファイルから読めなかったバイトを置き換えたものです。\n"
                                               "保存すると、元のバイトは失われます。保存しますか？");
    const QString sjisName = QString::fromUtf8("select '日本語'");
    const QByteArray sjis = TextEncoding::get(TextEncoding::Ansi).encode(sjisName);
    const struct {
        const char* name;
        int option;         // the text-file encoding option (2 UTF-8, 0 SHIFT-JIS)
        QByteArray bytes;
        QString shown;      // the editor text after opening
        QString warning;    // empty: no warning
    } cases[] = {
        {"utf16le-bom", 2, QByteArray("\xFF\xFE", 2) + utf16("select 1\r\nselect N'\u00e9'\r\n", false),
         "select 1\r\nselect N'\u00e9'\r\n", {}},
        {"utf16be-bom", 0, QByteArray("\xFE\xFF", 2) + utf16("select 2\r\n", true), "select 2\r\n", {}},
        {"utf8-bom", 0, QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("select '日本語'\r\n").toUtf8(),
         QString::fromUtf8("select '日本語'\r\n"), {}},
        {"invalid-utf8", 2, QByteArray("select 1\r\nselect '\xE6\x97'\r\nselect 3\r\n"),
         QString::fromUtf8("select 1\r\nselect '\xEF\xBF\xBD\xEF\xBF\xBD'\r\nselect 3\r\n"), // one mark a byte
         QString::fromUtf8(" の 2 行目から、UTF-8 として読めないバイトがあります。")},
        {"shift-jis-as-utf8", 2, "-- a\r\n" + sjis + "\r\n", {}, QString::fromUtf8(" の 2 行目から、UTF-8 として読めないバイトがあります。")},
        {"shift-jis", 0, sjis + "\r\n", sjisName + "\r\n", {}},
        {"binary", 2, QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 17), {},
         QString::fromUtf8(" の 1 行目から、UTF-8 として読めないバイトがあります。")},
        {"nul", 2, QByteArray("select 1\r\nselect\x00 2\r\n", 20), {}, QString::fromUtf8(" の 2 行目から、UTF-8 として読めないバイトがあります。")},
        {"empty", 2, QByteArray(), QString(), {}},
    };
    QTemporaryDir dir;
    qvOption.FileDir = dir.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvOption.Encoding = c.option;
        const QString path = dir.path() + "/" + c.name + ".sql";
        writeAll(path, c.bytes);
        TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
        qvtest::BoxAnswers boxes(QMessageBox::No);
        sql->actOpen->trigger();
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
            EXPECT_EQ(memo->Lines().GetTextStr(), c.shown);
        } else {
            ASSERT_EQ(boxes.seen.size(), 1);
            EXPECT_TRUE(boxes.seen[0].contains(path + "\"" + c.warning)) << boxes.seen[0].toStdString();
            if (!c.shown.isEmpty()) {
                EXPECT_EQ(memo->Lines().GetTextStr(), c.shown);
            }
        }

        // 保存 proposes the opened file. A text read with losses asks first; No (the default)
        // writes nothing.
        QString proposed;
        TfrmSQL::SaveDialogHook = [&](QWidget*, const QString& p, int& filter) {
            proposed = p;
            filter = 1;
            return p;
        };
        boxes.seen.clear();
        boxes.defaults.clear();
        sql->actSave->trigger();
        if (c.bytes.isEmpty()) {
            EXPECT_TRUE(proposed.isEmpty()); // an empty text is not saved
            continue;
        }
        EXPECT_EQ(proposed, path);
        if (c.warning.isEmpty()) {
            EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
            EXPECT_EQ(readAll(path), c.bytes); // written back byte for byte
        } else {
            EXPECT_EQ(boxes.seen, QStringList{question});
            EXPECT_EQ(boxes.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
            EXPECT_EQ(readAll(path), c.bytes);
            // Yes writes the text as shown.
            boxes.seen.clear();
            boxes.answer = QMessageBox::Yes;
            sql->actSave->trigger();
            EXPECT_EQ(boxes.seen, (QStringList{question, "ファイルに出力しました。"}));
            EXPECT_NE(readAll(path), c.bytes);
            // Written once, the file holds what is shown: saving again asks nothing.
            boxes.seen.clear();
            sql->actSave->trigger();
            EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
        }
    }
}

// SHIFT-JIS files with the extension rows (NEC row 13, the NEC-selected IBM rows ED and EE, the
// IBM rows FA to FC), opened and saved with the window's buttons: every byte decodes, so the
// file opens without a warning and saves without asking. Where a character has more than one
// code, the save writes its one code: the JIS X 0208 code first (∵ 81 E6, ￢ 81 CA, ≒ 81 E0), else
// the NEC row 13 code (Ⅰ 87 54, ㈱ 87 8A), else the IBM row (ⅰ FA 40, 纊 FA 5C); never the NEC-selected
// IBM rows. Only bytes that decode to no character warn, naming their line, and make the save ask.
// A character typed that SHIFT-JIS cannot hold is still asked about after such a file was opened.
TEST_F(SqlWindowFiles, ExtensionRowsOfShiftJisReadWholeAndOnlyUndecodableBytesWarn)
{
    qvOption.Encoding = 0; // SHIFT-JIS
    const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    const QString question = QString::fromUtf8("このテキストは、ファイルから読めなかったバイトを置き換えたものです。\n"
                                               "保存すると、元のバイトは失われます。保存しますか？");
    const QString nec13 = QString::fromUtf8("①Ⅰ㈱≒≡∫∮∑√⊥∠∟⊿∵∩∪");
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;     // the editor text after opening
        QByteArray saved;  // the file after 保存 (empty: as it was)
        int warnedLine;    // the line the warning names; 0: no warning, and 保存 asks nothing
    } cases[] = {
        {"nec-row-13", "select '" + hex("87408754878A8790879187928793879487958796879787988799879A879B879C") + "'\r\n",
         "select '" + nec13 + "'\r\n",
         "select '" + hex("87408754878A81E081DF81E78793879481E381DB81DA8798879981E681BF81BE") + "'\r\n", 0},
        {"nec-selected-ibm", "select N'" + hex("ED40ED41EEEFEEF9") + "'\r\n", QString::fromUtf8("select N'纊褜ⅰ￢'\r\n"),
         "select N'" + hex("FA5CFA5DFA4081CA") + "'\r\n", 0},
        {"ibm", "-- " + hex("FA40FA54FA55FA58FA5CFBFC") + "\r\nselect 1\r\n", QString::fromUtf8("-- ⅰ￢￤㈱纊髙\r\nselect 1\r\n"),
         "-- " + hex("FA4081CAFA55878AFA5CFBFC") + "\r\nselect 1\r\n", 0},
        {"every-code-of-one-character",
         hex("81E6879AFA5B") + "\r\n" + hex("8754FA4A") + "\r\n" + hex("81CAEEF9FA54") + "\r\n" + hex("EEEFFA40") + "\r\n"
             + hex("878AFA58") + "\r\n" + hex("ED40FA5C"),
         QString::fromUtf8("∵∵∵\r\nⅠⅠ\r\n￢￢￢\r\nⅰⅰ\r\n㈱㈱\r\n纊纊\r\n"),
         hex("81E681E681E6") + "\r\n" + hex("87548754") + "\r\n" + hex("81CA81CA81CA") + "\r\n" + hex("FA40FA40") + "\r\n"
             + hex("878A878A") + "\r\n" + hex("FA5CFA5C") + "\r\n",
         0},
        {"written-back-byte-for-byte", "select '" + hex("81E68754878A81CAFA40FA5CFBFC87408799") + "'\r\n",
         QString::fromUtf8("select '∵Ⅰ㈱￢ⅰ纊髙①⊿'\r\n"), {}, 0},
        {"85-40", "select N'" + hex("EEEF") + "'\r\nselect N'" + hex("8540") + "'\r\n",
         QString::fromUtf8("select N'ⅰ'\r\nselect N'\uFFFD@'\r\n"), {}, 2},
        {"lead-byte-cut-off-at-the-end", "select 1\r\n-- " + hex("FA40ED40") + "\r\n" + hex("81"),
         QString::fromUtf8("select 1\r\n-- ⅰ纊\r\n\uFFFD\r\n"), {}, 3},
        {"a0", hex("FA40") + "\r\n" + hex("A0"), QString::fromUtf8("ⅰ\r\n\uFFFD\r\n"), {}, 2},
        {"fd", hex("FD"), QString::fromUtf8("\uFFFD\r\n"), {}, 1},
        {"80", hex("8754") + "\r\n\r\n" + hex("8041"), QString::fromUtf8("Ⅰ\r\n\r\n\uFFFDA\r\n"), {}, 3},
    };
    QTemporaryDir dir;
    QWidget* openButton = sql->tolOption->widgetForAction(sql->actOpen);
    QWidget* saveButton = sql->tolOption->widgetForAction(sql->actSave);
    ASSERT_TRUE(openButton && saveButton);
    TfrmSQL::SaveDialogHook = [](QWidget*, const QString& proposed, int& filter) {
        filter = 1;
        return proposed;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QString::fromUtf8("/拡張 '%1'.sql").arg(c.name);
        writeAll(path, c.bytes);
        TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
        qvtest::BoxAnswers boxes(QMessageBox::No);
        qvtest::clickWidget(openButton);
        EXPECT_EQ(memo->Lines().GetTextStr(), c.shown);
        if (c.warnedLine == 0) {
            EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
        } else {
            EXPECT_EQ(boxes.seen, QStringList{QString::fromUtf8("ファイル \"%1\" の %2 行目から、SHIFT-JIS として読めないバイトがあります。\n"
                                                                "読めない部分は置き換えて表示しています。")
                                                  .arg(path)
                                                  .arg(c.warnedLine)});
        }
        boxes.seen.clear();
        boxes.defaults.clear();
        qvtest::clickWidget(saveButton);
        if (c.warnedLine == 0) {
            EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
            EXPECT_EQ(readAll(path), c.saved.isEmpty() ? c.bytes : c.saved);
        } else {
            // No (the default) writes nothing.
            EXPECT_EQ(boxes.seen, QStringList{question});
            EXPECT_EQ(boxes.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
            EXPECT_EQ(readAll(path), c.bytes);
        }
    }

    // A file of extension rows opened without a warning; a character typed that SHIFT-JIS cannot
    // hold is asked about before the file is touched, and Esc leaves it as it was.
    const QString path = dir.path() + "/typed.sql";
    const QByteArray bytes = "-- " + hex("FA40EEEF879A") + "\r\n";
    writeAll(path, bytes);
    TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
    {
        qvtest::BoxAnswers none;
        qvtest::clickWidget(openButton);
        EXPECT_TRUE(none.seen.isEmpty()) << none.seen.join("\n").toStdString();
    }
    memo->setFocus();
    memo->SetRowCol(0, 0);
    qvtest::pressKey(memo, Qt::Key_End);
    qvtest::pressKey(memo, 0, Qt::NoModifier, QString::fromUtf8("😀"));
    ASSERT_EQ(memo->Lines().GetTextStr(), QString::fromUtf8("-- ⅰⅰ∵😀\r\n"));
    QStringList seen;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen << box->text();
        qvtest::pressKey(box, Qt::Key_Escape);
    });
    answer.start();
    qvtest::clickWidget(saveButton);
    EXPECT_EQ(seen, QStringList{QString::fromUtf8("1 行目の 7 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                                  "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。")});
    EXPECT_EQ(readAll(path), bytes);
    memo->Lines().Clear();
    memo->SetModified(false);
}

// 保存 of a text that the file's code page cannot hold asks before the file is touched, naming
// the first such character with its line and place in it: UTF-8 writes the file in UTF-8 with its
// mark (and later saves keep it), replacements write "?" for each such character, キャンセル and
// Esc leave the file as it was. The file opened is SHIFT-JIS; the text is typed.
TEST_F(SqlWindowFiles, SavingATextTheCodePageCannotHoldAsksFirst)
{
    QTemporaryDir dir;
    qvOption.Encoding = 0; // SHIFT-JIS
    const QByteArray earlier("select 1\r\n");
    const QByteArray sjis = TextEncoding::get(TextEncoding::Ansi).encode(QString::fromUtf8("ｱ髙"));
    const QByteArray typedLine = "select N'" + sjis;
    const QString typed = QString::fromUtf8("select N'ｱ髙😀𠮷'");
    const struct {
        const char* what;
        QMessageBox::StandardButton button; // NoButton: Esc
        QByteArray file;
        QStringList after; // the boxes after the question
        QByteArray again;  // the file after a second 保存, when there is one
    } cases[] = {
        {"UTF-8", QMessageBox::Yes, "\xEF\xBB\xBF" + earlier + typed.toUtf8() + "\r\n", {"ファイルに出力しました。"},
         "\xEF\xBB\xBF" + earlier + typed.toUtf8() + "\r\n"},
        {"replacements", QMessageBox::No, earlier + typedLine + "?" "?'\r\n", {"ファイルに出力しました。"}, {}},
        {"キャンセル", QMessageBox::Cancel, earlier, {}, {}},
        {"Esc", QMessageBox::NoButton, earlier, {}, {}},
    };
    QWidget* saveButton = sql->tolOption->widgetForAction(sql->actSave);
    ASSERT_TRUE(saveButton);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.path() + QStringLiteral("/unheld%1.sql").arg(++n);
        writeAll(path, earlier);
        TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
        TfrmSQL::SaveDialogHook = [&](QWidget*, const QString& proposed, int& filter) {
            filter = 1;
            return proposed;
        };
        {
            qvtest::BoxAnswers none;
            sql->actOpen->trigger();
            EXPECT_TRUE(none.seen.isEmpty()) << none.seen.join("\n").toStdString();
        }
        memo->setFocus();
        memo->SetRowCol(1, 0);
        for (const QString& ch : {QStringLiteral("select N'ｱ髙"), QStringLiteral("😀"), QStringLiteral("𠮷'")})
            qvtest::pressKey(memo, 0, Qt::NoModifier, ch);
        qvtest::pressKey(memo, Qt::Key_Return);
        ASSERT_EQ(memo->Lines().GetTextStr(), QString::fromUtf8(earlier) + typed + "\r\n");

        QStringList seen;
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->text();
            if (box->button(QMessageBox::Yes) && c.button != QMessageBox::NoButton)
                box->button(c.button)->click();
            else
                qvtest::pressKey(box, Qt::Key_Escape); // the question's Esc, or the notice after it
        });
        answer.start();
        qvtest::clickWidget(saveButton);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen[0], QString::fromUtf8("2 行目の 12 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                             "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        EXPECT_EQ(seen.mid(1), c.after);
        EXPECT_EQ(readAll(path), c.file);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), n); // no temporary file left
        if (!c.again.isEmpty()) {
            // The file is UTF-8 now: saving again asks nothing and keeps it so.
            seen.clear();
            qvtest::clickWidget(saveButton);
            EXPECT_EQ(seen, QStringList{"ファイルに出力しました。"});
            EXPECT_EQ(readAll(path), c.again);
        }
        memo->Lines().Clear();
        memo->SetModified(false);
    }
}

// A statement run in SHIFT-JIS that SHIFT-JIS cannot hold whole stays whole in the history: its
// entry is written in UTF-8 with its mark, and 前 brings it back as it was typed. One it holds
// stays a SHIFT-JIS file.
TEST_F(SqlWindowFiles, AStatementTheCodePageCannotHoldStaysWholeInTheHistory)
{
    qvOption.Encoding = 0; // SHIFT-JIS
    const QString emoji = QString::fromUtf8("select N'髙😀'");
    const QString held = QString::fromUtf8("select N'髙'");
    session->fixture().exact(emoji);
    session->fixture().exact(held);
    QWidget* run = sql->tolCmd->widgetForAction(sql->actExec);
    QWidget* previous = sql->tolCmd->widgetForAction(sql->actPrev);
    ASSERT_TRUE(run && previous);
    for (const QString& statement : {emoji, held}) {
        memo->setFocus();
        memo->Lines().Clear();
        qvtest::pressKey(memo, 0, Qt::NoModifier, statement);
        ASSERT_EQ(memo->Lines().ToStringList(), QStringList{statement});
        qvtest::BoxAnswers notice;
        qvtest::clickWidget(run);
        EXPECT_EQ(notice.seen, QStringList{" SQLを実行しました。"});
    }
    // The newest entry first (the work folder may hold entries of runs before).
    const QStringList entries = SqlLogStore::instance().history();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(readAll(SqlLogStore::workDir() + entries[1]), "\xEF\xBB\xBF" + (emoji + "\r\n").toUtf8());
    EXPECT_EQ(readAll(SqlLogStore::workDir() + entries[0]), TextEncoding::get(TextEncoding::Ansi).encode(held + "\r\n"));
    qvtest::clickWidget(previous); // the entry before the current text's
    EXPECT_EQ(memo->Lines().ToStringList(), QStringList{emoji});
}

// 保存 onto a disk that fills up says why, as the system gives it, and leaves the file saved
// before as it was; once there is room again, 保存 writes the text. The system's write is
// replaced by one that behaves as on a full disk: it takes what still fits, then refuses.
TEST_F(SqlWindowFiles, SavingOntoAFullDiskNamesTheCauseAndKeepsTheFileBefore)
{
    const struct {
        const char* what;
        qint64 room;  // the bytes that still fit
        int refusal;  // the error number of the write that no longer fits
        const char* cause;
    } cases[] = {
        {"the disk fills part way", 4096, ENOSPC, "ディスクの空き容量が足りません。(No space left on device)"},
        {"the quota is used up", 0, EDQUOT, "ディスクの空き容量が足りません。(Disk quota exceeded)"},
    };
    QTemporaryDir dir;
    qvOption.Encoding = 2;
    const QString path = dir.path() + "/full.sql";
    QStringList text;
    for (int i = 0; i < 2000; ++i)
        text << QStringLiteral("select %1 as n -- 行 %1 の説明").arg(i);
    memo->Lines().Assign(text);
    TfrmSQL::SaveDialogHook = [&](QWidget*, const QString&, int& filter) {
        filter = 1;
        return path;
    };
    QWidget* saveButton = sql->tolOption->widgetForAction(sql->actSave);
    ASSERT_TRUE(saveButton);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path, "select 0\r\n");
        qint64 room = c.room;
        SystemWriteHook() = [&room, &c](int fd, const char* data, qint64 size) -> qint64 {
            if (room == 0) {
                errno = c.refusal;
                return -1;
            }
            const qint64 n = ::write(fd, data, size_t(std::min(size, room)));
            if (n > 0)
                room -= n;
            return n;
        };
        qvtest::BoxAnswers boxes;
        qvtest::clickWidget(saveButton);
        ASSERT_EQ(boxes.seen.size(), 1) << boxes.seen.join("\n").toStdString();
        EXPECT_TRUE(boxes.seen[0].contains(path)) << boxes.seen[0].toStdString();
        EXPECT_TRUE(boxes.seen[0].endsWith(QString::fromUtf8(c.cause))) << boxes.seen[0].toStdString();
        EXPECT_EQ(readAll(path), QByteArray("select 0\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.sql"}); // no temporary file left

        SystemWriteHook() = nullptr; // room again
        boxes.seen.clear();
        qvtest::clickWidget(saveButton);
        EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
        EXPECT_EQ(readAll(path), (text.join("\r\n") + "\r\n").toUtf8());
    }
}

// A read error in a later file of several, after a first file read with losses (which ends the
// scan for losses before the later file): the error is shown, the text read so far stays but is
// no file, so 保存 proposes a new name and leaves the file opened before as it was. Opening that
// file again claims it again.
TEST_F(SqlWindowFiles, AReadErrorInALaterFileLeavesTheFileOpenedBeforeUntouchedOnSave)
{
    QTemporaryDir dir;
    qvOption.FileDir = dir.path();
    qvOption.Encoding = 2; // UTF-8
    const QString before = dir.filePath("before.sql");
    const QByteArray beforeBytes = QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("select '前'\r\n").toUtf8();
    writeAll(before, beforeBytes);
    const QString lossy = dir.filePath("a.sql");
    writeAll(lossy, QByteArray("select 1\r\nselect '\xE6\x97'\r\n"));
    // Opens, but no byte of it reads.
    const QString unreadable = dir.filePath("b.sql");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));

    QStringList opened{before};
    TfrmSQL::OpenDialogHook = [&](QWidget*) { return opened; };
    QString proposed;
    TfrmSQL::SaveDialogHook = [&](QWidget*, const QString& p, int& filter) {
        proposed = p;
        filter = 1;
        return p;
    };
    qvtest::BoxAnswers boxes(QMessageBox::No);
    sql->actOpen->trigger();
    ASSERT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();

    opened = {unreadable, lossy};
    sql->actOpen->trigger();
    ASSERT_EQ(boxes.seen.size(), 1) << boxes.seen.join("\n").toStdString();
    EXPECT_TRUE(boxes.seen[0].startsWith(QStringLiteral("ファイル \"%1\" を読み込めません。").arg(unreadable))) << boxes.seen[0].toStdString();
    const QString partial = QString::fromUtf8("select 1\r\nselect '\xEF\xBF\xBD\xEF\xBF\xBD'\r\n");
    EXPECT_EQ(memo->Lines().GetTextStr(), partial);
    EXPECT_TRUE(memo->Modified());

    boxes.seen.clear();
    sql->actSave->trigger();
    EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
    EXPECT_EQ(readAll(before), beforeBytes);
    EXPECT_EQ(QFileInfo(proposed).dir().path(), dir.path());
    EXPECT_NE(proposed, before);
    EXPECT_NE(proposed, lossy);
    EXPECT_EQ(readAll(proposed), partial.toUtf8()); // the text as shown, in the text-file encoding, no mark

    opened = {before};
    boxes.seen.clear();
    sql->actOpen->trigger();
    sql->actSave->trigger();
    EXPECT_EQ(boxes.seen, QStringList{"ファイルに出力しました。"});
    EXPECT_EQ(proposed, before);
    EXPECT_EQ(readAll(before), beforeBytes); // written back as it came
}

// Files of several megabytes, checked for unreadable bytes piece by piece with lines cut at
// the pieces' ends: the warning names the line wherever it lies, a line longer than a piece
// included, and a file that reads whole in UTF-8 is checked in place, without decoding a copy
// of it beside the one the editor loads, nor into fresh storage for each piece.
TEST_F(SqlWindowFiles, LargeFilesWarnOfTheRightLineAndValidUtf8IsCheckedInPlace)
{
    QByteArray lines;
    for (int i = 0; i < 80000; ++i)
        lines += QString::fromUtf8("select N'日本語 %1' as c -- row\r\n").arg(i).toUtf8();
    const QByteArray longLine = QByteArray(1536 * 1024, 'x') + "\r\n";
    const QByteArray sjisLines = TextEncoding::get(TextEncoding::Ansi).encode(QString::fromUtf8(lines));
    const QByteArray bad("select '\xE6\x97'\r\n");
    const QByteArray mark("\xEF\xBB\xBF");
    const struct {
        const char* name;
        int option;         // the text-file encoding option (2 UTF-8, 0 SHIFT-JIS)
        QByteArray bytes;
        int warnedLine;     // 0: no warning
        bool decodes;       // the check decodes a copy of the text
    } cases[] = {
        {"utf8", 2, lines + lines, 0, false},
        {"utf8-mark", 0, mark + lines + lines, 0, false},
        {"utf8-lossy-late", 2, lines + lines + bad + lines, 160001, true},
        {"utf8-mark-lossy-late", 0, mark + lines + bad, 80001, true},
        {"utf8-long-line-then-lossy", 2, lines + longLine + bad, 80002, true},
        {"sjis", 0, sjisLines + sjisLines, 0, true},
        {"sjis-lossy-late", 0, sjisLines + QByteArray("select 1\x00\r\n", 11), 80001, true},
    };
    QTemporaryDir dir;
    qvOption.FileDir = dir.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvOption.Encoding = c.option;
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".sql");
        writeAll(path, c.bytes);
        TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
        qvtest::BoxAnswers boxes(QMessageBox::No);
        const qint64 decoded = UndecodableCheckDecodedBytes();
        const qint64 buffers = TEditorStrings::LoadBuffersMade();
        // 開く as the user gives it: a click on its button in the window's tool bar.
        QWidget* openButton = sql->tolOption->widgetForAction(sql->actOpen);
        ASSERT_TRUE(openButton && openButton->isVisible());
        qvtest::clickWidget(openButton);
        if (c.warnedLine == 0) {
            EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
        } else {
            ASSERT_EQ(boxes.seen.size(), 1);
            EXPECT_TRUE(boxes.seen[0].contains(QStringLiteral("\" の %1 行目から").arg(c.warnedLine))) << boxes.seen[0].toStdString();
        }
        if (c.decodes) {
            EXPECT_GT(UndecodableCheckDecodedBytes(), decoded);
        } else {
            EXPECT_EQ(UndecodableCheckDecodedBytes(), decoded);
            // Read whole in UTF-8: shown as it stands, without the mark, the file's 5 MB read
            // and decoded piece by piece into one buffer each.
            EXPECT_EQ(memo->Lines().GetTextStr(), QString::fromUtf8(c.bytes.startsWith(mark) ? c.bytes.mid(3) : c.bytes));
            EXPECT_LE(TEditorStrings::LoadBuffersMade() - buffers, 3);
        }
    }
}
