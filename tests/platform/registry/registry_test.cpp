/*
 * Checks the settings store behind TRegistry and TqvRegistry: typed values, key paths, and the
 * text file that holds them, including files that are damaged, replaced or refused. The usual path
 * is to write through a TqvRegistry, close the key so that the change reaches the file, call
 * restart() to drop what is in memory, and read again. The fixture's tests share one store path,
 * so SetUp removes the file, its set-aside copies and a notice left over before each of them. The
 * file format is also tested on its own, through parseRegistry and serializeRegistry.
 */
#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/system_error.h"
#include "support/file_refusal.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// The store of the current user; the machine-wide one has its own path and is looked at in
// MachineFileIsReadOnly.
QString storePath() { return TRegistry::StoreFilePath(HKEY_CURRENT_USER); }

// A file that cannot be opened gives an empty array, the same as an empty file. Where the
// difference matters the tests ask QFile::exists instead.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites the file in place, so an existing file keeps its inode and mode. A failed ASSERT here
// returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QStringList copiesOf(const QString& file, const char* kind)
{
    const QFileInfo fi(file);
    return QDir(fi.absolutePath()).entryList({fi.fileName() + u'.' + QLatin1String(kind) + QStringLiteral("-*")}, QDir::Files);
}

QStringList damagedCopies() { return copiesOf(storePath(), "damaged"); }

QString inStoreDir(const QString& name) { return QFileInfo(storePath()).absolutePath() + u'/' + name; }

// stat follows symbolic links, so for a link this is the number of its target. A file that is
// missing gives 0, and two missing files would therefore compare as equal.
ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class RegistryTest : public ::testing::Test {
protected:
    // Some tests with several rounds also call this by hand at the start of each round. Closing
    // the key comes first because a close can write the file, which would otherwise reappear after
    // its removal.
    void SetUp() override
    {
        Registry().CloseKey();
        TRegistry::ResetStores();
        QFile::remove(storePath());
        // Tests expect exactly one copy after a damaged or foreign file, so copies left by an
        // earlier test or round would break their counts.
        for (const char* kind : {"damaged", "foreign"})
            for (const QString& f : copiesOf(storePath(), kind))
                QFile::remove(inStoreDir(f));
        // Taking the notice also clears it; a text left from an earlier test would be mistaken for
        // one of the next.
        TRegistry::TakeStoreNotice();
        // The hook is static and would outlast the test that set it.
        RegistryStore::writeHook = nullptr;
    }
    // The file itself stays on disk; the next SetUp removes it.
    void TearDown() override
    {
        Registry().CloseKey();
        TRegistry::ResetStores();
    }
    // Forget everything in memory so the next access reads the file, as a new process would.
    static void restart()
    {
        // The key is closed before the stores are dropped, so the shared Registry() holds no key
        // of a store that is gone.
        Registry().CloseKey();
        TRegistry::ResetStores();
    }
};

TEST_F(RegistryTest, TypedValuesSurviveARestart)
{
    // A leap day and half a second, so that a loss of milliseconds or a slip in the calendar shows
    // up.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 500));
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\TYPES"), true));
        // The file holds one value per line, so quotes, backslashes and above all the line break
        // must be escaped to come back whole. The emoji takes two UTF-16 units.
        reg.WriteString("Text", QStringLiteral("日本語 \"quoted\" back\\slash\ttab\r\nnew line 😀"));
        reg.WriteExpandString("Expand", QStringLiteral("$HOME/sql"));
        reg.WriteInteger("Negative", -5);
        reg.WriteBool("Flag", true);
        reg.WriteDateTime("When", when);
        reg.WriteFloat("Ratio", 0.125);
        reg.WriteCurrency("Money", 123456789);
        // The length is given because the first byte is zero: without it the constructor would
        // stop there and store nothing.
        reg.WriteBinaryData("Blob", QByteArray("\x00\xff\x10", 3));
        reg.WriteString("", QStringLiteral("default value"));
        // An unpaired surrogate has no valid UTF-8 form, and 0x01 is a control character. Both
        // come back only if the file keeps them in an escaped form.
        reg.WriteString("Lone", QString(QChar(0xD800)) + QChar(0x01));
        reg.CloseKey();
    }
    restart();
    TqvRegistry reg;
    // Opened without leave to create, so success already proves that the key came from the file.
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\TYPES"), false));
    EXPECT_EQ(reg.ReadString("Text"), QStringLiteral("日本語 \"quoted\" back\\slash\ttab\r\nnew line 😀"));
    EXPECT_EQ(reg.GetDataType("Expand"), RegDataType::ExpandString);
    EXPECT_EQ(reg.GetString("Expand", "x"), QStringLiteral("$HOME/sql"));
    EXPECT_EQ(reg.GetInteger("Negative", 0), -5);
    // A bool is kept as an integer and can be read as one.
    EXPECT_EQ(reg.ReadInteger("Flag"), 1);
    EXPECT_EQ(reg.GetDateTime("When", {}), when);
    EXPECT_DOUBLE_EQ(reg.GetFloat("Ratio", 0), 0.125);
    EXPECT_EQ(reg.GetCurrency("Money", 0), 123456789);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(reg.ReadString(""), QStringLiteral("default value"));
    EXPECT_EQ(reg.ReadString("Lone"), QString(QChar(0xD800)) + QChar(0x01));
}

