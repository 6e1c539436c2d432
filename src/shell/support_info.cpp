#include "shell/support_info.h"

#include "shell/connection_options.h"
#include "services/connection_window_iface.h"
#include "services/globals.h"
#include "services/images.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/system_helpers.h"
#include "controls/print/fprint.h"
#include "controls/print/print_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace qv {

QStringList SupportLines(const SupportFacts& f)
{
    QStringList l;
    l << QStringLiteral("【Qorvel情報】");
    l << QStringLiteral("  バージョン         : 22");
    l << QString(QChar(0x3000)) + QStringLiteral("ビット数           : ") + f.bitness;
    l << QStringLiteral("  プログラムのパス   : ") + f.programPath;
    if (f.driverName) {
        l << QStringLiteral("  DriverName         : ") + *f.driverName;
        l << QStringLiteral("  DriverVersion      : ") + f.driverVersion;
        l << QStringLiteral("  接続の暗号化       : ") + (f.linkSecurity.isEmpty() ? QStringLiteral("不明") : f.linkSecurity);
    } else {
        l << QStringLiteral("  DriverName         : 未接続のため取得できません。");
    }
    l << QStringLiteral("\r\n【Management Studio連携実行ファイルパス】");
    l << QStringLiteral("  Management Studio  : ") + f.msExe;
    l << QStringLiteral("  SSIS(DTS)          : ") + f.dtsExe;
    l << QStringLiteral("  SQL Profiler       : ") + f.spfExe;
    l << QStringLiteral("\r\n【OS情報】");
    l << QStringLiteral("  OS名               : ") + f.osName;
    l << QStringLiteral("  OSのビット数       : ") + f.osBits;
    l << QStringLiteral("  OSバージョン       : ") + f.osVersion;
    l << QStringLiteral("  カーネル           : ") + f.kernel;
    l << QStringLiteral("  OSサービスパック   : 未実装");
    l << QStringLiteral("  OSユーザー権限     : ") + (f.userName.isEmpty() ? QStringLiteral("Unknown") : f.userName);
    l << QStringLiteral("  UAC                : 未実装");
    l << QStringLiteral("  メモリ             : ") + MemoryText(f.memoryMB);
    l << QString();
    l << QStringLiteral("  ユーザ権限         : ") + (f.groups.isEmpty() ? QStringLiteral("Unknown") : f.groups);
    const QStringList entries = f.path.split(u':');
    for (int i = 0; i < entries.size(); ++i)
        l << (i == 0 ? QStringLiteral("  PATH環境変数       : ") : QString(23, u' ')) + entries[i];
    return l;
}

QString OsReleaseValue(const QString& text, const QString& key, const QString& def)
{
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.startsWith(key + u'='))
            continue;
        QString v = line.mid(key.size() + 1);
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return def;
}

double MemTotalMB(const QString& meminfo)
{
    for (const QString& line : meminfo.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("MemTotal:")))
            continue;
        const QStringList parts = line.mid(9).simplified().split(u' ');
        bool ok = false;
        const double kb = parts.value(0).toDouble(&ok);
        return ok ? kb / 1024.0 : 0;
    }
    return 0;
}

double GetTotalMemoryMB()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return MemTotalMB(QString::fromLatin1(f.readAll()));
}

QString MemoryText(double mb)
{
    if (mb <= 0)
        return QStringLiteral("Unknown");
    return QString::number(qRound64(mb)) + QStringLiteral(" MB");
}

QString CurrentUserName()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QStringList CurrentUserGroups()
{
    QStringList out;
    const int n = getgroups(0, nullptr);
    if (n < 0)
        return out;
    std::vector<gid_t> ids(size_t(n) + 1);
    const int got = getgroups(n, ids.data());
    ids.resize(size_t(got > 0 ? got : 0));
    const gid_t primary = getegid();
    if (std::find(ids.begin(), ids.end(), primary) == ids.end())
        ids.insert(ids.begin(), primary);
    for (gid_t id : ids) {
        const struct group* g = getgrgid(id);
        out << (g ? QString::fromLocal8Bit(g->gr_name) : QString::number(id));
    }
    return out;
}

