#include "admin/storage/storage_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/wait_cursor.h"
#include "connection/object_actions.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/script_output.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_listview.h"
#include "objects/filegroup_window.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "tables/define_frame.h"
#include "platform/permission_error.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace qv {

namespace {

constexpr int CellsRole = Qt::UserRole + 1; // every cell of the row by tag

// The usage column drawn as a bar: silver over the cell, blue over the used part.
class RateDelegate : public QStyledItemDelegate {
public:
    RateDelegate(QObject* parent, const int* column) : QStyledItemDelegate(parent), m_column(column) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != *m_column) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        QRect r = option.rect.adjusted(0, 2, 0, -2);
        p->fillRect(r, QColor(192, 192, 192));
        r.adjust(2, 2, -2, -2);
        bool ok = false;
        const double rate = index.data().toString().toDouble(&ok);
        if (ok && r.width() > 0) {
            const int w = int(std::lround(std::clamp(rate, 0.0, 1.0) * r.width()));
            p->fillRect(QRect(r.left(), r.top(), w, r.height()), Qt::blue);
        }
    }

private:
    const int* m_column;
};
} // namespace

TfrmStorage::Ui& TfrmStorage::ui()
{
    static Ui u = DefaultListWindowUi();
    return u;
}

TfrmStorage::TfrmStorage(TfrmObject* owner, const QString& database)
    : TAdminListWindow(owner, {&staticMetaObject, S("ファイルグループ情報"), QStringLiteral("STORAGE"), true, false},
                       {ObjType::FileGroup, [this] { actNewExecute(); }, [this] { actOpenExecute(); }, [this] { actScriptExecute(); },
                        [this] { actDeleteExecute(); }})
{
    setObjectName(QStringLiteral("frmStorage"));
    const auto make = [this](int image, const QString& caption, std::function<void()> slot) {
        return MakeGuardedAction(this, image, caption, std::move(slot));
    };
    actDefault = make(-1, S("既定ファイルグループに設定"), [this] { actDefaultExecute(); });
    actReadOnly = make(-1, S("読取専用に設定"), [this] { actReadOnlyExecute(); });
    actOnline = make(-1, S("オンラインに構成変更"), [this] { actOnlineExecute(); });
    actOffline = make(-1, S("オフラインに構成変更"), [this] { actOfflineExecute(); });
    actShrink = make(-1, S("最適サイズに縮小"), [this] { actShrinkExecute(); });

    // The connection, the database and the size unit beside the tool bar.
    cmbDatabase = new TqvDropDownCombo(pnlName);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setMinimumContentsLength(12);
    cmbDatabase->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbDatabase->OnDropDown = [this] {
        const QString current = cmbDatabase->currentText();
        FillDatabaseCombo(cmbDatabase, QString(), current);
        cmbDatabase->removeItem(0);
        cmbDatabase->setCurrentIndex(std::max(0, int(cmbDatabase->findText(current))));
    };
    cmbSize = new TqvDropDownCombo(pnlName);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    cmbSize->addItems(storagelist::Units());
    cmbSize->setCurrentText(QStringLiteral("MB"));
    if (auto* row = qobject_cast<QHBoxLayout*>(pnlName->layout())) {
        row->addWidget(new QLabel(S("データベース"), pnlName));
        row->addWidget(cmbDatabase, 1);
        row->addWidget(new QLabel(S("サイズ"), pnlName));
        row->addWidget(cmbSize);
    }

    mnuTool = new QMenu(S("ファイルグループ情報(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addActions({actNew, actOpen, actScript});
    mnuTool->addSeparator();
    mnuTool->addActions({actOnline, actOffline});
    mnuTool->addSeparator();
    mnuTool->addActions({actDefault, actReadOnly});
    mnuTool->addSeparator();
    mnuTool->addActions({actShrink, actDelete});
    connect(mnuTool, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    pagStorage = new QTabWidget(this);
    pagStorage->setObjectName(QStringLiteral("pagStorage"));
    tabTBS = new QWidget(pagStorage);
    tabFile = new QWidget(pagStorage);
    for (QWidget* page : {tabTBS, tabFile}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(2, 2, 2, 2);
    }
    pagStorage->addTab(tabTBS, imgMain(ObjType::FileGroup), S("ファイルグループ"));
    pagStorage->addTab(tabFile, imgMain(ObjType::File), S("ファイル"));

    lstObject = MakeCommandList(tabTBS, QStringLiteral("lstObject"));
    lstObject->setItemDelegate(new RateDelegate(lstObject, &m_rateColumn));
    AddList(lstObject, mnuTool);

    QVBoxLayout* layout = MakeMainLayout(tolCmd);
    layout->addWidget(pagStorage, 1);

    const auto reload = [this] { RunGuarded([this] { Reload(); }); };
    connect(cmbDatabase, &QComboBox::activated, this, reload);
    connect(cmbSize, &QComboBox::activated, this, reload);
    connect(pagStorage, &QTabWidget::currentChanged, this, [this, reload] {
        TakeWidths(); // the page left keeps its widths
        PlaceList();
        reload();
    });

    SetIcon(ObjType::FileGroup);
    resize(900, 420);
    EnsureWindowSettings();
    FillConnections();
    UpdateCaption();
    if (database.trimmed().isEmpty()) {
        cmbConnectionChange();
        return;
    }
    FillDatabaseCombo(cmbDatabase, QString(), database);
    cmbDatabase->removeItem(0);
    cmbDatabase->setCurrentIndex(std::max(0, int(cmbDatabase->findText(database))));
    PlaceList();
    Reload();
}

bool TfrmStorage::FilePage() const { return pagStorage->currentWidget() == tabFile; }

QString TfrmStorage::Database() const { return cmbDatabase->currentText(); }

QString TfrmStorage::Cell(const QTreeWidgetItem* item, int tag)
{
    return item ? item->data(0, CellsRole).toStringList().value(tag) : QString();
}

void TfrmStorage::PlaceList()
{
    QWidget* page = pagStorage->currentWidget();
    // The list is made on the file-group page but joins a page's layout only here.
    if (lstObject->parentWidget() != page || page->layout()->indexOf(lstObject) < 0) {
        lstObject->setParent(page);
        page->layout()->addWidget(lstObject);
        lstObject->show();
    }
    actNew->setIcon(imgMain(FilePage() ? ObjType::File : ObjType::FileGroup));
}

void TfrmStorage::ConnectionChanged()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    const QString db = conn->DataBase();
    FillDatabaseCombo(cmbDatabase, QString(), db);
    cmbDatabase->removeItem(0);
    cmbDatabase->setCurrentIndex(std::max(0, int(cmbDatabase->findText(db))));
    PlaceList();
    Reload();
}

void TfrmStorage::TakeWidths()
{
    QList<storagelist::ListColumn>& cols = Columns(m_filePage);
    for (int i = 0; i < m_tags.size() && i < lstObject->columnCount(); ++i)
        if (m_tags.at(i) < cols.size())
            cols[m_tags.at(i)].size = lstObject->columnWidth(i);
}

void TfrmStorage::Reload()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    if (cmbDatabase->currentText().isEmpty()) {
        ui().message(S("データベースを指定してください。"), MB_OK | MB_ICONERROR);
        cmbDatabase->setEditText(conn->DataBase());
        if (cmbDatabase->findText(conn->DataBase()) < 0)
            cmbDatabase->addItem(conn->DataBase());
        cmbDatabase->setCurrentText(conn->DataBase());
        cmbDatabase->setFocus();
        Abort();
    }
    TObjectSession* s = conn->session();
    WaitCursor cursor;
    const IdleMessageOnExit idle;
    UpdateCaption();
    const bool filePage = FilePage();
    m_filePage = filePage;
    lstObject->clear();
    m_tags.clear();
    QStringList headers;
    const QList<storagelist::ListColumn>& cols = Columns(filePage);
    for (int tag = 0; tag < cols.size(); ++tag)
        if (cols.at(tag).visible) {
            m_tags << tag;
            headers << cols.at(tag).name;
        }
    lstObject->setColumnCount(int(headers.size()));
    lstObject->setHeaderLabels(headers);
    for (int i = 0; i < m_tags.size(); ++i) {
        lstObject->setColumnWidth(i, cols.at(m_tags.at(i)).size);
        lstObject->SetColumnAlignment(i, cols.at(m_tags.at(i)).align);
        lstObject->headerItem()->setTextAlignment(i, cols.at(m_tags.at(i)).align | Qt::AlignVCenter);
    }
    // The bar column of this page, as the delegate reads it.
    m_rateColumn = int(m_tags.indexOf(storagelist::RateTag(filePage)));
    const QString unit = cmbSize->currentText();
    const QString db = Database();
    if (IMainWindow* main = MainWindow())
        main->SetLoopMessage(0, 0);
    const ListPaintHold hold(lstObject);
    RunListRead([&] {
        const int ver = conn->DBVer();
        const QString sql = s->Use(db) + (filePage ? storagelist::FileListSql(ver) : storagelist::FileGroupListSql());
        const QList<QStringList> rows = s->OpenRows(sql, filePage && ver >= 9 ? QStringList{db} : QStringList());
        for (const QStringList& row : rows) {
            if (EscapePressed())
                break;
            QStringList cells;
            int icon = ObjType::File;
            if (!filePage) {
                icon = ObjType::FileGroup;
                storagelist::GroupRow g;
                g.name = row.value(4);
                g.sizePages = row.value(2);
                g.usedPages = row.value(3);
                g.isDefault = row.value(5);
                g.isReadOnly = row.value(6);
                g.fileCount = row.value(7);
                const QList<QStringList> max = s->OpenRows(s->Use(db) + storagelist::GroupMaxSql(), {row.value(1)});
                g.maxPages = max.isEmpty() ? 0 : max.first().value(1).trimmed().toLongLong();
                cells = storagelist::GroupCells(g, unit);
            } else {
                storagelist::FileRow f;
                f.name = row.value(0);
                f.physicalName = row.value(1);
                f.groupName = row.value(2);
                f.sizePages = row.value(3);
                f.maxPages = row.value(4);
                f.usedPages = row.value(5);
                f.state = row.value(6);
                f.isLogFile = row.value(7);
                cells = storagelist::FileCells(f, unit);
            }
            QStringList shown;
            for (int tag : m_tags)
                shown << cells.value(tag);
            QTreeWidgetItem* item = lstObject->AddItem(shown.value(0), shown.mid(1));
            item->setIcon(0, imgMain(icon));
            item->setData(0, Qt::UserRole, icon);
            item->setData(0, CellsRole, cells);
            for (int i = 0; i < m_tags.size(); ++i)
                item->setTextAlignment(i, cols.at(m_tags.at(i)).align | Qt::AlignVCenter);
            if (qvOption.Progress)
                QCoreApplication::processEvents();
        }
    }, ui().message);
    UpdateActions();
}

QList<QTreeWidgetItem*> TfrmStorage::SelectedItems() const
{
    return SelectedTopLevelItems(lstObject);
}

void TfrmStorage::UpdateActions()
{
    const int selected = int(SelectedItems().size());
    const bool filePage = FilePage();
    const TfrmObject* conn = Connection();
    const int ver = conn ? conn->DBVer() : 0;
    actOpen->setEnabled(selected > 0);
    actScript->setEnabled(selected > 0);
    actDelete->setEnabled(selected > 0);
    actDefault->setEnabled(selected == 1 && !filePage);
    actReadOnly->setEnabled(selected == 1 && !filePage);
    actOnline->setEnabled(selected > 0 && filePage && ver >= 9);
    actOffline->setEnabled(selected > 0 && filePage && ver >= 9);
    actShrink->setEnabled(selected > 0 && filePage);
    const QList<QTreeWidgetItem*> items = SelectedItems();
    actReadOnly->setText(storagelist::ReadOnlyCaption(items.isEmpty() || filePage ? QString() : Cell(items.first(), 7)));
}

void TfrmStorage::RowLoop(const std::function<bool(QTreeWidgetItem*)>& each)
{
    ForEachSelectedRow(lstObject, each);
}

void TfrmStorage::actNewExecute()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    auto* w = new TfrmTBS(conn, Database(), QString(), FilePage() ? ObjType::File : ObjType::FileGroup, omDefine);
    if (IMainWindow* main = MainWindow())
        main->AddChildWindow(w);
}

