// ALTER DATABASE scripts and the option grid rules, without a window.
#include "admin/database/database_text.h"
#include "support/result_print.h"

#include <gtest/gtest.h>

using namespace qv::database;

namespace {
// The database each case starts from: group FG holds the two files D2 and D3, and D_log is the
// log. A case changes a copy, so the script shows just the difference. Sizes are in megabytes. The
// name has a space, so a statement that forgot the brackets would not match.
Definition Existing(int version)
{
    Definition d;
    d.name = "D b";
    d.files = {FileRow{"D", DataKind, "PRIMARY", "8", "C:\\DATA\\", "D.mdf", "128", "1", "-1"},
               FileRow{"D2", DataKind, "FG", "1", "C:\\DATA\\", "D2.ndf", "0", "1", "-1"},
               FileRow{"D3", DataKind, "FG", "1", "C:\\DATA\\", "D3.ndf", "0", "1", "-1"},
               FileRow{"D_log", LogKind, NoGroup, "2", "C:\\DATA\\", "D_log.ldf", "10", "2", "-1"}};
    d.groups = {GroupRow{"PRIMARY", "1", "0", "1"}, GroupRow{"FG", "2", "0", "0"}};
    d.compatIndex = 2;
    d.options = NewOptionValues(version);
    return d;
}
// Connection and server share one version here, and azure keeps its default; the Azure test turns
// it on.
Target On(int version)
{
    Target t;
    t.connVersion = version;
    t.serverVersion = version;
    return t;
}
// Stands in for the server's language lookup and knows one alias; any other gives an empty string.
QString Lcid(const QString& alias) { return alias == "English" ? QStringLiteral("1033") : QString(); }
// A caption that is not among the options changes nothing and reports nothing. A misspelled one
// would therefore pass unnoticed in a case that expects no script.
void Set(Definition& d, const QString& caption, const QString& value)
{
    for (auto& o : d.options)
        if (o.caption == caption)
            o.value = value;
}
} // namespace

