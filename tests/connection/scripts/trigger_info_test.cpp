// The trigger facts read from the rows of TriggerInfoQuery without a session: the parent's name
// and its kind, the disabled flag, and no row at all.
#include "connection/source_text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::source;

// One sysobjects query serves every version and Azure; the rows differ by what the trigger is.
TEST(TriggerInfoText, TriggerInfoFromCatalogRows)
{
    struct Case {
        const char* what;
        QList<QStringList> rows; // object_name(parent_obj), IsView, ExecIsTriggerDisabled
        bool found;
        const char* parent;
        bool parentIsView, disabled;
    };
    const Case cases[] = {
        {"on a table", {{"Orders", "0", "0"}}, true, "Orders", false, false},
        {"disabled, on a view", {{"vOrders", "1", "1"}}, true, "vOrders", true, true},
        {"disabled, on a table", {{"Order Lines", "0", "1"}}, true, "Order Lines", false, true},
        {"NULL facts", {{"", "", ""}}, true, "", false, false},
        {"no such trigger", {}, false, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TriggerInfo info = TriggerInfoFromCatalog(c.rows);
        EXPECT_EQ(info.found, c.found);
        EXPECT_EQ(info.parent, c.parent);
        EXPECT_EQ(info.parentIsView, c.parentIsView);
        EXPECT_EQ(info.disabled, c.disabled);
    }
}

// A trigger's order written back after its re-create: each flag that reads 1 gives one call; on a
// re-create from its text each call waits for the trigger to fire after that statement still (the
// text may have dropped the statement or made it INSTEAD OF, and the server refuses the call).
TEST(TriggerInfoText, TriggerOrderIsWrittenBackOnlyWhereTheTriggerStillFires)
{
    const QString name = "N'[dbo].[tr''x]'";
    const auto call = [&](const char* order, const char* event) {
        return "EXEC sp_settriggerorder @triggername = " + name + ", @order = N'" + order + "', @stmttype = N'" + event + "'";
    };
    const auto guard = [&](const char* event) {
        return "IF OBJECTPROPERTY(OBJECT_ID(" + name + "), 'ExecIs" + event + "Trigger') = 1 AND OBJECTPROPERTY(OBJECT_ID(" +
               name + "), 'ExecIsInsteadOfTrigger') = 0\r\n";
    };
    struct Case {
        const char* what;
        QStringList row; // first/last for INSERT, UPDATE, DELETE
        bool whereItFires;
        QStringList statements;
    } cases[] = {
        {"first for UPDATE, last for DELETE", {"0", "0", "1", "0", "0", "1"}, false,
         {call("First", "UPDATE"), call("Last", "DELETE")}},
        {"the same from its text", {"0", "0", "1", "0", "0", "1"}, true,
         {guard("Update") + call("First", "UPDATE"), guard("Delete") + call("Last", "DELETE")}},
        {"last for INSERT from its text", {"0", "1", "0", "0", "0", "0"}, true, {guard("Insert") + call("Last", "INSERT")}},
        {"no order", {"0", "0", "0", "0", "0", "0"}, true, {}},
        {"no row (no such trigger)", {}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriggerOrderStatements("dbo", "tr'x", c.row, c.whereItFires), c.statements) << c.what;
}
