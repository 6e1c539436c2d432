/*
 * Lets the user choose where a table, index or constraint is stored, and turns that choice into a
 * clause of the owner's CREATE statement. The kind combo decides which page of the stack is shown,
 * and validation and clause building then go by the visible page. Init must come first, since it
 * fixes the object type and fills the kind combo; ShowDefine then loads an existing object. Save
 * has to follow a load for IsCreate to compare against the loaded values. Edits are passed on to
 * the owner through its modified flag.
 */
#include "tables/storage_frame.h"

#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvform.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/window_session.h"
#include "tables/storage_text.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_frame.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// When the definition window's MessageHook is set it receives the text and flags instead, and no
// message box opens.
int Warn(const QString& text)
{
    return TfrmDefine::MessageHook ? TfrmDefine::MessageHook(text, MB_OK | MB_ICONWARNING)
                                   : ShowMessageBox(text, MB_OK | MB_ICONWARNING);
}

} // namespace

TfraStorage::TfraStorage(TqvForm* owner, QWidget* parent) : QWidget(parent), FOwner(owner)
{
    setObjectName(QStringLiteral("fraStorage"));
    pnlStorageType = new QWidget(this);
    auto* top = new QHBoxLayout(pnlStorageType);
    top->setContentsMargins(8, 8, 8, 4);
    cmbStorageType = new TqvComboBox(pnlStorageType);
    cmbStorageType->setObjectName(QStringLiteral("cmbStorageType"));
    cmbStorageType->setEditable(false);
    auto* lblType = new QLabel(QStringLiteral("格納方法"), pnlStorageType);
    lblType->setBuddy(cmbStorageType);
    top->addWidget(lblType);
    top->addWidget(cmbStorageType, 1);
    top->addStretch(1);

    // The combos are editable so that a name can be typed without opening the list; with the
    // completer removed, Qt does not complete the typed text from the items.
    const auto combo = [](QWidget* parent, const char* name) {
        auto* c = new TqvDropDownCombo(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setCompleter(nullptr);
        c->setMaxVisibleItems(20);
        c->setMinimumContentsLength(20);
        return c;
    };
    pagStorage = new QStackedWidget(this);
    tabFileGroup = new QWidget(pagStorage);
    auto* fg = new QFormLayout(tabFileGroup);
    cmbFileGroup = combo(tabFileGroup, "cmbFileGroup");
    fg->addRow(QStringLiteral("ファイルグループ"), cmbFileGroup);

    tabTemporary = new QWidget(pagStorage);
    auto* tl = new QVBoxLayout(tabTemporary);
    grpOnCommit = new QGroupBox(QStringLiteral("使用方法"), tabTemporary);
    auto* gl = new QVBoxLayout(grpOnCommit);
    rdoLocal = new TqvRadioButton(QStringLiteral("作成したセッションのみ使用可能"), grpOnCommit);
    rdoGlobal = new TqvRadioButton(QStringLiteral("すべてのセッションで使用可能"), grpOnCommit);
    rdoLocal->setChecked(true);
    gl->addWidget(rdoLocal);
    gl->addWidget(rdoGlobal);
    tl->addWidget(grpOnCommit);
    tl->addStretch(1);

    tabPartition = new QWidget(pagStorage);
    auto* pl = new QFormLayout(tabPartition);
    cmbPartition = combo(tabPartition, "cmbPartition");
    cmbPartItem = combo(tabPartition, "cmbPartItem");
    pl->addRow(QStringLiteral("パーティション名"), cmbPartition);
    pl->addRow(QStringLiteral("パーティション列名"), cmbPartItem);

    pagStorage->addWidget(tabFileGroup);
    pagStorage->addWidget(tabTemporary);
    pagStorage->addWidget(tabPartition);
    pagStorage->setCurrentWidget(tabFileGroup);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlStorageType);
    layout->addWidget(pagStorage);
    layout->addStretch(1);

    // Connected only after the controls are built, so construction itself does not reach the
    // owner.
    connect(cmbStorageType, &QComboBox::currentTextChanged, this, [this] { cmbStorageTypeChange(); });
    // In an editable combo currentTextChanged fires for typing as well as for picking an item, so
    // every change of the text reaches Changed.
    for (QComboBox* c : {static_cast<QComboBox*>(cmbFileGroup), static_cast<QComboBox*>(cmbPartition),
                         static_cast<QComboBox*>(cmbPartItem)})
        connect(c, &QComboBox::currentTextChanged, this, [this] { Changed(); });
    // clicked fires for user action only, so the setChecked call in ShowDefine does not go through
    // Changed.
    connect(rdoLocal, &QRadioButton::clicked, this, [this] { Changed(); });
    connect(rdoGlobal, &QRadioButton::clicked, this, [this] { Changed(); });
    // The lists are read from the server on drop-down, not up front. The lambdas use the members
    // as they stand at that moment, so names set by a later Init or SetTableName apply.
    cmbFileGroup->OnDropDown = [this] {
        FillDropDown(cmbFileGroup, [this] {
            QStringList list;
            Session()->GetFileGroup(list, FDataBase);
            return list;
        });
    };
    cmbPartition->OnDropDown = [this] {
        FillDropDown(cmbPartition, [this] {
            QStringList list;
            GetPartition(list, FDataBase);
            return list;
        });
    };
    cmbPartItem->OnDropDown = [this] {
        FillDropDown(cmbPartItem, [this] {
            QStringList list;
            GetColumn(list, FDataBase, FSchema, FTableName);
            return list;
        });
    };
}