TEST(DatabaseAlterScript, Cases)
{
    struct Case {
        const char* what;
        int version;
        std::function<void(Definition&)> change;
        QStringList expected;
    };
    // Each statement is followed by its own go line, and an empty list means there is nothing to
    // run. In the removed group case the files D2 and D3 go first, because SQL Server removes a
    // filegroup only once it is empty.
    const Case cases[] = {
        {"nothing", 15, [](Definition&) {}, {}},
        {"one option, no use line", 15, [](Definition& d) { Set(d, "自動圧縮", "ON"); },
         {"ALTER DATABASE [D b] SET AUTO_SHRINK ON", "go"}},
        {"containment before recovery", 15,
         [](Definition& d) {
             d.recovery = 2;
             d.containment = 1;
         },
         {"ALTER DATABASE [D b] SET CONTAINMENT = PARTIAL", "go", "ALTER DATABASE [D b] SET RECOVERY SIMPLE", "go"}},
        {"rename then resize under the new name", 15,
         [](Definition& d) {
             // The rename has to come first, since the resize already names the file by its new
             // name. The size is written in kilobytes: 2.5 * 1024 = 2560.
             d.files[0].logical = "New'1";
             d.files[0].sizeMb = "2.5";
         },
         {"ALTER DATABASE [D b] MODIFY FILE (NAME=N'D', NEWNAME=N'New''1')", "go",
          "ALTER DATABASE [D b] MODIFY FILE  ( NAME = N'New''1', SIZE = 2560KB)", "go"}},
        {"removed group with two files", 15, [](Definition& d) { d.groups.removeLast(); },
         {"USE [D b]", "go", "ALTER DATABASE [D b]  REMOVE FILE [D2]", "go", "ALTER DATABASE [D b]  REMOVE FILE [D3]",
          "go", "ALTER DATABASE [D b]  REMOVE FILEGROUP [FG]", "go"}},
        {"added log file and group", 15,
         [](Definition& d) {
             // The group is added before the file. The empty file name is made from the logical
             // one as L2.ldf, and the folder gets its missing backslash. The limit is in pages of
             // 8 KB: 1280 * 8 = 10240KB.
             d.files << FileRow{"L2", LogKind, NoGroup, "1", "E:\\L", "", "0", "1", "1280"};
             d.groups << GroupRow{"N]G", "", "0", "0"};
         },
         {"ALTER DATABASE [D b] ADD FILEGROUP [N]]G]", "go",
          "ALTER DATABASE [D b] ADD LOG FILE ( NAME = N'L2', FILENAME = N'E:\\L\\L2.ldf', SIZE = 1024KB, "
          "MAXSIZE = 10240KB, FILEGROWTH = 0)",
          "go"}},
        {"removed file, then back to master for options", 15,
         [](Definition& d) {
             // Removing a file runs inside the database, so the script has to return to master
             // before it sets the read-only option.
             d.files.removeAt(2);
             d.readOnly = true;
         },
         {"USE [D b]", "go", "ALTER DATABASE [D b]  REMOVE FILE [D3]", "go", "USE [master]", "go",
          "ALTER DATABASE [D b] SET  READ_ONLY ", "go"}},
        {"compatibility from master", 11, [](Definition& d) { d.compatIndex = 1; },
         {"USE [master]", "go", "EXEC dbo.sp_dbcmptlevel @dbname=N'D b', @new_cmptlevel=100", "go"}},
        {"containment options only when partial", 15,
         [](Definition& d) {
             // Both values differ from the original, yet nothing is written while containment is
             // off.
             Set(d, "既定の言語", "English");
             Set(d, "2桁表記の年の基準になる年", "2050");
         },
         {}},
        {"default language by lcid", 15,
         [](Definition& d) {
             // Containment is written first, because the language option is valid only in a
             // partially contained database. Lcid turns the alias English into 1033.
             d.containment = 1;
             Set(d, "既定の言語", "English");
         },
         {"ALTER DATABASE [D b] SET CONTAINMENT = PARTIAL", "go", "ALTER DATABASE [D b] SET DEFAULT_LANGUAGE = 1033", "go"}},
        {"encryption off is written", 15, [](Definition& d) { Set(d, "暗号化有効", "ON"); },
         {"ALTER DATABASE [D b] SET ENCRYPTION ON", "go"}},
        {"2000: access radio only", 8, [](Definition& d) { d.restrictAccess = true; },
         {"ALTER DATABASE [D b] SET  RESTRICTED_USER", "go"}},
        {"2000: check boxes", 8,
         [](Definition& d) {
             // Version 8 has no option rows, so these two come from fields of their own.
             d.autoShrink = true;
             d.tornPage = false;
         },
         {"ALTER DATABASE [D b] SET AUTO_SHRINK ON", "go", "ALTER DATABASE [D b] SET TORN_PAGE_DETECTION OFF", "go"}},
    };
    for (const auto& c : cases) {
        const Definition was = Existing(c.version);
        Definition now = was;
        c.change(now);
        // No case here changes a group's readOnly, so no function for asking the server is passed;
        // a case that did would need one.
        EXPECT_EQ(AlterScript(now, was, On(c.version), Lcid, nullptr), c.expected) << c.what;
    }
}

TEST(DatabaseAlterScript, ReadOnlyGroupAsksTheServer)
{
    const Definition was = Existing(15);
    Definition now = was;
    now.groups[1].readOnly = "1";
    QStringList asked;
    // Builds the callback that gives a fixed answer and notes the group asked about. ro is
    // captured by value because it is gone once this lambda returns.
    auto serverSays = [&](bool ro) {
        return [&asked, ro](const QString& g) {
            asked << g;
            return ro;
        };
    };
    // The server says FG is read-only already, so the change needs no statement.
    EXPECT_EQ(AlterScript(now, was, On(15), Lcid, serverSays(true)), QStringList());
    // Only the changed group is asked about. This has to stand before the next call, which adds to
    // the same list.
    EXPECT_EQ(asked, QStringList({"FG"}));
    EXPECT_EQ(AlterScript(now, was, On(15), Lcid, serverSays(false)),
              QStringList({"ALTER DATABASE [D b] MODIFY FILEGROUP [FG] READONLY", "go"}));
}

