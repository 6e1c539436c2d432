/*
 * Two modal dialogs of the connection window. The first ticks the databases to show for a server
 * and keeps the ticked names in the settings store under that server's key, from which they are
 * read back. The second splits a table's columns into a chosen and an available list; the column
 * names come from the server through the connection window's session, and the caller's list is
 * replaced only when the choice is confirmed. Its size and maximised state are loaded at
 * construction and saved after the dialog closes, whether confirmed or cancelled.
 */
#include "connection/pickers.h"

#include "services/code_assist.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/window_room.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/column_texts.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/registry.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

// One key for each server. Reading and writing both build it here, so they must keep sharing this
// function to find the same list.
QString ProjectKey(const QString& server) { return SettingsRootKey + QStringLiteral("\\OBJECTTREE\\") + server; }

// Returns an empty list when the key can't be opened. Empty parts are skipped because btnOkClick
// ends every name with a line break: "a\r\nb\r\n" gives a and b, with no empty third name.
QStringList StoredProjectDatabases(const QString& server)
{
    TqvRegistry reg;
    if (!reg.OpenKey(ProjectKey(server), false))
        return {};
    return reg.GetString(QStringLiteral("DataBase"), QString())
        .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
}

TfrmProject::TfrmProject(IConnectionWindow* owner, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProject"));
    setWindowTitle(QStringLiteral("表示データベース設定"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("表示するデータベース")));
    lstDatabase = new QListWidget;
    l->addWidget(lstDatabase, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"));
    btnOk->setDefault(true);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    l->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &TfrmProject::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Without an owner the list stays empty and the server name is blank.
    QStringList names;
    if (owner) {
        owner->GetDatabase(names);
        m_server = owner->Server();
    }
    // Only databases the owner reports get a row, so a stored name that is no longer among them
    // disappears from the setting at the next OK. The match is case-sensitive, and with nothing
    // stored every row starts unticked.
    const QStringList stored = StoredProjectDatabases(m_server);
    for (const QString& n : names) {
        auto* it = new QListWidgetItem(n, lstDatabase);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(stored.contains(n) ? Qt::Checked : Qt::Unchecked);
    }
    resize(320, 360);
}

// Returns true only after OK. The names themselves are not handed back; a caller gets them with
// StoredProjectDatabases.
bool TfrmProject::ShowWindow(IConnectionWindow* owner, const QString&)
{
    TfrmProject dlg(owner, owner ? owner->connectionWidget() : nullptr);
    return dlg.exec() == QDialog::Accepted;
}

void TfrmProject::btnOkClick()
{
    QString value;
    for (int i = 0; i < lstDatabase->count(); ++i)
        if (lstDatabase->item(i)->checkState() == Qt::Checked)
            value += lstDatabase->item(i)->text() + QStringLiteral("\r\n");
    // An empty choice is refused before anything is written, and the dialog stays open with the
    // former setting intact.
    if (value.isEmpty()) {
        ShowMessageBox(QStringLiteral("表示するデータベースを最低一つは選択して下さい。"), MB_ICONWARNING);
        lstDatabase->setFocus();
        return;
    }
    TqvRegistry reg;
    if (reg.OpenKey(ProjectKey(m_server), true))
        reg.WriteString(QStringLiteral("DataBase"), value);
    accept();
}

// ---- column picker --------------------------------------------------------------------------

QString FieldListSQL(int serverVersion)
{
    // From version 9 (SQL Server 2005) the uid of sysobjects holds a schema id; before that it is
    // the id of the owning user, so the name needs another function.
    const QString owner = serverVersion >= 9 ? QStringLiteral("schema_name(a.uid)") : QStringLiteral("user_name(a.uid)");
    // The order of the parameters matters: callers fill them by position, :OWNER first and :NAME
    // second. User tables, system tables and views are matched, and the columns come in table
    // order.
    return QStringLiteral("select b.name \r\n"
             "from dbo.sysobjects as a \r\n"
             "inner join syscolumns b on a.id = b.id \r\n"
             "where \r\n")
        + owner
        + QStringLiteral(" = :OWNER collate database_default \r\n"
            "  and a.name = :NAME \r\n"
            "  and a.xtype in (N'U',N'S',N'V')\r\n"
            "order by b.colorder");
}

// Needs the session of a TfrmObject; a null owner or another kind of window yields an empty list.
// The names come either from the session's own connection or, for another Azure database, from a
// temporary one.
QStringList ReadTableColumns(IConnectionWindow* owner, const QString& database, const QString& schema,
                             const QString& table)
{
    auto* o = owner ? dynamic_cast<TfrmObject*>(owner) : nullptr;
    if (!o)
        return {};
    TObjectSession* s = o->session();
    // Compared without case, so the current database spelled differently doesn't cost a second
    // connection.
    if (s->IsAzure && !database.isEmpty() && database.compare(s->g_DataBase, Qt::CaseInsensitive) != 0) {
        // Azure SQL Database refuses "use": another database is read on a connection of its own.
        const std::unique_ptr<db::Connection> c = OpenDatabaseConnection(*s->dmSQLServer->Connection, database);
        db::Query q;
        q.SetConnection(c.get());
        q.SetParamCreate(true);
        q.SetSQLText(FieldListSQL(owner->DBVer()));
        q.Params()[0].SetAsWideString(schema);
        q.Params()[1].SetAsWideString(table);
        q.Open();
        return db::ColumnTexts(&q);
    }
    // Off Azure the database switch goes in front of the select in the same text, because
    // sysobjects and syscolumns describe the current database. On Azure this line is reached only
    // for the current database or an empty name, so no switch is needed.
    return db::ColumnTexts(s, (s->IsAzure ? QString() : s->Use(database)) + FieldListSQL(owner->DBVer()), {schema, table});
}

TfrmFieldList::TfrmFieldList(const QString& caption, const QStringList& columns, const QStringList& fieldList,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFieldList"));
    setWindowTitle(caption);
    setWindowIcon(imgMain(12));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* root = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    root->addLayout(lists, 1);
    lists->addWidget(new QLabel(QStringLiteral("表示する項目")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("選択可能な項目")), 0, 2);
    lstSelect = new QListWidget;
    lstAvailable = new QListWidget;
    // Both lists send their keys through eventFilter, which handles Enter and Delete.
    for (QListWidget* w : {lstSelect, lstAvailable}) {
        w->setSelectionMode(QAbstractItemView::ExtendedSelection);
        w->installEventFilter(this);
    }
    lists->addWidget(lstSelect, 1, 0);
    lists->addWidget(lstAvailable, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    auto* tools = new QVBoxLayout;
    tools->addStretch();
    const std::tuple<const char*, int, void (TfrmFieldList::*)()> buttons[] = {
        {"全て追加", 31, &TfrmFieldList::addAll},
        {"追加", 32, &TfrmFieldList::addSelected},
        {"削除", 33, &TfrmFieldList::removeSelected},
        {"全て削除", 34, &TfrmFieldList::removeAll},
    };
    for (const auto& [text, image, slot] : buttons) {
        auto* b = new QToolButton;
        b->setIcon(imgMain(image));
        b->setToolTip(QString::fromUtf8(text));
        tools->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
    }
    tools->addStretch();
    lists->addLayout(tools, 1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnSelect = new QPushButton(QStringLiteral("選択(&S)"));
    btnClose = new QPushButton(QStringLiteral("閉じる(&X)"));
    row->addWidget(btnSelect);
    row->addWidget(btnClose);
    row->addStretch();
    root->addLayout(row);
    // With nothing chosen the button does nothing, so a confirmed dialog holds at least one
    // column.
    connect(btnSelect, &QPushButton::clicked, this, [this] {
        if (lstSelect->count() > 0)
            accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstAvailable, &QListWidget::itemDoubleClicked, this, [this] { addSelected(); });
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, [this] { removeSelected(); });

    // The caller's list may hold a name plain or in double quotes; either form counts as chosen.
    // Rows follow the order of columns, not of fieldList: columns a, b, c with fieldList c, a give
    // a, c on the left and b on the right.
    for (const QString& c : columns)
        (fieldList.contains(c) || fieldList.contains(DoubleQuoteName(c)) ? lstSelect : lstAvailable)->addItem(c);
    // When every column was already chosen, the dialog starts the other way round, with all of
    // them available and none chosen, so the user picks from scratch.
    if (lstAvailable->count() == 0) {
        lstSelect->clear();
        lstAvailable->addItems(columns);
    }
    // Must come before loadGeometry, which falls back to the current width and height when none
    // are stored.
    resize(480, 360);
    loadGeometry();
}

TfrmFieldList::~TfrmFieldList() = default;

// fieldList goes in as the present choice and comes out as the new one; after a cancel it is
// unchanged.
void TfrmFieldList::ShowWindow(IConnectionWindow* owner, const QString& database, QStringList& fieldList,
                               const QString& tableName, const QString& schema)
{
    if (!owner)
        return;
    const QString caption = QStringLiteral("項目一覧 - ") + schema + u'.' + tableName + QStringLiteral(" @ ") + owner->Server() + u'.' + database;
    QWidget* client = owner->connectionWidget();
    TfrmFieldList dlg(caption, ReadTableColumns(owner, database, schema, tableName), fieldList, client);
    if (client) {
        // At the connection window's client origin, one caption height to the right.
        const QPoint origin = client->mapToGlobal(QPoint(0, 0));
        dlg.m_place = QPoint(origin.x() + dlg.style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
    }
    const bool chosen = dlg.exec() == QDialog::Accepted;
    dlg.saveGeometry();
    if (chosen && dlg.lstSelect->count() > 0)
        fieldList = dlg.chosen();
}

void TfrmFieldList::showEvent(QShowEvent* e)
{
    // The place asked for, moved back onto the screen where the window's size (known only now)
    // would cut it there.
    if (m_place && !(windowState() & Qt::WindowMaximized)) {
        PlaceOnScreen(this, *m_place);
        // Cleared once used, so a later show event doesn't pull the window back from where the
        // user moved it.
        m_place.reset();
    }
    QDialog::showEvent(e);
}

// Top to bottom, which is the order the caller receives.
QStringList TfrmFieldList::chosen() const
{
    QStringList out;
    for (int i = 0; i < lstSelect->count(); ++i)
        out << lstSelect->item(i)->text();
    return out;
}

QStringList TfrmFieldList::available() const
{
    QStringList out;
    for (int i = 0; i < lstAvailable->count(); ++i)
        out << lstAvailable->item(i)->text();
    return out;
}

namespace {
// Moved rows are appended in their list order, so the order of moving decides the order of the
// chosen columns. The index advances only past a row that stays, since taking a row shifts the
// next one into its place: with a and b selected in a, b, c, both are taken at index 0, then c is
// passed.
void moveItems(QListWidget* from, QListWidget* to, bool all)
{
    for (int i = 0; i < from->count();) {
        if (all || from->item(i)->isSelected())
            to->addItem(from->takeItem(i)->text());
        else
            ++i;
    }
}
} // namespace

void TfrmFieldList::addSelected() { moveItems(lstAvailable, lstSelect, false); }
void TfrmFieldList::removeSelected() { moveItems(lstSelect, lstAvailable, false); }
void TfrmFieldList::addAll() { moveItems(lstAvailable, lstSelect, true); }
void TfrmFieldList::removeAll() { moveItems(lstSelect, lstAvailable, true); }

bool TfrmFieldList::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (watched == lstAvailable && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            addSelected();
            // The key is consumed here; otherwise Enter would go on to the dialog, where it can
            // press a default button.
            return true;
        }
        if (watched == lstSelect && key == Qt::Key_Delete) {
            removeSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmFieldList::loadGeometry()
{
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsRootKey + QStringLiteral("\\GUI\\FIELDLIST"), true))
        return;
    const int state = reg.GetInteger(QStringLiteral("WindowState"), 0);
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // A missing width or height keeps the size set by the constructor.
        const int w = reg.GetInteger(QStringLiteral("Width"), width());
        const int h = reg.GetInteger(QStringLiteral("Height"), height());
        resize(w, h);
    }
}

void TfrmFieldList::saveGeometry()
{
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsRootKey + QStringLiteral("\\GUI\\FIELDLIST"), true))
        return;
    // This runs before the chosen columns are handed back, so an exception leaving here would lose
    // the user's choice.
    try {
        const bool maximised = windowState() & Qt::WindowMaximized;
        reg.WriteInteger(QStringLiteral("WindowState"), maximised ? 2 : 0);
        // The size of a maximised window is not stored, so the last normal one survives: after 600
        // by 400, closing maximised changes only WindowState to 2.
        if (!maximised) {
            reg.WriteInteger(QStringLiteral("Width"), width());
            reg.WriteInteger(QStringLiteral("Height"), height());
        }
    } catch (const std::exception& e) {
        // Only the window's size is lost; the settings store reports its own write failures.
        DropError("picker.saveSize", e);
    }
}

} // namespace qv
