// The file group and file statements and the catalog sizes without a window.
#include "objects/filegroup_text.h"
#include "support/result_print.h"

#include <gtest/gtest.h>

using namespace qv::filegroup;

namespace {
// Six strings in a row mean that two swapped arguments still compile, so keep the order name,
// path, size, growth, unit, maximum. The type and the file group stay at their defaults; tests
// that need them set them on the returned row.
FileRow Row(const QString& name, const QString& path, const QString& size, const QString& growth,
            const QString& unit, const QString& maximum)
{
    FileRow r;
    r.name = name;
    r.path = path;
    r.size = size;
    r.growth = growth;
    r.unit = unit;
    r.maximum = maximum;
    return r;
}

// The rows are the grid as edited and `saved` the grid as loaded. CreateScript cases leave `saved`
// empty, while AlterScript compares the two lists. Inputs of the file kind are built by hand
// instead, since the kind is fixed here.
ScriptInput Group(const QString& name, QList<FileRow> rows, QList<FileRow> saved = {})
{
    ScriptInput in;
    in.kind = FileGroupKind;
    in.database = "sales";
    in.name = name;
    in.rows = std::move(rows);
    in.saved = std::move(saved);
    return in;
}

// Stands for the empty last row of the grid. It is put into the lists on purpose: no statement may
// come from it.
const FileRow Blank;
const FileRow Loaded = Row("fg2_1", "D:\\data\\fg2_1.ndf", "8", "10", "%", "UNLIMITED");
} // namespace

TEST(FileGroupText, NewFileGroupGivesAddFileGroupAndAddFile)
{
    // 8 MB becomes 8 * 1024 = 8192KB, the maximum UNLIMITED writes no MAXSIZE, and Blank adds
    // nothing. The group has to be created first because the file statement names it.
    const auto lines = CreateScript(Group("fg2", {Loaded, Blank}));
    const QStringList expected{
        "ALTER DATABASE [sales]",
        "  ADD FILEGROUP [fg2]",
        "go",
        "ALTER DATABASE [sales]",
        "  ADD FILE ( NAME = N'fg2_1', FILENAME = N'D:\\data\\fg2_1.ndf', SIZE = 8192KB, "
        "FILEGROWTH = 10%)",
        "   TO FILEGROUP [fg2]",
        "go",
    };
    EXPECT_EQ(lines, expected);
}

TEST(FileGroupText, NamesAreBracketedAndLiteralsDoubled)
{
    // Empty size, growth and maximum leave their clauses out of ADD FILE altogether. MODIFY FILE
    // differs: there an empty growth is written as 0KB.
    const auto lines = CreateScript(
        Group("x]y", {Row("O'Neil", "D:\\it's\\a.ndf", "", "", "MB", "")}));
    // Inside brackets just the closing one is doubled, inside N'...' just the apostrophe. The
    // doubled backslashes are C++ escapes, so the path itself has single ones.
    const QStringList expected{
        "ALTER DATABASE [sales]",
        "  ADD FILEGROUP [x]]y]",
        "go",
        "ALTER DATABASE [sales]",
        "  ADD FILE ( NAME = N'O''Neil', FILENAME = N'D:\\it''s\\a.ndf')",
        "   TO FILEGROUP [x]]y]",
        "go",
    };
    EXPECT_EQ(lines, expected);

    ScriptInput in = Group("x]y", {Loaded, Blank});
    // The files to remove come from the name list, not from the rows: Loaded's fg2_1 is not
    // dropped. The trailing blank of "f]1 " is cut before the name is bracketed.
    const QStringList drop = DropScript(in, {"f]1 "}, true);
    const QStringList dropExpected{
        "use [master]", "go",
        "ALTER DATABASE [sales] REMOVE FILE [f]]1]", "go",
        "ALTER DATABASE [sales] REMOVE FILEGROUP [x]]y]", "go",
    };
    EXPECT_EQ(drop, dropExpected);
    // Here the group name is a function argument in a string literal, so its apostrophe is doubled
    // and no brackets are added.
    EXPECT_EQ(GroupFilesSql("O'x"),
              "select name from sysfiles where groupid = filegroup_id(N'O''x')");
    // Unlike DropScript, this puts no "go" after "use [master]", so the use line and the first
    // removal form one batch. The window's delete sends them that way.
    const QStringList del = DeleteScript(in, {"a]b"}, true);
    const QStringList delExpected{
        "use [master]",
        "alter database [sales] remove file [a]]b]", "go",
        "alter database [sales] remove filegroup [x]]y]", "go",
    };
    EXPECT_EQ(del, delExpected);
}

