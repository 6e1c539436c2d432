// The list of definition windows: every window that ResolveOpen can name has a factory,
// and the script routines cover exactly the object-type codes the windows script.
#include "objects/object_windows.h"

#include "services/object_types.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;

TEST(ObjectWindows, EveryKindHasItsFactoryAndEveryScriptedCodeItsRoutine)
{
    QStringList windows = WindowFactories().keys();
    windows.sort();
    EXPECT_EQ(windows, QStringList({"TfrmConst", "TfrmIndex", "TfrmJob", "TfrmLogin", "TfrmRole", "TfrmSchema",
                                    "TfrmSeq", "TfrmSource", "TfrmSynonym", "TfrmTBS", "TfrmTable", "TfrmTrigger",
                                    "TfrmUser", "TfrmView", "Tfrmdb", "Tfrmjobschedule"}));

    QList<int> scripted = DefinitionScripts().keys();
    std::sort(scripted.begin(), scripted.end());
    using namespace ObjType;
    const QList<int> expected{Database, User,     OwnUser,    Schema, Table,    Index,    View,     Procedure,
                              Function, Trigger,  Sequence,   Synonym, Constraint, Role,   FileGroup, File,
                              Job,      Schedule, OwnLogin,   Login,  OwnSchema, OtherSchema};
    EXPECT_EQ(scripted, expected);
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
