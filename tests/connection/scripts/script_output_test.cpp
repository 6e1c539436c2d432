/*
 * Checks how scripts reach the disk, by a run that writes many objects and by the source history
 * that saves one. A run is built from sessions and settings, begin() starts it, and write() is
 * called per object; the tests then compare the folder and file contents with what is expected,
 * along with the lists of failures. Database answers come from a scripted session, while the files
 * are real ones in a temporary folder. Layout, encoding and appending are steered by the globals
 * ScriptOption and qvOption, so each test sets them before its run and they are put back
 * afterwards.
 */
#include "connection/script_output.h"

#include "services/options.h"
#include "connection/source_history.h"
#include "script_session_helper.h"
#include "support/box_question_helper.h"
#include "support/modal_helper.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/system_error.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QMessageBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

struct ScriptOutput : ::testing::Test {
    TScriptOption saved = ScriptOption;
    TqvOption savedQv = qvOption;
    QTemporaryDir dir;
    QString root;

    void SetUp() override
    {
        // The folder is not created here, so the runs have to make it themselves.
        root = dir.path() + "/out/";
        ScriptOption = TScriptOption();
        // Keeps "use" lines out, so the expected files hold just the scripts.
        ScriptOption.Database = qmNever;
        qvOption.Encoding = 2;
    }
    void TearDown() override
    {
        ScriptOption = saved;
        qvOption = savedQv;
    }
    // Every file below the folder, relative, sorted.
    static QStringList Tree(const QString& folder)
    {
        QStringList out;
        // Hidden entries are included because names such as "..db" or "...SQL" start with a dot
        // and would be skipped on Unix. Folders are walked through but not listed.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (QFileInfo f(it.next()); f.isFile())
                out << QDir(folder).relativeFilePath(f.filePath());
        // The iterator promises no order, and the result is compared with fixed lists. Sorting
        // goes by character code, which puts "_GRANT.SQL" after the capital letters.
        out.sort();
        return out;
    }
    static QString Read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened gives a text of its own, so it is not mistaken for an empty
        // file.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
};

// The three rows differ in type and in schema, so that a change in the order of the folders shows
// in the tree.
const ScriptOutputRow P1{"Sales", "dbo", "P1", "PROCEDURE", ""};
const ScriptOutputRow V1{"Sales", "dbo", "V1", "VIEW", ""};
const ScriptOutputRow P2{"Sales", "sales", "P2", "PROCEDURE", ""};

// Each source ends with one line break; the run adds the "go" line after it.
void Sources(ScriptSession& s)
{
    s.source("dbo", "P1", "CREATE PROCEDURE dbo.P1 AS select 1\r\n");
    s.source("dbo", "V1", "CREATE VIEW dbo.V1 AS select 1 x\r\n");
    s.source("sales", "P2", "CREATE PROCEDURE sales.P2 AS select 2\r\n");
}

} // namespace

TEST_F(ScriptOutput, FolderTreePerOrder)
{
    ScriptSession s(16);
    Sources(s);
    struct Case {
        // With dir off the files lie side by side and typeFirst is not tried. With it on,
        // typeFirst moves the type from the last folder to the first: Sales/dbo/VIEW becomes
        // VIEW/Sales/dbo.
        bool dir, typeFirst;
        QStringList tree;
    } cases[] = {
        {false, false, {"P1.SQL", "P2.SQL", "V1.SQL"}},
        {true, false, {"Sales/dbo/PROCEDURE/P1.SQL", "Sales/dbo/VIEW/V1.SQL", "Sales/sales/PROCEDURE/P2.SQL"}},
        {true, true, {"PROCEDURE/Sales/dbo/P1.SQL", "PROCEDURE/Sales/sales/P2.SQL", "VIEW/Sales/dbo/V1.SQL"}},
    };
    for (const Case& c : cases) {
        // Clears what the case before wrote, since the whole tree is compared.
        QDir(root).removeRecursively();
        ScriptOption.Dir = c.dir;
        ScriptOutputRun run({&s.session}, {root, {}, c.typeFirst});
        run.begin();
        for (const auto& row : {P1, V1, P2})
            run.write(row);
        EXPECT_EQ(Tree(root), c.tree) << c.dir << c.typeFirst;
        EXPECT_TRUE(run.failures().isEmpty()) << run.failures().join("\n").toStdString();
    }
    // Reads the tree of the last case, which is still on disk after the loop.
    EXPECT_EQ(Read(root + "PROCEDURE/Sales/sales/P2.SQL"), "CREATE PROCEDURE sales.P2 AS select 2\r\ngo\r\n");
}

