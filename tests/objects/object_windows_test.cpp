// The definition windows by object kind: the window each kind opens in, made by its factory.
#include "connection/object_window.h"
#include "connection/open_object_map.h"

#include "services/object_types.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;

// The definition window each object kind opens in (what the user gets by double-clicking it in
// the connection window's list), and that window's factory is there to make it.
TEST(ObjectWindows, EachKindOpensItsOwnDefinitionWindow)
{
    using namespace ObjType;
    const struct {
        TObjectTypeCode code;
        const char* window;
    } cases[] = {
        {Database, "Tfrmdb"},         {OwnDatabase, "Tfrmdb"},       {OfflineDatabase, "Tfrmdb"},
        {User, "TfrmUser"},           {OwnUser, "TfrmUser"},         {Login, "TfrmLogin"},
        {OwnLogin, "TfrmLogin"},      {Role, "TfrmRole"},            {Schema, "TfrmSchema"},
        {OwnSchema, "TfrmSchema"},    {OtherSchema, "TfrmSchema"},   {Table, "TfrmTable"},
        {Index, "TfrmIndex"},         {Constraint, "TfrmConst"},     {View, "TfrmView"},
        {Procedure, "TfrmSource"},    {Function, "TfrmSource"},      {Trigger, "TfrmTrigger"},
        {Sequence, "TfrmSeq"},        {Synonym, "TfrmSynonym"},      {FileGroup, "TfrmTBS"},
        {TablePartition, "TfrmTable"}, {IndexPartition, "TfrmIndex"}, {Job, "TfrmJob"},
        {Schedule, "Tfrmjobschedule"},
    };
    const QHash<QString, WindowFactory>& factories = WindowFactories();
    for (const auto& c : cases) {
        const OpenRequest r = ResolveOpen(c.code, "d", "s", "n", omDefine, 0, "", ListSelection());
        EXPECT_EQ(r.window, QString::fromLatin1(c.window)) << c.code;
        EXPECT_TRUE(factories.contains(r.window)) << c.code;
    }
}

// The openers come from the same registrations: every code a definition window opens reaches a
// window that has its factory, and the opened codes are exactly those of the object-type table.
TEST(ObjectWindows, EveryOpenedCodeReachesARegisteredWindow)
{
    QList<TObjectTypeCode> opened = OpenRules().keys();
    std::sort(opened.begin(), opened.end());
    using namespace ObjType;
    const QList<TObjectTypeCode> expected{Database,  User,           OwnUser,  Schema,      Table,
                                          Index,     View,           Procedure, Function,   Trigger,
                                          Sequence,  Synonym,        Constraint, Role,      FileGroup,
                                          TablePartition, IndexPartition, Job,  OwnDatabase, Schedule,
                                          OfflineDatabase, OwnLogin, Login,    OwnSchema,   OtherSchema};
    EXPECT_EQ(opened, expected);
    const QHash<QString, WindowFactory>& factories = WindowFactories();
    for (TObjectTypeCode code : opened) {
        const OpenRequest r = ResolveOpen(code, "d", "s", "n", omDefine, 0, "", ListSelection());
        EXPECT_FALSE(r.window.isEmpty()) << code;
        EXPECT_TRUE(factories.contains(r.window)) << code;
    }
}
