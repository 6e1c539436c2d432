#include "admin/session/session_lock_window.h"
#include "admin/admin_tool_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "admin/session/session_lockstat_text.h"
#include "admin/session/session_text.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/export/grid_output.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/connection.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "services/options.h"
#include "admin/session/trace_text.h"
#include "platform/permission_error.h"


#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString Title = QString::fromUtf8("ロック情報");
constexpr int ModeColumn = 7;
} // namespace

std::function<int(const QString&, int)>& TfrmLock::Message()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

TfrmLock::TfrmLock(TfrmObject* owner, const QString& database)
    : TSessionToolWindow(owner, Kind{&staticMetaObject, Title, QStringLiteral("LOCK"), true, false}, Message())
{
    setObjectName(QStringLiteral("frmLock"));
    SetIcon(6);
    qryLock = NewSecondQuery(true);

    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    actExec = make(28, S("解析(&E)"), [this] { actExecExecute(); });
    actSelectFolder = make(72, S("選択(&D)"), [this] { actSelectFolderExecute(); });
    actSelectFolder->setToolTip(S("フォルダ選択"));
    actSelectFolder->setStatusTip(S("トレースファイルが格納されているフォルダを選択します。"));
    actReload = make(16, S("最新(&R)"), [this] { Reload(); });
    actExit = make(42, S("終了(&X)"), [this] { frame()->close(); });
    mnuLock = new QMenu(S("ロック情報(&O)"), this);
    mnuLock->addActions({actExec, actSelectFolder});
    mnuLock->addSeparator();

    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({actExec, actSelectFolder, actReload, actExit});
    SetToolButtonMinWidth(tolCmd);
    tolCmd->addSeparator();
    auto* pnl = new QWidget(this);
    auto* pl = new QHBoxLayout(pnl);
    pl->setContentsMargins(0, 0, 4, 0);
    cmbDatabase = AddDatabaseCombo(pnl, pl, QStringLiteral("cmbDatabase"));

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabLock = new QWidget(pagObject);
    tabStats = new QWidget(pagObject);
    pagObject->addTab(tabLock, S("ロック情報"));
    pagObject->addTab(tabStats, S("統計解析"));

    lstLock = new TqvListView(tabLock);
    lstLock->setObjectName(QStringLiteral("lstLock"));
    lstLock->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLock->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstLock->setRootIsDecorated(false);
    lstLock->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"ﾌﾟﾛｾｽID", 84},       {"ユーザー", 90},   {"データベース", 110}, {"マシン名", 110},
                   {"実行プログラム", 140}, {"オブジェクト名", 160}, {"タイプ", 70},     {"要求", 100},
                   {"ﾌﾞﾛｯｸ元", 70},       {"経過時間", 80}};
    lstLock->setColumnCount(10);
    QStringList headers;
    for (const auto& c : columns)
        headers << S(c.caption);
    lstLock->setHeaderLabels(headers);
    for (int i = 0; i < 10; ++i)
        lstLock->setColumnWidth(i, columns[i].width);
    for (int i : {0, 8, 9})
        lstLock->SetColumnAlignment(i, Qt::AlignRight | Qt::AlignVCenter);

    splLock = new QSplitter(Qt::Vertical, tabLock);
    splLock->addWidget(lstLock);
    splLock->addWidget(MakeStatementList(tabLock));
    splLock->setChildrenCollapsible(false);
    splLock->setStretchFactor(0, 3);
    splLock->setStretchFactor(1, 1);
    auto* ll = new QVBoxLayout(tabLock);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(splLock);

    BuildStatsPage();

    LayOut(tolCmd, pnl, pagObject);
    resize(900, 480);

    connect(lstLock, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_building)
            lstLockSelectItem();
    });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] {
        if (m_building)
            return;
        try {
            pagObjectChange();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });

    pagObject->setCurrentWidget(tabLock);
    actExec->setEnabled(false);
    actSelectFolder->setEnabled(false);
    Start(database);
}