TEST_F(ScriptOutput, SharedGrantFileOncePerRun)
{
    ScriptSession s(16);
    Sources(s);
    // The third column decides the verb: "NO" gives a GRANT statement, "DENY" a DENY statement.
    s.grants("Sales", "dbo", "P1", {{"u1", "EXECUTE", "NO", "P1"}});
    s.grants("Sales", "dbo", "V1", {{"u2", "SELECT", "NO", "V1"}});
    s.grants("Sales", "sales", "P2", {{"u3", "EXECUTE", "DENY", "P2"}});
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = pmSeparateFile;
    ScriptOption.Owner = qmAlways;
    // The second run must start the shared file anew, while within a run every object adds to it.
    // Six statements instead of three would mean the first run's were kept.
    for (int runNo = 0; runNo < 2; ++runNo) {
        ScriptOutputRun run({&s.session}, {root, {}, false});
        run.begin();
        for (const auto& row : {P1, V1, P2})
            run.write(row);
    }
    EXPECT_EQ(Tree(root), (QStringList{"P1.SQL", "P2.SQL", "V1.SQL", "_GRANT.SQL"}));
    EXPECT_EQ(Read(root + "_GRANT.SQL"), "GRANT EXECUTE ON [dbo].[P1] TO [u1]\r\ngo\r\n"
                                         "GRANT SELECT ON [dbo].[V1] TO [u2]\r\ngo\r\n"
                                         "DENY EXECUTE ON [sales].[P2] TO [u3]\r\ngo\r\n");
    // Separate folder: one file per object under database and schema, also with Dir off.
    QDir(root).removeRecursively();
    ScriptOption.GrantMode = pmSeparateFolder;
    // No begin() here: write() by itself is enough to create the folders and both files.
    ScriptOutputRun run({&s.session}, {root, {}, false});
    run.write(P2);
    EXPECT_EQ(Tree(root), (QStringList{"P2.SQL", "Sales/sales/GRANT/P2.SQL"}));
}

// Separators and colons are dropped from each name before it becomes part of a path: "../db" turns
// into "..db", "a:b" into "ab" and "c/d" into "cd". The object named ".." becomes "...SQL" once
// the extension is added.
TEST_F(ScriptOutput, NamesNeverLeaveTheChosenFolder)
{
    ScriptSession s(16);
    s.source("../x", "..", "CREATE PROCEDURE p AS select 1\r\n");
    s.source("a:b", "c/d", "CREATE PROCEDURE q AS select 1\r\n");
    ScriptOption.Dir = true;
    ScriptOutputRun run({&s.session}, {root, {}, false});
    run.write({"../db", "../x", "..", "PROCEDURE", ""});
    run.write({"Sales", "a:b", "c/d", "PROCEDURE", ""});
    // The folder above the chosen one is listed, so a file that had climbed one level up would
    // appear in the tree.
    EXPECT_EQ(Tree(dir.path()), (QStringList{"out/..db/..x/PROCEDURE/...SQL", "out/Sales/ab/PROCEDURE/cd.SQL"}));
}

TEST_F(ScriptOutput, NameTableGivesTheWholeFileName)
{
    ScriptSession s(16);
    Sources(s);
    // The look-up is keyed by database, schema, object and type. The name found is used whole, so
    // X.txt gets no .SQL behind it.
    s.answer("SELECT SCRIPT_NAME FROM Sales.dbo.NAMES WHERE DATABASE_NAME = ? AND OWNER = ? AND OBJECT_NAME = ? AND "
             "OBJECT_TYPE = ?",
             {{"X.txt"}})
        .params = QVariantList{"Sales", "dbo", "P1", "PROCEDURE"};
    // The same statement with no row, for V1: an object the table does not know falls back to its
    // own name with .SQL.
    s.answer("SELECT SCRIPT_NAME FROM Sales.dbo.NAMES WHERE DATABASE_NAME = ? AND OWNER = ? AND OBJECT_NAME = ? AND "
             "OBJECT_TYPE = ?",
             {});
    ScriptOutputRun run({&s.session}, {root, "Sales.dbo.NAMES", false});
    run.write(P1);
    run.write(V1);
    EXPECT_EQ(Tree(root), (QStringList{"V1.SQL", "X.txt"}));
}