TEST_F(RegistryTest, DateTimesUseDaysSince1899)
{
    // Day zero is 1899-12-30 at midnight. From there 1900-01-01 at 18:00 is two days and three
    // quarters, 2.75.
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // Before day zero the whole part counts days backwards while the fraction still runs forward
    // from midnight: 29 December is -1, 06:00 is a quarter day, and together they make -1.25, not
    // -0.75. DoubleToDateTime has to undo it the same way.
    EXPECT_DOUBLE_EQ(DateTimeToDouble(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(DoubleToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(DoubleToDateTime(45000.5), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
}

// What the typed reads make of values of another type, size or absence.
TEST_F(RegistryTest, TypedReadsFallBackToTheDefault)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\READS"), true));
    reg.WriteInteger("Five", 5);
    reg.WriteInteger("Zero", 0);
    reg.WriteString("Digits", "1");
    reg.WriteString("Empty", "");
    reg.WriteBinaryData("FourBytes", QByteArray(4, '\x01'));

    // A non-zero integer counts as true, not just 1.
    EXPECT_TRUE(reg.GetBool("Five", false));
    EXPECT_FALSE(reg.GetBool("Zero", true));
    // "Digits" holds the text "1". Asking with both defaults shows that the text is not converted:
    // the answer follows the default each time.
    EXPECT_FALSE(reg.GetBool("Digits", false));
    EXPECT_TRUE(reg.GetBool("Digits", true));
    EXPECT_EQ(reg.GetInteger("Digits", 42), 42);
    EXPECT_EQ(reg.GetInteger("Missing", 42), 42);
    // An empty text gives the default as well, just like a missing value; a caller cannot tell the
    // two apart with GetString.
    EXPECT_EQ(reg.GetString("Empty", "def"), QStringLiteral("def"));
    EXPECT_EQ(reg.GetString("Missing", "def"), QStringLiteral("def"));
    EXPECT_EQ(reg.GetString("Five", "def"), QStringLiteral("def"));
    const QDateTime def(QDate(2000, 1, 1), QTime(1, 2));
    // Four bytes are too few for a double of eight, so neither a date nor a float is made of them.
    EXPECT_EQ(reg.GetDateTime("FourBytes", def), def);
    EXPECT_EQ(reg.GetDateTime("Five", def), def);
    EXPECT_DOUBLE_EQ(reg.GetFloat("FourBytes", 1.5), 1.5);
    EXPECT_EQ(reg.GetCurrency("Digits", 7), 7);

    // The raw wrapper raises where the typed reads fall back.
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    // ReadInteger raises for a value of the wrong type as well as for a missing one, so code that
    // may meet either should use GetInteger.
    EXPECT_THROW(reg.ReadInteger("Digits"), ERegistryException);
    // Text reads never raise: a value of another type reads like a missing one.
    EXPECT_EQ(reg.ReadString("Five"), QString());
    EXPECT_EQ(reg.ReadString("FourBytes"), QString());
    EXPECT_EQ(reg.ReadString("Missing"), QString());
    reg.CloseKey();

    // After an open that failed, every read gives its default and writes raise.
    EXPECT_FALSE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\NOSUCH"), false));
    // The control character in the name makes the open fail even though creating is allowed.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\bad\\\x01name"), true));
    // "Five" was written as 5 under READS. Getting 9 shows that after a failed open the object
    // does not fall back on the key it had before.
    EXPECT_EQ(reg.GetInteger("Five", 9), 9);
    EXPECT_EQ(reg.GetString("Digits", "d"), QStringLiteral("d"));
    EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
}

TEST_F(RegistryTest, NamesIgnoreCaseButKeepIt)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Velmora\\QVS22\\Editor"), true));
    reg.WriteString("FontName", "A");
    reg.WriteInteger("Second", 2);
    // Writes to the value that exists as "FontName". The data becomes "B", but the name keeps its
    // first spelling and its place, so the list below still has two entries.
    reg.WriteString("FONTNAME", "B");
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"FontName", "Second"}));
    EXPECT_EQ(reg.GetString("fontname", ""), QStringLiteral("B"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\velmora\\qvs22\\EDITOR"), false));
    // The current path has the spelling the caller passed, without the leading backslash. The
    // stored name is not touched by it, as GetKeyNames shows below with "Editor".
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("SOFTWARE\\velmora\\qvs22\\EDITOR"));
    EXPECT_TRUE(reg.ValueExists("FONTNAME"));
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Editor"});
    // Deleting a value that does not exist answers false and does not raise.
    EXPECT_TRUE(reg.DeleteValue("nothing") == false);
}

TEST_F(RegistryTest, SubkeysEnumerateSortedValuesInCreationOrder)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\ORDER"), true));
    // Created out of order, so that a list in creation order would differ from the sorted one.
    for (const char* k : {"2", "11", "b", "0", "10", "A", "1", "c"})
        ASSERT_TRUE(reg.CreateKey(QString::fromLatin1(k)));
    for (const char* v : {"zeta", "Alpha", "mu"})
        reg.WriteInteger(QString::fromLatin1(v), 1);
    reg.CloseKey();
    // The order has to survive the file as well, not just hold in memory.
    restart();
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\ORDER"), false));
    // Names are sorted as text and not as numbers, which puts "10" and "11" before "2".
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"0", "1", "10", "11", "2", "A", "b", "c"}));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"zeta", "Alpha", "mu"}));
    reg.DeleteValue("zeta");
    // A value deleted and written again counts as new and goes to the end, unlike one that is
    // overwritten in place.
    reg.WriteInteger("zeta", 2);
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"Alpha", "mu", "zeta"}));
}