void TfrmLock::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    WaitCursor cursor;
    UpdateCaption();
    lstCursor->clear();
    SecondSessionReading reading(*second, {qryGetspid, qryLock});
    // A log-on failure reaches the standard error box.
    second->Open(conn);
    qryGetspid->Close();
    qryGetspid->SQL().SetText(sessiontext::OwnSpidSql());
    qryGetspid->Open();
    const qint64 own = qryGetspid->Eof() ? 0 : qryGetspid->Fields().at(0)->AsString().trimmed().toLongLong();
    qryGetspid->Close();

    const bool filtered = DatabaseFiltered();
    const QSignalBlocker block(lstLock);
    FillList(lstLock, [&] {
        qryLock->Close();
        qryLock->SetParamCreate(filtered);
        qryLock->SQL().SetText(sessiontext::LockListSql(filtered));
        if (filtered)
            qryLock->ParamByName(QStringLiteral("DATABASE")).SetAsWideString(cmbDatabase->currentText());
        qryLock->Open();
        const qint64 mine = conn->session()->MYSID;
        db::ForEachRow(qryLock, [&](const db::DataSet& row) {
            const auto f = [&row](int i) {
                const db::Field* field = row.Fields().at(i);
                return field->IsNull() ? QString() : field->AsString();
            };
            const qint64 spid = f(0).trimmed().toLongLong();
            if (spid != own) {
                QTreeWidgetItem* item = lstLock->AddItem(
                    sessiontext::SpidCaption(spid),
                    {f(1), f(10), f(2), f(3), f(5), sessiontext::ResourceTypeText(f(6).toInt()),
                     sessiontext::RequestModeText(f(7).toInt()), sessiontext::NonZeroText(f(8)),
                     sessiontext::NonZeroText(f(9))});
                if (spid == mine)
                    for (int c = 0; c < lstLock->columnCount(); ++c)
                        item->setForeground(c, QColor(Qt::blue));
                if (!item->text(ModeColumn).isEmpty())
                    item->setForeground(ModeColumn, QColor(Qt::red));
            }
        });
    });
    lstLock->SortItems();
    lstLock->setUpdatesEnabled(true);
}

void TfrmLock::lstLockSelectItem()
{
    const QList<QTreeWidgetItem*> sel = lstLock->selectedItems();
    QTreeWidgetItem* item = sel.isEmpty() ? lstLock->currentItem() : sel.first();
    ShowLastStatement(item ? item->text(0) : QString(), "locks input buffer");
}

void TfrmLock::pagObjectChange()
{
    const bool lockPage = pagObject->currentWidget() == tabLock;
    cmbDatabase->setEnabled(lockPage);
    actReload->setEnabled(lockPage);
    actExec->setEnabled(!lockPage);
    actSelectFolder->setEnabled(!lockPage);
    if (lockPage)
        Reload();
    else if (trace::FolderSetting().isEmpty())
        actSelectFolderExecute();
}

void TfrmLock::FormCloseQuery(bool& canClose)
{
    Q_UNUSED(canClose);
    // The option record is the one owner of the stored value: the settings save at exit writes it.
    LockOption.ShowSysObj = chkShowSysObj->isChecked();
}

