/*
 * Builds and runs a stay-on-top browser that belongs to one connection window: two combos choose a
 * database and a schema, the left list shows that schema's objects and the right list the columns
 * of the selected ones. Control flows one way: ShowWindow fills the combos, LoadObjects reads the
 * objects for them, and lstTableClick reads keys and columns for the selection. The copy commands
 * work on the items already listed, whose data roles keep object and column names apart. One query
 * object serves the catalog reads, and m_focus remembers the list a copy refers to while the
 * keyboard focus is elsewhere. The slots that read or copy run through Guard, so an error ends in
 * a message.
 */
#include "tools/field/field_window.h"

#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/ui_helpers.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "sqltext/sql_formatter.h"
#include "services/window_room.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "tools/field/field_text.h"
#include "tools/tool_ui.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

using namespace field;

namespace {
const QString FieldSettingsKey = SettingsRootKey + QStringLiteral("\\GUI\\FIELD");
// The object type kept with an item of the object list; lstTableClick compares it with Synonym to
// decide whether the base object has to be looked up first.
enum { RoleType = Qt::UserRole + 1 };
// A listed column's object and column names, apart (the caption joins them with a ".").
enum { RoleObject = Qt::UserRole + 2, RoleColumn = Qt::UserRole + 3 };

// Runs a slot's body so that no exception leaves it, since Qt does not support exceptions passing
// through its signal delivery. EAbort ends the action silently; anything else goes to
// HandleException.
void Guard(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EAbort&) {
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// Selects the entry `index`, else the fallback's entry, adding the fallback when it is missing.
void SelectOrAdd(QComboBox* combo, int index, const QString& fallback)
{
    // findText gives -1 for a missing text, so callers can pass its result straight in. When the
    // fallback is not listed either it is appended and taken: with three entries before, the new
    // one has index 3.
    if (index < 0)
        index = int(combo->findText(fallback));
    if (index < 0) {
        combo->addItem(fallback);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}
} // namespace

std::function<bool(const QString&, const QString&, QString&)>& TfrmField::Input()
{
    // A function-local static returned by reference: assigning to Input() changes what later calls
    // of AskAliases use, for the browsers of all connection windows.
    static std::function<bool(const QString&, const QString&, QString&)> hook;
    return hook;
}

TfrmField* TfrmField::FieldWindow(TfrmObject* owner)
{
    // Searches by type among the direct children, so the parent link itself records whether a
    // connection window has a browser already.
    return owner ? owner->findChild<TfrmField*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Qt::Window makes this a top-level window although it has a parent, and the parent still deletes
// it. The order of the Build calls counts: BuildCommandBar needs the menu and the copy action from
// BuildCommands, and the layout needs the splitter from BuildLists. LoadSettings comes last
// because it overrides the sizes set here.
TfrmField::TfrmField(TfrmObject* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), FOwner(owner)
{
    setObjectName(QStringLiteral("frmField"));
    setWindowTitle(QStringLiteral("表・列 - ") + owner->GetConnectInfo(QString(), QString(), true));
    setWindowIcon(imgMain(12));
    qry = new db::Query(this);
    qry->SetConnection(owner->session()->dmSQLServer->Connection);
    qry->SetKeepsSessionDatabase(true); // its catalog reads are the program's own

    BuildCommands();
    QToolBar* tolCmd = BuildCommandBar();
    QToolBar* tolOption = BuildKindBar(owner->DBVer());
    QWidget* names = BuildNamePanel(owner->IsAzure());
    BuildLists();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(tolCmd);
    top->addStretch(1);
    top->addWidget(tolOption);
    layout->addLayout(top);
    layout->addWidget(names);
    layout->addWidget(splField, 1);
    resize(460, 420);
    splField->setSizes({170, 290});
    LoadSettings();
}

void TfrmField::BuildCommands()
{
    mnuCopy = new QAction(imgMain(21), QStringLiteral("コピー(&C)"), this);
    // The copy key is taken from the main window's copy action as it stands when the browser is
    // built. Without a main window or without that action the command simply has no shortcut.
    if (IMainWindow* main = MainWindow())
        if (QAction* copy = main->action(QStringLiteral("actEditCopy")))
            mnuCopy->setShortcut(copy->shortcut());
    // The shortcut acts while the focus is in this window or one of its children. Qt judges that
    // by the widgets the action was added to, hence the addAction that follows.
    mnuCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(mnuCopy);
    mnuCopySelect = new QAction(QStringLiteral("SELECT文生成"), this);
    mnuCopyInsert = new QAction(QStringLiteral("INSERT文生成"), this);
    mnuCopyUpdate = new QAction(QStringLiteral("UPDATE文生成"), this);
    popField = new QMenu(this);
    popField->addAction(mnuCopy);
    popField->addSeparator();
    popField->addActions({mnuCopySelect, mnuCopyInsert, mnuCopyUpdate});
    connect(mnuCopy, &QAction::triggered, this, [this] { Guard([this] { mnuCopyClick(); }); });
    connect(mnuCopySelect, &QAction::triggered, this, [this] { Guard([this] { mnuCopySelectClick(); }); });
    connect(mnuCopyInsert, &QAction::triggered, this, [this] { Guard([this] { mnuCopyInsertClick(); }); });
    connect(mnuCopyUpdate, &QAction::triggered, this, [this] { Guard([this] { mnuCopyUpdateClick(); }); });
}

QToolBar* TfrmField::BuildCommandBar()
{
    auto* tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCopy = new QToolButton(tolCmd);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setText(QStringLiteral("コピー(&C)"));
    btnCopy->setIcon(imgMain(21));
    btnCopy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
    btnCopy->setMenu(popField);
    // The button takes no keyboard focus, so a click leaves it on the list, and mnuCopyClick can
    // still see whether object names or column references are wanted.
    btnCopy->setFocusPolicy(Qt::NoFocus);
    connect(btnCopy, &QToolButton::clicked, mnuCopy, &QAction::trigger);
    tolCmd->addWidget(btnCopy);
    btnExit = new QToolButton(tolCmd);
    btnExit->setText(QStringLiteral("終了(&X)"));
    btnExit->setIcon(imgMain(42));
    btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(btnExit, &QToolButton::clicked, this, &QWidget::close);
    tolCmd->addWidget(btnExit);
    return tolCmd;
}

QToolBar* TfrmField::BuildKindBar(int version)
{
    auto* tolOption = new QToolBar(this);
    const auto kind = [tolOption](int image, const QString& hint) {
        auto* b = new QToolButton(tolOption);
        b->setIcon(imgMain(image));
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setChecked(true);
        b->setAutoRaise(true);
        tolOption->addWidget(b);
        return b;
    };
    btnTable = kind(ObjType::Table, QStringLiteral("テーブル表示"));
    btnView = kind(ObjType::View, QStringLiteral("ビュー表示"));
    btnSynonym = kind(ObjType::Synonym, QStringLiteral("シノニム表示"));
    // Unchecking keeps synonyms out of the kinds that LoadObjects asks for. The tool bar wraps
    // each widget in an action, so that action is hidden too; last() is the synonym's because its
    // button was added last.
    if (version < 9) {
        btnSynonym->setChecked(false);
        btnSynonym->hide();
        tolOption->actions().last()->setVisible(false);
    }
    for (QToolButton* b : {btnTable, btnView, btnSynonym})
        connect(b, &QToolButton::clicked, this, [this, b] { Guard([this, b] { chkButtonClick(b); }); });
    return tolOption;
}

QWidget* TfrmField::BuildNamePanel(bool azure)
{
    cmbDatabase = new QComboBox(this);
    cmbDatabase->setMaxVisibleItems(20);
    // Azure SQL Database does not let a session switch to another database, so the combo shows the
    // current one but cannot be changed.
    cmbDatabase->setEnabled(!azure);
    cmbOwner = new QComboBox(this);
    cmbOwner->setMaxVisibleItems(20);
    // activated comes from the user's choice and not from filling the combo by code. nullptr tells
    // chkButtonClick that no kind button was pressed, which leaves just the reload.
    connect(cmbDatabase, &QComboBox::activated, this, [this] { Guard([this] { chkButtonClick(nullptr); }); });
    connect(cmbOwner, &QComboBox::activated, this, [this] { Guard([this] { chkButtonClick(nullptr); }); });

    auto* names = new QWidget(this);
    auto* nl = new QGridLayout(names);
    nl->setContentsMargins(4, 2, 4, 2);
    nl->addWidget(new QLabel(QStringLiteral("データベース"), names), 0, 0);
    nl->addWidget(cmbDatabase, 0, 1);
    nl->addWidget(new QLabel(QStringLiteral("所有者"), names), 1, 0);
    nl->addWidget(cmbOwner, 1, 1);
    nl->setColumnStretch(1, 1);
    return names;
}

void TfrmField::BuildLists()
{
    lstTable = new QListWidget(this);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list sorts by text, so a row number says nothing about the order of the query and may
    // change when items are added.
    lstTable->setSortingEnabled(true);
    lstTable->setContextMenuPolicy(Qt::CustomContextMenu);
    lstColumn = new QTreeWidget(this);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->setColumnCount(3);
    lstColumn->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("型"), QString()});
    // The third column is never seen: it carries a text for the window's tool tip, which follows
    // the current column whenever the selection changes.
    lstColumn->setColumnHidden(2, true);
    lstColumn->setColumnWidth(0, 111);
    lstColumn->setColumnWidth(1, 112);
    lstColumn->setRootIsDecorated(false);
    lstColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QWidget* list : {static_cast<QWidget*>(lstTable), static_cast<QWidget*>(lstColumn)}) {
        connect(static_cast<QAbstractItemView*>(list), &QWidget::customContextMenuRequested, this, [this, list] {
            // The list under the pointer is noted before the menu opens, because mnuCopyClick
            // falls back to m_focus when neither list has the focus at that moment.
            m_focus = list;
            popField->exec(QCursor::pos());
        });
        list->installEventFilter(this);
    }
    connect(lstTable, &QListWidget::itemSelectionChanged, this, [this] { Guard([this] { lstTableClick(); }); });
    connect(lstColumn, &QTreeWidget::itemSelectionChanged, this, [this] {
        QTreeWidgetItem* item = lstColumn->currentItem();
        setToolTip(item ? item->text(2) : QString());
    });

