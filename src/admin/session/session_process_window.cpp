#include "admin/session/session_process_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "admin/session/session_text.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/connection.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/permission_error.h"
#include "platform/dropped_errors.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString ProcessKey = SettingsRootKey + QStringLiteral("\\GUI\\SESSION");
const QString ProcessTitle = QString::fromUtf8("プロセス情報");

} // namespace

std::function<int(const QString&, int)>& TfrmSession::Message()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

TfrmSession::TfrmSession(TfrmObject* owner, const QString& database)
    : TSessionToolWindow(owner, Kind{&staticMetaObject, ProcessTitle, QStringLiteral("SESSION"), true, false}, Message())
{
    setObjectName(QStringLiteral("frmSession"));
    SetIcon(124);
    qrySession = NewSecondQuery(false);

    tolCmd = MakeCommandToolBar(this);
    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    actKill = make(41, S("切断(&D)"), [this] { actKillExecute(); });
    actRefresh = make(16, S("最新(&R)"), [this] { Reload(); });
    actExit = make(42, S("終了(&X)"), [this] { frame()->close(); });
    tolCmd->addActions({actKill, actRefresh, actExit});
    SetToolButtonMinWidth(tolCmd);
    mnuSession = new QMenu(S("プロセス情報(&O)"), this);
    mnuSession->addAction(actKill);

    auto* pnl = new QWidget(this);
    auto* pl = new QHBoxLayout(pnl);
    pl->setContentsMargins(4, 0, 4, 0);
    const auto check = [pnl, pl](int image, const QString& hint, bool down) {
        auto* b = new QToolButton(pnl);
        b->setIcon(imgMain(image));
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setChecked(down);
        b->setAutoRaise(true);
        pl->addWidget(b);
        return b;
    };
    btnUser = check(3, S("ユーザープロセスを表示"), true);
    btnBG = check(5, S("バックグラウンドプロセスを表示"), false);
    Cmbdatabase = AddDatabaseCombo(pnl, pl, QStringLiteral("Cmbdatabase"));

    lstSession = new TqvListView(this);
    lstSession->setObjectName(QStringLiteral("lstSession"));
    lstSession->setSelectionMode(QAbstractItemView::SingleSelection);
    lstSession->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstSession->setRootIsDecorated(false);
    lstSession->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"ﾌﾟﾛｾｽID", 84},     {"状態", 70},         {"ユーザー", 90},        {"データベース", 110},
                   {"OSユーザー", 90}, {"マシン名", 100}, {"実行プログラム", 120}, {"実行コマンド", 200}};
    lstSession->setColumnCount(8);
    QStringList headers;
    for (const auto& c : columns)
        headers << S(c.caption);
    lstSession->setHeaderLabels(headers);
    // Each title shows whole, its sort mark and margins included.
    const QFontMetrics titleFont(lstSession->header()->font());
    for (int i = 0; i < 8; ++i)
        lstSession->setColumnWidth(i, std::max(columns[i].width, titleFont.horizontalAdvance(headers.at(i)) + 36));
    lstSession->SetColumnAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    lstSession->setContextMenuPolicy(Qt::ActionsContextMenu);
    lstSession->addAction(actKill);
    lstSession->installEventFilter(this);

    splList = new QSplitter(Qt::Vertical, this);
    splList->addWidget(lstSession);
    splList->addWidget(MakeStatementList(this));
    splList->setChildrenCollapsible(false);

    LayOut(tolCmd, pnl, splList);
    resize(860, 480);

    connect(btnUser, &QToolButton::clicked, this, [this] { btnUserClick(btnUser); });
    connect(btnBG, &QToolButton::clicked, this, [this] { btnUserClick(btnBG); });
    connect(lstSession, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_building)
            return;
        UpdateActions();
        lstSessionSelectItem();
    });

    Start(database);
    UpdateActions();
}

