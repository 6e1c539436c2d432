// The file groups and logical files of the database scripts by their exact names: a group or a file
// whose name begins with a blank stands beside its namesake, and every statement names the one the
// user changed, never the other (nor one that differs by a dot, a bracket, a quote, "%1", Japanese
// or letter case only).
#include "admin/database/database_text.h"
#include "support/result_print.h"

#include <gtest/gtest.h>

using namespace qv::database;

namespace {

// The awkward names, each beside the group and file "fg" (and its own physical file).
const QStringList kFileNames = {" fg", "f.g", "f]g", "f'g", "f\"g", "%1", QString::fromUtf8("売上"), "FG"};

QString FileBracketed(QString name) { return "[" + name.replace("]", "]]") + "]"; }
QString FileLiteral(QString name) { return "N'" + name.replace("'", "''") + "'"; }

// An existing database whose group `name` and group "fg" each hold one file of the same name.
Definition FileTwins(const QString& name)
{
    Definition d;
    d.name = "Db";
    d.files = {FileRow{"D", DataKind, "PRIMARY", "8", "C:\\DATA\\", "D.mdf", "128", "1", "-1"},
               FileRow{name, DataKind, name, "1", "C:\\DATA\\", name + ".ndf", "0", "1", "-1"},
               FileRow{"fg", DataKind, "fg", "1", "C:\\DATA\\", "fg.ndf", "0", "1", "-1"},
               FileRow{"D_log", LogKind, NoGroup, "2", "C:\\DATA\\", "D_log.ldf", "10", "2", "-1"}};
    d.groups = {GroupRow{"PRIMARY", "1", "0", "1"}, GroupRow{name, "1", "0", "0"}, GroupRow{"fg", "1", "0", "0"}};
    return d;
}

Target FileNamesTarget()
{
    Target t;
    t.connVersion = 15;
    t.serverVersion = 15;
    return t;
}

QString NoLanguage(const QString&) { return QString(); }

} // namespace