    txtFindTable = new QLineEdit(this);
    txtFindColumn = new QLineEdit(this);
    txtFindTable->setPlaceholderText(QStringLiteral("検索"));
    txtFindColumn->setPlaceholderText(QStringLiteral("検索"));
    // Typing in a search box changes nothing; Enter reads again from the server. The left box
    // reloads the objects, the right one reads the columns of the present selection anew.
    connect(txtFindTable, &QLineEdit::returnPressed, this, [this] { Guard([this] { LoadObjects(); }); });
    connect(txtFindColumn, &QLineEdit::returnPressed, this, [this] { Guard([this] { lstTableClick(); }); });

    splField = new QSplitter(Qt::Horizontal, this);
    splField->addWidget(HeadedPanel(txtFindTable, lstTable));
    splField->addWidget(HeadedPanel(txtFindColumn, lstColumn));
    splField->setChildrenCollapsible(false);
    splField->setStretchFactor(1, 1);
}

TfrmField::~TfrmField()
{
    // Closing merely hides the window, so its layout is saved here, when the connection window
    // deletes it. The child widgets still exist at this point: the base class destructor deletes
    // them afterwards.
    SaveSettings();
}

void TfrmField::LoadSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(FieldSettingsKey, true))
        return;
    const int state = reg.GetInteger(QStringLiteral("WindowState"), 0);
    // 2 stands for a maximized window, as SaveSettings writes it. The stored size is not applied
    // then.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
        PlaceAtPointer(this); // whole on the screen, however low or far right the pointer is
    }
    const int tableWidth = reg.GetInteger(QStringLiteral("TableWidth"), 170);
    // Each pane asks for at least 30 pixels, so a stored width larger than the window cannot make
    // the second size negative: width 460 and a stored 600 give 600 and 30, which the splitter
    // scales down to the room it has.
    splField->setSizes({std::max(tableWidth, 30), std::max(width() - tableWidth, 30)});
}

