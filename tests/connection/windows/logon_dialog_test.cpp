/*
 * Drives the log-on dialog with its saved connections, the import from other versions and the link
 * choices kept per server. The dialog's static hooks stand in for the user and the server:
 * RunModal fills in fields and answers OK or cancel, while ConnectionFactory accepts a log-on by
 * returning and refuses it by throwing. ShowWindow ties these together, and the tests then read
 * back what it stored. Hooks and settings outlive a single test, so the fixture restores the hooks
 * and empties the saved connections.
 */
#include "connection/connection_import.h"
#include "connection/logon_dialog.h"
#include "platform/db/link_security.h"
#include "platform/db/logon_failure.h"

#include "services/scrambler.h"
#include "controls/lists/qv_listview.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "support/modal_helper.h"
#include "support/test_certificate.h"
#include "support/test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace qv;
namespace sc = qv::saved_connections;

namespace {
class LogonDialog : public ::testing::Test {
protected:
    // These copies are taken when the fixture object is built, before SetUp replaces Message, so
    // they hold the hooks as they were found.
    std::function<void(const LogonValues&)> oldFactory = TfrmLogon::ConnectionFactory;
    std::function<void(QWidget*, const QString&, int)> oldMessage = TfrmLogon::Message;
    std::function<bool(TfrmLogon&)> oldRun = TfrmLogon::RunModal;
    std::function<bool(QWidget*, const QString&)> oldQuestion = TfrmLogon::Question;
    QStringList messages;

    void SetUp() override
    {
        TqvRegistry reg;
        // Tests count entries and compare whole lists, so one left by an earlier test would break
        // them.
        reg.DeleteKey(sc::Key);
        // Texts are collected in order instead of opening a box that would wait for a click.
        // Question is not replaced here; the test that expects one sets its own.
        TfrmLogon::Message = [this](QWidget*, const QString& text, int) { messages << text; };
    }
    void TearDown() override
    {
        TfrmLogon::ConnectionFactory = oldFactory;
        TfrmLogon::Message = oldMessage;
        TfrmLogon::RunModal = oldRun;
        TfrmLogon::Question = oldQuestion;
    }
    // Writes an entry straight into the settings, without going through the dialog. A failed
    // ASSERT in here leaves only this helper; the calling test goes on.
    void AddEntry(const QString& key, const QString& user, const QString& server)
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(sc::Key + "\\" + key, true));
        reg.WriteString("UserID", user);
        reg.WriteString("Server", server);
        reg.WriteString("Database", "db");
        reg.WriteString("Windows", "0");
        // Stored passwords are scrambled, and loading undoes it: the tests read "pw" back in
        // clear.
        reg.WriteString("Password", ScrambleText("pw"));
        reg.CloseKey();
    }
};
} // namespace

TEST_F(LogonDialog, OkChecksAndEnabling)
{
    TfrmLogon dlg;
    EXPECT_FALSE(dlg.actOk->isEnabled());
    dlg.txtServer->setText("srv");
    // A server alone is not enough while a user name is still needed. Ticking chkSQLWindow removes
    // that need, which enables OK and disables the user field.
    EXPECT_FALSE(dlg.actOk->isEnabled());
    dlg.chkSQLWindow->setChecked(true);
    EXPECT_TRUE(dlg.actOk->isEnabled());
    EXPECT_FALSE(dlg.txtUserID->isEnabled());
    dlg.chkSQLWindow->setChecked(false);
    EXPECT_TRUE(dlg.txtUserID->isEnabled());
    dlg.txtUserID->setText("   ");
    // CheckOk judges the trimmed text, so three blanks count as no user name.
    EXPECT_FALSE(dlg.CheckOk());
    EXPECT_EQ(messages.value(0), QString::fromUtf8("ユーザー名を入力して下さい。"));
    dlg.txtUserID->setText(" sa ");
    dlg.txtServer->setText("  ");
    EXPECT_FALSE(dlg.CheckOk());
    // The user name passes this time, so the second message is about the server. value() gives an
    // empty string when there is no such message, so a missing one fails the comparison without
    // stopping the test.
    EXPECT_EQ(messages.value(1), QString::fromUtf8("サーバーを入力して下さい。"));
    dlg.txtServer->setText("srv ");
    EXPECT_TRUE(dlg.CheckOk());
    // Values hands out trimmed fields: " sa " becomes "sa" and "srv " becomes "srv".
    EXPECT_EQ(dlg.Values().userId, "sa");
    EXPECT_EQ(dlg.Values().server, "srv");
    EXPECT_EQ(messages.size(), 2);
    // Blanks at a password's ends cannot be kept: the user is told before it is used without them.
    dlg.txtPassword->setText(" pw ");
    // Outer blanks in the password bring a message but do not stop the log-on, unlike the two
    // checks above.
    EXPECT_TRUE(dlg.CheckOk());
    EXPECT_EQ(messages.value(2), QString::fromUtf8("パスワードの前後の空白は保存されないため、除いてから接続します。"));
    EXPECT_EQ(dlg.Values().password, "pw");
    dlg.txtPassword->setText("p w");
    EXPECT_TRUE(dlg.CheckOk());
    // A blank inside the password is legal and stays unremarked, so the count is still 3.
    EXPECT_EQ(messages.size(), 3);
}