// Each change to the group or file `name` names it, and only it, in the ALTER script; the read-only
// probe is asked about it by its exact name.
TEST(DatabaseFileNames, AlterNamesTheEditedGroupOrFileExactly)
{
    for (const QString& name : kFileNames) {
        SCOPED_TRACE(name.toStdString());
        const QString alter = "ALTER DATABASE [Db]";
        const QString group = FileBracketed(name);
        const struct {
            const char* what;
            std::function<void(Definition&)> change;
            QStringList expected;
        } cases[] = {
            {"group read-only", [](Definition& d) { d.groups[1].readOnly = "1"; },
             {alter + " MODIFY FILEGROUP " + group + " READONLY", "go"}},
            {"group default",
             [](Definition& d) {
                 d.groups[0].isDefault = "0";
                 d.groups[1].isDefault = "1";
             },
             {alter + " MODIFY FILEGROUP " + group + " DEFAULT", "go"}},
            {"group removed",
             [](Definition& d) { d.groups.removeAt(1); },
             {"USE [Db]", "go", alter + "  REMOVE FILE " + group, "go", alter + "  REMOVE FILEGROUP " + group, "go"}},
            {"file renamed", [](Definition& d) { d.files[1].logical = "renamed"; },
             {alter + " MODIFY FILE (NAME=" + FileLiteral(name) + ", NEWNAME=N'renamed')", "go"}},
            {"file resized", [](Definition& d) { d.files[1].sizeMb = "2"; },
             {alter + " MODIFY FILE  ( NAME = " + FileLiteral(name) + ", SIZE = 2048KB)", "go"}},
            {"file removed", [](Definition& d) { d.files.removeAt(1); },
             {"USE [Db]", "go", alter + "  REMOVE FILE " + group, "go"}},
            {"file added to the group",
             [&name](Definition& d) {
                 d.files << FileRow{"n" + name, DataKind, name, "1", "C:\\DATA", "", "0", "1", "-1"};
             },
             {alter + " ADD FILE  ( NAME = " + FileLiteral("n" + name) + ", FILENAME = " +
                  FileLiteral("C:\\DATA\\n" + name + ".ndf") + ", SIZE = 1024KB, MAXSIZE = UNLIMITED, FILEGROWTH = 0) TO FILEGROUP " +
                  group,
              "go"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const Definition was = FileTwins(name);
            Definition now = was;
            c.change(now);
            QStringList probed;
            const QStringList script = AlterScript(now, was, FileNamesTarget(), NoLanguage, [&probed](const QString& g) {
                probed << g;
                return false;
            });
            EXPECT_EQ(script, c.expected);
            EXPECT_EQ(probed, QString(c.what) == "group read-only" ? QStringList{name} : QStringList());
        }
    }
}

// A group or a file added beside its namesake in an existing database keeps its blank at the
// start; the blanks at its end go.
TEST(DatabaseFileNames, AddedGroupAndFileKeepTheirBlankInFront)
{
    const Definition was = FileTwins("x");
    Definition now = was;
    now.groups << GroupRow{" fg  ", "", "0", "0"};
    now.files << FileRow{" fg  ", DataKind, " fg", "1", "C:\\DATA\\", "", "0", "1", "-1"};
    EXPECT_EQ(AlterScript(now, was, FileNamesTarget(), NoLanguage, {}),
              QStringList({"ALTER DATABASE [Db] ADD FILEGROUP [ fg]", "go",
                           "ALTER DATABASE [Db] ADD FILE  ( NAME = N' fg', FILENAME = N'C:\\DATA\\ fg.ndf', SIZE = 1024KB, "
                           "MAXSIZE = UNLIMITED, FILEGROWTH = 0) TO FILEGROUP [ fg]",
                           "go"}));
}

// A new database with the groups " fg" and "fg": each its own FILEGROUP with its own file, the
// default and read-only marks on the one ticked, its owner the login picked.
TEST(DatabaseFileNames, CreateKeepsGroupsAndFilesApart)
{
    for (const QString& name : kFileNames) {
        SCOPED_TRACE(name.toStdString());
        Definition d = FileTwins(name);
        for (FileRow& f : d.files)
            f.fileName.clear();
        d.groups[0].isDefault = "0";
        d.groups[1].isDefault = "1";
        d.groups[1].readOnly = "1";
        d.owner = " sa";
        d.ownerIndex = 2;
        const QStringList script = CreateScript(d, FileNamesTarget(), NoLanguage);
        const QString text = script.join("\n");
        const QString file = [](const QString& n) {
            return "( NAME = " + FileLiteral(n) + ", FILENAME = " + FileLiteral("C:\\DATA\\" + n + ".ndf") +
                   ", SIZE = 1024KB, MAXSIZE = UNLIMITED, FILEGROWTH = 0)";
        }(name);
        EXPECT_TRUE(text.contains(" FILEGROUP " + FileBracketed(name) + "\n" + file)) << text.toStdString();
        EXPECT_TRUE(text.contains(" FILEGROUP [fg]\n( NAME = N'fg', FILENAME = N'C:\\DATA\\fg.ndf'")) << text.toStdString();
        EXPECT_TRUE(script.contains("IF NOT EXISTS (SELECT groupname FROM dbo.sysfilegroups WHERE (status & 0x10) != 0 "
                                    "AND groupname = " +
                                    FileLiteral(name) + ") ALTER DATABASE [Db] MODIFY FILEGROUP " + FileBracketed(name) + " DEFAULT"))
            << text.toStdString();
        EXPECT_EQ(script.filter("READONLY"), QStringList({"ALTER DATABASE [Db] MODIFY FILEGROUP " + FileBracketed(name) + " READONLY"}));
        EXPECT_EQ(script.filter("ADD FILEGROUP"), QStringList()) << "both groups hold a file";
        EXPECT_TRUE(script.contains("EXEC dbo.sp_changedbowner @loginame = N' sa', @map = false ")) << text.toStdString();
    }
}

// The catalog's rows: sysfiles pads the logical and physical names at their end; the blank at
// their start is the name's.
TEST(DatabaseFileNames, CatalogRowsKeepTheBlankInFront)
{
    const QVariantMap row = {{"fileid", "3"},
                             {"group_name", " fg"},
                             {"size", "128"},
                             {"maxsize", "-1"},
                             {"growth", "0"},
                             {"persentgrowth", "1"},
                             {"name", " data" + QString(123, ' ')},
                             {"filename", "C:\\DATA\\ data.ndf" + QString(40, ' ')},
                             {"filekind", "0"}};
    const FileRow f = FileFromCatalog(row);
    EXPECT_EQ(f.logical, " data");
    EXPECT_EQ(f.group, " fg");
    EXPECT_EQ(f.folder, "C:\\DATA\\");
    EXPECT_EQ(f.fileName, " data.ndf");
    EXPECT_EQ(GroupFromCatalog({{"groupname", " fg"}, {"cnt", "1"}, {"readonly", "0"}, {"def", "0"}}).name, " fg");
    EXPECT_EQ(ReadOnlyGroupQuery(" fg"), "SELECT convert(bit, (status & 0x08)) FROM sysfilegroups WHERE groupname=N' fg'");
}

// Two existing files of the same file name in two folders are two files: renaming one renames it
// alone.
TEST(DatabaseFileNames, FilesAreMatchedByFolderAndName)
{
    Definition was = FileTwins("x");
    was.files[2].folder = "D:\\MORE\\";
    was.files[2].fileName = "x.ndf";
    Definition now = was;
    now.files[2].logical = "moved";
    EXPECT_EQ(AlterScript(now, was, FileNamesTarget(), NoLanguage, {}),
              QStringList({"ALTER DATABASE [Db] MODIFY FILE (NAME=N'fg', NEWNAME=N'moved')", "go"}));
    now = was;
    now.files.removeAt(2);
    EXPECT_EQ(AlterScript(now, was, FileNamesTarget(), NoLanguage, {}),
              QStringList({"USE [Db]", "go", "ALTER DATABASE [Db]  REMOVE FILE [fg]", "go"}));
}