void TfrmField::SaveSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(FieldSettingsKey, true))
        return;
    const bool maximized = windowState() & Qt::WindowMaximized;
    reg.WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
    // A maximized or minimized window leaves the stored size alone, because its present one says
    // nothing about the normal size.
    if (!maximized && !(windowState() & Qt::WindowMinimized)) {
        reg.WriteInteger(QStringLiteral("Left"), x());
        reg.WriteInteger(QStringLiteral("Top"), y());
        reg.WriteInteger(QStringLiteral("Width"), width());
        reg.WriteInteger(QStringLiteral("Height"), height());
    }
    reg.WriteInteger(QStringLiteral("TableWidth"), splField->sizes().value(0));
}

// Finds or makes the browser, fills both combos, loads the objects and selects the wanted one. The
// steps build on each other: the schemas are read for the database chosen just before, and
// LoadObjects reads both combos. The wanted schema is looked up only if the wanted database was
// found, since a schema of the same name in another database is not the one meant.
TfrmField* TfrmField::ShowWindow(TfrmObject* owner, const QString& database, const QString& table, const QString& schema)
{
    if (!owner)
        return nullptr;
    WaitCursor cursor;
    TfrmField* w = FieldWindow(owner);
    if (!w)
        w = new TfrmField(owner);
    {
        // Both combos stay silent while they are cleared and refilled, so nothing reacts to a
        // momentary entry; the objects are read once, after this block.
        const QSignalBlocker b1(w->cmbDatabase), b2(w->cmbOwner);
        QStringList databases, schemas;
        w->cmbDatabase->clear();
        w->cmbOwner->clear();
        try {
            owner->GetDatabase(databases);
        } catch (const Exception&) {
            // The browser still opens on the connection's database; the user sees why the list is short.
            HandleException(std::current_exception());
        }
        w->cmbDatabase->addItems(databases);
        SelectOrAdd(w->cmbDatabase, int(w->cmbDatabase->findText(database)), owner->DataBase());
        try {
            owner->session()->GetUser(schemas, w->cmbDatabase->currentText(), false);
        } catch (const Exception&) {
            HandleException(std::current_exception());
        }
        w->cmbOwner->addItems(schemas);
        // A database or schema that is not there: the connection's database and default schema.
        SelectOrAdd(w->cmbOwner, w->cmbDatabase->currentText() == database ? int(w->cmbOwner->findText(schema)) : -1,
                    owner->GetCurrentSchema());
    }
    // This call has no Guard around it: an error while reading the objects goes on to the caller
    // of ShowWindow.
    w->LoadObjects();
    if (!table.isEmpty())
        for (int i = 0; i < w->lstTable->count(); ++i)
            if (w->lstTable->item(i)->text() == table)
                w->lstTable->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    w->show();
    w->raise();
    w->lstTable->setFocus();
    w->m_focus = w->lstTable;
    // The current item can be current without being selected, and setting a selection that already
    // stands sends no signal. Selecting it and calling lstTableClick directly makes the column
    // list match in both cases.
    if (w->lstTable->count() > 0 && w->lstTable->currentItem()) {
        w->lstTable->currentItem()->setSelected(true);
        w->lstTableClick();
    }
    return w;
}