TEST_F(RegistryTest, PathsAndDeleteKey)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\GUI\\MAIN\\Bars"), true));
    reg.WriteInteger("Left", 1);
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("GUI"), false)); // relative to the current key
    // The path of the key opened relatively is the full one from the root, not the short name that
    // was passed.
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Velmora\\QVS22\\GUI"));
    EXPECT_TRUE(reg.HasSubKeys());
    // KeyExists takes a path of several levels below the current key and ignores case as well.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("MAIN\\BARS")));
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    // Deletes the whole branch: MAIN and Bars below it go along, without having to be deleted
    // first.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("gui")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("GUI")));
    EXPECT_FALSE(reg.KeyExists(SettingsRootKey + QStringLiteral("\\GUI\\MAIN")));
    // A key that is already gone, and the root in the next line, are answered with false. The root
    // is refused, so the settings below it stay.
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("GUI")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));
    EXPECT_TRUE(reg.KeyExists(SettingsRootKey));
}

TEST_F(RegistryTest, FileIsWrittenWhenTheChangedKeyClosesWithMode0600)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteInteger("Version", 80004);
    // The value is still in memory alone: writing it does not touch the file, closing the changed
    // key does.
    EXPECT_FALSE(readFile(storePath()).contains("Version"));
    reg.CloseKey();
    const QByteArray text = readFile(storePath());
    EXPECT_TRUE(text.startsWith("QORVEL-SETTINGS 1\n"));
    // Integers are written as eight lowercase hex digits: 80004 is 0x13884, hence 00013884.
    EXPECT_TRUE(text.contains("[Software\\Velmora\\QVS22]\n\"Version\"=dword:00013884\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file that someone made readable to others is written back private.
    ::chmod(QFile::encodeName(storePath()).constData(), 0644);
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    // The number must differ from the one in the file. With the same content nothing would be
    // written, and the mode would stay at 0644.
    reg.WriteInteger("Version", 80005);
    reg.CloseKey();
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, DamagedFileIsSetAsideAndTheProgramRunsOnDefaults)
{
    // Text without the header, a number that is not hex, a value before the first key, bytes that
    // are no text, and an empty file. None of them holds the settings key, so each round begins on
    // defaults.
    for (const QByteArray& bad : {QByteArray("garbage\n"), QByteArray("QORVEL-SETTINGS 1\n[A]\n\"x\"=dword:zz\n"),
                                  QByteArray("QORVEL-SETTINGS 1\n\"v\"=\"outside\"\n"), QByteArray("\xff\xfe\x00"),
                                  QByteArray()}) {
        SCOPED_TRACE(bad.toStdString());
        // Each round needs a clean start, because exactly one copy is expected further down.
        SetUp();
        writeFile(storePath(), bad);
        restart();
        TqvRegistry reg;
        // This first access reads the file, and that is when the bad one is moved aside and the
        // notice is made.
        EXPECT_FALSE(reg.OpenKey(SettingsRootKey, false));
        EXPECT_EQ(reg.GetInteger("Version", 7), 7);
        const QStringList aside = damagedCopies();
        ASSERT_EQ(aside.size(), 1);
        // The copy must hold the same bytes as the bad file, so that nothing the user had in it is
        // lost.
        EXPECT_EQ(readFile(QFileInfo(storePath()).absolutePath() + u'/' + aside.first()), bad);
        const QString notice = TRegistry::TakeStoreNotice();
        EXPECT_TRUE(notice.contains(aside.first())) << notice.toStdString();
        EXPECT_TRUE(TRegistry::TakeStoreNotice().isEmpty()); // said once
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        reg.WriteInteger("Version", 1);
        reg.CloseKey();
        restart();
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
        EXPECT_EQ(reg.GetInteger("Version", 0), 1);
        // Still the one copy: the file written since is sound, and reading it after the restart
        // sets nothing aside.
        EXPECT_EQ(damagedCopies().size(), 1);
    }
}

// A process killed in the middle of a write leaves the old file or the new one, never a torn one.
TEST_F(RegistryTest, KilledWriterLeavesOldOrNewFile)
{
    {
        // Writes the state that the killed processes below must leave whole.
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        reg.WriteString("State", "old");
        reg.CloseKey();
    }
    const QByteArray oldFile = readFile(storePath());
    // The write hook is called with a number for each stage of a write; the child ends itself at
    // stage 1, 2 or 3.
    for (int stage : {1, 2, 3}) {
        SCOPED_TRACE(stage);
        // The child leaves through _exit, so no destructors and none of the test framework's end
        // work run in it, as in a process that is killed.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Exit code 0 says that the hook ran at the stage wanted. If the write finishes
            // without that, the child gets to the code 1 further down and the parent's check
            // fails.
            RegistryStore::writeHook = [stage](int at) {
                if (at == stage)
                    ::_exit(0);
            };
            TqvRegistry reg;
            reg.OpenKey(SettingsRootKey, true);
            reg.WriteString("State", "new");
            // The 2000 extra values make the new file much longer than the old one, so a part of
            // it could not pass for either.
            for (int i = 0; i < 2000; ++i)
                reg.WriteInteger(QStringLiteral("Filler%1").arg(i), i);
            reg.CloseKey();
            ::_exit(1); // the hook did not fire
        }
        // The parent waits for the child's end before it looks at the file, so no write is still
        // under way.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        restart();
        const QByteArray now = readFile(storePath());
        RegKey root;
        ASSERT_TRUE(parseRegistry(now, root));
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
        // At stages 1 and 2 the old file is still in place, byte for byte; at stage 3 the new one
        // has taken over.
        if (stage < 3) {
            EXPECT_EQ(now, oldFile);
        } else {
            EXPECT_EQ(reg.GetString("State", ""), QStringLiteral("new"));
            // The value written last, so the new file is there up to its end.
            EXPECT_EQ(reg.GetInteger("Filler1999", 0), 1999);
            // Put the old file back for the next round.
            reg.CloseKey();
            // The next stage compares with oldFile again, so the same bytes have to go back.
            writeFile(storePath(), oldFile);
            restart();
        }
        EXPECT_TRUE(damagedCopies().isEmpty());
    }
}