TEST(DatabaseAlterScript, AzureOnlySizeAndEdition)
{
    Definition was;
    was.name = "Az";
    Definition now = was;
    Target t = On(12);
    t.azure = true;
    EXPECT_TRUE(AlterScript(now, was, t, Lcid, nullptr).isEmpty());
    // Index 1 stands for 5GB in the sizes and for Standard in the editions. Both go into one
    // statement, written line by line.
    now.sizeIndex = 1;
    now.editionIndex = 1;
    EXPECT_EQ(AlterScript(now, was, t, Lcid, nullptr),
              QStringList({"ALTER DATABASE [Az]", "MODIFY", "(", "    MAXSIZE = 5GB,", "    EDITION = 'Standard'", ")", "go"}));
    // Basic holds 1 GB of the sizes offered; the other editions every size.
    const struct {
        int size, edition;
        // Tells which of the two was picked last. That one stands and the other gives way: 20GB
        // picked under Basic moves the edition to Standard, while Basic picked at 30GB moves the
        // size to 1GB.
        bool sizeChosen;
        int wantSize, wantEdition;
    } couples[] = {
        {3, 0, true, 3, 1},  // 20GB chosen under Basic: Standard
        {0, 0, true, 0, 0},  // 1GB under Basic stays
        {4, 0, false, 0, 0}, // Basic chosen at 30GB: 1GB
        {4, 2, false, 4, 2}, // Premium keeps 30GB
        {6, 5, true, 6, 5},  // Hyperscale keeps any size
    };
    for (const auto& c : couples) {
        // Copies, because CoupleAzureSize changes its arguments in place and the originals are
        // still needed for the failure text.
        int size = c.size, edition = c.edition;
        CoupleAzureSize(size, edition, c.sizeChosen);
        EXPECT_EQ(size, c.wantSize) << c.size << "," << c.edition;
        EXPECT_EQ(edition, c.wantEdition) << c.size << "," << c.edition;
    }
}

TEST(DatabaseOptions, RowsByVersion)
{
    auto has = [](int v, const char* caption) {
        for (const auto& r : OptionRows(v))
            if (r.caption == QString::fromUtf8(caption))
                return true;
        return false;
    };
    EXPECT_FALSE(has(9, "■File Stream"));
    EXPECT_FALSE(has(9, "Brokerが有効"));
    EXPECT_FALSE(has(9, "スナップショット分離を許可"));
    EXPECT_TRUE(has(9, "ページ確認"));
    EXPECT_TRUE(has(10, "VarDecimalストレージ形式有効"));
    EXPECT_TRUE(has(10, "暗号化有効"));
    // The target recovery time is missing at version 10 and present at 11, so the limit is pinned
    // from both sides.
    EXPECT_FALSE(has(10, "ターゲットの復旧時間(秒)"));
    EXPECT_TRUE(has(11, "ターゲットの復旧時間(秒)"));
    EXPECT_EQ(OptionRows(8).size(), 0);
    // Pins the whole table, so adding or removing a row for this version means changing the
    // number.
    EXPECT_EQ(OptionRows(11).size(), 47);
}