QList<QStringList> TfrmField::Rows(const QString& sql, const QStringList& params)
{
    // The rows come back as a complete list of texts, so the one query object is free again for
    // the next of the up to three reads lstTableClick makes per object.
    return tools::OpenTextRows(*qry, sql, params);
}

void TfrmField::LoadObjects()
{
    WaitCursor cursor;
    // Without the blocker, clearing the list would report a changed selection and start
    // lstTableClick in the middle of the reload.
    const QSignalBlocker block(lstTable);
    lstTable->clear();
    lstColumn->clear();
    const QString kinds = KindList(btnTable->isChecked(), btnView->isChecked(), btnSynonym->isChecked(), FOwner->DBVer());
    const QString filter = txtFindTable->text().trimmed();
    const QList<QStringList> rows =
        Rows(TableSql(cmbDatabase->currentText(), kinds, FOwner->DBVer(), FOwner->IsAzure()), {cmbOwner->currentText()});
    for (const QStringList& row : rows) {
        const QString name = row.value(0);
        // The filter is applied here and not in the SQL, as a case-sensitive part of the name:
        // "Ord" keeps "Orders" and drops "orders".
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseSensitive))
            continue;
        const int type = XTypeToObjectType(row.value(1));
        auto* item = new QListWidgetItem(imgMain(type), name, lstTable);
        item->setData(RoleType, type);
    }
}