// Two processes writing different values: neither loses the other's change.
TEST_F(RegistryTest, ConcurrentWritersMergeTheirChanges)
{
    // A second store on the same path plays the other process: it shares the file with TRegistry
    // but not the state in memory.
    RegistryStore other(storePath(), false);
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\WORKSPACE\\0"), true));
    reg.WriteString("Title", "mine");
    reg.CloseKey();

    const QStringList path{"Software", "Velmora", "QVS22", "COMP"};
    ASSERT_TRUE(other.create(path));
    RegValue v;
    v.name = QStringLiteral("Equrl");
    v.type = RegDataType::Integer;
    // Zero is chosen so that the check below tells a value that was read from the default, which
    // is true.
    v.dword = 0;
    ASSERT_TRUE(other.setValue(path, v));
    // The file already holds "Title" from the first writer. The flush has to add its own key to
    // that content instead of replacing it.
    ASSERT_TRUE(other.flush());

    // Our in-memory copy sees the other process's change when it opens a key again.
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\COMP"), false));
    EXPECT_FALSE(reg.GetBool("Equrl", true));
    // The first writer's value must still be there after the other's change was taken in.
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\WORKSPACE\\0"), false));
    EXPECT_EQ(reg.GetString("Title", ""), QStringLiteral("mine"));
}

TEST_F(RegistryTest, MachineFileIsReadOnly)
{
    const QString machine = qvtest::testHome() + QStringLiteral("/machine.reg");
    writeFile(machine, "QORVEL-SETTINGS 1\n[SOFTWARE\\Microsoft\\Microsoft SQL Server\\100]\n"
                       "\"VerSpecificRootDir\"=\"/opt/mssql-tools/\"\n");
    // The variable names the machine file. The stores are reset after it is set, so that the path
    // is looked up anew.
    qputenv("QORVEL_MACHINE_SETTINGS", machine.toUtf8());
    TRegistry::ResetStores();
    {
        TqvRegistry reg(HKEY_LOCAL_MACHINE, TRegistry::ReadOnlyAccess);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\100"), false));
        EXPECT_EQ(reg.GetString("VerSpecificRootDir", ""), QStringLiteral("/opt/mssql-tools/"));
        // Writing a value to the read-only store raises, while creating or deleting a key is
        // merely answered with false.
        EXPECT_THROW(reg.WriteString("X", "y"), ERegistryException);
        EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\New"), true));
        EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\SOFTWARE")));
    }
    // Taken back and the stores reset again, so that later tests do not read this file. The
    // default path then applies.
    qunsetenv("QORVEL_MACHINE_SETTINGS");
    TRegistry::ResetStores();
    EXPECT_EQ(TRegistry::StoreFilePath(HKEY_LOCAL_MACHINE), QStringLiteral("/etc/xdg/Velmora/QVS22-machine.reg"));
}