// One loaded file changed in the grid: the MODIFY FILE line it gives (empty: no statement).
struct ModifyCase {
    // Names the case in a failure message through SCOPED_TRACE.
    const char* what;
    FileRow row;
    QString expected;
};

TEST(FileGroupText, ModifyFileClauses)
{
    // Each row is compared with Loaded (8 MB, 10 %, UNLIMITED). Once something differs, the growth
    // is written even if it is unchanged, and SIZE only when it rises: 16 gives 16384KB, 4 gives
    // no SIZE. A maximum of 100 gives 102400KB, while 2097152 MB, which is 2 TB, writes no
    // MAXSIZE.
    const QList<ModifyCase> cases{
        {"64 MB growth", Row("fg2_1", Loaded.path, "8", "64", "MB", "UNLIMITED"),
         "MODIFY FILE (NAME = N'fg2_1', MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB)"},
        {"empty growth", Row("fg2_1", Loaded.path, "8", "", "MB", "UNLIMITED"),
         "MODIFY FILE (NAME = N'fg2_1', MAXSIZE = UNLIMITED, FILEGROWTH = 0KB)"},
        {"size reduction", Row("fg2_1", Loaded.path, "4", "20", "%", "UNLIMITED"),
         "MODIFY FILE (NAME = N'fg2_1', MAXSIZE = UNLIMITED, FILEGROWTH = 20%)"},
        {"size grows", Row("fg2_1", Loaded.path, "16", "10", "%", "100"),
         "MODIFY FILE (NAME = N'fg2_1', SIZE = 16384KB, MAXSIZE = 102400KB, FILEGROWTH = 10%)"},
        {"2 TB maximum", Row("fg2_1", Loaded.path, "8", "10", "%", "2097152"),
         "MODIFY FILE (NAME = N'fg2_1', FILEGROWTH = 10%)"},
        {"unchanged", Loaded, ""},
    };
    for (const ModifyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = AlterScript(Group("fg2", {c.row, Blank}, {Loaded, Blank}));
        // An unchanged row must give an empty list, not an ALTER DATABASE line with nothing under
        // it, so this case can't use the three-line comparison below.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();
            continue;
        }
        const QStringList expected{"ALTER DATABASE [sales]", c.expected, "go"};
        EXPECT_EQ(lines, expected);
    }
}

TEST(FileGroupText, NewRowOfExistingGroupAddsFile)
{
    // The name is missing from the saved rows, which makes this an added file. Its growth of 64 MB
    // becomes 65536KB and the empty maximum writes no clause.
    const FileRow added = Row("fg2_2", "D:\\data\\fg2_2.ndf", "8", "64", "MB", "");
    const auto lines = AlterScript(Group("fg2", {Loaded, added, Blank}, {Loaded, Blank}));
    // Loaded is the same in both lists and gives no MODIFY FILE, and the group exists, so no ADD
    // FILEGROUP appears. The spacing "(NAME" differs from the "( NAME" of CreateScript, and the
    // comparison is exact.
    const QStringList expected{
        "ALTER DATABASE [sales]",
        "  ADD FILE (NAME = N'fg2_2', FILENAME = N'D:\\data\\fg2_2.ndf', SIZE = 8192KB, "
        "FILEGROWTH = 65536KB)",
        "   TO FILEGROUP [fg2]",
        "go",
    };
    EXPECT_EQ(lines, expected);
}

TEST(FileGroupText, LogFileHasNoFileGroupLine)
{
    ScriptInput in;
    in.kind = FileKind;
    in.database = "sales";
    in.name = "sales_log2";
    // A single file takes its name from the input, not from the row, whose name is empty here.
    FileRow log = Row("", "L:\\sales_log2.ldf", "1", "10", "%", "");
    // The type alone turns ADD FILE into ADD LOG FILE and drops the TO FILEGROUP line.
    log.type = LogText;
    in.rows = {log};
    const QStringList expected{
        "ALTER DATABASE [sales]",
        "  ADD LOG FILE ( NAME = N'sales_log2', FILENAME = N'L:\\sales_log2.ldf', SIZE = 1024KB, "
        "FILEGROWTH = 10%)",
        "go",
    };
    EXPECT_EQ(CreateScript(in), expected);
}

