// The script prefixes of a window name the object's own schema and database: one whose name
// begins with a blank is another than its namesake, and a script that left its prefix out would
// reach the namesake from the connection's schema or database.
#include <gtest/gtest.h>

#include "fake_connection_helper.h"
#include "services/options.h"
#include "services/qvform.h"
#include "shell/main_window.h"

using namespace qv;
using qvtest::FakeConnectionWindow;

namespace {

class NamedForm : public TqvForm {
public:
    explicit NamedForm(QObject* owner) : TqvForm(owner) {}
    void ChangedIsNew() override {}
    void Reload() override {}
    void DBChange() override {}
    void Compile() override {}
};

} // namespace

TEST(QvFormNames, PrefixesAreLeftOutOnlyForTheConnectionsOwnNames)
{
    const TScriptOption saved = ScriptOption;
    TfrmMain w;
    auto* c = new FakeConnectionWindow("sa", "srv", "Sales");
    c->open();
    NamedForm f(c);
    f.SourceMode = smText;
    ScriptOption.Owner = qmDiffLogin;
    ScriptOption.Database = qmDiffLogin;
    struct Case {
        QString name, schemaPrefix, databasePrefix;
    };
    // The connection is in "Sales" with the schema "dbo".
    c->schema = "dbo";
    const Case cases[] = {
        {"dbo", "", "[dbo]."},
        {"Sales", "[Sales].", ""},
        {" dbo", "[ dbo].", "[ dbo]."},
        {" Sales", "[ Sales].", "[ Sales]."},
        {"dbo  ", "", "[dbo  ]."}, // a typed name: the blanks at its end are not the name's
        {"Sales ", "[Sales ].", ""},
        {"d.bo", "[d.bo].", "[d.bo]."},
        {"d]bo", "[d]]bo].", "[d]]bo]."},
        {"d'bo", "[d'bo].", "[d'bo]."},
        {"d\"bo", "[d\"bo].", "[d\"bo]."},
        {"%1", "[%1].", "[%1]."},
        {QString::fromUtf8("販売"), QString::fromUtf8("[販売]."), QString::fromUtf8("[販売].")},
        {"DBO", "[DBO].", "[DBO]."},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(x.name.toStdString());
        EXPECT_EQ(f.GetSchemaPrefix(x.name), x.schemaPrefix);
        EXPECT_EQ(f.GetDatabasePrefix(x.name), x.databasePrefix);
    }
    // Beside the object's owner: " hr" is not "hr".
    ScriptOption.Owner = qmDiffOwner;
    ScriptOption.Database = qmDiffOwner;
    EXPECT_EQ(f.GetSchemaPrefixEx(" hr", "hr"), "[ hr].");
    EXPECT_EQ(f.GetSchemaPrefixEx("hr", " hr"), "[hr].");
    EXPECT_EQ(f.GetSchemaPrefixEx("hr ", "hr"), "");
    EXPECT_EQ(f.GetDatabasePrefixEx(" Sales", "Sales"), "[ Sales].");
    EXPECT_EQ(f.GetDatabasePrefixEx("Sales", "Sales"), "");
    ScriptOption = saved;
}