TEST(RegistryFormat, ParsesWhatItWritesAndSkipsMalformedLines)
{
    RegKey root;
    // Gathers what the reader tolerates: a blank line before the header, lines ending in CRLF or
    // LF, a comment, "[]" for the root key, a number with fewer than eight digits, and an expand
    // text and a byte list that are empty.
    ASSERT_TRUE(parseRegistry("\nQORVEL-SETTINGS 1\r\n; comment\n[]\r\n\"top\"=dword:1\n[A\\B]\n"
                              "\"s\"=\"a\\u0001b\"\n\"e\"=expand:\"\"\n\"h\"=hex:\n",
                              root));
    // Names are looked up without regard to case in the parsed tree too: "TOP" finds "top", and
    // "a" finds the key A.
    EXPECT_EQ(root.value("TOP")->dword, 1u);
    ASSERT_NE(root.child("a"), nullptr);
    const RegKey* b = root.child("a")->child("b");
    ASSERT_NE(b, nullptr);
    // The literal is split after \x01 because "b" is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(b->value("s")->text, QStringLiteral("a\x01" "b"));
    EXPECT_EQ(b->value("e")->type, RegDataType::ExpandString);
    EXPECT_TRUE(b->value("h")->bytes.isEmpty());
    RegKey again;
    ASSERT_TRUE(parseRegistry(serializeRegistry(root), again));
    // The text is compared after a second pass: what the writer puts out must be read back without
    // loss or change.
    EXPECT_EQ(serializeRegistry(again), serializeRegistry(root));

    // A line that cannot be read is skipped and named; the readable lines around it are kept.
    struct Case {
        const char* text;
        QList<int> badLines;
    };
    for (const Case& c : std::vector<Case>{
             {"QORVEL-SETTINGS 1\n[A\n\"x\"=dword:1\n[B]\n\"ok\"=dword:2\n", {2, 3}},
             {"QORVEL-SETTINGS 1\n[B]\n\"x\"=\"open\n\"ok\"=dword:2\n", {3}},
             {"QORVEL-SETTINGS 1\n[B]\n\"x\"=qword:1\n\"ok\"=dword:2\n", {3}},
             {"QORVEL-SETTINGS 1\n[B]\n\"x\"=hex:1,2\n\"ok\"=dword:2\n", {3}},
             {"QORVEL-SETTINGS 1\n[B]\n\"x\"=dword:123456789\n\"ok\"=dword:2\n", {3}},
             {"QORVEL-SETTINGS 1\n[B]\n\"x\"=\"\\q\"\n\"ok\"=dword:2\n", {3}},
             {"QORVEL-SETTINGS 1\n[A\\\\B]\n\"x\"=dword:1\n[B]\n\"ok\"=dword:2\n", {2, 3}},
             {"QORVEL-SETTINGS 1\n\"x\"=dword:1\n[B]\n\"ok\"=dword:2\n", {2}},
             {"QORVEL-SETTINGS 1\n[B]\n\"x\"=\"\xe6\x97\n\"ok\"=dword:2\n", {3}},
             {"QORVEL-SETTINGS 1\n[B]\n\"ok\"=dword:2\n; end of settings\nmore\n", {5}},
             // The file ends inside its last line: a number, a byte list or a text cut there.
             {"QORVEL-SETTINGS 1\n[B]\n\"ok\"=dword:2\n\"x\"=dword:00000", {4}},
             {"QORVEL-SETTINGS 1\n[B]\n\"ok\"=dword:2\n\"x\"=hex:01,02", {4}},
             {"QORVEL-SETTINGS 1\n[B]\n\"ok\"=dword:2\n\"x\"=\"a\"", {4}},
         }) {
        SCOPED_TRACE(c.text);
        RegKey k;
        ParseInfo info;
        QString error;
        // Bad lines do not make the parse fail: it returns true, fills in the error text and lists
        // the lines. A caller that looks at the result alone would miss the loss.
        ASSERT_TRUE(parseRegistry(c.text, k, &error, &info));
        EXPECT_EQ(info.badLines, c.badLines);
        EXPECT_FALSE(error.isEmpty());
        ASSERT_NE(k.child("B"), nullptr);
        EXPECT_EQ(k.child("B")->value("ok")->dword, 2u);
        // The bad value is absent, not present with a part of its data, so typed reads give their
        // default.
        EXPECT_EQ(k.child("B")->value("x"), nullptr);
    }
    // Not a settings file at all.
    for (const char* bad : {"QORVEL-SETTINGS 2\n", "", "garbage\n", "\xff\xfe"}) {
        // Here the header itself is wrong or missing, also with another number after the name.
        // That is the case in which parseRegistry returns false.
        RegKey k;
        EXPECT_FALSE(parseRegistry(bad, k)) << bad;
    }
}

} // namespace

namespace {

TEST_F(RegistryTest, BatchWritesTheFileOnceAtItsEnd)
{
    TqvRegistry reg;
    {
        // While a batch is open, closing a changed key does not write the file; the write waits
        // for the end of the batch.
        TRegistryBatch batch;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\A"), true));
        reg.WriteInteger("One", 1);
        // Opening another key leaves the first one, which outside a batch would be a moment to
        // write.
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\B"), true));
        reg.WriteInteger("Two", 2);
        reg.CloseKey();
        EXPECT_FALSE(QFile::exists(storePath()));
        {
            // Batches nest: the end of the inner one must not write, because the outer one is
            // still open.
            TRegistryBatch inner;
        }
        EXPECT_FALSE(QFile::exists(storePath()));
    }
    // The end of the outer batch wrote the file, though the key had been closed long before.
    EXPECT_TRUE(readFile(storePath()).contains("\"Two\"=dword:00000002"));
}

} // namespace

namespace {

const QString kConn = SettingsRootKey + QStringLiteral("\\DATABASE\\DB000");

// A file changed on disk while the program runs, other than by another process of the program
// (edited, replaced, cut, damaged): the state in memory stays the truth and the file found is
// kept aside at the next write, also when that write is only the one at exit.
TEST_F(RegistryTest, FileChangedElsewhereIsSetAsideAndMemoryKept)
{
    // A sound file with its end line, so it is set aside for being foreign and not for being
    // damaged. The other two are no settings file and one without an end line.
    const QByteArray handWritten = "QORVEL-SETTINGS 1\n[Software\\Velmora\\QVS22]\n\"Other\"=dword:00000001\n"
                                   "; end of settings\n";
    for (const QByteArray& foreign : {handWritten, QByteArray("garbage\n"),
                                      QByteArray("QORVEL-SETTINGS 1\n[Software\\Velmora\\QVS22\\DATABASE]\n")}) {
        // With a change, closing the key writes. Without one, nothing in memory has changed, and
        // the Flush alone must notice that the file is no longer the one last written.
        for (bool atExit : {false, true}) {
            SCOPED_TRACE(foreign.toStdString() + (atExit ? " at exit" : " on a change"));
            SetUp();
            TqvRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kConn, true));
            reg.WriteString("Password", "kept");
            reg.CloseKey();
            // Changed directly and not through a RegistryStore. A change made through one is
            // merged instead, as in ConcurrentWritersMergeTheirChanges.
            writeFile(storePath(), foreign);

            ASSERT_TRUE(reg.OpenKey(kConn, false));
            // The foreign file has no password, so this value can come from memory alone.
            EXPECT_EQ(reg.GetString("Password", ""), QStringLiteral("kept"));
            if (!atExit)
                reg.WriteString("Server", "s1");
            reg.CloseKey();
            if (atExit) {
                // Must write although no value was changed; otherwise the foreign file would be
                // what the next start reads.
                EXPECT_TRUE(reg.Flush());
            }
            const QStringList aside = copiesOf(storePath(), "foreign");
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readFile(inStoreDir(aside.first())), foreign);
            EXPECT_TRUE(TRegistry::TakeStoreNotice().contains(aside.first()));

