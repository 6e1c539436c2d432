// Permissions on single columns, kept across a drop and re-create of a table or view: the query
// by server version and the statements that put them back, under the columns' names now.
#include "connection/kept_grants.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(KeptColumnGrants, ColumnPermissionsAreWrittenBackPerGranteeAndPermission)
{
    const QList<kept::ColumnGrant> read = {
        {"D", "SELECT", "u1", "note"},   {"G", "UPDATE", "u1", "b"},  {"G", "UPDATE", "u1", "c]x"},
        {"W", "SELECT", "r]1", "b"},     {"G", "UPDATE", "u2", "b"},  {"R", "SELECT", "u3", "b"},
        {"G", "SELECT; DROP", "u4", "b"}, {"G", "REFERENCES", "u5", "gone"},
    };
    struct Case {
        const char* what;
        int version;
        QMap<QString, QString> renamed;
        QStringList text;
    };
    const QList<Case> cases = {
        {"2005 on", 15, {},
         {"DENY SELECT ([note]) ON OBJECT::[dbo].[T1] TO [u1]", "GRANT UPDATE ([b], [c]]x]) ON OBJECT::[dbo].[T1] TO [u1]",
          "GRANT SELECT ([b]) ON OBJECT::[dbo].[T1] TO [r]]1] WITH GRANT OPTION",
          "GRANT UPDATE ([b]) ON OBJECT::[dbo].[T1] TO [u2]", "GRANT REFERENCES ([gone]) ON OBJECT::[dbo].[T1] TO [u5]",
          "go"}},
        // A column renamed in the window keeps its permissions under its new name; a column the
        // window dropped takes its permissions with it.
        {"renamed and dropped columns", 15, {{"b", "b2"}, {"gone", ""}},
         {"DENY SELECT ([note]) ON OBJECT::[dbo].[T1] TO [u1]", "GRANT UPDATE ([b2], [c]]x]) ON OBJECT::[dbo].[T1] TO [u1]",
          "GRANT SELECT ([b2]) ON OBJECT::[dbo].[T1] TO [r]]1] WITH GRANT OPTION",
          "GRANT UPDATE ([b2]) ON OBJECT::[dbo].[T1] TO [u2]", "go"}},
        {"before 2005", 8, {{"gone", ""}},
         {"DENY SELECT ([note]) ON [dbo].[T1] TO [u1]", "GRANT UPDATE ([b], [c]]x]) ON [dbo].[T1] TO [u1]",
          "GRANT SELECT ([b]) ON [dbo].[T1] TO [r]]1] WITH GRANT OPTION", "GRANT UPDATE ([b]) ON [dbo].[T1] TO [u2]", "go"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept::ColumnRegrantText(c.version, read, "dbo", "T1", c.renamed), c.text) << c.what;
    // A view's new text may leave a column out: each column's permission is its own statement,
    // run where the column is there.
    EXPECT_EQ(kept::ColumnRegrantText(15, read.mid(1, 2), "dbo", "v]1", {}, true),
              QStringList({"IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[v]]1]'), N'b', 'ColumnId') IS NOT NULL",
                           "GRANT UPDATE ([b]) ON OBJECT::[dbo].[v]]1] TO [u1]",
                           "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[v]]1]'), N'c]x', 'ColumnId') IS NOT NULL",
                           "GRANT UPDATE ([c]]x]) ON OBJECT::[dbo].[v]]1] TO [u1]", "go"}));
    EXPECT_TRUE(kept::ColumnRegrantText(15, {}, "dbo", "T1").isEmpty());
}

// Before 2005 a permission on all columns but some is written back as the object's own grant or
// denial (written just before) with the columns it leaves out taken back by name, first, so that
// a column added or moved in the table changes nothing; the columns' own permissions follow.
TEST(KeptColumnGrants, ColumnsLeftOutOfAPermissionOnAllColumnsAreTakenBackFirst)
{
    const QList<kept::ColumnGrant> read = {
        {"G", "SELECT", "u1", "Name", true}, {"G", "SELECT", "u1", "Note", true}, {"D", "SELECT", "u1", "Name"},
        {"W", "UPDATE", "u2", "Code", true}, {"D", "SELECT", "u3", "a]b", true}, {"G", "UPDATE", "u1", "Gone", true},
        {"R", "SELECT", "u4", "Name", true},
    };
    struct Case {
        const char* what;
        QMap<QString, QString> renamed;
        bool whereColumnIs;
        QStringList text;
    };
    const Case cases[] = {
        {"a table", {{"Note", "Remark"}, {"Gone", ""}}, false,
         {"REVOKE SELECT ([Name], [Remark]) ON [dbo].[T1] FROM [u1]",
          // A grant WITH GRANT OPTION is taken back from a column only with CASCADE.
          "REVOKE UPDATE ([Code]) ON [dbo].[T1] FROM [u2] CASCADE", "REVOKE SELECT ([a]]b]) ON [dbo].[T1] FROM [u3]",
          "DENY SELECT ([Name]) ON [dbo].[T1] TO [u1]", "go"}},
        {"a view, each column where it is", {}, true,
         {"IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[T1]'), N'Name', 'ColumnId') IS NOT NULL",
          "REVOKE SELECT ([Name]) ON [dbo].[T1] FROM [u1]",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[T1]'), N'Note', 'ColumnId') IS NOT NULL",
          "REVOKE SELECT ([Note]) ON [dbo].[T1] FROM [u1]",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[T1]'), N'Code', 'ColumnId') IS NOT NULL",
          "REVOKE UPDATE ([Code]) ON [dbo].[T1] FROM [u2] CASCADE",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[T1]'), N'a]b', 'ColumnId') IS NOT NULL",
          "REVOKE SELECT ([a]]b]) ON [dbo].[T1] FROM [u3]",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[T1]'), N'Gone', 'ColumnId') IS NOT NULL",
          "REVOKE UPDATE ([Gone]) ON [dbo].[T1] FROM [u1]",
          "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[T1]'), N'Name', 'ColumnId') IS NOT NULL",
          "DENY SELECT ([Name]) ON [dbo].[T1] TO [u1]", "go"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept::ColumnRegrantText(8, read, "dbo", "T1", c.renamed, c.whereColumnIs), c.text) << c.what;
}

TEST(KeptColumnGrants, TheQueryReadsColumnsOnlyByVersion)
{
    const QString now = kept::ColumnPermissionQuery(15, "db]1");
    EXPECT_TRUE(now.startsWith("use [db]]1]\r\nselect p.state, p.permission_name, u.name, c.name")) << now.toStdString();
    EXPECT_TRUE(now.contains("p.class = 1 and p.minor_id <> 0")) << now.toStdString();
    // Before 2005: the columns of the sysprotects column maps, with whether the map's first bit is
    // set (the column is left out of a permission on all columns) or clear (a single column).
    const QString old = kept::ColumnPermissionQuery(8, "db");
    EXPECT_TRUE(old.contains("user_name(p.uid), c.name, convert(tinyint, substring(p.columns, 1, 1)) & 1 from sysprotects p"))
        << old.toStdString();
    EXPECT_FALSE(old.contains("substring(p.columns, 1, 1)) & 1 = 0")) << old.toStdString();
}