TEST_F(LogonDialog, ListOrderMoveAndDelete)
{
    AddEntry("DB000", "a", "s1");
    AddEntry("DB001", "b", "s2");
    TfrmLogon dlg;
    dlg.LoadConnectionList();
    ASSERT_EQ(dlg.lstUserID->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.lstUserID->topLevelItem(0)->text(1), "s1.db");
    // Selecting a row copies the entry into the fields and sets the move actions: the top row can
    // only go down.
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(0));
    EXPECT_FALSE(dlg.actUp->isEnabled());
    EXPECT_TRUE(dlg.actDown->isEnabled());
    EXPECT_EQ(dlg.txtUserID->text(), "a");
    EXPECT_EQ(dlg.txtPassword->text(), "pw");
    dlg.actDown->trigger();
    EXPECT_EQ(dlg.lstUserID->topLevelItem(1)->text(0), "a");
    // The moved entry stays selected and is now last, so moving down is no longer possible.
    EXPECT_FALSE(dlg.actDown->isEnabled());
    dlg.SaveConnectionList(false);
    // A second dialog proves that the new order was stored and did not live only in the first
    // one's list.
    TfrmLogon again;
    again.LoadConnectionList();
    EXPECT_EQ(again.lstUserID->topLevelItem(0)->text(0), "b");
    again.lstUserID->setCurrentItem(again.lstUserID->topLevelItem(0));
    again.actDel->trigger();
    // The deletion reaches the store at once, without a call to SaveConnectionList.
    EXPECT_EQ(sc::Load().size(), 1);
}

TEST_F(LogonDialog, FailedLogOnComesBackWithEverythingTyped)
{
    int runs = 0;
    LogonValues second;
    // The first run types the values and presses OK. The second reads what the dialog came back
    // with, then cancels, which ends ShowWindow with false.
    TfrmLogon::RunModal = [&](TfrmLogon& dlg) {
        ++runs;
        if (runs == 1) {
            dlg.chkSQLWindow->setChecked(true);
            dlg.txtServer->setText("kerberos-host");
            dlg.cmbDataBase->setEditText("Sales");
            dlg.txtComment->setText("note");
            return true;
        }
        second = dlg.Values();
        return false;
    };
    TfrmLogon::ConnectionFactory = [](const LogonValues&) {
        throw EDatabaseError("[FreeTDS] GSSAPI: no Kerberos credentials available", "28000");
    };
    // With false as the last argument the dialog runs before the first log-on attempt; with true
    // the given values are tried at once.
    EXPECT_FALSE(TfrmLogon::ShowWindow("", "", "", "", false));
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Kerberos"));
    EXPECT_TRUE(second.windows);
    EXPECT_EQ(second.server, "kerberos-host");
    EXPECT_EQ(second.database, "Sales");
    EXPECT_EQ(second.comment, "note");
}