            restart();
            ASSERT_TRUE(reg.OpenKey(kConn, false));
            EXPECT_EQ(reg.GetString("Password", ""), QStringLiteral("kept"));
            // "Server" was written in the round with a change only; in the other round it must be
            // missing.
            EXPECT_EQ(reg.GetString("Server", ""), atExit ? QString() : QStringLiteral("s1"));
            reg.CloseKey();
        }
    }
}

// Every file ends with an end line; one that lost its last lines (cut at a line end) is
// read as far as it goes, kept as a copy, reported, and written whole at the next write.
TEST_F(RegistryTest, FileCutAtALineEndIsReportedAndWrittenWholeAgain)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteInteger("Version", 80004);
    // ZLAST comes last in the file, so the cut below takes away its value and the end line and
    // nothing else.
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\ZLAST"), true));
    reg.WriteString("Lost", "x");
    reg.CloseKey();
    const QByteArray full = readFile(storePath());
    EXPECT_TRUE(full.endsWith("\n; end of settings\n")) << full.toStdString();
    // Cut right before "Lost", so that each remaining line is complete. No line is malformed; the
    // missing end line is the one sign of the loss.
    const QByteArray cut = full.left(full.indexOf("\"Lost\""));
    ASSERT_TRUE(cut.endsWith("[Software\\Velmora\\QVS22\\ZLAST]\n"));
    writeFile(storePath(), cut);
    restart();

    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    EXPECT_EQ(reg.GetInteger("Version", 0), 80004);
    const QStringList aside = damagedCopies();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(inStoreDir(aside.first())), cut);
    EXPECT_TRUE(TRegistry::TakeStoreNotice().contains(aside.first()));
    // Nothing was changed through this object, yet closing it writes the file, which makes it
    // whole again.
    reg.CloseKey();
    const QByteArray again = readFile(storePath());
    EXPECT_TRUE(again.endsWith("\n; end of settings\n"));
    EXPECT_TRUE(again.contains("\"Version\"=dword:00013884"));
    restart();
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    // The file is whole again, so the second start has nothing to report and makes no further
    // copy.
    EXPECT_TRUE(TRegistry::TakeStoreNotice().isEmpty());
    EXPECT_EQ(damagedCopies().size(), 1);
}

// A file cut inside a number ("QueryTimeout"=dword:00000 of dword:0000001e) does not give that
// setting a different value: it falls back to its default, the notice names the line, and the
// file written next holds no such value.
TEST_F(RegistryTest, ValueCutInsideFallsBackToItsDefault)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteInteger("Version", 80004);
    reg.WriteInteger("QueryTimeout", 30);
    reg.CloseKey();
    const QByteArray full = readFile(storePath());
    const qsizetype at = full.indexOf("\"QueryTimeout\"=dword:0000001e");
    ASSERT_GE(at, 0) << full.toStdString();
    // sizeof counts the closing zero of the literal, hence the - 1. Five of the eight digits
    // remain, and accepting them would turn the 30 (0x1e) into 0.
    const QByteArray cut = full.left(at + qsizetype(sizeof("\"QueryTimeout\"=dword:00000") - 1));
    writeFile(storePath(), cut);
    restart();

    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    // The default 99 is neither 30 nor 0, so a cut number that was taken over would show.
    EXPECT_EQ(reg.GetInteger("QueryTimeout", 99), 99);
    EXPECT_EQ(reg.GetInteger("Version", 0), 80004);
    const QString notice = TRegistry::TakeStoreNotice();
    // The cut line has no line end of its own, so its number is the count of line ends before it
    // plus one.
    EXPECT_TRUE(notice.contains(QStringLiteral("%1 行目").arg(cut.count('\n') + 1))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("既定値"))) << notice.toStdString();
    // A change to another value makes the store write. The damaged setting must not come back with
    // it, not even as a default.
    reg.WriteInteger("Version", 80005);
    reg.CloseKey();
    const QByteArray again = readFile(storePath());
    EXPECT_FALSE(again.contains("QueryTimeout")) << again.toStdString();
    EXPECT_TRUE(again.endsWith("\n; end of settings\n"));
}