TEST(DatabaseOptions, StatementsQuoteOrRefuseValues)
{
    struct Case { const char* caption; const char* value; const char* text; };
    // An empty text means that no statement is written. Values that go in without quotes must have
    // the expected form, a plain number or a known word, or they are refused; the directory name
    // is quoted instead. Broker turns ON and OFF into two different verbs. Headings and the broker
    // identifier have nothing to set.
    const Case cases[] = {
        {"Is Read Committed Snapshot On", "ON", " SET READ_COMMITTED_SNAPSHOT ON"},
        {"スナップショット分離を許可", "OFF", " SET ALLOW_SNAPSHOT_ISOLATION OFF"},
        {"Brokerが有効", "ON", " SET ENABLE_BROKER"},
        {"Brokerが有効", "OFF", " SET DISABLE_BROKER"},
        {"FILESTREAM ディレクトリ名", "a'b", " SET FILESTREAM( DIRECTORY_NAME = N'a''b')"},
        {"ターゲットの復旧時間(秒)", "60", " SET TARGET_RECOVERY_TIME = 60 SECONDS"},
        {"ターゲットの復旧時間(秒)", "1; DROP TABLE t", ""},
        {"アクセスの制限", "SINGLE_USER", " SET SINGLE_USER"},
        {"アクセスの制限", "x WITH ROLLBACK", ""},
        {"信頼可能", "OFF", " SET TRUSTWORTHY OFF"},
        {"Service Broker識別子", "0000", ""},
        {"■自動", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionStatement(QString::fromUtf8(c.caption), QString::fromUtf8(c.value), nullptr),
                  QString::fromUtf8(c.text))
            << c.caption;
}

TEST(DatabaseOptions, EditingAndPickLists)
{
    // Refused for master whatever the case of the name, and open for any other database.
    EXPECT_FALSE(OptionEditable("複数データベースの組合せ所有権有効", "Master", false));
    EXPECT_TRUE(OptionEditable("複数データベースの組合せ所有権有効", "db", false));
    // The last argument alone decides here, while the database state two lines down stays closed
    // even with it set.
    EXPECT_FALSE(OptionEditable("ノイズワード変換", "db", false));
    EXPECT_TRUE(OptionEditable("ノイズワード変換", "db", true));
    EXPECT_FALSE(OptionEditable("データベース状態", "db", true));
    EXPECT_EQ(OptionPickList("既定の言語", {"English"}), QStringList({"English"}));
    EXPECT_EQ(OptionPickList("ページ確認", {}), QStringList({"NONE", "TORN_PAGE_DETECTION", "CHECKSUM"}));
    EXPECT_EQ(OptionPickList("自動圧縮", {}), QStringList({"ON", "OFF"}));
    // An empty list marks a value that is typed freely.
    EXPECT_TRUE(OptionPickList("FILESTREAM ディレクトリ名", {}).isEmpty());
}

TEST(DatabaseOptions, ValuesFromTheOptionRow)
{
    QVariantMap row{{"Containment", "0"}, {"DefaultLanguageLcid", 1033}, {"AutoShrink", "ON"},
                    {"PageVerify", "CHECKSUM"}, {"TwoDigitYearCutoff", 2049}};
    // Starts as true so that the call has to write false for the check below to pass.
    bool partial = true;
    auto alias = [](const QString& lcid) { return lcid == "1033" ? QStringLiteral("English") : QString(); };
    // The last argument is the vardecimal setting, which does not come from the row but ends up
    // under its own caption.
    QList<OptionValue> v = OptionValuesFromRow(11, row, partial, alias, "OFF");
    auto value = [&v](const char* caption) {
        for (const auto& o : v)
            if (o.caption == QString::fromUtf8(caption))
                return o.value;
        return QStringLiteral("<none>");
    };
    EXPECT_FALSE(partial);
    // The row does hold 1033 and 2049, but with containment "0" both values are left blank; with
    // "1" they appear.
    EXPECT_EQ(value("既定の言語"), "");
    EXPECT_EQ(value("2桁表記の年の基準になる年"), "");
    EXPECT_EQ(value("自動圧縮"), "ON");
    EXPECT_EQ(value("VarDecimalストレージ形式有効"), "OFF");
    row["Containment"] = "1";
    v = OptionValuesFromRow(11, row, partial, alias, "");
    EXPECT_TRUE(partial);
    EXPECT_EQ(value("既定の言語"), "English");
    EXPECT_EQ(value("2桁表記の年の基準になる年"), "2049");
}

TEST(DatabaseOptions, QueriesByVersion)
{
    // The file stream table is joined for version 11 and must not be named at all for 9. The
    // database name stays a parameter in the query.
    const QString q9 = OptionQuery(9);
    EXPECT_TRUE(q9.startsWith("SELECT '' AS [カーソル]"));
    EXPECT_FALSE(q9.contains("dfo."));
    EXPECT_TRUE(q9.endsWith("FROM  master.sys.databases AS dtb\r\n WHERE dtb.name = :dbname"));
    const QString q11 = OptionQuery(11);
    EXPECT_TRUE(q11.startsWith("SELECT '' AS [FileStream]"));
    EXPECT_TRUE(q11.contains("LEFT OUTER JOIN sys.database_filestream_options dfo ON dfo.database_id = dtb.database_id"));
    EXPECT_TRUE(OptionQuery(8).contains("FROM master.dbo.sysdatabases AS dtb WHERE  dtb.name = :dbname"));
    // The name goes to the procedure as a literal, so names needing brackets read too.
    EXPECT_EQ(VarDecimalQuery("my db'"), "exec sp_db_vardecimal_storage_format N'my db'''");
    EXPECT_EQ(LanguageLcidQuery("a'b"), "select lcid from sys.syslanguages where Alias = N'a''b'");
}