void TfrmLock::BuildStatsPage()
{
    qryLockStats = new db::Query(this);
    qryLockDetail = new db::Query(this);
    qryLockStats->SetParamCreate(false);
    qryLockDetail->SetParamCreate(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(S("対象トレースファイル更新日時"), tabStats));
    dtpFromDate = new QDateEdit(QDate::currentDate(), tabStats);
    dtpFromDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpFromTime = new QTimeEdit(QTime(0, 0, 0), tabStats);
    dtpFromTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    top->addWidget(dtpFromDate);
    top->addWidget(dtpFromTime);
    top->addWidget(new QLabel(S("(以降)"), tabStats));
    top->addSpacing(16);
    chkShowSysObj = new QCheckBox(S("システムオブジェクトを表示する"), tabStats);
    chkShowSysObj->setChecked(LockOption.ShowSysObj);
    top->addWidget(chkShowSysObj);
    top->addStretch();

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(S("【統計】"), tabStats));
    kinds->addSpacing(12);
    kinds->addWidget(new QLabel(S("種別："), tabStats));
    rdoAll = new QRadioButton(S("すべて"), tabStats);
    rdoLock = new QRadioButton(S("ロックのみ"), tabStats);
    rdoDeadLock = new QRadioButton(S("デッドロックのみ"), tabStats);
    rdoAll->setChecked(true);
    for (QRadioButton* r : {rdoAll, rdoLock, rdoDeadLock}) {
        kinds->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this] { RunGuarded([this] { actExecExecute(); }); });
    }
    kinds->addStretch();
    connect(chkShowSysObj, &QCheckBox::clicked, this, [this] { RunGuarded([this] { actExecExecute(); }); });

    lstLockStats = new TqvListView(tabStats);
    lstLockStats->setObjectName(QStringLiteral("lstLockStats"));
    lstLockStats->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLockStats->setRootIsDecorated(false);
    lstLockStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstLockStats->setColumnCount(6);
    lstLockStats->setHeaderLabels({S("対象オブジェクト"), S("種別"), S("発生回数"), S("期間内初回発生日時"),
                                   S("期間内最終発生日時"), S("平均時間(ミリ秒)")});
    const int statWidths[] = {150, 180, 100, 150, 150, 140};
    for (int i = 0; i < 6; ++i)
        lstLockStats->setColumnWidth(i, statWidths[i]);
    lstLockStats->SetColumnAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lstLockStats->SetColumnAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    connect(lstLockStats, &QTreeWidget::itemSelectionChanged, this, [this] { RunGuarded([this] { lstLockStatsSelectItem(); }); });

    actExcel = new QAction(imgMain(44), S("Excel出力"), this);
    actExcel->setToolTip(S("結果をExcelファイルに出力する"));
    actCopy = new QAction(imgMain(21), S("クリップボード出力"), this);
    actCopy->setToolTip(S("結果をクリップボードに出力する"));
    connect(actExcel, &QAction::triggered, this, [this] { RunGuarded([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { RunGuarded([this] { actCopyExecute(); }); });
    auto* detailHead = new QHBoxLayout;
    detailHead->addWidget(new QLabel(S("【詳細】"), tabStats));
    auto* tolDetail = new QToolBar(tabStats);
    tolDetail->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolDetail->addActions({actExcel, actCopy});
    detailHead->addWidget(tolDetail);
    detailHead->addStretch();

    lstLockDetail = new TqvListView(tabStats);
    lstLockDetail->setObjectName(QStringLiteral("lstLockDetail"));
    lstLockDetail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstLockDetail->setRootIsDecorated(false);
    lstLockDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstLockDetail->setColumnCount(7);
    lstLockDetail->setHeaderLabels({S("イベント名"), QStringLiteral("SPID"), S("対象オブジェクト"), S("開始日時"),
                                    S("終了日時"), S("発生時間(ミリ秒)"), QStringLiteral("SQL")});
    const int detailWidths[] = {150, 50, 150, 150, 150, 150};
    for (int i = 0; i < 6; ++i)
        lstLockDetail->setColumnWidth(i, detailWidths[i]);
    lstLockDetail->SetColumnAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    lstLockDetail->SetColumnAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    lstLockDetail->header()->setStretchLastSection(true);
    popLockHistory = new QMenu(this);
    mnuSQLCopy = popLockHistory->addAction(S("SQLをコピー"));
    mnuSQLCopy->setShortcut(QKeySequence::Copy);
    mnuSQLCopy->setShortcutContext(Qt::WidgetShortcut);
    lstLockDetail->addAction(mnuSQLCopy);
    connect(mnuSQLCopy, &QAction::triggered, this, [this] { mnuSQLCopyClick(); });
    lstLockDetail->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstLockDetail, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        bool any = false;
        for (QTreeWidgetItem* i : lstLockDetail->selectedItems())
            any = any || !i->text(6).trimmed().isEmpty();
        mnuSQLCopy->setEnabled(any);
        popLockHistory->popup(lstLockDetail->viewport()->mapToGlobal(p));
    });

    auto* split = new QSplitter(Qt::Vertical, tabStats);
    split->addWidget(HeadedPanel(kinds, lstLockStats));
    split->addWidget(HeadedPanel(detailHead, lstLockDetail));
    KeepRowsInSight(lstLockStats, 4);
    KeepRowsInSight(lstLockDetail, 3);
    split->setChildrenCollapsible(false);
    auto* sl = new QVBoxLayout(tabStats);
    sl->addLayout(top);
    sl->addWidget(split, 1);
    actExcel->setEnabled(false);
    actCopy->setEnabled(false);
    ScrollPage(tabStats); // a main window smaller than the page scrolls it
}