void TfrmField::chkButtonClick(QToolButton* clicked)
{
    // One kind at least stays checked: when the user unchecks the last one it is switched on
    // again, so KindList is not asked for an empty set.
    if (clicked && !btnTable->isChecked() && !btnView->isChecked() && !btnSynonym->isChecked())
        clicked->setChecked(true);
    LoadObjects();
}

QStringList TfrmField::SelectedObjects() const
{
    // Walks the rows instead of taking selectedItems(), so the names come in list order.
    // AskAliases builds its aliases in this same order, and SelectText pairs the two by position.
    QStringList out;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            out << lstTable->item(i)->text();
    return out;
}

QStringList TfrmField::SelectedColumnNames() const
{
    QStringList out;
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
        if (lstColumn->topLevelItem(i)->isSelected())
            out << lstColumn->topLevelItem(i)->data(0, RoleColumn).toString();
    return out;
}

// Rebuilds the column list for the selected objects, one after another: a synonym is resolved to
// its base object, then the key columns and the columns are read. With nothing selected the
// columns shown before stay.
void TfrmField::lstTableClick()
{
    QList<QListWidgetItem*> selected;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            selected << lstTable->item(i);
    if (selected.isEmpty())
        return;
    WaitCursor cursor;
    lstColumn->setUpdatesEnabled(false);
    lstColumn->clear();
    // Switches painting on again however the function is left, also when a catalog read throws in
    // the loop below.
    struct Restore {
        QTreeWidget* t;
        ~Restore() { t->setUpdatesEnabled(true); }
    } restore{lstColumn};
    const QString database = cmbDatabase->currentText();
    const QString schema = cmbOwner->currentText();
    const QString filter = txtFindColumn->text().trimmed();
    for (QListWidgetItem* item : selected) {
        QString ownerName = schema, name = item->text();
        if (item->data(RoleType).toInt() == ObjType::Synonym) {
            // The base object's owner and name replace the synonym's for the two reads that
            // follow. The listed name stays in the caption and in RoleObject, so copied texts
            // still refer to the synonym. If no base is found, the reads go on with the synonym's
            // own name.
            const QList<QStringList> base = Rows(SynonymSql(database), {schema, name});
            if (!base.isEmpty()) {
                ownerName = base.first().value(0);
                name = base.first().value(1);
            }
        }
        QStringList keys;
        for (const QStringList& row : Rows(KeySql(database, FOwner->IsAzure()), {ownerName, name}))
            keys << row.value(0);
        for (const QStringList& row : Rows(ColumnSql(database, FOwner->DBVer(), FOwner->IsAzure()), {ownerName, name})) {
            const QString column = row.value(0);
            if (!filter.isEmpty() && !column.contains(filter, Qt::CaseSensitive))
                continue;
            // With several objects selected the caption becomes "Orders.Id"; the plain names go
            // into the two roles below for the copy commands.
            const QString caption = selected.size() > 1 ? item->text() + QLatin1Char('.') + column : column;
            auto* c = new QTreeWidgetItem(lstColumn, {caption, TypeText(row.value(1), row.value(5), row.value(3),
                                                                        row.value(4), FOwner->DBVer()),
                                                      row.value(6)});
            c->setData(0, RoleObject, item->text());
            c->setData(0, RoleColumn, column);
            for (const QString& k : keys)
                if (k.compare(column, Qt::CaseInsensitive) == 0)
                    c->setIcon(0, imgMain(ObjType::Index));
        }
    }
    // INSERT and UPDATE name one table, so they are offered for a single object; SELECT stays
    // available for several.
    mnuCopyInsert->setEnabled(selected.size() == 1);
    mnuCopyUpdate->setEnabled(selected.size() == 1);
}