// The connection belongs to the form that owns the definition window, not to the definition window
// itself.
TObjectSession* TfraStorage::Session() const { return ConnectionSession(FOwner ? FOwner->OwnerForm() : nullptr); }

// Goes by text because the index shifts with the optional items: the partition entry is index 2
// for a table but 1 for an index.
int TfraStorage::StorageKind() const { return storage::KindOfText(cmbStorageType->currentText()); }

// Besides reacting to the user, this is called directly after the combo was changed with its
// signals blocked; without that call the visible page would no longer match the combo.
// Unrecognised kinds fall back to the file group page.
void TfraStorage::cmbStorageTypeChange()
{
    switch (StorageKind()) {
    case storage::Temporary: pagStorage->setCurrentWidget(tabTemporary); break;
    case storage::Partition: pagStorage->setCurrentWidget(tabPartition); break;
    default: pagStorage->setCurrentWidget(tabFileGroup); break;
    }
    Changed();
}

// Setting a combo text in ShowDefine comes through here too, so loading an object also calls
// SetModified(true) on the owner.
void TfraStorage::Changed()
{
    if (!FOwner)
        return;
    FOwner->SetModified(true);
    // 作成 on with the change, as for the fields of the definition page.
    if (auto* d = qobject_cast<TfrmDefine*>(FOwner))
        d->UpdateActions();
}

void TfraStorage::Init(const QString& database, const QString& schema, const QString& objectName,
                       const QString& tableName)
{
    FDataBase = database;
    FSchema = schema;
    FObjectName = objectName;
    // FObjType starts at -1, so a value of 0 or more means the kind items exist already. Later
    // calls refresh the database, schema and object names but leave FTableName alone; a changed
    // table name has to come through SetTableName.
    if (FObjType >= 0)
        return;
    FObjType = FOwner ? FOwner->ObjType() : 0;
    // Without an owner form the version counts as 99, so the partition item is offered.
    const int version = FOwner && FOwner->OwnerForm() ? FOwner->OwnerForm()->DBVer() : 99;
    {
        // Adding the first item changes the current text and would run the change handler in
        // mid-fill. The single call after the block switches the page once the list is complete.
        const QSignalBlocker block(cmbStorageType);
        cmbStorageType->clear();
        cmbStorageType->addItem(storage::StandardText);
        if (FObjType == storage::TableOwner) {
            cmbStorageType->addItem(storage::TemporaryText);
            // For a table the object is itself the table, so the tableName argument is ignored.
            FTableName = objectName;
        } else {
            FTableName = tableName;
        }
        if (version >= 9)
            cmbStorageType->addItem(storage::PartitionText);
        cmbStorageType->setCurrentIndex(0);
    }
    cmbStorageTypeChange();
}