void TfrmStorage::actOpenExecute()
{
    TfrmObject* conn = CommandConnection(actOpen);
    if (!conn)
        return;
    const IdleMessageOnExit idle;
    const int image = FilePage() ? ObjType::File : ObjType::FileGroup;
    RowLoop([&](QTreeWidgetItem* item) {
        TfrmTBS* w = nullptr;
        try {
            w = new TfrmTBS(conn, Database(), item->text(0), image, qvOption.OpenMode);
        } catch (const EAbort&) {
            return false; // its window is open: it came forward, the loop ends
        }
        if (IMainWindow* main = MainWindow())
            main->AddChildWindow(w);
        return true;
    });
}

void TfrmStorage::actScriptExecute()
{
    const QString db = Database();
    WriteListScripts(ui().scriptOptions, ui().message,
                     [&](TfrmObject*, const QString& path, bool one, const ScriptContext& context,
                         ListScriptOutcome& outcome) {
        RowLoop([&](QTreeWidgetItem* item) {
            const int icon = item->data(0, Qt::UserRole).toInt();
            const QString name = item->text(0);
            const QString file = name + QStringLiteral(".SQL");
            QFile target(one ? path
                             : ScriptOption.Dir ? JoinSafePath(path, {db, GetObjectTypeName(icon), file})
                                                : JoinSafePath(path, {file}));
            WriteListScriptObject(outcome, name, target, !one, context, icon, db, QString(), name);
            return true;
        });
    });
}