TEST_F(LogonDialog, SuccessfulLogOnStoresTheEntry)
{
    LogonValues got;
    // Returning without an exception counts as a successful log-on.
    TfrmLogon::ConnectionFactory = [&](const LogonValues& v) { got = v; };
    TfrmLogon::RunModal = [](TfrmLogon& dlg) {
        dlg.chkSave->setChecked(true);
        return true;
    };
    EXPECT_TRUE(TfrmLogon::ShowWindow("db", "sa", "secret", "srv", false));
    EXPECT_EQ(got.userId, "sa");
    EXPECT_EQ(got.database, "db");
    const QList<SavedConnection> list = sc::Load();
    ASSERT_EQ(list.size(), 1);
    // The entry is written because chkSave was ticked, and its password comes back unscrambled.
    EXPECT_EQ(list[0].password, "secret");
    LogonValues last;
    // The last log-on is kept apart from the list and is read with its own call.
    ASSERT_TRUE(sc::LoadLast(last));
    EXPECT_EQ(last.server, "srv");
    // Abort from the connection: false, no message.
    TfrmLogon::ConnectionFactory = [](const LogonValues&) { Abort(); };
    // RunModal still answers OK each time, so if Abort brought the dialog back, this call would
    // repeat without end.
    EXPECT_FALSE(TfrmLogon::ShowWindow("db", "sa", "secret", "srv", true));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LogonDialog, ImportCopiesNewEntriesWithFreeNames)
{
    AddEntry("DB000", "a", "s1");
    AddEntry("DB002", "b", "s2");
    {
        TqvRegistry reg;
        reg.OpenKey(sc::Key, false);
        // Sort holds the entry keys in display order, one per line. DB001 is left free on purpose,
        // to see whether the gap gets used.
        reg.WriteString("Sort", "DB000\r\nDB002\r\n");
    }
    QList<ImportEntry> chosen;
    for (const char* user : {"x", "y", "a", "z"}) {
        ImportEntry e;
        e.version = "QVS21";
        e.connection.userId = QString::fromLatin1(user);
        // User "a" on s1.db matches the existing DB000, while the other three are new.
        e.connection.server = user == QStringLiteral("a") ? "s1" : "other";
        e.connection.database = "db";
        e.connection.password = "p-" + e.connection.userId;
        e.connection.windows = "1";
        chosen << e;
    }
    // The count covers copied entries only: four are chosen, "a" is skipped, and 3 remain.
    EXPECT_EQ(connection_import::ImportSelected(chosen, sc::Load()), 3);
    QStringList keys;
    for (const SavedConnection& e : sc::Load())
        keys << e.key + "=" + e.userId + "/" + e.password;
    // New entries take the lowest free key: x fills the gap at DB001, y gets DB003 because DB002
    // is taken, and z gets DB004. DB000 keeps its own password "pw", not "p-a".
    EXPECT_EQ(keys, QStringList({"DB000=a/pw", "DB002=b/pw", "DB001=x/p-x", "DB003=y/p-y", "DB004=z/p-z"}));
    // Nothing installed here: nothing to import.
    EXPECT_TRUE(connection_import::LoadOtherVersions().isEmpty());
}