void TfrmLock::actSelectFolderExecute()
{
    trace::SelectFolder();
}

bool TfrmLock::ChooseStatFiles(TObjectSession* session, QStringList& files, bool summary)
{
    files.clear();
    trace::TraceFiles listed;
    if (!trace::ChooseFiles(session, QDateTime(dtpFromDate->date(), dtpFromTime->time()), listed))
        return false;
    if (summary && listed.all.isEmpty()) {
        const QString text = S("トレースファイルが見つかりませんでした。\n\r選択ボタンよりトレースファイル格納フォルダを指定してください。");
        Box(text, MB_ICONWARNING);
        return false;
    }
    files = listed.recent;
    return true;
}

void TfrmLock::actExecExecute()
{
    TfrmObject* conn = Connection();
    if (pagObject->currentWidget() != tabStats || !conn)
        return;
    WaitCursor cursor;
    struct Restore {
        TfrmLock* w;
        ~Restore()
        {
            w->lstLockStats->setUpdatesEnabled(true);
            w->lstLockDetail->setUpdatesEnabled(true);
            w->actExcel->setEnabled(w->lstLockDetail->topLevelItemCount() > 0);
            w->actCopy->setEnabled(w->lstLockDetail->topLevelItemCount() > 0);
            if (IMainWindow* m = MainWindow())
                m->SetDefMessage();
        }
    } restore{this};
    lstLockStats->setUpdatesEnabled(false);
    lstLockDetail->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(lstLockStats);
        lstLockStats->clear();
    }
    lstLockDetail->clear();
    QStringList files;
    if (!ChooseStatFiles(conn->session(), files, true) || files.isEmpty())
        return;
    const lockstat::Kind kind = rdoLock->isChecked()       ? lockstat::Kind::Lock
                                : rdoDeadLock->isChecked() ? lockstat::Kind::DeadLock
                                                           : lockstat::Kind::All;
    qryLockStats->Close();
    qryLockStats->SetConnection(conn->session()->dmSQLServer->Connection);
    qryLockStats->SQL().SetText(lockstat::SummarySql(files, kind, chkShowSysObj->isChecked()));
    qryLockStats->Open();
    const auto f = [this](const char* name) {
        db::Field* field = qryLockStats->FindField(QString::fromLatin1(name));
        return !field || field->IsNull() ? QString() : field->AsString();
    };
    const QSignalBlocker block(lstLockStats);
    db::ForEachRow(qryLockStats, [this, &f](const db::DataSet&) {
        const QString object = f("ObjectName");
        if (object.trimmed().isEmpty())
            return;
        QTreeWidgetItem* item = lstLockStats->AddItem(
            object, {f("EventName"), f("LockCount"), f("FirstStartDate"), f("LastStartDate"),
                     lockstat::Milliseconds(f("Average")), f("IsDeadLock").trimmed() == QLatin1String("1") ? "1" : "0"});
        if (item->text(6) == QLatin1String("1"))
            for (int c = 0; c < lstLockStats->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::red));
    });
}