TEST_F(ScriptOutput, KindsWithoutRoutineAreReportedAndTheRunGoesOn)
{
    ScriptSession s(8);
    Sources(s);
    // SQL Server 2000: the index's table comes from sysindexes; the index itself has no routine yet.
    s.answer("select name from sysobjects where uid = user_id(?) and name = ? and xtype in (N'PK', N'UQ')", {});
    s.answer("SELECT OBJECT_NAME(A.id) FROM sysindexes AS A INNER JOIN sysobjects AS B ON A.id = B.id WHERE A.name = ? "
             "AND B.uid = USER_ID(?)",
             {{"Orders"}});
    ScriptOutputRun run({&s.session}, {root, {}, false});
    run.write({"Sales", "dbo", "IX1", "INDEX", "Orders"});
    run.write({"Sales", "dbo", "T1", "TABLE", ""});
    run.write(P1);
    // Each failure names its object as schema.name, in the order of the calls, and write() returns
    // normally so that the next row is still handled.
    EXPECT_EQ(run.failures(), (QStringList{"dbo.IX1: この種類のスクリプト出力はまだありません",
                                           "dbo.T1: この種類のスクリプト出力はまだありません"}));
    // A failed script leaves no empty file behind.
    EXPECT_EQ(Tree(root), (QStringList{"P1.SQL"}));
    // Only P1 counts; the two failed rows do not.
    EXPECT_EQ(run.written(), 1);
}

TEST_F(ScriptOutput, OneScriptAppendsOrStartsAnew)
{
    ScriptSession s(16);
    Sources(s);
    ScriptOption.OneScript = true;
    // With one script the setting is the path of the file, not a folder.
    const QString file = dir.filePath("all.sql");
    // SameName decides what happens to "old": false keeps it and appends, true starts the file
    // anew.
    for (bool sameName : {false, true}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old\r\n");
        f.close();
        ScriptOption.SameName = sameName;
        ScriptOutputRun run({&s.session}, {file, {}, false});
        run.begin();
        run.write(P1);
        // Placed between two that succeed, so anything left behind by the failure would stand
        // between P1 and V1 in the file.
        run.write({"Sales", "dbo", "T1", "TABLE", ""}); // fails: nothing of it stays in the file
        run.write(V1);
        EXPECT_EQ(run.failures().size(), 1);
        EXPECT_EQ(Read(file), QString(sameName ? "" : "old\r\n") +
                                  "CREATE PROCEDURE dbo.P1 AS select 1\r\ngo\r\nCREATE VIEW dbo.V1 AS select 1 x\r\ngo\r\n");
    }
}

