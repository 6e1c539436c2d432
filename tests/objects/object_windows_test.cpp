// The list of definition windows: every window kind that ResolveOpen can name has a factory,
// and the script routines cover exactly the object-type codes the windows script.
#include "objects/object_windows.h"

#include "services/object_types.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;

TEST(ObjectWindows, EveryKindHasItsFactoryAndEveryScriptedCodeItsRoutine)
{
    const QHash<int, WindowFactory>& factories = WindowFactories();
    for (int k = static_cast<int>(DefinitionWindow::Database); k <= static_cast<int>(DefinitionWindow::Login); ++k)
        EXPECT_TRUE(factories.contains(k)) << DefinitionWindowClass(static_cast<DefinitionWindow>(k)).toStdString();
    EXPECT_FALSE(factories.contains(static_cast<int>(DefinitionWindow::None)));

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
    const QHash<int, WindowFactory>& factories = WindowFactories();
    for (TObjectTypeCode code : opened) {
        const OpenRequest r = ResolveOpen(code, "d", "s", "n", omDefine, 0, "", ListSelection());
        EXPECT_NE(r.window, DefinitionWindow::None) << code;
        EXPECT_TRUE(factories.contains(static_cast<int>(r.window))) << code;
    }
}
