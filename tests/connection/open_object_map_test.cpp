#include "connection/open_object_map.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(OpenObjectMap, CodesToWindows)
{
    const ListSelection none;
    struct Case {
        int code;
        const char* window; // the class name the window registers under; "" for none
    } cases[] = {{1, "Tfrmdb"},       {116, "Tfrmdb"},         {118, "Tfrmdb"},     {3, "TfrmUser"},
                 {125, "TfrmSchema"}, {45, "TfrmTable"},       {47, "TfrmView"},    {52, "TfrmSource"},
                 {57, "TfrmTrigger"}, {58, "TfrmSeq"},         {60, "TfrmSynonym"}, {66, "TfrmConst"},
                 {68, "TfrmRole"},    {69, "TfrmTBS"},         {97, "TfrmJob"},     {117, "Tfrmjobschedule"},
                 {71, ""},            {119, "TfrmLogin"},      {120, "TfrmLogin"},  {200, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveOpen(c.code, "d", "s", "n", omDefine, 10, "", none).window, c.window) << c.code;
        EXPECT_EQ(DefinitionWindowFor(c.code), c.window) << c.code;
    }
    EXPECT_EQ(ResolveOpen(ObjType::Table, "d", "s", "T", omData, 500, "", none).topRecord, 500);
}

TEST(OpenObjectMap, PartitionsOpenTheirTableOrIndex)
{
    ListSelection sel;
    OpenRequest r = ResolveOpen(ObjType::TablePartition, "d", "s", "T.3", omData, 1000, "", sel);
    EXPECT_EQ(r.window, "TfrmTable");
    EXPECT_EQ(r.name, "T");
    EXPECT_EQ(r.topRecord, 0);
    EXPECT_EQ(ResolveOpen(ObjType::TablePartition, "d", "s", "T", omData, 1000, "", sel).name, "");
    // The owner's name keeps its own dots and blanks: only the number after the last dot goes.
    for (const char* owner : {"d.ot", " T", "a.b.c", "注文", "o]r'q"})
        EXPECT_EQ(ResolveOpen(ObjType::TablePartition, "d", "s", QString::fromUtf8(owner) + ".12", omData, 1000, "", sel).name,
                  QString::fromUtf8(owner));
    sel.hasItem = true;
    sel.subItems = {"d", "s", "INDEX", "Orders"};
    r = ResolveOpen(ObjType::IndexPartition, "d", "s", "IX.2", omDefine, 0, "", sel);
    EXPECT_EQ(r.name, "IX");
    EXPECT_EQ(r.tableName, "Orders");
    EXPECT_EQ(ResolveOpen(ObjType::IndexPartition, "d", "s", "IX.a.2", omDefine, 0, "", sel).name, "IX.a");
}

TEST(OpenObjectMap, TableOfAnIndex)
{
    ListSelection sel;
    EXPECT_EQ(ResolveOpen(ObjType::Index, "d", "s", "IX", omDefine, 0, "P", sel).tableName, "P");
    // A new trigger or constraint made from a table's window gets that table.
    EXPECT_EQ(ResolveOpen(ObjType::Trigger, "d", "s", "", omDefine, 0, "P", sel).tableName, "P");
    EXPECT_EQ(ResolveOpen(ObjType::Constraint, "d", "s", "", omDefine, 0, "P", sel).tableName, "P");
    sel.hasItem = true;
    sel.subItems = {"d", "s", "INDEX", "ListedTable", "", "RowTable"};
    EXPECT_EQ(ResolveOpen(ObjType::Index, "d", "s", "IX", omDefine, 0, "P", sel).tableName, "P");
    sel.treeLevel = 0;
    EXPECT_EQ(ResolveOpen(ObjType::Index, "d", "s", "IX", omDefine, 0, "", sel).tableName, "RowTable");
    sel.treeLevel = 2;
    EXPECT_EQ(ResolveOpen(ObjType::Index, "d", "s", "IX", omDefine, 0, "", sel).tableName, "ListedTable");
    sel.treeLevel = 1;
    EXPECT_EQ(ResolveOpen(ObjType::Index, "d", "s", "IX", omDefine, 0, "", sel).tableName, "RowTable");
    sel.treeSort = 1;
    EXPECT_EQ(ResolveOpen(ObjType::Index, "d", "s", "IX", omDefine, 0, "", sel).tableName, "ListedTable");
}