// A cell's text never reaches the statement unread: growth and sizes are written as numbers.
TEST(FileGroupText, CellsAreWrittenAsNumbers)
{
    // Megabytes times 1024; text that is no number becomes 0KB.
    EXPECT_EQ(KbText("8"), "8192KB");
    EXPECT_EQ(KbText("abc"), "0KB");
    // The whole cell must be a number: the leading 10 is not picked out, so nothing after it can
    // get into the statement. Blanks around a number are accepted.
    EXPECT_EQ(PercentGrowthText("10; drop database sales"), "0%");
    EXPECT_EQ(PercentGrowthText(" 10 "), "10%");
}

struct SizeCase {
    // Pages of 8 KB, so 128 of them make one megabyte.
    qint64 pages;
    bool twoDecimals;
    QString shown;
};

TEST(FileGroupText, CatalogSizes)
{
    // 1280 / 128 gives 10 and 640 / 128 gives 5.00. One page is 0.0078 MB and shows as 0.01, so
    // the decimals are rounded and not cut.
    const QList<SizeCase> cases{
        {1280, false, "10"}, {640, true, "5.00"}, {0, false, "0"}, {128, true, "1.00"},
        {1, true, "0.01"},   {8192, false, "64"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.pages);
        EXPECT_EQ(PagesToMb(c.pages, c.twoDecimals), c.shown);
    }
    // The catalog's -1 means no limit and is recognised after trimming; other values are pages,
    // 12800 / 128 = 100.
    EXPECT_EQ(MaxSizeText(" -1 "), "UNLIMITED");
    EXPECT_EQ(MaxSizeText("12800"), "100");
    EXPECT_EQ(UsagePerMille(640, 1280), 500);
    // A size of zero must give 0 instead of a division by zero.
    EXPECT_EQ(UsagePerMille(0, 0), 0);
    EXPECT_EQ(UsagePerMille(1, 1), 0); // shows as 0 MB
    // The edges are 10 and 110, so half of the 100 pixels between them ends at 10 + 100 * 500 /
    // 1000 = 60.
    EXPECT_EQ(UsageBarRight(10, 110, 500), 60);
    // The flag decides how the number is read: as a percentage it is kept, otherwise it counts
    // pages, and 8192 / 128 gives 64 MB.
    const GrowthCells percent = GrowthText("10", true);
    EXPECT_EQ(percent.growth, "10");
    EXPECT_EQ(percent.unit, "%");
    const GrowthCells pages = GrowthText("8192", false);
    EXPECT_EQ(pages.growth, "64");
    EXPECT_EQ(pages.unit, "MB");
}

TEST(FileGroupText, FileWindowModifiesOnlyItsFile)
{
    ScriptInput in;
    in.kind = FileKind;
    in.database = "sales";
    in.name = "sales_2";
    FileRow saved = Row("", "D:\\sales_2.ndf", "8", "10", "%", "UNLIMITED");
    saved.type = DataText;
    saved.fileGroup = "PRIMARY";
    in.saved = {saved};

    // A file group that differs from the saved one produces no statement for an existing file.
    FileRow moved = saved;
    moved.fileGroup = "fg2";
    in.rows = {moved};
    EXPECT_TRUE(AlterScript(in).isEmpty());

    FileRow grown = saved;
    grown.growth = "64";
    grown.unit = "MB";
    in.rows = {grown};
    const QStringList expected{
        "ALTER DATABASE [sales]",
        "MODIFY FILE (NAME = N'sales_2', MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB)",
        "go",
    };
    EXPECT_EQ(AlterScript(in), expected);

    // For a single file the name comes from the input, so the name list is empty, and no file
    // group is removed.
    const QStringList drop{"ALTER DATABASE [sales] REMOVE FILE [sales_2]", "go"};
    EXPECT_EQ(DropScript(in, {}, false), drop);
}