bool TfrmField::AskAliases(QMap<QString, QString>& aliases, QStringList& order)
{
    // The result has one alias per selected object, in list order. One object gives a single empty
    // alias and leaves the map empty; no object gives an empty order and still counts as answered.
    // For several, each question starts from the object's own name, and one cancelled question
    // ends the whole copy.
    const QStringList objects = SelectedObjects();
    order.clear();
    if (objects.size() <= 1) {
        // One object needs no alias: its columns go out unqualified.
        if (!objects.isEmpty())
            order << QString();
        return true;
    }
    for (const QString& o : objects) {
        QString value = o;
        const QString caption = QStringLiteral("別名の指定");
        const QString prompt = o + QStringLiteral(" の別名を指定して下さい。");
        if (!tools::InputText(this, Input(), caption, prompt, value))
            return false;
        value = TrimWhiteSpace(value);
        aliases.insert(o, value);
        order << value;
    }
    return true;
}

bool TfrmField::AskColumnRefs(QStringList& order, QStringList& refs)
{
    QMap<QString, QString> aliases;
    if (!AskAliases(aliases, order))
        return false;
    // The references follow the column list, which groups the columns by object. No selected
    // column gives an empty list, which SelectText writes as "*".
    refs.clear();
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* c = lstColumn->topLevelItem(i); c->isSelected())
            refs << ColumnReference(c->data(0, RoleObject).toString(), c->data(0, RoleColumn).toString(), aliases);
    return true;
}

void TfrmField::mnuCopyClick()
{
    // From the menu or the button the focus may be on neither list; the list that had it last then
    // decides. Object names are copied quoted, columns as references with their aliases, both
    // joined by commas.
    QWidget* focus = QApplication::focusWidget();
    if (focus != lstTable && focus != lstColumn)
        focus = m_focus;
    if (focus == lstTable) {
        QStringList names;
        for (const QString& o : SelectedObjects())
            names << QuoteIdentifier(o);
        QApplication::clipboard()->setText(names.join(QLatin1Char(',')));
    } else if (focus == lstColumn) {
        QStringList order, refs;
        if (!AskColumnRefs(order, refs))
            return;
        QApplication::clipboard()->setText(refs.join(QLatin1Char(',')));
    }
}

void TfrmField::mnuCopySelectClick()
{
    const QStringList objects = SelectedObjects();
    if (objects.isEmpty())
        return;
    QStringList order, refs;
    if (!AskColumnRefs(order, refs))
        return;
    QApplication::clipboard()->setText(FormatSQLText(SelectText(objects, order, refs), FormatOption));
}

void TfrmField::mnuCopyInsertClick()
{
    // Without exactly one selected object there is no single table to name, and the clipboard
    // stays as it was.
    if (SelectedObjects().size() != 1 || !lstTable->currentItem())
        return;
    const QString table = TargetTable(cmbOwner->currentText(), lstTable->currentItem()->text(), FOwner->GetCurrentSchema());
    QApplication::clipboard()->setText(FormatSQLText(InsertText(table, SelectedColumnNames()), FormatOption));
}

void TfrmField::mnuCopyUpdateClick()
{
    if (SelectedObjects().size() != 1 || !lstTable->currentItem())
        return;
    const QString table = TargetTable(cmbOwner->currentText(), lstTable->currentItem()->text(), FOwner->GetCurrentSchema());
    QApplication::clipboard()->setText(FormatSQLText(UpdateText(table, SelectedColumnNames()), FormatOption));
}

void TfrmField::closeEvent(QCloseEvent* event)
{
    // Closing hides the browser; it lives as long as its connection window.
    event->ignore();
    // hide() takes the place of the ignored close, so ShowWindow later finds the same browser with
    // its search texts and kind buttons as they were left.
    hide();
}

bool TfrmField::event(QEvent* event)
{
    // A reload request reads the objects again with the present combos and filter; true ends the
    // handling of the message here.
    if (event->type() == messageEventType(WM_RELOAD)) {
        Guard([this] { LoadObjects(); });
        return true;
    }
    return QWidget::event(event);
}

bool TfrmField::eventFilter(QObject* watched, QEvent* event)
{
    // Notes the list that got the focus and lets the event go on; returning true would keep it
    // from the list.
    if (event->type() == QEvent::FocusIn && (watched == lstTable || watched == lstColumn))
        m_focus = static_cast<QWidget*>(watched);
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