// Files of builds that wrote no end line ended with a blank line after the last key: they are
// read as they are, and get the end line with the next change.
TEST_F(RegistryTest, OlderFileWithoutEndLineIsReadQuietly)
{
    // The blank line at the end is what marks this file as complete, so it is not taken for one
    // that was cut.
    const QByteArray older = "QORVEL-SETTINGS 1\n; Qorvel settings. Keys in [brackets], one value per line.\n\n"
                             "[Software\\Velmora\\QVS22]\n\"Version\"=dword:00013884\n\n";
    writeFile(storePath(), older);
    restart();
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    EXPECT_EQ(reg.GetInteger("Version", 0), 80004);
    EXPECT_TRUE(damagedCopies().isEmpty());
    EXPECT_TRUE(TRegistry::TakeStoreNotice().isEmpty());
    // Writes the number that is already there (80004 is 0x13884), so the close finds no
    // difference.
    reg.WriteInteger("Version", 80004);
    reg.CloseKey();
    EXPECT_EQ(readFile(storePath()), older); // nothing changed: nothing written
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    reg.WriteInteger("Other", 1);
    reg.CloseKey();
    EXPECT_TRUE(readFile(storePath()).endsWith("\n; end of settings\n"));
}

// A FIFO or a device in place of the file is never opened (that could block the start for
// good) nor replaced: the run goes on defaults, settings change in memory only.
TEST_F(RegistryTest, NonRegularFileIsRefused)
{
    // The FIFO stands in the file's place itself; the device is reached through a symbolic link to
    // /dev/null.
    for (const char* kind : {"fifo", "device"}) {
        SCOPED_TRACE(kind);
        SetUp();
        if (QByteArray(kind) == "fifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(storePath()).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), storePath()));
        restart();
        TqvRegistry reg;
        EXPECT_FALSE(reg.OpenKey(SettingsRootKey, false));
        EXPECT_EQ(reg.GetInteger("Version", 7), 7);
        // The notice names the path, so the user can find what stands in the way.
        EXPECT_TRUE(TRegistry::TakeStoreNotice().contains(storePath()));
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        EXPECT_NO_THROW(reg.WriteInteger("Version", 1));
        reg.CloseKey();
        // Flush answers true although nothing reaches the disk: the refusal was reported once at
        // the start and is not treated as a failed write.
        EXPECT_TRUE(reg.Flush());
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
        EXPECT_EQ(reg.GetInteger("Version", 7), 1);
        reg.CloseKey();
        EXPECT_TRUE(TRegistry::TakeStoreNotice().isEmpty());
        struct stat st {};
        // stat follows the link. Had a write replaced the FIFO or the link by a file, this would
        // now see a regular one.
        ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_TRUE(damagedCopies().isEmpty());
        restart();
        // Removes the FIFO or the link itself, not the device behind it.
        QFile::remove(storePath());
    }
}

// A settings file that is a symbolic link stays one: the file it points to is written.
TEST_F(RegistryTest, SymlinkedFileIsWrittenThroughToItsTarget)
{
    const QString dir = qvtest::testHome() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString target = dir + QStringLiteral("/real.reg");
    QFile::remove(target);
    // The link below is relative and resolved from the directory it stands in, so the settings
    // file has to be directly in the test home.
    ASSERT_EQ(QFileInfo(storePath()).absolutePath(), qvtest::testHome());
    // The target does not exist yet, so the first write has to create it through the link.
    ASSERT_EQ(::symlink("elsewhere/real.reg", QFile::encodeName(storePath()).constData()), 0); // relative, dangling
    restart();
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteString("Where", "target");
    reg.CloseKey();
    // A rename onto the settings path would have replaced the link by a plain file, and the target
    // would have been left behind.
    EXPECT_TRUE(QFileInfo(storePath()).isSymLink());
    EXPECT_TRUE(readFile(target).contains("\"Where\"=\"target\""));
    // The second round goes through the same link with a target that now exists.
    restart();
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    EXPECT_EQ(reg.GetString("Where", ""), QStringLiteral("target"));
    reg.WriteString("Where", "again");
    reg.CloseKey();
    EXPECT_TRUE(QFileInfo(storePath()).isSymLink());
    EXPECT_TRUE(readFile(target).contains("\"Where\"=\"again\""));
    restart();
    QFile::remove(storePath());
    QFile::remove(target);
}

// A file above the size limit is not read at all: it is set aside and the run starts on defaults.
TEST_F(RegistryTest, OversizedFileIsSetAsideUnread)
{
    // Apart from its length the file is well formed, with header and end line, so the size alone
    // can be the reason for setting it aside.
    QByteArray big = "QORVEL-SETTINGS 1\n[Software\\Velmora\\QVS22]\n\"Big\"=\"";
    big += QByteArray(RegistryStore::MaxFileSize, 'a');
    big += "\"\n; end of settings\n";
    writeFile(storePath(), big);
    restart();
    TqvRegistry reg;
    EXPECT_FALSE(reg.OpenKey(SettingsRootKey, false));
    EXPECT_EQ(reg.GetString("Big", "def"), QStringLiteral("def"));
    const QStringList aside = damagedCopies();
    ASSERT_EQ(aside.size(), 1);
    // Comparing sizes is enough to show that the file was moved whole, without reading it all
    // back.
    EXPECT_EQ(QFileInfo(inStoreDir(aside.first())).size(), big.size());
    EXPECT_TRUE(TRegistry::TakeStoreNotice().contains(aside.first()));
    // The copy is larger than MaxFileSize, so it is removed here and does not stay on disk until
    // the next SetUp.
    QFile::remove(inStoreDir(aside.first()));
}

// Closing a key after writes that change nothing leaves the file alone.
TEST_F(RegistryTest, UnchangedContentIsNotWrittenAgain)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\RESERVE"), true));
    reg.WriteString("SELECT", "");
    reg.CloseKey();
    // A second name for the file written: a new write (temporary file + rename) parts them.
    const QString second = storePath() + QStringLiteral(".second");
    QFile::remove(second);
    ASSERT_EQ(::link(QFile::encodeName(storePath()).constData(), QFile::encodeName(second).constData()), 0);
    // True as long as both names still lead to the same inode, that is, as long as no new file was
    // put in place.
    auto sameFile = [&] { return inode(storePath()) == inode(second); };
    // Rewrite everything as the settings save does (one batch): delete the key, create it again.
    {
        // Without the batch the state in between, with RESERVE deleted, would be written at a key
        // change. With it, the content is compared once, at the end, and equals the file.
        TRegistryBatch batch;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
        ASSERT_TRUE(reg.DeleteKey(QStringLiteral("RESERVE")));
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\RESERVE"), true));
        reg.WriteString("SELECT", "");
        reg.CloseKey();
    }
    EXPECT_TRUE(sameFile());
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey + QStringLiteral("\\RESERVE"), false));
    // A real change, to prove that the check can tell: now the file is replaced and the names
    // part.
    reg.WriteString("FROM", "");
    reg.CloseKey();
    EXPECT_FALSE(sameFile());
    QFile::remove(second);
}

} // namespace

