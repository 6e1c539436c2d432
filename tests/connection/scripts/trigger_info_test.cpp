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