// Another installed version keeps its connections in its own settings file beside ours: the
// log-on dialog's import lists them (its key QVS22R edition and an older version, in version
// order, as that version's Sort names them) and copies the chosen ones with their passwords.
TEST_F(LogonDialog, ImportReadsTheSettingsFilesOfOtherVersions)
{
    // The import looks beside our own settings file, so the made-up files must be written to that
    // folder.
    const QString folder = QFileInfo(TRegistry::StoreFilePath(HKEY_CURRENT_USER)).absolutePath();
    struct Version {
        const char* key;
        const char* sort;
        QList<QStringList> entries; // subkey, user, server, database, comment, password
    };
    // The second Sort mixes a comma and blanks as separators and names GONE, which has no section.
    // The import must still give A2 before A1 and pass over GONE.
    const QList<Version> versions{
        {"QVS22R", "B1", {{"B1", "rose", "sql22", "", "edition", "pw-r"}}},
        {"QVS21", "A2, A1  GONE", {{"A1", "ann", "sql01", "sales", "first", "pw-a1"}, {"A2", "bob", "sql02", "hr", "", "pw-b"}}},
    };
    QStringList files;
    for (const Version& v : versions) {
        QString text = QStringLiteral("QORVEL-SETTINGS 1\n[Software\\Velmora\\%1\\DATABASE]\n\"Sort\"=\"%2\"\n")
                           .arg(QLatin1String(v.key), QLatin1String(v.sort));
        for (const QStringList& e : v.entries)
            text += QStringLiteral("[Software\\Velmora\\%1\\DATABASE\\%2]\n\"UserID\"=\"%3\"\n\"Server\"=\"%4\"\n"
                                   "\"Database\"=\"%5\"\n\"Comment\"=\"%6\"\n\"Password\"=\"%7\"\n\"Windows\"=\"0\"\n")
                        .arg(QLatin1String(v.key), e[0], e[1], e[2], e[3], e[4], ScrambleText(e[5]));
        text += "; end of settings\n";
        files << folder + "/" + v.key + ".reg";
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // Removes the files even when an ASSERT below leaves the test early. Left behind, they would
    // be found by the test that expects nothing to import.
    const auto cleanup = qScopeGuard([&] {
        for (const QString& f : files)
            QFile::remove(f);
    });
    AddEntry("DB000", "bob", "sql02"); // bob on sql02.db: not the entry of bob on sql02.hr
    {
        TqvRegistry reg;
        reg.OpenKey(sc::Key, false);
        reg.WriteString("Sort", "DB000\r\n");
    }
    TfrmLogon dlg;
    dlg.LoadConnectionList();
    QStringList offered;
    // Has to be set up before the trigger below, which does not return until the import window is
    // closed.
    qvtest::whenModal([&](QWidget* w) {
        auto* imp = qobject_cast<TfrmConnection*>(w);
        ASSERT_TRUE(imp);
        for (int i = 0; i < imp->lstUserID->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = imp->lstUserID->topLevelItem(i);
            offered << item->text(0) + ":" + item->text(1) + "@" + item->text(2) + "." + item->text(3) + "/" + item->text(4);
        }
        imp->lstUserID->selectAll();
        imp->accept();
    });
    dlg.actConnection->trigger();
    EXPECT_EQ(offered, (QStringList{"QVS21:bob@sql02.hr/", "QVS21:ann@sql01.sales/first", "QVS22R:rose@sql22./edition"}));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("接続情報を取り込みました。")});
    QStringList saved;
    for (const SavedConnection& e : sc::Load())
        saved << e.userId + "@" + e.location() + "/" + e.password;
    // Imported entries follow our own, in the order offered. The location is server.database, or
    // the server alone when the database is empty, as for rose on sql22.
    EXPECT_EQ(saved, (QStringList{"bob@sql02.db/pw", "bob@sql02.hr/pw-b", "ann@sql01.sales/pw-a1", "rose@sql22/pw-r"}));
    // The open dialog refreshes its list after the import: one entry of its own plus three copied.
    EXPECT_EQ(dlg.lstUserID->topLevelItemCount(), 4);
}

TEST_F(LogonDialog, RenderToPng)
{
    AddEntry("DB000", "sa", "sql01");
    AddEntry("DB001", QString::fromUtf8("開発者"), "sql02");
    TfrmLogon dlg;
    dlg.txtServer->setText("sql01");
    dlg.LoadConnectionList();
    dlg.LoadWindowSettings();
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(1));
    dlg.show();
    const QString dir = qvtest::testHome() + "/render";
    QDir().mkpath(dir);
    // QORVEL_RENDER_DIR overrides the output folder. Only the default folder is created here, and
    // save() returns false if the target folder does not exist.
    const QString out = qEnvironmentVariable("QORVEL_RENDER_DIR", dir);
    EXPECT_TRUE(dlg.grab().save(out + "/logon_dialog.png"));
    TfrmConnection imp;
    // A fixed row fills the import window, so the picture does not depend on other versions being
    // installed.
    imp.lstUserID->AddItem("QVS21", {"sa", "sql01", "db", "comment", "pw", "0"});
    imp.show();
    EXPECT_TRUE(imp.grab().save(out + "/connection_import.png"));
}

