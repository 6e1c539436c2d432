/*
 * Checks the dialog that sets the options for script output, in its two forms: opened for a
 * session, where it starts a run and hands back a path and a name table, and opened from the main
 * menu, where it only saves the options. ExecHook takes the place of the modal loop, so a test
 * works the controls inside it and returns the result the dialog would have ended with. Accepted
 * values are then read from the global ScriptOption, which the fixture resets before and restores
 * after each test.
 */
#include "connection/script_output_options.h"
#include "services/main_actions.h"

#include "services/options.h"
#include "connection/script_names.h"
#include "connection/object_script_commands.h"
#include "shell/main_window.h"
#include <QAction>
#include "script_session_helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

struct ScriptOptionDialog : ::testing::Test {
    TScriptOption saved = ScriptOption;
    QStringList messages;
    void SetUp() override
    {
        // Starts from the default options, so no value set by an earlier test shows up in the
        // controls.
        ScriptOption = TScriptOption();
        TfrmScriptOption::MessageHook = [this](const QString& text, int) { messages << text; };
    }
    void TearDown() override
    {
        ScriptOption = saved;
        TfrmScriptOption::MessageHook = nullptr;
        // A hook may capture locals of its test by reference, so it must not outlive the test.
        TfrmScriptOption::ExecHook = nullptr;
    }
};

// Saves a picture of the dialog when QORVEL_PNG_DIR names a folder.
void Shot(QWidget& w, const char* name)
{
    if (const QString dir = qEnvironmentVariable("QORVEL_PNG_DIR"); !dir.isEmpty()) {
        w.adjustSize();
        w.grab().save(dir + "/" + name + ".png");
    }
}

} // namespace

TEST_F(ScriptOptionDialog, ListWindowFormStartsAndSavesTheDestination)
{
    ScriptSession s(16);
    ScriptOption.Path = "/tmp/scripts";
    // Entries are kept per server as "server=table". The session is on srv, so the box shows
    // N.dbo.NAMES, and the entry of the other server has to survive the save.
    ScriptOption.NameTable = {"srv=N.dbo.NAMES", "other=x"};
    // The entry is placed after FROM just as it is stored, and the start button runs this select
    // to check it.
    s.answer("SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM N.dbo.NAMES", {}, 5);
    QString path, table;
    TfrmScriptOption::ExecHook = [](TfrmScriptOption* d) {
        Shot(*d, "script_output_options");
        EXPECT_EQ(d->windowTitle(), "スクリプト出力");
        EXPECT_EQ(d->btnOk->text(), "開始");
        EXPECT_EQ(d->cmbNameTable->currentText(), "N.dbo.NAMES");
        EXPECT_TRUE(d->btnNameTable->isEnabled());
        EXPECT_FALSE(d->rdoInsert->isEnabled());
        // The choice of where permissions go is usable only once permissions are wanted, so this
        // click has to come before index 2 is picked, which is saved as pmSeparateFile.
        d->chkGrant->click();
        EXPECT_TRUE(d->rdoGrant->isEnabled());
        d->rdoGrant->SetItemIndex(2);
        d->btnOk->click();
        // The result is passed on as the click left it, so ShowWindow() returns true only if the
        // check let the dialog close.
        return d->result();
    };
    ASSERT_TRUE(TfrmScriptOption::ShowWindow(&s.session, path, table));
    // A folder is given a closing slash: "/tmp/scripts" comes back as "/tmp/scripts/".
    EXPECT_EQ(path, "/tmp/scripts/");
    EXPECT_EQ(table, "N.dbo.NAMES");
    EXPECT_TRUE(ScriptOption.Grant);
    EXPECT_EQ(ScriptOption.GrantMode, pmSeparateFile);
    EXPECT_EQ(ScriptOption.NameTable, (QStringList{"srv=N.dbo.NAMES", "other=x"}));
}

TEST_F(ScriptOptionDialog, InvalidNameTableKeepsTheDialogOpen)
{
    ScriptSession s(16);
    s.driver->fixture()
        .exact("SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM nope")
        .fails("Invalid object name 'nope'.");
    TfrmScriptOption d(&s.session);
    d.cmbNameTable->setEditText("nope");
    d.btnOkClick();
    // A QDialog starts with Rejected, so this holds as long as the click did not accept it.
    EXPECT_EQ(d.result(), QDialog::Rejected); // not accepted
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).startsWith("名前TBL名が無効です。\r\n")) << messages.at(0).toStdString();
}