void TfrmSession::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    WaitCursor cursor;
    int own = 0;
    QString openError; // why the second session could not be opened or asked for its id
    const bool opened = [&] {
        try {
            second->Open(conn);
            qryGetspid->Close();
            qryGetspid->SQL().SetText(sessiontext::OwnSpidSql());
            qryGetspid->Open();
            if (!qryGetspid->Eof())
                own = qryGetspid->Fields().at(0)->AsString().toInt();
            qryGetspid->Close();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            openError = ReadFailureText(e);
        }
        return second->Connection2->Connected() && openError.isEmpty();
    }();
    sessiontext::ProcessFilter filter;
    filter.user = btnUser->isChecked();
    filter.background = btnBG->isChecked();
    if (DatabaseFiltered())
        filter.database = Cmbdatabase->currentText();
    const QString sql = sessiontext::ProcessListSql(filter, own);

    QTreeWidgetItem* selected = lstSession->currentItem();
    const QString remembered = selected && selected->isSelected() ? selected->text(0) : QString();
    {
        SecondSessionReading reading(*second, {qryGetspid, qrySession});
        const QSignalBlocker block(lstSession);
        FillList(lstSession, [&] {
            if (!opened)
                throw Exception(openError.isEmpty() ? S("接続されていません。") : openError);
            qrySession->Close();
            qrySession->SQL().SetText(sql);
            qrySession->Open();
            const QColor own = Qt::blue;
            db::ForEachRow(qrySession, [&](const db::DataSet& row) {
                const auto f = [&row](int i) { return row.Fields().at(i)->AsString(); };
                const qint64 spid = f(0).trimmed().toLongLong();
                QTreeWidgetItem* item = lstSession->AddItem(
                    sessiontext::SpidCaption(spid),
                    // The login and the database keep a blank at their start (" sa" is not "sa"):
                    // only the padding of the fixed-length columns goes.
                    {f(1).trimmed(), TypedName(f(2)), TypedName(f(3)), sessiontext::OsUser(f(4), f(5)), f(6).trimmed(),
                     sessiontext::ProgramName(f(7)), f(8).trimmed()});
                if (spid == conn->session()->MYSID)
                    for (int c = 0; c < lstSession->columnCount(); ++c)
                        item->setForeground(c, own);
            });
        });
        lstSession->SortItems();
        for (int i = 0; i < lstSession->topLevelItemCount() && !remembered.isEmpty(); ++i)
            if (QTreeWidgetItem* item = lstSession->topLevelItem(i); item->text(0) == remembered) {
                lstSession->setCurrentItem(item);
                item->setSelected(true);
            }
        lstSession->setUpdatesEnabled(true);
    }
    UpdateActions();
    lstSessionSelectItem();
}

void TfrmSession::lstSessionSelectItem()
{
    const QList<QTreeWidgetItem*> sel = lstSession->selectedItems();
    ShowLastStatement(sel.isEmpty() ? QString() : sel.first()->text(0), "processes input buffer");
}

void TfrmSession::btnUserClick(QToolButton* clicked)
{
    // One kind is always shown.
    if (!btnUser->isChecked() && !btnBG->isChecked())
        clicked->setChecked(true);
    try {
        Reload();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmSession::UpdateActions()
{
    actKill->setEnabled(!lstSession->selectedItems().isEmpty());
}

void TfrmSession::actKillExecute()
{
    const QList<QTreeWidgetItem*> sel = lstSession->selectedItems();
    TfrmObject* conn = Connection();
    if (sel.isEmpty() || !conn)
        return;
    if (Box(S("指定したセッションを切断しますか？"), 36) != 6)
        return;
    const QString sql = sessiontext::KillSql(sel.first()->text(0));
    if (sql.isEmpty())
        return;
    // Commit before; a new transaction after when AutoTran asks for one, also after a failure,
    // so that the session never stays outside it.
    const CommitAround commitAround(OwnerForm());
    conn->session()->ExecuteSQL(sql);
    Reload();
}

bool TfrmSession::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstSession && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && actKill->isEnabled()) {
        actKill->trigger();
        return true;
    }
    return TqvForm::eventFilter(watched, event);
}

void TfrmSession::LoadWindowSettings()
{
    TAdminToolWindow::LoadWindowSettings();
    TqvRegistry reg;
    if (!reg.OpenKey(ProcessKey, true))
        return;
    const int total = std::max(2, splList->height());
    const int h = std::max(lstSession->minimumSizeHint().height(), reg.GetInteger(QStringLiteral("ListHeight"), total / 2));
    splList->setSizes({h, std::max(1, total - h)});
}

void TfrmSession::SaveWindowSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(ProcessKey, true))
        return;
    TAdminToolWindow::SaveWindowSettings();
    reg.WriteInteger(QStringLiteral("ListHeight"), lstSession->height());
}

void RegisterSessionWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmSession", NewForDatabase<TfrmSession>)
        .Command({"actAdminSession", "プロセス情報(&S)", "", 124}, CommandMenu::Admin, 20, CommandNeeds::CurrentSqlServer)
        .Help("session");
}

} // namespace qv
