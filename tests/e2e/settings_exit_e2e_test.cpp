// What the main window's exit keeps: the choices made in windows during the run are in the
// settings file after the real exit path (the main window closed), read back as the next start
// reads them; and a settings file that cannot be written is said in a box at that exit, a file
// the user made read-only left as it was.
#include "admin/session/session_lock_window.h"
#include "admin/session/trace_text.h"
#include "platform/registry.h"
#include "platform/system_error.h"
#include "services/globals.h"
#include "services/options.h"
#include "services/settings.h"
#include "box_replies_helper.h"
#include "define_window_e2e_helper.h"
#include "support/file_refusal.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <sys/stat.h>

using namespace qvtest;
using namespace qv;

namespace {

struct SettingsExitE2E : DefineWindowE2E {
    SettingsExitE2E() : DefineWindowE2E({"e2e/fixtures/lock_stats_user_objects"}, true) {}
    TLockOption savedLock = LockOption;
    TTrcOption savedTrace = TrcOption;
    TqvOption savedOption = qvOption;
    BoxReplies replies;

    void TearDown() override
    {
        LockOption = savedLock;
        TrcOption = savedTrace;
        qvOption = savedOption;
        DefineWindowE2E::TearDown();
    }
    // The settings as the next start finds them: the file read again.
    static void ReadAsTheNextStart()
    {
        TRegistry::ResetStores();
        LoadSettings();
    }
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static unsigned Mode(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

const QString NotSaved =
    QString::fromUtf8("この実行で変更した設定（オプション、ショートカット、ウィンドウの位置など）は保存されませんでした。\r\n\r\n");

} // namespace

// The lock statistics' system-object box, cleared with a click, is cleared at the next start:
// the exit's save of the option records does not write the old choice back over it.
TEST_F(SettingsExitE2E, LockStatisticsSystemObjectChoiceOutlivesTheExit)
{
    ASSERT_TRUE(LockOption.ShowSysObj);
    TrcOption.Path = QStringList{"/var/opt/mssql/trace/"};
    main.action("actAdminLock")->trigger();
    auto* l = Child<TfrmLock>();
    ASSERT_TRUE(l) << errors.join("\n").toStdString();
    l->pagObject->setCurrentWidget(l->tabStats);
    l->dtpFromDate->setDate(QDate::currentDate().addDays(-1));
    ASSERT_TRUE(l->chkShowSysObj->isChecked());
    const qsizetype mark = server.logText().size();
    clickWidget(l->chkShowSysObj);
    ASSERT_FALSE(l->chkShowSysObj->isChecked());
    EXPECT_TRUE(server.logText().mid(mark).contains("having IsSysObj = 0 order by 3 desc, 4")) << server.logText().mid(mark).toStdString();
    main.close();
    EXPECT_TRUE(replies.texts.isEmpty()) << replies.texts.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    LockOption.ShowSysObj = true;
    ReadAsTheNextStart();
    EXPECT_FALSE(LockOption.ShowSysObj);
}

// A settings file the user made read-only is kept as it is, bytes and mode; the exit says in a
// box that this run's settings were not saved and why, once.
TEST_F(SettingsExitE2E, ReadOnlySettingsFileIsKeptAndTheExitSaysSo)
{
    const QString path = TRegistry::StoreFilePath(HKEY_CURRENT_USER);
    {
        TqvRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsRootKey, true));
        reg.WriteInteger(QStringLiteral("Version"), SettingsVersion);
        reg.CloseKey();
        ASSERT_TRUE(reg.Flush());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = FileBytes(path);
    ASSERT_FALSE(before.isEmpty());
    qvOption.ShowNull = !qvOption.ShowNull; // a change of this run

    main.close();
    EXPECT_EQ(replies.texts,
              QStringList({NotSaved + QString::fromUtf8("設定ファイル %1 は読み取り専用のため、設定を保存しません。").arg(path)}))
        << errors.join("\n").toStdString();
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Mode(path), 0444u);
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

// A settings file where no file can be made (a link into /sys, where root makes none either)
// loses the run's settings: the exit says so with the system's reason.
TEST_F(SettingsExitE2E, SettingsThatCannotBeWrittenAreSaidAtTheExit)
{
    const QString target = QStringLiteral("/sys/qorvel-settings-exit-test.reg");
    const int refusal = NewFileRefusal(target);
    if (refusal == 0)
        GTEST_SKIP() << "this system lets new files be created in /sys";
    const QString link = work.path() + "/linked.reg";
    ASSERT_TRUE(QFile::link(target, link));
    qputenv("QORVEL_SETTINGS", QFile::encodeName(link));
    TRegistry::ResetStores();
    qvOption.ShowNull = !qvOption.ShowNull;

    main.close();
    EXPECT_EQ(replies.texts,
              QStringList({NotSaved + QString::fromUtf8("設定ファイル %1 に書き込めません。%2").arg(link, SystemErrorText(refusal))}))
        << errors.join("\n").toStdString();
    QFile::remove(link);
}