// The FileSql columns by position: the state (column 7) is not kept.
TEST(FileGroupText, CatalogRecordFromTheRowCells)
{
    // The cells are taken by position, so after the skipped state the percent flag is cell 8 and
    // the log flag cell 9. A column added to the query would shift them.
    const QStringList cells{"fg1_1 ", " D:\\fg1_1.ndf", "", "1280", "10", "-1", "640", "ONLINE", "true", "0"};
    const CatalogFile f = FileFromCatalog(cells);
    const QStringList fields{f.name, f.path, f.fileGroup, f.size, f.growth, f.maxSize, f.used, f.percentFlag, f.logFlag};
    // The blanks are still there: trimming is left to ShowFile.
    EXPECT_EQ(fields, QStringList({"fg1_1 ", " D:\\fg1_1.ndf", "", "1280", "10", "-1", "640", "true", "0"}));
}

TEST(FileGroupText, CatalogRecordAsShown)
{
    // Nine strings filled by position. The percent flag arrives as "true" here and as "0" in the
    // second record, and both forms must be understood.
    CatalogFile f{"fg1_1 ", " D:\\fg1_1.ndf", "fg1", "1280", "10", "-1", "640", "true", "0"};
    ShownFile s = ShowFile(f);
    EXPECT_EQ(s.row.name, "fg1_1");
    EXPECT_EQ(s.row.path, "D:\\fg1_1.ndf");
    EXPECT_EQ(s.row.type, DataText);
    EXPECT_EQ(s.row.size, "10");
    EXPECT_EQ(s.row.growth, "10");
    EXPECT_EQ(s.row.unit, "%");
    EXPECT_EQ(s.row.maximum, "UNLIMITED");
    EXPECT_EQ(s.used, "5.00");
    EXPECT_EQ(s.usage, "500");
    // Before version 9 the flag is 0 or 1; growth in pages shows megabytes.
    f = {"log", "L:\\log.ldf", "", "128", "8192", "12800", "0", "0", "1"};
    s = ShowFile(f);
    EXPECT_EQ(s.row.type, LogText);
    EXPECT_EQ(s.row.growth, "64");
    EXPECT_EQ(s.row.unit, "MB");
    EXPECT_EQ(s.row.maximum, "100");
    EXPECT_EQ(s.usage, "0");
}

TEST(FileGroupText, FileQueriesByVersion)
{
    const QString old = FileSql(8, FileGroupKind);
    EXPECT_TRUE(old.contains("from sysfiles")) << old.toStdString();
    // The condition has to be the end of the text, so nothing such as an ORDER BY may follow it.
    EXPECT_TRUE(old.endsWith("where filegroup_name(groupid) = :FILEGROUP"));
    EXPECT_TRUE(old.contains("case when (status & 0x100000) <> 0 then 1 else 0 end"));
    EXPECT_TRUE(FileSql(8, FileKind).endsWith("where name = :FILE"));
    const QString now = FileSql(9, FileKind);
    // master_files lists the files of every database on the server, and file names may repeat
    // between databases, hence the second condition.
    EXPECT_TRUE(now.contains("from master.sys.master_files\r\nwhere name = :FILE\r\nand database_id = db_id(:DATABASE)"))
        << now.toStdString();
}

TEST(FileGroupText, GridCellsAndFolder)
{
    EXPECT_EQ(Columns(FileGroupKind).size(), 8);
    // A file window has no name column, so its grid begins with the path.
    EXPECT_EQ(Columns(FileKind).first(), Field::Path);
    struct Case {
        Field f;
        bool newRow;
        QString savedType, type;
        bool editable;
    };
    // Name and path can be edited in new rows only, the type while no type is saved, and the file
    // group unless the file is a log. Used space and usage are results and stay fixed even in a
    // new row.
    const QList<Case> cases{
        {Field::Name, false, "", "", false},         {Field::Name, true, "", "", true},
        {Field::Path, false, "", "", false},         {Field::Type, true, DataText, DataText, false},
        {Field::Type, true, "", "", true},           {Field::FileGroup, false, DataText, DataText, true},
        {Field::FileGroup, true, "", LogText, false}, {Field::Size, false, "", "", true},
        {Field::Max, false, "", "", true},           {Field::Used, true, "", "", false},
        {Field::Usage, true, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Header(c.f).toStdString() + (c.newRow ? " new" : " loaded"));
        EXPECT_EQ(CellEditable(c.f, c.newRow, c.savedType, c.type), c.editable);
    }
    // A backslash is added only if the folder doesn't end in one. The extension is .ndf for a
    // group's file; in the file window it follows the type. Without a file name the folder comes
    // back alone, not "E:\data\.ldf".
    EXPECT_EQ(FilePathInFolder(FileGroupKind, "E:\\data", "f1", ""), "E:\\data\\f1.ndf");
    EXPECT_EQ(FilePathInFolder(FileKind, "E:\\data\\", "f1", DataText), "E:\\data\\f1.mdf");
    EXPECT_EQ(FilePathInFolder(FileKind, "E:\\data", "f1", LogText), "E:\\data\\f1.ldf");
    EXPECT_EQ(FilePathInFolder(FileKind, "E:\\data", "", LogText), "E:\\data");
}

