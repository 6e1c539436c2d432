/*
 * Runs the real main window against a demo server started for each test. The constructor gives the
 * server its fixture folders and a file for whatever they leave unanswered; SetUp swaps in
 * recording hooks and then logs on through a command line argument, so `conn` is usable only after
 * it has succeeded. From then on message texts collect in `boxes` and exception texts in `errors`,
 * while the server's log shows what was sent. TearDown closes the window before it puts hooks and
 * options back. KeptTransactionE2E wraps the same steps with AutoTran switched on ahead of the
 * log-on.
 */
#include "define_window_e2e_helper.h"
#include "platform/textcodec.h"
#include "services/textfiles.h"
#include "sql_editor_keys_e2e_helper.h"

#include "services/application.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/logon_dialog.h"
#include "support/test_env.h"
#include "tables/define_frame.h"
#include "support/hook_table.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "editor/sqlmemo/qvmemo.h"
#include "sql/sql_window.h"

#include <QDirIterator>
#include <QFile>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

namespace qvtest {

BackupDataOn::BackupDataOn() : saved(qv::qvOption.BackupData) { qv::qvOption.BackupData = true; }
BackupDataOn::~BackupDataOn() { qv::qvOption.BackupData = saved; }

// Puts nothing back: the caller restores these options. The two subfolders are the ones
// TakeSourceHistoryPair reads.
void SaveSourceHistoryInto(const QString& folder)
{
    qv::qvOption.SaveBeforeSrc = true;
    qv::qvOption.SaveBeforeSrcDialog = false;
    qv::qvOption.SaveBeforeSrcDir = folder + "/before";
    qv::qvOption.SaveAfterSrc = true;
    qv::qvOption.SaveAfterSrcDialog = false;
    qv::qvOption.SaveAfterSrcDir = folder + "/after";
}

// Keys are paths relative to `folder`, which comes without a trailing slash because the +1 skips
// the separator: for "/tmp/h", the file "/tmp/h/before/a.sql" gets the key "before/a.sql". With
// `take`, files are deleted once read, so the next call finds only newer ones.
QMap<QString, QString> SourceHistoryFiles(const QString& folder, bool take)
{
    QMap<QString, QString> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        // Closed before the removal below, since Windows refuses to delete an open file.
        f.close();
        out.insert(path.mid(folder.size() + 1), qv::DecodeTextFile(bytes, qv::GetFileEncoding()).text);
        if (take)
            QFile::remove(path);
    }
    return out;
}

// Both folders are emptied before the counts are checked, so leftovers of one apply don't disturb
// the next pair. On a wrong count the test fails but runs on, so callers check `ok` before using
// the texts.
SourceHistoryPair TakeSourceHistoryPair(const QString& history)
{
    const QMap<QString, QString> before = SourceHistoryFiles(history + QStringLiteral("/before"), true),
                                 after = SourceHistoryFiles(history + QStringLiteral("/after"), true);
    SourceHistoryPair pair;
    pair.ok = before.size() == 1 && after.size() == 1;
    if (!pair.ok) {
        ADD_FAILURE() << "one file before and one after, found before: " << QStringList(before.keys()).join(", ").toStdString()
                      << "; after: " << QStringList(after.keys()).join(", ").toStdString();
        return pair;
    }
    pair.beforePath = before.firstKey();
    pair.before = before.first();
    pair.afterPath = after.firstKey();
    pair.after = after.first();
    return pair;
}

namespace {

QStringList fixtureFolders(const QStringList& folders, bool foldersFirst)
{
    QStringList out;
    for (const QString& f : folders)
        out << sourceDir() + QStringLiteral("/tests/") + f;
    if (foldersFirst)
        out << demoFixtures();
    else
        out.prepend(demoFixtures());
    return out;
}

} // namespace

// `server` takes the path in `unmatched` as an argument, so `unmatched` has to be declared before
// it in the class.
DefineWindowE2E::DefineWindowE2E(const QStringList& folders, bool foldersFirst, const QStringList& serverArgs)
    : unmatched(work.path() + QStringLiteral("/unmatched.sql")),
      server(fixtureFolders(folders, foldersFirst), QStringList{QStringLiteral("--record"), unmatched} + serverArgs)
{
}