TEST_F(LogonDialog, GeometryIsKeptOnlyWhenOkIsPressed)
{
    const QString key = "\\Software\\Velmora\\QVS22\\GUI\\LOGON";
    auto stored = [&] {
        TqvRegistry reg;
        return reg.KeyExists(key);
    };
    // SetUp clears only the saved connections, so a geometry left by an earlier run has to be
    // deleted here or the first check would fail.
    TqvRegistry().DeleteKey(key);
    TfrmLogon::ConnectionFactory = [](const LogonValues&) {};
    EXPECT_TRUE(TfrmLogon::ShowWindow("db", "sa", "pw", "srv", true)); // not shown: nothing stored
    EXPECT_FALSE(stored());
    TfrmLogon::RunModal = [](TfrmLogon&) { return false; };
    EXPECT_FALSE(TfrmLogon::ShowWindow("db", "sa", "pw", "srv", false));
    EXPECT_FALSE(stored());
    TfrmLogon::RunModal = [](TfrmLogon& dlg) {
        // A size chosen here lets the stored width be traced to this run: 610 must come back
        // below.
        dlg.resize(610, 470);
        return true;
    };
    EXPECT_TRUE(TfrmLogon::ShowWindow("db", "sa", "pw", "srv", false));
    ASSERT_TRUE(stored());
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    // The default of 0 makes a missing value fail the comparison.
    EXPECT_EQ(reg.GetInteger("Width", 0), 610);
}

// The link choices follow the server: picking a saved entry or typing a server shows what is
// stored for it, and OK stores what is ticked before the log-on (a refused log-on's second try
// uses it). The trust box shows a trusted certificate and can only withdraw it: without one it
// cannot be ticked.
TEST_F(LogonDialog, LinkChoicesFollowTheServerAndAreStoredOnOk)
{
    const QByteArray cert = qvtest::SelfSignedCertificate({"s2"});
    // The first member is allowClear and the second the certificate: s2 has only a certificate, s4
    // has both, and s1 and s3 have nothing stored.
    qv::db::SaveServerLinkChoice("s2", {false, cert});
    qv::db::SaveServerLinkChoice("s4", {true, cert});
    AddEntry("DB000", "a", "s1");
    AddEntry("DB001", "b", "s2");
    TfrmLogon dlg;
    dlg.LoadConnectionList();
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(1));
    EXPECT_FALSE(dlg.chkAllowClear->isChecked());
    EXPECT_TRUE(dlg.chkTrustCertificate->isChecked());
    EXPECT_TRUE(dlg.chkTrustCertificate->isEnabled());
    // Going back to s1 must clear what s2 had set, or the tick would appear to belong to the wrong
    // server.
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(0));
    EXPECT_FALSE(dlg.chkTrustCertificate->isChecked());
    EXPECT_FALSE(dlg.chkTrustCertificate->isEnabled());
    // Typing is enough to refresh the boxes, and the lookup ignores case: "S2" finds the choice
    // stored for "s2".
    dlg.txtServer->setText("S2");
    EXPECT_TRUE(dlg.chkTrustCertificate->isChecked());

    QList<qv::db::ServerLinkChoice> seen;
    int runs = 0;
    TfrmLogon::RunModal = [&](TfrmLogon& d) {
        // Both log-ons are refused and bring the dialog back, so the third run has to cancel to
        // end the loop.
        if (++runs > 2)
            return false;
        if (runs == 1) {
            d.txtServer->setText("s3");
            d.chkAllowClear->setChecked(true);
        } else {
            // The trust of s4's certificate is withdrawn; its clear-link choice stays.
            d.txtServer->setText("s4");
            EXPECT_TRUE(d.chkTrustCertificate->isChecked());
            d.chkTrustCertificate->setChecked(false);
        }
        return true;
    };
    TfrmLogon::ConnectionFactory = [&](const LogonValues& v) {
        // Reading the store during the attempt shows that the choices were saved before the log-on
        // and not after its result.
        seen << qv::db::LoadServerLinkChoice(v.server);
        throw EDatabaseError("refused", "08001");
    };
    EXPECT_FALSE(TfrmLogon::ShowWindow("", "", "", "", false));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].allowClear);
    EXPECT_TRUE(seen[0].certificate.isEmpty());
    EXPECT_TRUE(seen[1].allowClear);
    EXPECT_TRUE(seen[1].certificate.isEmpty());
    EXPECT_TRUE(qv::db::LoadServerLinkChoice("s3").allowClear);
    // The first dialog showed s2's choice but was never confirmed, so its certificate is
    // unchanged.
    EXPECT_EQ(qv::db::LoadServerLinkChoice("s2").certificate, cert);
    EXPECT_TRUE(qv::db::LoadServerLinkChoice("s4").certificate.isEmpty());
}