void TfrmLock::lstLockStatsSelectItem()
{
    TfrmObject* conn = Connection();
    const QList<QTreeWidgetItem*> sel = lstLockStats->selectedItems();
    if (sel.isEmpty() || !conn)
        return;
    WaitCursor cursor;
    QStringList files;
    if (!ChooseStatFiles(conn->session(), files, false) || files.isEmpty())
        return;
    QList<lockstat::SummaryRow> rows;
    int selected = -1;
    for (int i = 0; i < lstLockStats->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstLockStats->topLevelItem(i);
        rows << lockstat::SummaryRow{item->text(0), item->text(6) == QLatin1String("1")};
        if (item == sel.first())
            selected = i;
    }
    const QStringList names = lockstat::DetailNames(rows, selected);
    qryLockDetail->Close();
    qryLockDetail->SetConnection(conn->session()->dmSQLServer->Connection);
    qryLockDetail->SQL().SetText(lockstat::DetailSql(files, conn->session()->DBVer));
    qryLockDetail->Open();
    const auto f = [this](const char* name) {
        db::Field* field = qryLockDetail->FindField(QString::fromLatin1(name));
        return !field || field->IsNull() ? QString() : field->AsString();
    };
    lstLockDetail->setUpdatesEnabled(false);
    lstLockDetail->clear();
    db::ForEachRow(qryLockDetail, [this, &f, &names](const db::DataSet&) {
        const QString text = f("TextData");
        if (!lockstat::DetailMatches(f("ObjectName"), text, names))
            return;
        QString oneLine = text;
        oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
        QTreeWidgetItem* item = lstLockDetail->AddItem(
            f("EventName"), {f("SPID"), f("ObjectName"), f("StartTime"), f("EndTime"),
                             lockstat::Milliseconds(f("Duration")), oneLine, text});
        const bool deadlock = f("IsDeadLock").trimmed() == QLatin1String("1");
        const bool lock = f("IsLock").trimmed() == QLatin1String("1");
        item->setIcon(0, imgMain(deadlock ? 114 : lock ? 6 : 10));
        if (deadlock)
            for (int c = 0; c < lstLockDetail->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::red));
    });
    lstLockDetail->setUpdatesEnabled(true);
    actExcel->setEnabled(lstLockDetail->topLevelItemCount() > 0);
    actCopy->setEnabled(lstLockDetail->topLevelItemCount() > 0);
}

void TfrmLock::mnuSQLCopyClick()
{
    if (pagObject->currentWidget() != tabStats)
        return;
    QStringList texts;
    for (int i = 0; i < lstLockDetail->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstLockDetail->topLevelItem(i);
        if (!item->isSelected())
            continue;
        item->setSelected(false);
        if (!item->text(6).trimmed().isEmpty())
            texts << item->data(7, Qt::DisplayRole).toString();
    }
    if (!texts.isEmpty())
        QApplication::clipboard()->setText(lockstat::CopyStatements(texts));
}

QList<QStringList> TfrmLock::DetailRows(bool withHeadings) const
{
    QList<QStringList> rows;
    if (withHeadings) {
        QStringList head;
        for (int c = 0; c < 7; ++c)
            head << lstLockDetail->headerItem()->text(c);
        rows << head;
    }
    for (int i = 0; i < lstLockDetail->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << lstLockDetail->topLevelItem(i)->text(c);
        rows << cells;
    }
    return rows;
}

void TfrmLock::actExcelExecute()
{
    exporting::GridExcelOutput(this, QStringLiteral("LOCKDETAIL"), DetailRows(true));
}

void TfrmLock::actCopyExecute()
{
    exporting::GridClipboardOutput(DetailRows(false));
}

void RegisterLockWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmLock", NewForDatabase<TfrmLock>)
        .Command({"actAdminLock", "ロック情報(&L)", "", 6}, CommandMenu::Admin, 30, CommandNeeds::CurrentSqlServer)
        .Help("lock");
}

} // namespace qv