SupportFacts GatherSupportFacts(IConnectionWindow* current)
{
    SupportFacts f;
    f.programPath = QCoreApplication::applicationFilePath();
    f.bitness = GetExeBitness(f.programPath);
    if (current) {
        const QStringList report = SessionInfoReport(current);
        f.driverName = InfoReportValue(report, QStringLiteral("Driver name"));
        f.driverVersion = InfoReportValue(report, QStringLiteral("Driver version"));
        f.linkSecurity = InfoReportValue(report, QStringLiteral("Link security"));
    }
    f.msExe = qvOption.MS_EXE;
    f.dtsExe = qvOption.DTS_EXE;
    f.spfExe = qvOption.SPF_EXE;
    QString osRelease;
    for (const QString& p : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        QFile file(p);
        if (file.open(QIODevice::ReadOnly)) {
            osRelease = QString::fromUtf8(file.readAll());
            break;
        }
    }
    f.osName = OsReleaseValue(osRelease, QStringLiteral("PRETTY_NAME"), QStringLiteral("Unknown"));
    f.osVersion = OsReleaseValue(osRelease, QStringLiteral("VERSION_ID"), QStringLiteral("Unknown"));
    f.osBits = QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64")) ? QStringLiteral("64ビット") : QStringLiteral("32ビット");
    f.kernel = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
    f.userName = CurrentUserName();
    f.groups = CurrentUserGroups().join(QStringLiteral(", "));
    f.memoryMB = GetTotalMemoryMB();
    f.path = qEnvironmentVariable("PATH");
    return f;
}

TfrmSupport::TfrmSupport(const QStringList& lines, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSupport"));
    setWindowTitle(QStringLiteral("サポート情報"));
    auto* root = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    root->addWidget(bar);
    actCopy = new QAction(imgMain(21), QStringLiteral("クリップボード出力(&C)"), this);
    actPrint = new QAction(imgMain(98), QStringLiteral("印刷(&P)"), this);
    auto* menu = new QMenu(this);
    menu->addAction(actCopy);
    menu->addAction(actPrint);
    btnOutput = new QToolButton(bar);
    btnOutput->setText(QStringLiteral("出力(&P)"));
    btnOutput->setIcon(imgMain(36));
    btnOutput->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    btnOutput->setMenu(menu);
    bar->addWidget(btnOutput);
    txtSupport = new QPlainTextEdit(this);
    txtSupport->setReadOnly(true);
    txtSupport->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A CJK monospace font, so that the colons of the labels line up.
    txtSupport->setFont(QFont(ResolvePrintFontFamily(DefaultFontName)));
    txtSupport->setPlainText(lines.join(u'\n').replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    root->addWidget(txtSupport, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"));
    btnOk->setDefault(true);
    row->addWidget(btnOk);
    root->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(actCopy, &QAction::triggered, this, &TfrmSupport::actCopyExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmSupport::actPrintExecute);
    resize(640, 480);
}

int TfrmSupport::ShowWindow()
{
    TfrmMain* main = TfrmMain::instance();
    TfrmSupport dlg(SupportLines(GatherSupportFacts(main ? main->CurrentForm() : nullptr)), main);
    return dlg.exec();
}

void TfrmSupport::actCopyExecute()
{
    QApplication::clipboard()->setText(txtSupport->toPlainText());
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
}

void TfrmSupport::actPrintExecute()
{
    const QStringList lines = txtSupport->toPlainText().split(u'\n');
    TfrmPrint::ShowWindow(QStringLiteral("サポート情報"), [lines] {
        TfrmPrint::BeginPrint();
        try {
            TfrmPrint::PrintSource(QStringLiteral("サポート情報"), lines, true);
        } catch (...) {
            TfrmPrint::EndPrint();
            throw;
        }
        TfrmPrint::EndPrint();
    });
    activateWindow();
    txtSupport->setFocus();
}

} // namespace qv
