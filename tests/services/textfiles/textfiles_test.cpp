/*
 * Checks helpers that pick, clean and judge file names, and the WHERE histories kept as ini files
 * in the work folder. The tests steer the helpers through the global qvOption, so the two guard
 * classes change one option each and put it back when their scope ends. History tests set the work
 * folder first, then save, and load under the same names to compare. Files live in folders under
 * the test home that are emptied before use.
 */
#include <gtest/gtest.h>

#include "services/options.h"
#include "services/textfiles.h"
#include "platform/exceptions.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace qv;

namespace {

// Leftovers of an earlier run are removed first, since UniqueFileName's answers depend on which
// files exist. The path ends in "/", so callers append a name directly.
QString freshDir(const QString& name)
{
    const QString dir = qvtest::testHome() + "/files/" + name + "/";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function; the
// calling test runs on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Points the work folder somewhere private for one test.
class WorkFolder {
public:
    // The old value is saved in the initialiser list, before the body overwrites it. Keep the
    // guard in a named variable: a temporary would restore the folder at the end of its own
    // statement.
    explicit WorkFolder(const QString& dir) : m_saved(qvOption.TempDir) { qvOption.TempDir = dir; }
    ~WorkFolder() { qvOption.TempDir = m_saved; }

private:
    QString m_saved;
};

// Sets the encoding option for one scope. The destructor restores it even when an ASSERT leaves
// the test early.
class EncodingOption {
public:
    explicit EncodingOption(int v) : m_saved(qvOption.Encoding) { qvOption.Encoding = v; }
    ~EncodingOption() { qvOption.Encoding = m_saved; }

private:
    int m_saved;
};

} // namespace

TEST(TextFiles, FileEncodingFollowsTheOption)
{
    EXPECT_EQ(GetFileEncoding().kind(), TextEncoding::Utf8); // the default
    // The guard dies at the end of each pass, so 7 is set over the default and not over 0.
    for (int v : {0, 7}) {
        EncodingOption e(v);
        EXPECT_EQ(GetFileEncoding().kind(), TextEncoding::Ansi);
    }
    EncodingOption be(4);
    EXPECT_EQ(GetFileEncoding().kind(), TextEncoding::Utf16BE);
}

TEST(TextFiles, UniqueFileName)
{
    const QString dir = freshDir("unique");
    EXPECT_EQ(UniqueFileName(dir + "a.sql"), dir + "a.sql");
    touch(dir + "a.sql");
    EXPECT_EQ(UniqueFileName(dir + "a.sql"), dir + "a01.sql");
    touch(dir + "a01.sql");
    EXPECT_EQ(UniqueFileName(dir + "a.sql"), dir + "a02.sql");
    touch(dir + "x.tar.gz");
    // The number goes before the last dot only.
    EXPECT_EQ(UniqueFileName(dir + "x.tar.gz"), dir + "x.tar01.gz");
    touch(dir + "plain");
    EXPECT_EQ(UniqueFileName(dir + "plain"), dir + "plain01");
    // A dot in the folder name is no extension: the number goes to the end of the path, not into
    // "d.x".
    QDir().mkpath(dir + "d.x");
    touch(dir + "d.x/name");
    EXPECT_EQ(UniqueFileName(dir + "d.x/name"), dir + "d.x/name01");
    touch(dir + "b.csv");
    // Takes b01.csv to b99.csv, padded to two digits, so the next free number needs a third.
    for (int i = 1; i <= 99; ++i)
        touch(dir + QString("b%1.csv").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(UniqueFileName(dir + "b.csv"), dir + "b100.csv");
}

TEST(TextFiles, NameCleaningAndKnownExtensions)
{
    EXPECT_EQ(RemoveInvalidFileChars("a<b>:c"), "abc");
    EXPECT_EQ(RemoveInvalidFileChars("a.b c"), "a.b c");
    EXPECT_EQ(RemoveInvalidFileChars("h/o\\s*t?\"|"), "host");

    EXPECT_EQ(SafeFileName("host\\inst.db.dbo.t.ini"), "hostinst.db.dbo.t.ini");
    EXPECT_EQ(SafeFileName("../../etc/passwd"), "....etcpasswd");
    EXPECT_EQ(SafeFileName(".."), "_");
    // The NUL is added as a QChar because inside the literal it would end the string there.
    EXPECT_EQ(SafeFileName(QString("a") + QChar(0) + "b\tc\x1f"), "abc");
    // With the 4 bytes of ".ini" the name has 604 bytes. The limit of 255 counts bytes, not
    // characters, and the cut has to come out of the middle to keep the extension.
    const QString longName = QString(200, QChar(0x8868)) + ".ini"; // 600 bytes in UTF-8
    const QString cut = SafeFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(".ini"));

    // Case is ignored and only the last suffix of the file part counts: "archive.tar.gz" is judged
    // by "gz", and "dir.sql/name" has none.
    for (const char* yes : {"Report.XLSX", "a.sql", "x.qvmcr", "dir.d/b.Bak"})
        EXPECT_TRUE(HasKnownFileExt(yes)) << yes;
    for (const char* no : {"report", "report.final", "archive.tar.gz", "dir.sql/name", ".", ""})
        EXPECT_FALSE(HasKnownFileExt(no)) << no;

    const QString dir = freshDir("short");
    EXPECT_EQ(ShortDirName(dir.chopped(1)), dir);
    EXPECT_EQ(ShortDirName(dir + "missing"), "");
}

TEST(WhereHistory, SavesTwentyNewestFirstAndReadsThemBack)
{
    // Neither "sub" nor "work" exists yet, so saving has to make both levels. The missing final
    // slash is supplied by WhereHistoryFileName.
    const QString dir = freshDir("where") + "sub/work";
    WorkFolder wf(dir);
    QStringList items;
    for (int i = 0; i < 25; ++i)
        items << QString("a = %1").arg(i);
    SaveWhereHistory("host\\inst", "db", "dbo", "t", items);
    const QString file = WhereHistoryFileName("host\\inst", "db", "dbo", "t");
    EXPECT_EQ(file, dir + "/hostinst.db.dbo.t.ini");
    ASSERT_TRUE(QFile::exists(file));

    QStringList loaded = {"stale"};
    LoadWhereHistory("host\\inst", "db", "dbo", "t", loaded);
    // Of the 25 items, "a = 0" to "a = 19" come back, and "stale" is gone because loading replaces
    // the list.
    EXPECT_EQ(loaded, items.mid(0, 20));

    // Shorter lists overwrite the first keys only; other sections stay.
    IniTextFile ini(file);
    ini.writeString("OTHER", "k", "v");
    ini.updateFile();
    // Keys 00, 01 and 02 are rewritten. The empty text must reach key 01 too: otherwise the old "a
    // = 1" would load as the second item, and 20 items would come back instead of 19.
    SaveWhereHistory("host\\inst", "db", "dbo", "t", {"new", "", "x = '日本'"});
    LoadWhereHistory("host\\inst", "db", "dbo", "t", loaded);
    EXPECT_EQ(loaded.mid(0, 2), QStringList({"new", "x = '日本'"}));
    EXPECT_EQ(loaded.size(), 19); // the empty one is skipped; keys 03..19 are as they were
    // Read through a new object, so from disk; section and key are found whatever their case.
    EXPECT_EQ(IniTextFile(file).readString("other", "K"), "v");
}

TEST(WhereHistory, NamesDifferingOnlyInRemovedCharactersShareAFile)
{
    WorkFolder wf(freshDir("where2"));
    SaveWhereHistory("s", "d", "o", "a?b", {"x = 1"});
    QStringList loaded;
    LoadWhereHistory("s", "d", "o", "a*b", loaded);
    EXPECT_EQ(loaded, QStringList({"x = 1"}));
    EXPECT_TRUE(QFile::exists(WhereHistoryFileName("s", "d", "o", "ab")));
    // A name made to climb out of the work folder stays inside it.
    SaveWhereHistory("..", "..", "/etc", "../x", {"y"});
    const QFileInfo climbed(WhereHistoryFileName("..", "..", "/etc", "../x"));
    // The slashes go and the dots stay: "..", "..", "etc" and "..x" joined by dots give six dots,
    // "etc", three dots and "x".
    EXPECT_EQ(climbed.fileName(), "......etc...x.ini");
    EXPECT_EQ(climbed.absolutePath(), QDir(qvOption.TempDir).absolutePath());
    EXPECT_TRUE(climbed.exists());
}

TEST(WhereHistory, EmptyObjectNameTouchesNoFile)
{
    // Only the parent is made here, so the last check shows that loading did not create the work
    // folder.
    const QString dir = freshDir("where3") + "never";
    WorkFolder wf(dir);
    QStringList items = {"old"};
    LoadWhereHistory("s", "d", "o", "", items);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_FALSE(QDir(dir).exists());
}

TEST(WhereHistory, UnwritableWorkFolderThrows)
{
    const QString dir = freshDir("where4");
    touch(dir + "file");
    WorkFolder wf(dir + "file/sub"); // a folder below a plain file cannot be made
    QStringList items;
    EXPECT_THROW(LoadWhereHistory("s", "d", "o", "t", items), qv::Exception);
    EXPECT_THROW(SaveWhereHistory("s", "d", "o", "t", {"x"}), qv::Exception);
}

TEST(WhereHistory, WrittenInTheChosenEncoding)
{
    WorkFolder wf(freshDir("where5"));
    // Has to outlive the load below as well, which decodes the file by the same option.
    EncodingOption e(0);
    SaveWhereHistory("s", "d", "o", "t", {QStringLiteral("名前 = N'表'")});
    QFile f(WhereHistoryFileName("s", "d", "o", "t"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The section header being the very first bytes also rules out a byte order mark.
    EXPECT_TRUE(bytes.startsWith("[WHERE]\r\n00="));
    EXPECT_TRUE(bytes.contains(TextEncoding::get(TextEncoding::Ansi).encode(u"名前")));
    QStringList loaded;
    LoadWhereHistory("s", "d", "o", "t", loaded);
    EXPECT_EQ(loaded, QStringList({QStringLiteral("名前 = N'表'")}));
}

namespace {

// Permission bits only, without the file type. A failed stat gives 0, which matches neither
// expected mode, so a missing file fails the test.
unsigned fileModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// The WHERE histories and column widths keep conditions as typed: the work folder the program
// makes and the files it writes there are open to the user only.
TEST(WhereHistory, WorkFolderAndFilesAreOpenToTheUserOnly)
{
    const QString dir = freshDir("where6") + QStringLiteral("work/");
    WorkFolder wf(dir);
    SaveWhereHistory("s", "d", "o", "t", {QStringLiteral("password = 'x'")});
    EXPECT_EQ(fileModeOf(dir), 0700u);
    const QString file = WhereHistoryFileName("s", "d", "o", "t");
    EXPECT_EQ(fileModeOf(file), 0600u);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // The file was just opened up to 0644; rewriting an existing file must bring it back to 0600,
    // not only creating one.
    IniTextFile ini(file);
    ini.writeString("WHERE", "00", "y");
    ini.updateFile();
    EXPECT_EQ(fileModeOf(file), 0600u);
    QStringList items;
    LoadWhereHistory("s", "d", "o", "t", items);
    EXPECT_EQ(items, QStringList{"y"});
}

} // namespace