TEST(FileGroupText, StoredObjectsQueryAndDrops)
{
    const QString sql = ContentsSql(15, "sa]les", false);
    EXPECT_TRUE(sql.startsWith("use [sa]]les]\r\n SELECT DISTINCT obj.type AS OBJECT_TYPE")) << sql.toStdString();
    // Three UNION ALL join four selects, and each has its own :FILEGROUP, so the caller binds the
    // group name four times.
    EXPECT_EQ(sql.count(" UNION ALL"), 3);
    EXPECT_EQ(sql.count("AND idx.data_space_id = filegroup_id(:FILEGROUP)"), 4);
    // A unique constraint's index is both an index (not a primary key or heap) and a key.
    EXPECT_TRUE(sql.contains("'IX' AS OBJECT_TYPE") && sql.contains("AND NOT( (idx.is_primary_key = 1) or (idx.type = 0) )"));
    EXPECT_TRUE(sql.contains("AND ( (idx.is_primary_key = 1) or (idx.is_unique_constraint = 1) )"));
    EXPECT_EQ(sql.count("microsoft_database_tools_support"), 4);
    // With the last argument true, the condition that leaves out the tools' support objects is
    // gone from all four selects.
    EXPECT_FALSE(ContentsSql(15, "sales", true).contains("microsoft_database_tools_support"));
    const QString old = ContentsSql(8, "sales", false);
    // Version 8 has owners instead of schemas, so the owner's name is read through user_name.
    EXPECT_TRUE(old.contains("FROM sysindexes idx INNER JOIN sysobjects obj ON idx.id = obj.id"));
    EXPECT_TRUE(old.contains("user_name(obj.uid)"));
    EXPECT_FALSE(old.contains("schema_name"));

    // A key is dropped through its parent table, so schema and parent are both needed. The
    // apostrophe in the schema stays single because it stands in brackets.
    ContentItem pk = ContentFromRecord("PK", "USER_TABLE", "PK]1", "d'bo", "T]1");
    EXPECT_EQ(pk.type, qv::ObjType::Constraint);
    EXPECT_EQ(pk.typeName, "CONSTRAINT");
    EXPECT_EQ(ContentDropStatement(pk, 15), "ALTER TABLE [d'bo].[T]]1] DROP CONSTRAINT [PK]]1]");
    // The type code comes padded to two characters, "U ", and must still be recognised as a table.
    const ContentItem table = ContentFromRecord("U ", "USER_TABLE", "a b", "dbo", "");
    EXPECT_EQ(table.typeName, "TABLE");
    EXPECT_EQ(ContentDropStatement(table, 15), "DROP TABLE [dbo].[a b]");
    const ContentItem index = ContentFromRecord("IX", "USER_TABLE", "IX]", "dbo", "T");
    // Version 15 names the table after ON; version 8 needs the form table.index.
    EXPECT_EQ(ContentDropStatement(index, 15), "DROP INDEX [IX]]] ON [dbo].[T]");
    EXPECT_EQ(ContentDropStatement(index, 8), "DROP INDEX [dbo].[T].[IX]]]");
    // A kind without a type name shows the catalog's description and cannot be dropped here.
    const ContentItem other = ContentFromRecord("ZZ", "SOME_KIND", "q", "dbo", "");
    EXPECT_EQ(other.typeName, "SOME_KIND");
    EXPECT_TRUE(ContentDropStatement(other, 15).isEmpty());
}