// Settles the kind first, then reads only the details of that kind, and selects the matching item
// last. Needs the object type, names and kind items from Init as well as a live session. It takes
// no snapshot itself.
void TfraStorage::ShowDefine()
{
    WaitCursor cursor;
    TObjectSession* s = Session();
    const QString use = s->Use(FDataBase);
    cmbStorageType->setCurrentIndex(cmbStorageType->findText(storage::StandardText));
    storage::Kind kind = storage::Standard;
    const int version = s->DBVer;
    // A table in tempdb is taken as temporary by its database alone, without a query. The prefix
    // picks the scope: "##work" selects the global button, "#work" the local one.
    if (FObjType == storage::TableOwner && FDataBase.compare(QStringLiteral("tempdb"), Qt::CaseInsensitive) == 0) {
        kind = storage::Temporary;
        (FObjectName.startsWith(QStringLiteral("##")) ? rdoGlobal : rdoLocal)->setChecked(true);
    } else if (version >= 9) {
        db::Query* q = s->OpenSQL(use + storage::DataSpaceTypeSql(FObjType), {FSchema, FObjectName});
        // With no row the type is empty and the kind stays Standard, so the file group is read
        // below.
        const QString type = q->Eof() ? QString() : q->Fields().at(0)->AsString().trimmed();
        q->Close();
        if (type == QStringLiteral("PS"))
            kind = storage::Partition;
    }
    if (kind == storage::Standard) {
        QStringList params{FSchema, FObjectName};
        // The index query takes four positional parameters: schema and index name, then schema and
        // table name. The other owners pass only the first two.
        if (FObjType == storage::IndexOwner)
            params << FSchema << FTableName;
        const QStringList groups = db::ColumnTexts(s->OpenSQL(use + storage::FileGroupSql(FObjType, version), params), 0);
        // value(0) yields an empty string when no row came back, which clears the combo; Check
        // would then refuse the page until a file group is entered.
        cmbFileGroup->setEditText(groups.value(0));
    } else if (kind == storage::Partition) {
        db::Query* q = s->OpenSQL(use + storage::PartitionSql(FObjType), {FSchema, FObjectName});
        // When no row is found, both combos keep the text they had before.
        if (!q->Eof()) {
            cmbPartition->setEditText(q->Fields().at(0)->AsString());
            cmbPartItem->setEditText(q->Fields().at(1)->AsString());
        }
        q->Close();
    }
    const QString text = kind == storage::Temporary ? storage::TemporaryText
                         : kind == storage::Partition ? storage::PartitionText
                                                      : storage::StandardText;
    {
        // The signal is blocked because it would not fire anyway when the item stays the same; the
        // explicit call below covers both cases and runs the handler just once.
        const QSignalBlocker block(cmbStorageType);
        cmbStorageType->setCurrentIndex(cmbStorageType->findText(text));
    }
    cmbStorageTypeChange();
    // An existing temporary table cannot be switched to another kind. Loading an object of another
    // kind enables the combo again.
    cmbStorageType->setEnabled(kind != storage::Temporary);
}

// Only the visible page is tested, so empty fields on a hidden page do not block an apply, and the
// temporary page needs no test. Abort ends the check at the first missing value, so one warning is
// shown at a time and the focus must be set before it.
void TfraStorage::Check()
{
    if (pagStorage->currentWidget() == tabFileGroup && cmbFileGroup->IsNull()) {
        Warn(QStringLiteral("ファイルグループを指定して下さい。"));
        cmbFileGroup->setFocus();
        Abort();
    }
    if (pagStorage->currentWidget() == tabPartition) {
        if (cmbPartition->IsNull()) {
            Warn(QStringLiteral("パーティション名を指定して下さい。"));
            cmbPartition->setFocus();
            Abort();
        }
        if (cmbPartItem->IsNull()) {
            Warn(QStringLiteral("パーティション列名を指定して下さい。"));
            cmbPartItem->setFocus();
            Abort();
        }
    }
}

// Call this once the controls show the stored state, because later IsCreate answers are measured
// against it.
void TfraStorage::Save()
{
    cmbStorageType->Save();
    cmbFileGroup->Save();
    cmbPartition->Save();
    cmbPartItem->Save();
    rdoLocal->Save();
    rdoGlobal->Save();
}

// Hidden pages count as well: a partition name edited before switching back to the standard kind
// still reports a change.
bool TfraStorage::IsCreate() const
{
    return cmbStorageType->IsChanged() || cmbFileGroup->IsChanged() || cmbPartition->IsChanged() ||
           cmbPartItem->IsChanged() || rdoLocal->IsChanged() || rdoGlobal->IsChanged();
}

void TfraStorage::GetSourceCreate(QStringList& source) const
{
    // Without an owner, or in a mode other than smText, the option alone decides whether a clause
    // is written.
    if (!(FOwner && FOwner->SourceMode == smText) && !qvOption.ShowStorageSource)
        return;
    // The kind follows the visible page, the same basis as Check, so the validated fields are the
    // ones used. All three texts are handed over whatever the kind.
    storage::Kind kind = storage::Standard;
    if (pagStorage->currentWidget() == tabTemporary)
        kind = storage::Temporary;
    else if (pagStorage->currentWidget() == tabPartition)
        kind = storage::Partition;
    const QString clause =
        storage::Clause(kind, cmbFileGroup->currentText(), cmbPartition->currentText(), cmbPartItem->currentText());
    if (!clause.isEmpty())
        source << clause;
}

void TfraStorage::GetPartition(QStringList& list, const QString& database)
{
    WaitCursor cursor;
    TObjectSession* s = Session();
    // Use() supplies the database switch in front of the query, so the schemes come from the given
    // database. The caller's list is replaced, not extended.
    list = db::ColumnTexts(s->OpenSQL(s->Use(database) + storage::PartitionSchemeListSql), 0);
}

void TfraStorage::GetColumn(QStringList& list, const QString& database, const QString& owner,
                            const QString& tableName)
{
    WaitCursor cursor;
    TObjectSession* s = Session();
    // The parameters are positional, schema before table name. As in GetPartition, earlier
    // contents of the list are lost.
    list = db::ColumnTexts(s->OpenSQL(s->Use(database) + storage::ColumnListSql(), {owner, tableName}), 0);
}

} // namespace qv