// A settings file that cannot be written says why: the Japanese sentence of the cause with the
// system's text after it, once per run.
TEST_F(RegistryTest, WriteFailureNoticeSaysWhy)
{
    // The settings file links to a file in /sys, where no one (root included) creates files.
    const QString target = QStringLiteral("/sys/qorvel-settings-test.reg");
    // The error number with which the system refuses a new file there, or 0 if it allows one. The
    // test needs the refusal and compares the notice with the text for this same number.
    const int refusal = qvtest::NewFileRefusal(target);
    if (refusal == 0)
        GTEST_SKIP() << "this system lets new files be created in /sys";
    ASSERT_TRUE(QFile::link(target, storePath()));
    restart();
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteInteger("Version", 1);
    reg.CloseKey();
    // The change stays unwritten, and each Flush goes on answering false, even when the notice has
    // already been given.
    EXPECT_FALSE(reg.Flush());
    const QString notice = TRegistry::TakeStoreNotice();
    // The notice names the settings path the user knows, not the target of the link.
    EXPECT_EQ(notice, QStringLiteral("設定ファイル %1 に書き込めません。%2").arg(storePath(), SystemErrorText(refusal)));
    EXPECT_FALSE(SystemErrorText(refusal).startsWith(QString::fromLocal8Bit(std::strerror(refusal))))
        << "a Japanese sentence comes first: " << notice.toStdString();
    // A second change that fails for the same reason must not bring the notice up again.
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteInteger("Version", 2);
    reg.CloseKey();
    EXPECT_FALSE(reg.Flush());
    EXPECT_TRUE(TRegistry::TakeStoreNotice().isEmpty()); // said once
    QFile::remove(storePath());
}

// A settings file the user made read-only (also for root, which could write it) is not replaced:
// the write fails with a reason that names it, said once; made writable again, the next write
// goes through with every change kept, and the failure is cleared.
TEST_F(RegistryTest, ReadOnlyFileIsKeptUntilMadeWritableAgain)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
    reg.WriteInteger("Version", 1);
    reg.CloseKey();
    const QByteArray kept = readFile(storePath());
    ASSERT_FALSE(kept.isEmpty());
    const QByteArray path = QFile::encodeName(storePath());
    // A write that puts a new file in place by rename needs rights on the directory only, so the
    // mode of the old file has to be looked at explicitly for it to be respected.
    ASSERT_EQ(::chmod(path.constData(), 0444), 0);
    const ino_t before = inode(storePath());

    const QString readOnly = QStringLiteral("設定ファイル %1 は読み取り専用のため、設定を保存しません。").arg(storePath());
    // Two changes in a row, each refused with the same reason. The later one, 3, is the value that
    // has to reach the file in the end.
    for (int version : {2, 3}) {
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        reg.WriteInteger("Version", version);
        reg.CloseKey();
        QString why;
        EXPECT_FALSE(reg.Flush(&why));
        EXPECT_EQ(why, readOnly);
    }
    EXPECT_EQ(TRegistry::TakeStoreNotice(), readOnly); // said once
    EXPECT_EQ(readFile(storePath()), kept);
    // Same bytes and same inode: the file was neither rewritten nor replaced by an equal one.
    EXPECT_EQ(inode(storePath()), before);

    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    // A marker text, to show that Flush leaves the reason untouched when it succeeds.
    QString why = QStringLiteral("unchanged");
    // No new value is written before this, so Flush has to bring out the change kept in memory
    // from the refused attempts.
    EXPECT_TRUE(reg.Flush(&why));
    EXPECT_EQ(why, QStringLiteral("unchanged"));
    restart();
    ASSERT_TRUE(reg.OpenKey(SettingsRootKey, false));
    EXPECT_EQ(reg.GetInteger("Version", 0), 3);
}
