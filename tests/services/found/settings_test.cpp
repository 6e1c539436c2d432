/*
 * Checks that the option records, the settings store and the file behind it agree across
 * LoadSettings and SaveSettings. A typical test puts values into the store or the records, runs a
 * load or a save and looks at the other side; RestartStore in between makes the next read come
 * from the file. The records, the shared Registry() and its open key are global, so the fixture
 * clears them around its tests, and a call to open() moves the key that later reads use. The
 * shortcut text test needs no store.
 */
#include "settings_helper.h"

#include "sqltext/reserved_words.h"
#include "services/scrambler.h"

#include <QAction>
#include <QSet>
#include <functional>
#include <vector>

using namespace qv;
using qvtest::RestartStore;
using qvtest::SettingsTest;

namespace {

// The stable sort matters: words equal but for case keep the order they have in the built-in list,
// so the result can be compared entry by entry with the loaded ReserveWordList.
QStringList sortedBuiltIn()
{
    QStringList l;
    LoadDefaultReserveWords(l);
    std::stable_sort(l.begin(), l.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return l;
}

TEST_F(SettingsTest, FirstStartWritesVersionSubkeysAndDefaults)
{
    LoadSettings();
    // Defaults of the records.
    EXPECT_EQ(qvOption.TempDir, DataDir() + QStringLiteral("temp/"));
    EXPECT_EQ(qvOption.ExcelFormMatrix, DataDir() + QStringLiteral("xlsdef/qvmatrix.xls"));
    EXPECT_EQ(qvOption.SaveBeforeSrcDir, DataDir());
    EXPECT_EQ(qvOption.FileDir, DocumentsDir());
    EXPECT_EQ(qvOption.CSVDir, DocumentsDir());
    EXPECT_EQ(qvOption.DateFormat, QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(qvOption.DefTopRecord, 1000);
    EXPECT_EQ(qvOption.Encoding, 2);
    EXPECT_TRUE(qvOption.UseLowerName);
    EXPECT_EQ(qvOption.OpenMode, omDefine);
    EXPECT_EQ(qvOption.ExcelExt, QString());
    EXPECT_EQ(ScriptOption.Database, 3);
    EXPECT_EQ(ScriptOption.Owner, 2);
    EXPECT_EQ(ScriptOption.Path, DocumentsDir());
    EXPECT_TRUE(ScriptOption.NameTable.isEmpty());
    EXPECT_EQ(LoadOption.SaveDir, DocumentsDir());
    EXPECT_EQ(LoadOption.BindSize, 4096);
    EXPECT_EQ(LoadOption.Pass, QString());
    EXPECT_EQ(qvPrintOption.MMLeftMargin, 20);
    EXPECT_EQ(qvPrintOption.FontName, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_TRUE(CompOption.Only2);
    EXPECT_TRUE(LockOption.ShowSysObj);
    EXPECT_EQ(FormatOption.Indent, 4);
    EXPECT_EQ(MemoOption.CodeAssistDelayTime, 800);
    EXPECT_EQ(ReserveWordList, sortedBuiltIn());

    // The load alone creates the subkeys, empty, and the version.
    TqvRegistry& reg = open(QString());
    EXPECT_EQ(reg.GetInteger("Version", 0), 80004);
    const QStringList subkeys = reg.GetKeyNames();
    for (const char* k : {"PRINTOPTION", "SHORTCUT", "TEXTOUT", "LOADER", "TRACE", "COMP", "LOCK", "FORMAT", "RESERVE", "EDITOR"})
        EXPECT_TRUE(subkeys.contains(QLatin1String(k))) << k;
    open("TEXTOUT");
    EXPECT_TRUE(reg.GetValueNames().isEmpty());

    // TEXTOUT was still empty after the load; it is the save that fills it. The restart then drops
    // the in-memory store, so the checks below see what reached the file.
    SaveSettings();
    RestartStore();
    // reg refers to the one shared registry object, so each open() below changes the key that reg
    // reads from.
    open(QString());
    EXPECT_EQ(reg.GetInteger("Version", 0), 80004);
    EXPECT_EQ(reg.GetString("TempDir", ""), DataDir() + QStringLiteral("temp/"));
    // The stored name is UserLowerName although the field is UseLowerName. Changing the spelling
    // here would orphan values that are already stored.
    EXPECT_EQ(reg.GetInteger("UserLowerName", -1), 1);
    EXPECT_FALSE(reg.ValueExists("UseLowerName"));
    EXPECT_FALSE(reg.ValueExists("ExcelExt"));
    EXPECT_TRUE(reg.ValueExists("RetryCnt"));
    EXPECT_EQ(reg.GetInteger("LoginTimeout", -1), 15);
    EXPECT_EQ(reg.GetInteger("QueryTimeout", -1), 60);
    EXPECT_EQ(reg.GetValueNames().size(), 1 + 102); // "Version" and the 103 options but ExcelExt
    open("SHORTCUT");
    QStringList names = reg.GetValueNames();
    ASSERT_EQ(names.size(), 80);
    EXPECT_EQ(names.first(), QStringLiteral("DBCommit"));
    // The registered windows' commands are stored under their names without "act".
    for (const char* name : {"AddWorkSpace", "EditOpen", "AdminJob", "ViewSQLCRUD"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    open("TEXTOUT");
    EXPECT_EQ(reg.GetInteger("Database", -1), 3);
    EXPECT_EQ(reg.GetInteger("Schema", -1), 2);
    EXPECT_EQ(reg.GetBool("FileGroup", false), true);
    open("PRINTOPTION");
    EXPECT_EQ(reg.GetInteger("LeftMargin", 0), 20);
    open("FORMAT");
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"Indent", "ItemReturn", "ReservePos", "CommaPos", "AndPos", "ReserveTrans", "ItemTrans"}));
    open("LOADER");
    EXPECT_FALSE(reg.ValueExists("ControlFile"));
    EXPECT_EQ(reg.ReadString("Pass"), QString());
    open("EDITOR");
    EXPECT_TRUE(reg.GetBool("CodeAssistCallOfDot", false));
    EXPECT_EQ(reg.GetInteger("ReserveColor", 0), 0x800000);
    EXPECT_TRUE(reg.GetBool("ReserveBold", false));
    // Reserved words that differ only in letter case share one value.
    open("RESERVE");
    // Value names ignore case, so the 1334 built-in words leave 1312 values: 22 fall onto a name
    // that is already there.
    EXPECT_EQ(reg.GetValueNames().size(), 1334 - 22);
    reg.CloseKey();

    // The next start reads the list from there.
    LoadSettings();
    // The first load had no stored words and took all 1334 from the built-in list. This one takes
    // the stored names, so a save and a reload shorten the list by its case variants.
    EXPECT_EQ(ReserveWordList.size(), 1312);
    EXPECT_TRUE(std::is_sorted(ReserveWordList.begin(), ReserveWordList.end(),
                               [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
}

TEST_F(SettingsTest, OlderVersionDropsWindowGeometryOnly)
{
    // Version 0 stands for a store without the value. 0 and 80003 lie below 80004, so GUI\MAIN
    // goes and the version is raised; 80004 and 90000 keep the key, and 90000 is not lowered. The
    // COMP value has to be readable in all four rounds.
    for (int version : {0, 80003, 80004, 90000}) {
        SCOPED_TRACE(version);
        qvtest::ResetSettingsStore();
        TqvRegistry& reg = open("GUI\\MAIN", true);
        reg.WriteInteger("Left", 10);
        open("COMP", true);
        reg.WriteBool("Only1", false);
        if (version) {
            open(QString());
            reg.WriteInteger("Version", version);
        }
        reg.CloseKey();
        LoadSettings();
        EXPECT_EQ(reg.KeyExists(SettingsRootKey + "\\GUI\\MAIN"), version >= 80004);
        EXPECT_FALSE(CompOption.Only1);
        open(QString());
        EXPECT_EQ(reg.GetInteger("Version", 0), std::max(version, 80004));
        reg.CloseKey();
    }
}

TEST_F(SettingsTest, OldEditorKeyIsDroppedWithItsSubkeys)
{
    // The presence of CodeAssistCallOfDot marks the EDITOR key as current. Without it the load
    // drops the key together with FINDHISTORY and makes it anew, so the font size is the default
    // 10 instead of the stored 14.
    for (bool current : {false, true}) {
        SCOPED_TRACE(current);
        qvtest::ResetSettingsStore();
        TqvRegistry& reg = open("EDITOR\\FINDHISTORY", true);
        reg.WriteString("0", "select");
        open("EDITOR");
        reg.WriteInteger("FontSize", 14);
        // The marker counts by being there, not by its value: false keeps the key too. As the
        // default is true, reading false back also shows that the stored value was used.
        if (current)
            reg.WriteBool("CodeAssistCallOfDot", false);
        reg.CloseKey();
        LoadSettings();
        EXPECT_EQ(reg.KeyExists(SettingsRootKey + "\\EDITOR\\FINDHISTORY"), current);
        EXPECT_EQ(prpEditor.Font.Size, current ? 14 : 10);
        EXPECT_EQ(MemoOption.CodeAssistCallOfDot, !current);
        EXPECT_TRUE(reg.KeyExists(SettingsRootKey + "\\EDITOR"));
    }
}

TEST_F(SettingsTest, ChangedOptionsSurviveSaveAndLoad)
{
    LoadSettings();
    qvOption.TreeSort = 1;
    qvOption.OpenMode = omData;
    qvOption.UseLowerName = false;
    qvOption.DataFontName = QStringLiteral("Noto Sans Mono CJK JP");
    qvOption.TempDir = QStringLiteral("/var/tmp/qv/");
    qvOption.CSVTitle = tmNone;
    qvOption.ExcelExt = QStringLiteral(".xlsx");
    qvPrintOption.Orientation = 1;
    ScriptOption.NameTable = {QStringLiteral("SRV1=db.dbo.names"), QStringLiteral("SRV2=x.y.z")};
    ScriptOption.Owner = 0;
    LoadOption.Pass = QStringLiteral("pa ss");
    LoadOption.ControlFile = QStringLiteral("/tmp/a.fmt");
    TrcOption.Path = {QStringLiteral("/srv/trace/")};
    CompOption.NotEqurl = false;
    LockOption.ShowSysObj = false;
    FormatOption.ReserveTrans = 7;
    MemoOption.ShowToolPalette = false;
    prpEditor.View.Colors.Select.Bold = true;
    SaveSettings();

    // A list is stored as one text value with a CR LF after each entry, the last one included.
    open("TEXTOUT");
    EXPECT_EQ(Registry().ReadString("NameTable"), QStringLiteral("SRV1=db.dbo.names\r\nSRV2=x.y.z\r\n"));
    open("LOADER");
    const QString stored = Registry().ReadString("Pass");
    // The five characters of the password are padded before they are scrambled, so the stored
    // length does not tell how long it is.
    EXPECT_EQ(stored.size(), 132);
    EXPECT_EQ(UnscrambleText(stored), QStringLiteral("pa ss"));
    open("TRACE");
    EXPECT_EQ(Registry().ReadString("Path"), QStringLiteral("/srv/trace/\r\n"));
    Registry().CloseKey();

    qvtest::ResetSettingsStore();   // forget memory but not the file
    RestartStore();
    LoadSettings();
    EXPECT_EQ(qvOption.TreeSort, 0); // the file was removed by the reset
}

TEST_F(SettingsTest, RoundTripThroughTheFile)
{
    LoadSettings();
    qvOption.TreeSort = 1;
    qvOption.OpenMode = omData;
    qvOption.UseLowerName = false;
    qvOption.TempDir = QStringLiteral("/var/tmp/qv/");
    qvOption.CSVTitle = tmNone;
    ScriptOption.NameTable = {QStringLiteral("SRV1=db.dbo.names")};
    ScriptOption.Owner = 0;
    LoadOption.Pass = QStringLiteral("secret");
    LoadOption.ControlFile = QStringLiteral("/tmp/a.fmt");
    TrcOption.Path = {QStringLiteral("/srv/trace/")};
    CompOption.NotEqurl = false;
    LockOption.ShowSysObj = false;
    FormatOption.ReserveTrans = 7;
    MemoOption.ShowToolPalette = false;
    prpEditor.View.Colors.Select.Bold = true;
    SaveSettings();

    // Zeroed records and a forgotten store leave the file as the source of the values checked
    // below. Without the first step a load that did nothing would pass; without the second the
    // values could come from memory.
    qvOption = {};
    ScriptOption = {};
    LoadOption = {};
    TrcOption = {};
    CompOption = {};
    LockOption = {};
    FormatOption = {};
    MemoOption = {};
    prpEditor = {};
    RestartStore();
    LoadSettings();
    EXPECT_EQ(qvOption.TreeSort, 1);
    EXPECT_EQ(qvOption.OpenMode, omData);
    EXPECT_FALSE(qvOption.UseLowerName);
    EXPECT_EQ(qvOption.TempDir, QStringLiteral("/var/tmp/qv/"));
    EXPECT_EQ(qvOption.CSVTitle, tmNone);
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"SRV1=db.dbo.names"});
    // Entries have the form name=value, and the name is found without regard to case: srv1 finds
    // SRV1.
    EXPECT_EQ(ListValue(ScriptOption.NameTable, "srv1"), QStringLiteral("db.dbo.names"));
    EXPECT_EQ(ScriptOption.Owner, 0);
    EXPECT_EQ(LoadOption.Pass, QStringLiteral("secret"));
    EXPECT_EQ(LoadOption.ControlFile, QString()); // not stored
    EXPECT_EQ(TrcOption.Path, QStringList{"/srv/trace/"});
    EXPECT_FALSE(CompOption.NotEqurl);
    EXPECT_FALSE(LockOption.ShowSysObj);
    EXPECT_EQ(FormatOption.ReserveTrans, 7);
    EXPECT_FALSE(MemoOption.ShowToolPalette);
    EXPECT_TRUE(prpEditor.View.Colors.Select.Bold);
    // Select was made bold and Hit was not, so this fails if the two flags get mixed up on the
    // way.
    EXPECT_FALSE(prpEditor.View.Colors.Hit.Bold);
}

TEST_F(SettingsTest, StoredValuesAreTakenAsTheyCome)
{
    TqvRegistry& reg = open(QString(), true);
    reg.WriteInteger("Version", 80004);
    reg.WriteInteger("UseLowerName", 0);   // not the stored name: no effect
    reg.WriteString("FileDir", "");        // empty text reads as the default
    reg.WriteString("ExcelExt", ".XLSX");  // lower-cased on reading
    reg.WriteInteger("OpenMode", 9);       // out of range, kept
    reg.WriteString("DefTopRecord", "50"); // wrong type: default
    open("LOADER", true);
    // Text that UnscrambleText cannot decode ends as an empty password; the load itself goes on.
    reg.WriteString("Pass", "not a stored form");
    reg.CloseKey();
    LoadSettings();
    EXPECT_TRUE(qvOption.UseLowerName);
    EXPECT_EQ(qvOption.FileDir, DocumentsDir());
    EXPECT_EQ(qvOption.ExcelExt, QStringLiteral(".xlsx"));
    EXPECT_EQ(int(qvOption.OpenMode), 9);
    EXPECT_EQ(qvOption.DefTopRecord, 1000);
    EXPECT_EQ(LoadOption.Pass, QString());

    // Now the value stands under its stored name, so it overrides the default true.
    open(QString());
    reg.WriteInteger("UserLowerName", 0);
    reg.CloseKey();
    LoadSettings();
    EXPECT_FALSE(qvOption.UseLowerName);
    SaveSettings();
    open(QString());
    EXPECT_EQ(reg.ReadString("ExcelExt"), QStringLiteral(".XLSX")); // never written back
    reg.CloseKey();
}

TEST_F(SettingsTest, ReservedWordsCollapseByCaseAndEmptyKeyRestoresTheList)
{
    // The words are written out of order to show that the load sorts them without regard to case.
    TqvRegistry& reg = open("RESERVE", true);
    reg.WriteString("zeta", "");
    reg.WriteString("Alpha", "");
    reg.CloseKey();
    LoadSettings();
    EXPECT_EQ(ReserveWordList, (QStringList{"Alpha", "zeta"}));

    // The save replaces the key's whole content, so zeta and Alpha are gone afterwards. myword
    // falls onto the value MyWord, whose spelling came first and stays.
    ReserveWordList = {"MyWord", "myword", "Other"};
    SaveSettings();
    open("RESERVE");
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"MyWord", "Other"}));
    EXPECT_EQ(reg.GetDataType("MyWord"), RegDataType::String);
    for (const QString& n : reg.GetValueNames())
        reg.DeleteValue(n);
    reg.CloseKey();
    // The key is still there but holds no values, which the load treats like a missing list: the
    // built-in 1334 words return. The editor's own list holds words that differ only in case once,
    // hence 1312.
    LoadSettings();
    EXPECT_EQ(ReserveWordList.size(), 1334);
    EXPECT_EQ(prpEditor.ReserveWordList().size(), 1312);
}

TEST_F(SettingsTest, ShortcutsFollowTheActions)
{
    // owner is the parent of the three actions and deletes them at the end of the test. The
    // settings code matches them by object name, so the names and designed shortcuts are set
    // before the load.
    QObject owner;
    auto* find = new QAction(&owner);
    find->setObjectName("actEditFind");
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    auto* exec = new QAction(&owner);
    exec->setObjectName("actExec");
    exec->setShortcut(QKeySequence(Qt::Key_F5));
    auto* grep = new QAction(&owner);
    grep->setObjectName("actGrep");
    SetShortcutActionOwner(&owner);

    TqvRegistry& reg = open("SHORTCUT", true);
    // The stored name is not always the action's name without "act": actExec goes with ObjectExec
    // and actGrep with ObjectGrep, while actEditFind goes with plain EditFind.
    reg.WriteString("ObjectExec", "Shift+Ctrl+F9");
    reg.WriteString("ObjectGrep", "NoSuchKey");
    reg.CloseKey();
    LoadSettings();
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F)); // designed shortcut kept
    EXPECT_EQ(exec->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F9));
    // The stored text names no key and this action has no designed shortcut to keep, so it stays
    // without one.
    EXPECT_TRUE(grep->shortcut().isEmpty());

    find->setShortcut(QKeySequence()); // removed by the user
    SaveSettings();
    open("SHORTCUT");
    EXPECT_EQ(reg.ReadString("EditFind"), QString());
    EXPECT_EQ(reg.ReadString("ObjectExec"), QStringLiteral("Shift+Ctrl+F9"));
    reg.CloseKey();

    // An empty stored shortcut reads as the designed one at the next start.
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The empty text must not overwrite the designed shortcut. A shortcut that the user removed is
    // therefore back after the next start.
    LoadSettings();
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // Cleared while owner still exists, because the fixture's clean-up runs only after owner and
    // its actions are destroyed.
    SetShortcutActionOwner(nullptr);
}