// A refused log-on that offers trust asks the question, showing the refusal with the certificate;
// yes keeps that certificate for the server and logs on again at once (no dialog in between), no
// brings the dialog back with nothing kept. Other refusals are shown as they are, unasked.
TEST_F(LogonDialog, TrustQuestionKeepsTheCertificateShownAndLogsOnAgain)
{
    const QByteArray cert = qvtest::SelfSignedCertificate({"db9"});
    const qv::db::ServerCertificate presented = qv::db::CertificateFromDer(cert);
    QStringList asked;
    QList<bool> answers;
    int runs = 0;
    QList<QByteArray> trustedAtLogOn;
    QList<qv::db::LogonFailure> refusals;
    TfrmLogon::Question = [&](QWidget*, const QString& text) {
        asked << text;
        // An empty queue answers no, so a question without a prepared answer never grants trust.
        return !answers.isEmpty() && answers.takeFirst();
    };
    // Counts how often the dialog comes back and cancels each time, so ShowWindow ends with false.
    TfrmLogon::RunModal = [&](TfrmLogon&) {
        ++runs;
        return false;
    };
    // Each attempt records the certificate stored at that moment, then takes one refusal from the
    // queue. Once the queue is empty, the log-on succeeds.
    TfrmLogon::ConnectionFactory = [&](const LogonValues& v) {
        trustedAtLogOn << qv::db::LoadServerLinkChoice(v.server).certificate;
        if (!refusals.isEmpty())
            throw qv::db::ELogonRefused(refusals.takeFirst(), "refused: " + presented.describe(), "08001", 0, presented);
    };

    // Clear links are allowed beforehand, to check below that keeping a certificate does not reset
    // that choice.
    qv::db::SaveServerLinkChoice("db9,1433", {true, {}});
    refusals = {qv::db::LogonFailure::Untrusted};
    answers = {true};
    EXPECT_TRUE(TfrmLogon::ShowWindow("", "sa", "pw", "db9,1433", true));
    // The first attempt finds no certificate. The yes stores the one presented, and the second
    // attempt already sees it.
    EXPECT_EQ(trustedAtLogOn, (QList<QByteArray>{QByteArray(), cert}));
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "refused: " + presented.describe() + "\n\nこの証明書を信頼して接続しますか？");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(qv::db::LoadServerLinkChoice("db9,1433").allowClear);

    // Another certificate, answered no: the dialog comes back and the trusted one stays.
    trustedAtLogOn.clear();
    asked.clear();
    qv::db::SaveServerLinkChoice("db9,1433", {false, qvtest::SelfSignedCertificate({"db9"})});
    const QByteArray before = qv::db::LoadServerLinkChoice("db9,1433").certificate;
    refusals = {qv::db::LogonFailure::AnotherCertificate};
    // The earlier yes has been used up, so the question is now answered no.
    EXPECT_FALSE(TfrmLogon::ShowWindow("", "sa", "pw", "db9,1433", true));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(runs, 1);
    // A single attempt shows that a no does not log on again by itself.
    EXPECT_EQ(trustedAtLogOn.size(), 1);
    EXPECT_EQ(qv::db::LoadServerLinkChoice("db9,1433").certificate, before);

    // A refusal that trust cannot mend is shown in the stop box, and nothing is asked.
    for (const auto kind : {qv::db::LogonFailure::NameMismatch, qv::db::LogonFailure::Expired, qv::db::LogonFailure::NoTls,
                            qv::db::LogonFailure::LogonRefused}) {
        asked.clear();
        messages.clear();
        refusals = {kind};
        EXPECT_FALSE(TfrmLogon::ShowWindow("", "sa", "pw", "db9,1433", true));
        EXPECT_TRUE(asked.isEmpty());
        // The message is the refusal alone, without the question that was added to it in the trust
        // case.
        EXPECT_EQ(messages, QStringList{"refused: " + presented.describe()});
    }
    // None of the four refusals touched the certificate stored earlier.
    EXPECT_EQ(qv::db::LoadServerLinkChoice("db9,1433").certificate, before);
}