// The table list of the name box is read when it drops down; a failed read says why and the
// typed name stays.
TEST_F(ScriptOptionDialog, FailedTableListOfTheNameBoxIsShown)
{
    ScriptSession s(16);
    TfrmScriptOption d(&s.session);
    d.cmbNameTable->setEditText("Sales.dbo.NAMES");
    // No answer is registered for the table list, so reading it fails with the fixture's own
    // error.
    d.cmbNameTable->showPopup();
    d.cmbNameTable->hidePopup();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains("No fixture answers the statement")) << messages.at(0).toStdString();
    EXPECT_EQ(d.cmbNameTable->currentText(), "Sales.dbo.NAMES");
}

TEST_F(ScriptOptionDialog, OneScriptClearsDirAndKeepsTheFileName)
{
    ScriptSession s(16);
    TfrmScriptOption d(&s.session);
    // Ticked first, so that the click on chkOneScript has something to clear.
    d.chkDir->setChecked(true);
    d.chkOneScript->click();
    EXPECT_FALSE(d.chkDir->isChecked());
    EXPECT_FALSE(d.chkDir->isEnabled());
    EXPECT_FALSE(d.cmbNameTable->isEnabled());
    d.chkOneScript->click();
    EXPECT_TRUE(d.chkDir->isEnabled());
    EXPECT_FALSE(d.chkDir->isChecked()); // not checked again
    d.chkOneScript->click();
    d.txtDir->setText("/tmp/all.sql");
    d.SaveOptions();
    // With one script the path is a file and gets no closing slash, unlike the folder in the other
    // tests.
    EXPECT_EQ(ScriptOption.Path, "/tmp/all.sql");
    EXPECT_TRUE(ScriptOption.OneScript);
}

TEST_F(ScriptOptionDialog, AzureAndVersionRulesAndTheMainMenuForm)
{
    {
        ScriptSession azure(12, true);
        TfrmScriptOption d(&azure.session);
        EXPECT_FALSE(d.rdoDatabase->isEnabled());
        EXPECT_FALSE(d.chkFilegroup->isEnabled());
        // The dialog is never shown here, so isVisible() would be false for every control;
        // isHidden() tells whether the control itself was hidden.
        EXPECT_TRUE(d.chkMaskOutput->isHidden());
    }
    {
        // Version 12 and 13 stand on either side of the limit for chkMaskOutput.
        ScriptSession old(12);
        TfrmScriptOption d(&old.session);
        EXPECT_TRUE(d.chkMaskOutput->isHidden());
        ScriptSession recent(13);
        TfrmScriptOption d2(&recent.session);
        EXPECT_FALSE(d2.chkMaskOutput->isHidden());
    }
    // Without a session there is no server to look an entry up for, so the box is disabled and the
    // entry must come through the save unchanged.
    ScriptOption.NameTable = {"srv=kept"};
    TfrmScriptOption::ExecHook = [](TfrmScriptOption* d) {
        Shot(*d, "script_output_options_menu");
        EXPECT_EQ(d->windowTitle(), "スクリプト出力オプション");
        EXPECT_EQ(d->btnOk->text(), "OK");
        EXPECT_FALSE(d->cmbNameTable->isEnabled());
        EXPECT_FALSE(d->btnNameTable->isEnabled());
        d->txtDir->setText("/tmp/x");
        // OK is not clicked, yet the path is saved: ShowWindow() stores the options itself when
        // the result is Accepted.
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(TfrmScriptOption::ShowWindow());
    EXPECT_EQ(ScriptOption.Path, "/tmp/x/");
    EXPECT_EQ(ScriptOption.NameTable, QStringList{"srv=kept"});
}

TEST_F(ScriptOptionDialog, MainMenuCommandOpensTheOptionsForm)
{
    TfrmMain main;
    // Connects the menu commands; without it the action triggered below would not open the form.
    InstallScriptCommands(main);
    QString title;
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        title = d->windowTitle();
        return int(QDialog::Rejected);
    };
    QAction* a = main.findChild<QAction*>("actToolScriptOption");
    ASSERT_TRUE(a);
    a->trigger();
    EXPECT_EQ(title, "スクリプト出力オプション");
    // Takes the handler off again, so the command does not keep it after this test.
    SetCommandHandler("actToolScriptOption", nullptr);
}