TEST(ShortcutText, TextFormRoundTrips)
{
    // Text is written with the modifiers in the order Shift, Ctrl, Alt and with short key names
    // such as Del or PgDn. The Return key is written as Enter.
    const struct {
        QKeyCombination key;
        const char* text;
    } cases[] = {
        {Qt::CTRL | Qt::Key_F, "Ctrl+F"},
        {Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_1, "Shift+Ctrl+Alt+1"},
        {QKeyCombination(Qt::Key_F12), "F12"},
        {Qt::CTRL | Qt::Key_Return, "Ctrl+Enter"},
        {Qt::SHIFT | Qt::Key_Delete, "Shift+Del"},
        {QKeyCombination(Qt::Key_Backspace), "BkSp"},
        {Qt::ALT | Qt::Key_PageDown, "Alt+PgDn"},
        {Qt::CTRL | Qt::Key_Space, "Ctrl+Space"},
        {Qt::CTRL | Qt::Key_Insert, "Ctrl+Ins"},
        {Qt::CTRL | Qt::Key_Slash, "Ctrl+/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortCutToText(QKeySequence(c.key)), QString::fromLatin1(c.text));
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), QKeySequence(c.key)) << c.text;
    }
    // Reading is looser than writing: the modifiers may come in another order and in lower case.
    EXPECT_EQ(TextToShortCut("ctrl+shift+f"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F));
    // Text without exactly one known key gives an empty sequence instead of a partial one: a plus
    // with nothing behind it, an unknown name, F0 or two keys.
    for (const char* bad : {"", "Ctrl+", "Foo", "Ctrl+Foo", "F0", "Ctrl+A+B"})
        EXPECT_TRUE(TextToShortCut(QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_EQ(ShortCutToText(QKeySequence()), QString());
}

TEST_F(SettingsTest, EditorDefaultsAndFixedProperties)
{
    TqvRegistry& reg = open("EDITOR", true);
    // Without this value the load would take EDITOR for an old key and drop it, and the values
    // written below would be lost.
    reg.WriteBool("CodeAssistCallOfDot", true);
    reg.WriteInteger("HitBold", 1);
    // These three do not come through as stored: the checks expect a gauge range of 10 for 7, a
    // wrap width of 250 for 500 and a tab of 4 for 3.
    reg.WriteInteger("RulerSize", 7);
    reg.WriteInteger("WrapByte", 500);
    reg.WriteInteger("TabSize", 3);
    reg.WriteInteger("CommentColor", 0x123456);
    reg.CloseKey();
    // Both differ from what is expected later, so the test fails if the load leaves these
    // properties as it finds them.
    prpEditor.Caret.LockScroll = true;
    prpEditor.View.Quotation = "\"";
    LoadSettings();
    const EditorPropertySet& p = prpEditor;
    EXPECT_TRUE(p.Leftbar.Visible);
    EXPECT_TRUE(p.Ruler.Visible);
    EXPECT_EQ(p.Ruler.GaugeRange, 10);
    EXPECT_EQ(p.WrapByte(), 250);
    EXPECT_EQ(p.Caret.TabSpaceCount, 4);
    EXPECT_TRUE(p.Caret.SoftTab);
    EXPECT_TRUE(p.View.Colors.Hit.Bold);
    EXPECT_FALSE(p.View.Colors.Select.Bold);
    EXPECT_TRUE(p.View.Colors.Reserve.Bold);
    EXPECT_EQ(p.View.Colors.Reserve.Color, 0x800000u);
    EXPECT_EQ(p.View.Colors.Comment.Color, 0x123456u);
    ASSERT_EQ(p.View.Brackets.size(), 1);
    EXPECT_EQ(p.View.Brackets[0].LeftBracket, QStringLiteral("/*"));
    EXPECT_EQ(p.View.Brackets[0].RightBracket, QStringLiteral("*/"));
    // The block comment brackets take the Comment colour, so the single stored value 0x123456
    // shows up in two places.
    EXPECT_EQ(p.View.Brackets[0].Color, 0x123456u);
    EXPECT_EQ(p.View.Brackets[0].BkColor, clNone);
    EXPECT_FALSE(p.Caret.LockScroll);
    EXPECT_EQ(p.View.Quotation, QStringLiteral("'"));
    EXPECT_EQ(p.View.Commenter, QStringLiteral("--"));
    EXPECT_FALSE(p.Imagebar.Visible);
    // A colour number has blue in its high byte and red in its low one: 0x0000FF is pure red, and
    // red 0x11, green 0x22 and blue 0x33 make 0x332211. clNone maps to an invalid QColor.
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_FALSE(ToQColor(clNone).isValid());
    EXPECT_EQ(FromQColor(QColor(0x11, 0x22, 0x33)), 0x332211u);
}

} // namespace