// A script the text-file encoding (SHIFT-JIS) cannot hold is asked about before its file is
// touched, once a run, naming the file, the line and the place: UTF-8 writes that file and every
// later one in UTF-8 with its mark (what a file appended to held goes into UTF-8 with it),
// replacements write "?", キャンセル ends the run and leaves the file as it was. The one file of a
// run that replaces it stays as it was until a script replaces it.
TEST_F(ScriptOutput, ACharacterTheCodePageCannotHoldIsAskedAboutOnceARun)
{
    ScriptSession s(16);
    s.source("dbo", "P1", QString::fromUtf8("CREATE PROCEDURE dbo.P1 AS select N'髙😀'\r\n")); // answers first
    Sources(s);
    // This setting selects the encoding whose display name is SHIFT-JIS, as the question further
    // down shows.
    qvOption.Encoding = 0;
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray bom("\xEF\xBB\xBF");
    // Text that SHIFT-JIS can hold but that has different bytes in UTF-8, so a file only half
    // converted would not match.
    const QString earlier = QString::fromUtf8("-- 以前の出力\r\n");
    const QString p1 = QString::fromUtf8("CREATE PROCEDURE dbo.P1 AS select N'髙😀'\r\ngo\r\n");
    const QString v1 = "CREATE VIEW dbo.V1 AS select 1 x\r\ngo\r\n";
    struct Case {
        const char* what;
        bool oneScript;
        UnheldAnswer answer;
        QByteArray p1File; // the one file with oneScript
        QByteArray v1File; // empty: none
        bool viewFirst = false;
        int line = 1; // of the question
    };
    const QList<Case> cases{
        // The line named is the line of the file: after what it held, or the view before it.
        {"UTF-8", false, UnheldAnswer::Utf8, bom + (earlier + p1).toUtf8(), bom + v1.toUtf8(), false, 2},
        {"replacements", false, UnheldAnswer::Replace, sjis.encode(earlier + p1), v1.toUtf8(), false, 2},
        {"cancelled", false, UnheldAnswer::Cancel, sjis.encode(earlier), {}, false, 2},
        {"one file in UTF-8", true, UnheldAnswer::Utf8, bom + (v1 + p1).toUtf8(), {}, true, 3},
        {"one file cancelled", true, UnheldAnswer::Cancel, sjis.encode(earlier), {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        ScriptOption.OneScript = c.oneScript;
        // The single file is replaced, the separate files are appended to; that is why the earlier
        // text is expected back only in the latter, or after a cancel.
        ScriptOption.SameName = c.oneScript;
        const QString p1Path = root + (c.oneScript ? "all.sql" : "P1.SQL");
        {
            QFile f(p1Path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(sjis.encode(earlier));
        }
        QStringList asked;
        ScriptOutputSettings settings{c.oneScript ? p1Path : root, {}, false};
        // Takes the place of the question box and notes the place, the character and the encoding
        // it was given.
        settings.askUnheld = [&](const UnheldCharacter& u, const TextEncoding& e) {
            asked << u.where + " " + u.character + " " + e.displayName();
            return c.answer;
        };
        ScriptOutputRun run({&s.session}, settings);
        run.begin();
        bool ended = false;
        try {
            // The order matters for the single file: with the view first, text already written has
            // to be turned into UTF-8 along with the rest.
            for (const ScriptOutputRow& row : c.viewFirst ? QList<ScriptOutputRow>{V1, P1} : QList<ScriptOutputRow>{P1, V1})
                run.write(row);
        } catch (const EAbort&) {
            // Cancel leaves write() as EAbort and is not recorded as a failure, so the caller's
            // loop ends and V1 is never reached.
            ended = true;
        }
        EXPECT_EQ(ended, c.answer == UnheldAnswer::Cancel);
        // One entry means one question for the whole run. The column counts from 1: 36 characters
        // up to and including the opening quote, then 髙 at 37, which the encoding can hold, and 😀
        // at 38.
        EXPECT_EQ(asked, QStringList{(c.oneScript ? "all.sql" : "P1.SQL") +
                                     QString::fromUtf8(" の %1 行目の 38 文字目 😀 SHIFT-JIS").arg(c.line)});
        QFile f(p1Path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.p1File);
        // No file at all is expected here, either because the run was cancelled or because the
        // view went into the single file.
        if (c.v1File.isEmpty()) {
            EXPECT_FALSE(QFile::exists(root + "V1.SQL"));
        } else {
            QFile v(root + "V1.SQL");
            ASSERT_TRUE(v.open(QIODevice::ReadOnly));
            EXPECT_EQ(v.readAll(), c.v1File);
        }
        EXPECT_TRUE(run.failures().isEmpty()) << run.failures().join("\n").toStdString();
    }
}

// Permissions written into the object's own file after its script went into UTF-8 follow it in
// UTF-8, and the file keeps the script (it is read back to be turned, so it is open for reading).
TEST_F(ScriptOutput, PermissionsFollowAScriptTurnedIntoUtf8InTheSameFile)
{
    ScriptSession s(16);
    s.source("dbo", "P1", QString::fromUtf8("CREATE PROCEDURE dbo.P1 AS select N'😀'\r\n"));
    Sources(s);
    // The user name holds the same character, so the permissions would raise a second question if
    // the first answer were not remembered.
    s.grants("Sales", "dbo", "P1", {{QString::fromUtf8("u😀"), "EXECUTE", "NO", "P1"}});
    qvOption.Encoding = 0;
    ScriptOption.Grant = true;
    // Puts the permissions behind the script in the object's own file, so two texts are written to
    // it one after the other.
    ScriptOption.GrantMode = pmSameScript;
    ScriptOption.Owner = qmAlways;
    for (const bool oneScript : {false, true}) {
        SCOPED_TRACE(oneScript ? "one file" : "a file each");
        QDir(root).removeRecursively();
        ScriptOption.OneScript = oneScript;
        const QString path = root + (oneScript ? "all.sql" : "P1.SQL");
        ScriptOutputSettings settings{oneScript ? path : root, {}, false};
        int asked = 0;
        settings.askUnheld = [&](const UnheldCharacter&, const TextEncoding&) {
            ++asked;
            return UnheldAnswer::Utf8;
        };
        ScriptOutputRun run({&s.session}, settings);
        run.begin();
        run.write(P1);
        // One question for both the script and the permissions.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Read(path), QString::fromUtf8("\uFEFFCREATE PROCEDURE dbo.P1 AS select N'😀'\r\ngo\r\n"
                                                "GRANT EXECUTE ON [dbo].[P1] TO [u😀]\r\ngo\r\n"));
        // Failures of permissions are kept in a list of their own, so both lists have to be empty.
        EXPECT_TRUE(run.failures().isEmpty() && run.grantFailures().isEmpty())
            << (run.failures() + run.grantFailures()).join("\n").toStdString();
    }
}

// A source history file in SHIFT-JIS of a source SHIFT-JIS cannot hold asks (the program's box,
// answered as a user does) before the file is touched: UTF-8 writes it in UTF-8 with its mark,
// heading included; replacements write "?"; キャンセル and Esc write nothing, as the save dialog's
// Cancel, and the earlier file stays as it was.
TEST(SourceHistory, ASourceTheCodePageCannotHoldAsksFirst)
{
    TScriptOption saved = ScriptOption;
    TqvOption savedQv = qvOption;
    ScriptOption.Database = qmNever;
    qvOption.Encoding = 0;
    ScriptSession s(16);
    s.source("dbo", "P", QString::fromUtf8("CREATE PROCEDURE dbo.P AS select N'😀'\r\n"));
    QTemporaryDir dir;
    const QString path = dir.path() + "/dbo/PROCEDURE/P.sql";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/dbo/PROCEDURE"));
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const QByteArray earlier = sjis.encode(QString::fromUtf8("-- 以前\r\n"));
    const QString text = QString::fromUtf8("CREATE PROCEDURE dbo.P AS select N'😀'\r\ngo\r\n");
    const struct {
        const char* what;
        QString button;  // empty: Esc
        QString written; // the path answered
        // The earlier text is missing from the files written: a history file is replaced, not
        // appended to.
        QByteArray file;
    } cases[] = {
        {"UTF-8", "UTF-8で出力(&U)", path, "\xEF\xBB\xBF" + text.toUtf8()},
        {"replacements", "置き換えて出力(&R)", path, sjis.encode(text)},
        {"cancelled", "キャンセル", {}, earlier},
        {"Esc", {}, {}, earlier},
    };
    SourceHistoryOptions o{true, false, false, false, dir.path()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Every case starts from the same earlier file, since the one before may have replaced
            // it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        QString question;
        // Has to be set up before the call, because the box opens inside SaveSourceHistory() and
        // waits there for its answer.
        noteAndAnswerBox(question, c.button);
        EXPECT_EQ(SaveSourceHistory({&s.session}, o, true, "Sales", "dbo", "P", ObjType::Procedure), c.written);
        // The character is the 36th: "CREATE PROCEDURE dbo.P AS select N'" takes 35.
        EXPECT_EQ(question, QString::fromUtf8("1 行目の 36 文字目 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                              "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.file);
    }
    ScriptOption = saved;
    qvOption = savedQv;
}

TEST(SourceHistory, NumberingTakesTheFirstFreeNumber)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Creates empty files P_00.sql to P_03.sql; the number is padded to two digits, so the next
    // free one is P_04.sql.
    for (int n = 0; n < 4; ++n)
        QFile(folder + QStringLiteral("/P_%1.sql").arg(n, 2, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    EXPECT_EQ(SourceHistoryFileName(folder, "P", true), folder + "/P_04.sql");
    // Without numbering the plain name is returned.
    EXPECT_EQ(SourceHistoryFileName(folder, "P", false), folder + "/P.sql");
    for (int n = 4; n < 100; ++n)
        QFile(folder + QStringLiteral("/P_%1.sql").arg(n, 2, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    // With 00 to 99 taken the number grows to three digits instead of starting over.
    EXPECT_EQ(SourceHistoryFileName(folder, "P", true), folder + "/P_100.sql");
}

TEST(SourceHistory, SavesTheSourceUnderSchemaAndTypeWithTheTableName)
{
    TScriptOption saved = ScriptOption;
    TqvOption savedQv = qvOption;
    ScriptOption.Database = qmNever;
    qvOption.Encoding = 2;
    ScriptSession s(16);
    s.source("dbo", "P", "CREATE PROCEDURE dbo.P AS select 1\r\n");
    ScriptOption.NameTable = QStringList{"srv=N.dbo.T"};
    // This look-up goes by schema, object and type, without the database that an output run passes
    // as well. The name found has no extension, and one is added after the number.
    s.answer("SELECT SCRIPT_NAME FROM N.dbo.T WHERE OWNER = ? AND OBJECT_NAME = ? AND OBJECT_TYPE = ?", {{"named"}})
        .params = QVariantList{"dbo", "P", "PROCEDURE"};
    QTemporaryDir dir;
    // Takes named_00 to named_03, so the file saved must be named_04.
    for (int n = 0; n < 4; ++n) {
        QDir().mkpath(dir.path() + "/dbo/PROCEDURE");
        QFile(dir.path() + QStringLiteral("/dbo/PROCEDURE/named_%1.sql").arg(n, 2, 10, QLatin1Char('0')))
            .open(QIODevice::WriteOnly);
    }
    SourceHistoryOptions o{true, false, true, true, dir.path()};
    ScriptOption.Drop = true; // never written into a history file
    const QString path = SaveSourceHistory({&s.session}, o, true, "Sales", "dbo", "P", ObjType::Procedure);
    EXPECT_EQ(path, dir.path() + "/dbo/PROCEDURE/named_04.sql");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // A comment heading comes first and the source follows it unchanged, with its "go" line.
    EXPECT_TRUE(text.startsWith("-- ")) << text.constData();
    EXPECT_TRUE(text.endsWith("\r\nCREATE PROCEDURE dbo.P AS select 1\r\ngo\r\n")) << text.constData();
    // A disk that fills up while the next history file is written: the cause is named, both for
    // the heading and for the source after it.
    for (const qint64 fits : {qint64(10), qint64(40)}) {
        SCOPED_TRACE(fits);
        qint64 room = fits;
        // Stands in for the system's write. With 10 bytes of room a longer request writes 10 and
        // reports 10, as a short write does; the next call finds no room and fails with ENOSPC.
        SystemWriteHook() = [&room](int fd, const char* data, qint64 size) -> qint64 {
            if (room == 0) {
                errno = ENOSPC;
                return -1;
            }
            const qint64 n = ::write(fd, data, size_t(std::min(size, room)));
            // A failed write returns -1, which must not add to the room left.
            room -= std::max<qint64>(n, 0);
            return n;
        };
        QString message;
        try {
            SaveSourceHistory({&s.session}, o, true, "Sales", "dbo", "P", ObjType::Procedure);
        } catch (const Exception& e) {
            message = e.message();
        }
        // Removed before anything else is written, as the hook refers to the local room.
        SystemWriteHook() = nullptr;
        // The message has to end with the system's own text for a full disk, whatever stands
        // before it.
        EXPECT_TRUE(message.endsWith(SystemErrorText(ENOSPC))) << message.toStdString();
    }
    // The save dialog's Cancel writes nothing.
    o.dialog = true;
    auto keep = SourceHistoryDialogHook();
    // An empty path is what the dialog gives on Cancel, and the function hands back an empty path
    // in turn.
    SourceHistoryDialogHook() = [](const QString&, const QString&) { return QString(); };
    EXPECT_EQ(SaveSourceHistory({&s.session}, o, false, "Sales", "dbo", "P", ObjType::Procedure), "");
    SourceHistoryDialogHook() = keep;
    ScriptOption = saved;
    qvOption = savedQv;
}