void DefineWindowE2E::SetUp()
{
    usePrivateOdbcConfig();
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    m_savedLogonMessage = qv::TfrmLogon::Message;
    m_savedShowDDL = qv::qvOption.ShowDDL;
    m_savedCloseDDL = qv::qvOption.CloseDDL;
    qv::qvOption.ShowDDL = false;
    // The script log closes by itself after a clean run, so an apply doesn't wait for a user.
    qv::qvOption.CloseDDL = true;
    qv::TfrmLogon::Message = [this](QWidget*, const QString& text, int) { boxes << text; };
    qv::TfrmDefine::MessageHook = [this](const QString& text, int) {
        boxes << text;
        return 6; // IDYES
    };
    qv::SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    qv::InstallConnectionCommands(main);
    qv::InstallSqlCommands(main);
    main.setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(server.port())});
    main.FormPaint();
    conn = dynamic_cast<qv::TfrmObject*>(main.CurrentForm());
    ASSERT_TRUE(conn) << boxes.join("\n").toStdString() << server.logText().toStdString();
}

void DefineWindowE2E::TearDown()
{
    // Closed while the recording hooks are still in place. Closing also stores the options, so a
    // derived fixture restores its own before calling this.
    main.close();
    qv::TfrmLogon::Message = m_savedLogonMessage;
    qv::TfrmDefine::MessageHook = nullptr;
    qv::SetExceptionBox(nullptr);
    qvtest::RestoreHook(qv::TfrmLogon::ConnectionFactory);
    qv::qvOption.ShowDDL = m_savedShowDDL;
    qv::qvOption.CloseDDL = m_savedCloseDDL;
}

QString DefineWindowE2E::Unmatched() const
{
    QFile f(unmatched);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString DefineWindowE2E::Current() const
{
    return conn->session()->dmSQLServer->Connection->CurrentDatabase();
}

// `mark` is an earlier size of the server's log. Splitting at the "[n] " that starts an entry
// keeps a statement of several lines whole: "[1] master> use [SalesDemo]" becomes "master> use
// [SalesDemo]".
QStringList DefineWindowE2E::SentSince(qsizetype mark) const
{
    static const QRegularExpression head(QStringLiteral("^\\[\\d+\\] "), QRegularExpression::MultilineOption);
    QStringList out;
    for (const QString& part : server.logText().mid(mark).split(head, Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}

bool DefineWindowE2E::CloseWithoutApplying(qv::TfrmDefine* w)
{
    const auto saved = qv::TfrmDefine::MessageHook;
    qv::TfrmDefine::MessageHook = [this](const QString& text, int) {
        boxes << text;
        return 7; // IDNO
    };
    QPointer<qv::TfrmDefine> gone = w;
    w->actExit->trigger();
    qv::TfrmDefine::MessageHook = saved;
    // A deletion requested with deleteLater waits for the event loop; delivering it here lets
    // `gone` tell whether the window really went away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !gone;
}

void KeptTransactionE2E::SetUp()
{
    m_savedAutoTran = qv::qvOption.AutoTran;
    qv::qvOption.AutoTran = true; // the session starts its transaction at the log-on
    DefineWindowE2E::SetUp();
    main.resize(1280, 900);
    main.show();
    QApplication::setActiveWindow(&main);
}

void KeptTransactionE2E::TearDown()
{
    PutAutoTranBack();
    DefineWindowE2E::TearDown();
}

void KeptTransactionE2E::PutAutoTranBack() { qv::qvOption.AutoTran = m_savedAutoTran; }

qv::TfrmSQL* KeptTransactionE2E::OpenSqlOnDemo()
{
    qv::TfrmSQL* sql = Child<qv::TfrmSQL>();
    if (!sql) {
        pressToolButton(main.action(QStringLiteral("actViewSQL")));
        sql = Child<qv::TfrmSQL>();
    }
    if (!sql)
        return nullptr;
    sql->resize(1100, 760);
    const int i = sql->cmbDatabase->findText(QStringLiteral("SalesDemo"));
    sql->cmbDatabase->setCurrentIndex(i);
    // setCurrentIndex doesn't emit `activated`, which Qt reserves for a user's choice, so it is
    // emitted by hand.
    emit sql->cmbDatabase->activated(i);
    QCoreApplication::processEvents();
    return sql;
}

void KeptTransactionE2E::RunInEditor(qv::TfrmSQL* w, const QString& text)
{
    RunInSqlEditor(w, text.split(QLatin1Char('\n')), errors);
    QCoreApplication::processEvents();
}

} // namespace qvtest