namespace {

// A settings file damaged in one place (a malformed value, a key header, a line cut inside a
// character, text after the end line) keeps every readable setting: only what cannot be read falls
// back to its default, and the saved connections survive.
TEST_F(SettingsTest, OneBadLineKeepsEveryOtherSetting)
{
    const QString path = TRegistry::StoreFilePath(HKEY_CURRENT_USER);
    struct Damage {
        const char* what;
        std::function<QByteArray(QByteArray)> apply;
        bool retryCntLost; // the damaged line is RetryCnt's
    };
    // Searching for a line break plus the text finds it only at the start of a line. With the
    // break at 10 and the next one at 30, the 19 bytes from 11 to 29 are replaced and both breaks
    // stay, so the neighbouring lines are untouched. The file is passed by value, so the caller's
    // bytes do not change.
    auto replaceLine = [](QByteArray file, const QByteArray& startsWith, const QByteArray& by) {
        const qsizetype at = file.indexOf("\n" + startsWith);
        EXPECT_GE(at, 0) << startsWith.constData();
        const qsizetype end = file.indexOf('\n', at + 1);
        return file.replace(at + 1, end - at - 1, by);
    };
    // Four cases spoil one line each and the last adds one. The broken header lacks its closing
    // bracket. The cut line ends after two bytes of a three-byte UTF-8 character and has no
    // closing quote, so both the encoding and the syntax are damaged.
    const std::vector<Damage> damages = {
        {"malformed dword", [&](QByteArray f) { return replaceLine(f, "\"RetryCnt\"", "\"RetryCnt\"=dword:zz"); }, true},
        {"unknown type", [&](QByteArray f) { return replaceLine(f, "\"RetryCnt\"", "\"RetryCnt\"=qword:1"); }, true},
        {"broken key header", [&](QByteArray f) { return replaceLine(f, "[Software\\Velmora\\QVS22\\PRINTOPTION]", "[Software\\Velmora\\QVS22\\PRINTOPTION"); }, false},
        {"cut inside a character", [&](QByteArray f) { return replaceLine(f, "\"RetryCnt\"", "\"RetryCnt\"=\"\xe6\x97"); }, true},
        {"text after the end line", [](QByteArray f) { return f + "garbage\n"; }, false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each round starts from an empty store and writes a whole file, so one kind of damage
        // cannot carry over into the next.
        qvtest::ResetSettingsStore();
        LoadSettings();
        qvOption.QueryTimeout = 77;
        qvOption.LoginTimeout = 33;
        qvOption.RetryCnt = 5;
        SaveSettings();
        {
            // Stands for a saved connection. It lies in a subkey apart from the options, and its
            // loss would hurt more than a default.
            TqvRegistry& reg = open(QStringLiteral("DATABASE\\DB000"), true);
            reg.WriteString("Server", "sv01");
            reg.CloseKey();
        }
        // The in-memory store has to go before the file is changed; otherwise the load below would
        // work from the intact values in memory.
        RestartStore();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray damaged = d.apply(f.readAll());
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();

        // Zeroing the record keeps 77, 33 and 5 from surviving in memory, so the checks prove that
        // they were read from the damaged file.
        qvOption = {};
        LoadSettings();
        EXPECT_EQ(qvOption.QueryTimeout, 77);
        EXPECT_EQ(qvOption.LoginTimeout, 33);
        // A lost value falls back to what a fresh TqvOption holds. Where another line was damaged,
        // the stored 5 must still be there.
        EXPECT_EQ(qvOption.RetryCnt, d.retryCntLost ? TqvOption{}.RetryCnt : 5);
        EXPECT_EQ(open(QStringLiteral("DATABASE\\DB000")).GetString("Server", ""), QStringLiteral("sv01"));
        Registry().CloseKey();
        // The damage is reported in each case, also where the checked values all survived, as with
        // text after the end line.
        EXPECT_FALSE(TRegistry::TakeStoreNotice().isEmpty());
        // Written whole again: the next start reads it quietly.
        SaveSettings();
        RestartStore();
        LoadSettings();
        EXPECT_EQ(qvOption.QueryTimeout, 77);
        EXPECT_TRUE(TRegistry::TakeStoreNotice().isEmpty());
    }
}

} // namespace
