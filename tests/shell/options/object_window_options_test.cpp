// The options dialog and the column picker on the program's connection window over a scripted
// session: OK without a change sends nothing, a declined AutoTran change keeps the transaction
// open, and the column picker reads the columns with the owner and table as parameters.
#include "shell/connection_options.h"
#include "services/found/settings_helper.h"
#include "shell/main_window.h"
#include "shell/option_dialog.h"
#include "connection/pickers.h"
#include "connection/catalog_queries.h"
#include "connection/object_window.h"
#include "platform/db/scripted_session.h"
#include "support/modal_helper.h"

#include <QCheckBox>
#include <QMessageBox>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

// Fixture for a connection window whose session is scripted. The fixture and the window share the
// session, so a test can read back what the window sent after acting on it.
class ObjectWindowOptions : public SettingsTest {
protected:
    void SetUp() override
    {
        // SettingsTest comes first and TfrmMain second; TearDown undoes them in the reverse order.
        SettingsTest::SetUp();
        main = std::make_unique<TfrmMain>();
        // Registers one exact statement text that returns a single row with a single unnamed
        // column holding the value.
        auto answer = [this](const QString& sql, const QString& value) {
            session->fixture().exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
        };
        answer("select SERVERPROPERTY('productversion')", "16.0.4135.4");
        answer(catalog::facts::ProductVersion, "16.0.4135.4");
        answer(catalog::facts::Edition, "Developer Edition");
        answer(catalog::facts::LoginName, "sa");
        answer(catalog::facts::CurrentDatabase, "Sales");
        answer(catalog::facts::UserName, "dbo");
        answer(catalog::facts::DefaultSchema, "dbo");
        answer(catalog::facts::Spid, "55");
        // A pattern, because the showplan statements differ in their ending; they return no rows,
        // only an affected count of 0.
        session->fixture().pattern("set showplan.*").affects(0);
        session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")},
                                                                          {{"master"}, {"Sales"}});
        // Created after the answers are registered, so they are in place for whatever the window
        // sends from its constructor on.
        window = new TfrmObject(nullptr, "Sales", "sa", "pw", "srv", session);
    }
    void TearDown() override
    {
        // The window was created without a parent, so nothing else deletes it. It has to go while
        // the main window still exists.
        delete window;
        main.reset();
        SettingsTest::TearDown();
    }
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    std::unique_ptr<TfrmMain> main;
    TfrmObject* window = nullptr;
};

} // namespace

TEST_F(ObjectWindowOptions, OkWithoutChangeSendsNothingAndADeclinedSwitchKeepsTheTransaction)
{
    window->StartTransaction();
    ASSERT_TRUE(SessionInTransaction(window));
    // Drops what SetUp and StartTransaction recorded. From here on an entry can only come from the
    // dialogs.
    session->clearRecord();
    {
        TfrmOption dlg(window, main.get());
        dlg.btnOkClick();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(session->statements().isEmpty()) << session->statements().join("|").toStdString();
    EXPECT_TRUE(session->events().isEmpty()) << session->events().join("|").toStdString();
    {
        TfrmOption dlg(window, main.get());
        // The option is off at this point, so ticking the box is a real change, and it meets the
        // open transaction.
        dlg.checks.value("AutoTran")->setChecked(true);
        QString question;
        // Installed before the click because the message box blocks btnOkClick until it is
        // answered. A window of another kind is closed, which leaves the question empty and fails
        // the check below instead of hanging the test.
        whenModal([&](QWidget* w) {
            auto* mb = qobject_cast<QMessageBox*>(w);
            question = mb ? mb->text() : QString();
            if (mb)
                mb->button(QMessageBox::No)->click();
            else
                w->close();
        });
        dlg.btnOkClick();
        EXPECT_TRUE(question.contains("コミットしますか？")) << question.toStdString();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
    }
    // The record has not been cleared since before the first dialog, so this covers both of them:
    // declining must neither commit nor start anything.
    EXPECT_TRUE(session->events().isEmpty()) << session->events().join("|").toStdString();
    EXPECT_TRUE(SessionInTransaction(window));
    EXPECT_FALSE(qvOption.AutoTran);
}

TEST_F(ObjectWindowOptions, ColumnPickerReadsTheColumnsOfTheTable)
{
    session->fixture().exact("use [Sales]").affects(0);
    // The statement spans several lines, and (?s) lets the dots match line breaks as well.
    FixtureRule& rule = session->fixture()
                            .pattern("(?s)select b\\.name.*syscolumns.*")
                            .returns({column("name", "sysname")}, {{"id"}, {"name"}, {"price"}});
    rule.params = QVariantList{QStringLiteral("dbo"), QStringLiteral("Items")}; // owner, then table
    session->clearRecord();
    EXPECT_EQ(ReadTableColumns(window, "Sales", "dbo", "Items"), QStringList({"id", "name", "price"}));
    ASSERT_FALSE(session->statements().isEmpty());
    const QString sent = session->statements().join("\n");
    EXPECT_TRUE(sent.contains("use [Sales]")) << sent.toStdString();
    // The statement has to resolve the owner through schema_name, since the caller passes the
    // owner as a name ("dbo").
    EXPECT_TRUE(sent.contains("schema_name(a.uid)")) << sent.toStdString();
}

TEST_F(ObjectWindowOptions, SupportTextReadsTheSessionDriver)
{
    // SetUp registers no answer for the driver name, so the value in the report has to come from
    // the session object itself.
    EXPECT_EQ(InfoReportValue(SessionInfoReport(window), "Driver name"), "qorvel scripted session");
}