void TfrmStorage::actDeleteExecute()
{
    TfrmObject* conn = CommandConnection(actDelete);
    if (!conn)
        return;
    const bool filePage = FilePage();
    bool withFiles = false;
    CheckList checks;
    if (!filePage)
        checks << CheckItem{S("データファイルも同時に削除する"), &withFiles};
    if (ui().confirm(S("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) != IDYES)
        return;
    const QList<QTreeWidgetItem*> items = SelectedItems();
    QList<actions::Row> rows;
    for (QTreeWidgetItem* item : items)
        rows << actions::Row{item->text(0), item->data(0, Qt::UserRole).toInt(), {}};
    TObjectSession* s = conn->session();
    const QString db = Database();
    const IdleMessageOnExit idle;
    actions::DeleteHooks hooks;
    hooks.drop = [&](const actions::Row& r) {
        const CommitAround commitAround(OwnerForm());
        if (filePage) {
            s->ExecuteSQL(storagelist::RemoveFileSql(db, r.name));
            return;
        }
        if (withFiles)
            for (const QStringList& f : s->OpenRows(storagelist::GroupFilesSql(db, r.name)))
                s->ExecuteSQL(storagelist::RemoveFileSql(db, f.value(0)));
        s->ExecuteSQL(storagelist::RemoveGroupSql(db, r.name));
    };
    hooks.session = s->dmSQLServer->Connection;
    const actions::DeleteOutcome out = DeleteListRows(lstObject, items, rows, qvOption.DelErr, hooks);
    UpdateActions();
    if (out.error)
        std::rethrow_exception(out.error); // the row that failed stays selected
    if (!out.failures.isEmpty()) {
        // Rows left behind are named with the server's text, never reported as deleted.
        ui().message(actions::DeleteFailureText(rows, out.failures), MB_OK | MB_ICONWARNING);
        return;
    }
    if (out.stopped)
        return;
    ui().message(S("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmStorage::actDefaultExecute()
{
    TfrmObject* conn = CommandConnection(actDefault);
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (!conn || items.isEmpty())
        return;
    {
        const CommitAround commitAround(OwnerForm());
        conn->session()->ExecuteSQL(storagelist::DefaultSql(Database(), items.first()->text(0)));
    }
    Reload();
    ui().message(S("既定のファイルグループを変更しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmStorage::actReadOnlyExecute()
{
    TfrmObject* conn = CommandConnection(actReadOnly);
    const QList<QTreeWidgetItem*> items = SelectedItems();
    if (!conn || items.isEmpty())
        return;
    const bool readOnly = actReadOnly->text() == S("読取専用に設定");
    {
        const CommitAround commitAround(OwnerForm());
        conn->session()->ExecuteSQL(
            storagelist::ReadOnlySql(Database(), items.first()->text(0), readOnly, conn->DBVer()));
    }
    Reload();
}

void TfrmStorage::actOnlineExecute()
{
    TfrmObject* conn = CommandConnection(actOnline);
    if (!conn)
        return;
    {
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            const CommitAround commitAround(OwnerForm());
            conn->session()->ExecuteSQL(storagelist::OnlineSql(Database(), item->text(0), Cell(item, 3)));
            return true;
        });
    }
    Reload();
}

void TfrmStorage::actOfflineExecute()
{
    TfrmObject* conn = CommandConnection(actOffline);
    if (!conn)
        return;
    {
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            const CommitAround commitAround(OwnerForm());
            conn->session()->ExecuteSQL(storagelist::OfflineSql(Database(), item->text(0)));
            return true;
        });
    }
    Reload();
}

void TfrmStorage::actShrinkExecute()
{
    TfrmObject* conn = CommandConnection(actShrink);
    if (!conn)
        return;
    if (ui().message(S("最適サイズに縮小しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    {
        const CommitAround commitAround(OwnerForm());
        WaitCursor cursor;
        const IdleMessageOnExit idle;
        RowLoop([&](QTreeWidgetItem* item) {
            conn->session()->ExecuteSQL(storagelist::ShrinkSql(Database(), item->text(0)));
            return true;
        });
    }
    Reload();
}

void TfrmStorage::LoadWindowSettings()
{
    TAdminToolWindow::LoadWindowSettings();
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsRootKey + QStringLiteral("\\GUI\\STORAGE"), true))
        return;
    for (int page = 0; page < 2; ++page) {
        const QString prefix = page ? QStringLiteral("FILE") : QStringLiteral("TBS");
        QList<storagelist::ListColumn>& cols = Columns(page == 1);
        for (int tag = 0; tag < cols.size(); ++tag) {
            cols[tag].size = reg.GetInteger(prefix + QStringLiteral("Size") + QString::number(tag), cols[tag].size);
            cols[tag].visible = reg.GetBool(prefix + QStringLiteral("Visible") + QString::number(tag), cols[tag].visible);
        }
    }
}

void TfrmStorage::SaveWindowSettings()
{
    TAdminToolWindow::SaveWindowSettings();
    if (!isNormalState())
        return;
    TakeWidths();
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsRootKey + QStringLiteral("\\GUI\\STORAGE"), true))
        return;
    for (int page = 0; page < 2; ++page) {
        const QString prefix = page ? QStringLiteral("FILE") : QStringLiteral("TBS");
        const QList<storagelist::ListColumn>& cols = Columns(page == 1);
        for (int tag = 0; tag < cols.size(); ++tag) {
            reg.WriteInteger(prefix + QStringLiteral("Size") + QString::number(tag), cols[tag].size);
            reg.WriteBool(prefix + QStringLiteral("Visible") + QString::number(tag), cols[tag].visible);
        }
    }
}

void RegisterStorageWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmStorage", NewForDatabase<TfrmStorage>)
        .Command({"actAdminStorage", "ファイルグループ情報(&F)", "", ObjType::FileGroup}, CommandMenu::Admin, 40, CommandNeeds::CurrentSqlServer)
        .Help("storage");
}

} // namespace qv
