#include "objects/synonym_window.h"

#include "objects/object_name.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/kept_grants.h"
#include "connection/source_text.h"
#include "objects/object_pages.h"
#include "objects/source_renamed.h"
#include "platform/db/column_texts.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"

#include <QAction>
#include <QFormLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>

namespace qv {

namespace {
DefineKind SynonymKind()
{
    DefineKind k;
    k.windowClass = &TfrmSynonym::staticMetaObject;
    k.objType = ObjType::Synonym;
    k.word = QStringLiteral("SYNONYM");
    k.settingsKey = QStringLiteral("SYNONYM");
    k.menuTitle = QStringLiteral("SYNONYM(&O)");
    k.hasSchema = true;
    k.hasSource = true;
    return k;
}

QString Prefix(const QString& name) { return QuoteIdentifier(TypedName(name)) + QLatin1Char('.'); }

// Fills a drop-down list; a failing read leaves the list as it was.
void FillQuietly(TqvComboBox* combo, const std::function<void(QStringList&)>& read)
{
    QStringList list;
    try {
        read(list);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A drop-down is a help for typing: the list stays as it was and the name can be typed.
        DropError("synonym: drop-down list", e);
        return;
    }
    combo->clear();
    combo->addItems(list);
}
} // namespace

TfrmSynonym::TfrmSynonym(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                         TOpenMode mode, const QString& tableDatabase, const QString& tableSchema,
                         const QString& tableName, const QString& objectType)
    : TfrmSynonym(owner, database, schema, objectName, mode, false)
{
    {
        // The given parts of the base object replace the ones shown.
        synonym::BaseObject base = Base();
        if (!tableDatabase.isEmpty())
            base.database = tableDatabase;
        if (!tableSchema.isEmpty())
            base.schema = tableSchema;
        if (!tableName.isEmpty())
            base.name = tableName;
        if (!objectType.isEmpty())
            base.type = objectType;
        const QSignalBlocker b1(cmbDatabaseList), b2(cmbTableOwner), b3(cmbType), b4(cmbTableName);
        m_filling = true;
        ShowBase(base);
        m_filling = false;
    }
    if (IConnectionWindow* conn = OwnerForm(); conn && conn->IsAzure()) {
        // On Azure the base object lies in the synonym's own database.
        cmbDatabaseList->setEnabled(false);
        cmbDatabaseList->setEditText(Database());
    }
    // A pre-filled new synonym can be created at once.
    if (!tableName.trimmed().isEmpty())
        SetModified(true);
    actCompile->setEnabled(Modified() || SourcePageActive());
    UpdateOpen();
}

TfrmSynonym::TfrmSynonym(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                         TOpenMode mode, bool scriptMode)
    : TfrmDefine(owner, SynonymKind(), DefineArgs{database, schema, objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmSynonym"));
    BuildDefinePage();
    tabGrant = NewGrantPage(pagObject);
    pagObject->addTab(tabGrant, QStringLiteral("権限"));
    Start();
}

void TfrmSynonym::BuildDefinePage()
{
    actOpen = new QAction(imgMain(ObjType::Synonym), QStringLiteral("参照(&O)"), this);
    actOpen->setToolTip(QStringLiteral("シノニムの実態を表示します。"));
    actOpen->setStatusTip(actOpen->toolTip());
    connect(actOpen, &QAction::triggered, this, [this] { Guard([this] { actOpenExecute(); }); });
    tolCmd->insertAction(actRefresh, actOpen);
    if (QWidget* b = tolCmd->widgetForAction(actOpen))
        b->setMinimumWidth(78);
    mnuTool->clear();
    mnuTool->addActions({actCompile, actOpen, actDelete});

    auto* form = new QFormLayout(tabDefine);
    form->setContentsMargins(12, 12, 12, 12);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const auto combo = [this](const QString& name) {
        auto* c = new TqvDropDownCombo(tabDefine);
        c->setObjectName(name);
        c->setEditable(true);
        c->setMaxVisibleItems(20);
        c->setMinimumContentsLength(24);
        return c;
    };
    cmbDatabaseList = combo(QStringLiteral("cmbDatabaseList"));
    cmbTableOwner = combo(QStringLiteral("cmbTableOwner"));
    cmbType = new TqvComboBox(tabDefine);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->setEditable(true);
    cmbType->setMaxVisibleItems(20);
    cmbType->setMinimumContentsLength(12);
    cmbType->addItems(synonym::TypeItems());
    cmbType->setEditText(QString());
    cmbTableName = combo(QStringLiteral("cmbTableName"));
    form->addRow(QStringLiteral("データベース"), cmbDatabaseList);
    form->addRow(QStringLiteral("所有者"), cmbTableOwner);
    form->addRow(QStringLiteral("タイプ"), cmbType);
    form->addRow(QStringLiteral("オブジェクト"), cmbTableName);

    cmbDatabaseList->OnDropDown = [this] {
        FillDropDown(cmbDatabaseList, [this] {
            QStringList list;
            Session()->GetDatabase(list);
            return list;
        });
    };
    cmbTableOwner->OnDropDown = [this] {
        FillQuietly(cmbTableOwner, [this](QStringList& l) {
            Session()->GetUser(l, TypedName(cmbDatabaseList->currentText()), false);
        });
    };
    cmbTableName->OnDropDown = [this] {
        FillQuietly(cmbTableName, [this](QStringList& l) {
            Session()->GetObject(l, TypedName(cmbDatabaseList->currentText()), TypedName(cmbTableOwner->currentText()),
                                 cmbType->currentText().trimmed());
        });
    };
    cmbSchema->OnDropDown = [this] {
        FillQuietly(cmbSchema, [this](QStringList& l) { Session()->GetUser(l, Database(), false); });
    };
    connect(cmbType, &QComboBox::currentTextChanged, this, [this] {
        if (m_filling)
            return;
        // Another kind: the object chosen no longer fits.
        const QSignalBlocker block(cmbTableName);
        cmbTableName->clear();
        cmbTableName->setEditText(QString());
    });
    for (QComboBox* c : {static_cast<QComboBox*>(cmbDatabaseList), static_cast<QComboBox*>(cmbTableOwner),
                         static_cast<QComboBox*>(cmbType), static_cast<QComboBox*>(cmbTableName)}) {
        TrackChanges(c);
        connect(c, &QComboBox::currentTextChanged, this, [this] { UpdateOpen(); });
    }
}

QString TfrmSynonym::Database() const { return NameInWindow(*this, cmbDatabase->currentText()); }
QString TfrmSynonym::Schema() const { return NameInWindow(*this, cmbSchema->currentText()); }
QString TfrmSynonym::Name() const { return NameInWindow(*this, txtName->text()); }

QWidget* TfrmSynonym::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omSource: return tabSource;
    case omGrant: return tabGrant;
    default: return tabDefine;
    }
}

QList<QWidget*> TfrmSynonym::ExistingOnlyPages() { return {tabSource, tabGrant}; }

void TfrmSynonym::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    UpdateOpen();
}

void TfrmSynonym::UpdateOpen()
{
    // A base object on another server is not one this connection can open.
    if (actOpen)
        actOpen->setEnabled(!IsNew() && !Modified() && m_baseServer.isEmpty());
}

QStringList TfrmSynonym::BaseTypeCodes(const QString& database, const QString& owner, const QString& name)
{
    QStringList databases;
    Session()->GetDatabase(databases);
    if (!databases.contains(database))
        return {}; // a database the login cannot use: the user picks the type
    IConnectionWindow* conn = OwnerForm();
    return db::ColumnTexts(Session(), synonym::ObjectTypeQuery(database, conn && conn->IsAzure()), {owner, name});
}

synonym::BaseObject TfrmSynonym::Base() const
{
    return {m_baseServer, cmbDatabaseList->currentText(), cmbTableOwner->currentText(), cmbTableName->currentText(),
            cmbType->currentText()};
}

void TfrmSynonym::ShowBase(const synonym::BaseObject& base)
{
    m_baseServer = base.server;
    cmbDatabaseList->setEditText(base.database);
    cmbTableOwner->setEditText(base.schema);
    cmbTableName->setEditText(base.name);
    cmbType->setEditText(base.type);
}

void TfrmSynonym::ShowData(bool isDrop)
{
    WaitCursor cursor;
    {
        const FillScope fill(this, m_filling);
        if (!IsNew()) {
            const QList<QStringList> found = Session()->OpenRows(synonym::SynonymQuery(Database()), {Schema(), Name()});
            if (found.isEmpty()) {
                if (SourceMode == smShow)
                    Box(QStringLiteral("オブジェクトが見つからないか、参照できませんでした。"), MB_OK | MB_ICONERROR);
                Abort();
            }
            synonym::BaseObject base = synonym::SynonymFromCatalog(found.first(), Database());
            // The kind is looked up on this server only.
            if (base.server.isEmpty())
                base = synonym::SynonymFromCatalog(found.first(), Database(),
                                                   BaseTypeCodes(base.database, base.schema, base.name));
            ShowBase(base);
        }
        if (SourceMode == smShow && SourcePageActive())
            SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
        if (SourceMode == smShow && !IsNew() && pagObject->currentWidget() == tabGrant)
            ShowGrantPage(tabGrant, Database(), Schema(), Name());
    }
    UpdateOpen();
}

void TfrmSynonym::CheckDefinition()
{
    if (DefinePageActive() && cmbTableName->IsNull())
        Warn(QStringLiteral("オブジェクト名を入力して下さい。"), cmbTableName);
    if (cmbDatabaseList->IsNull())
        Warn(QStringLiteral("データベース名を入力して下さい。"), cmbDatabaseList);
    if (cmbTableOwner->IsNull())
        Warn(QStringLiteral("所有者を入力して下さい。"), cmbTableOwner);
}

QStringList TfrmSynonym::GetSourceCreate() const
{
    synonym::CreateInput in;
    in.switchDatabase = SwitchDatabase(Database());
    in.schemaPrefix = GetSchemaPrefix(Schema());
    in.name = Name();
    const synonym::BaseObject base = Base();
    const QString baseDatabase = TypedName(base.database);
    const QString baseOwner = TypedName(base.schema);
    if (!base.server.isEmpty()) {
        // A base object on another server keeps its server, and a four-part name needs every part.
        in.basePrefix = Prefix(base.server) + Prefix(baseDatabase) + Prefix(baseOwner);
    } else {
        in.basePrefix = GetDatabasePrefix(baseDatabase) + GetSchemaPrefixEx(baseOwner, Schema());
    }
    in.baseName = TypedName(base.name);
    return synonym::CreateText(in);
}

QStringList TfrmSynonym::GetSourceDrop() const
{
    return synonym::DropText(SwitchDatabase(Database()), Schema(), Name());
}

QStringList TfrmSynonym::GetDDL()
{
    if (pagObject->currentWidget() == tabGrant)
        return GrantPageSource(tabGrant);
    // An emptied editor drops nothing.
    if (SourcePageActive() && IsBlankScript(SourceLines()))
        return {};
    QStringList lines;
    QList<kept::Grant> keptGrants;
    QString owner;
    if (SourcePageActive())
        renamed::RefuseUnqualified(Schema(), Name(), SourceLines(), QLatin1String("SYNONYM"), QStringLiteral("シノニム"));
    // What the drop takes goes back onto the synonym as the script leaves it (its name may be another).
    const source::ModuleName after = NameAfterCompile();
    if (!IsNew()) {
        // Dropped and created again: its users keep their permissions, and an owner given with
        // ALTER AUTHORIZATION stays its owner.
        keptGrants = kept::ReadGrants(*Session(), Database(), Schema(), Name());
        owner = kept::ReadOwner(*Session(), Session()->DBVer, Database(), Schema(), Name());
        lines << GetSourceDrop();
    }
    if (SourcePageActive()) {
        lines << SourceLines();
        if (!lines.isEmpty() && lines.last().trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) != 0)
            lines << QStringLiteral("go");
    } else {
        lines << GetSourceCreate();
    }
    lines << kept::OwnerText(owner, after.schema, after.name) << kept::RegrantText(keptGrants, after.schema, after.name);
    if (IsNew())
        return lines;
    // Its extended properties, which the drop takes with it.
    const source::PropertyHolder holder{source::Holder::Synonym, Schema(), QString(), Name()};
    const source::PropertyHolder onto{source::Holder::Synonym, after.schema, QString(), after.name};
    return source::AppendBatch(
        lines, source::KeepProperties(*Session(), Database(), holder, onto, SourcePageActive() ? SourceLines() : QStringList()));
}

source::ModuleName TfrmSynonym::NameAfterCompile() const
{
    if (IsNew() || !SourcePageActive())
        return {Schema(), Name()};
    return source::NameAfterText(SourceLines().join(QLatin1Char('\n')), {Schema(), Name()}, {QLatin1String("SYNONYM")});
}

std::optional<TfrmDefine::AppliedNames> TfrmSynonym::NamesAfterApply() const
{
    return AppliedNames{{Schema(), Name()}, NameAfterCompile()};
}

QStringList TfrmSynonym::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

QString TfrmSynonym::DeleteStatement() { return synonym::DeleteStatement(Database(), Schema(), Name()); }

void TfrmSynonym::actOpenExecute()
{
    if (IsNew() || Modified())
        return;
    IConnectionWindow* conn = OwnerForm();
    if (!conn)
        return;
    const int type = GetObjectTypeCode(cmbType->currentText().trimmed());
    const QString database = TypedName(cmbDatabaseList->currentText());
    const QString owner = TypedName(cmbTableOwner->currentText());
    const QString name = TypedName(cmbTableName->currentText());
    QWidget* w = conn->OpenObject(type, database, owner, name, qvOption.OpenMode, false, 0, QString());
    if (IMainWindow* main = MainWindow()) {
        if (w)
            main->AddChildWindow(w);
        main->RecentObjectCheck(type, database, owner, name, QString());
    }
}

void TfrmSynonym::GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                            const QString& objectName, QIODevice& stream)
{
    std::unique_ptr<TfrmSynonym> w(
        new TfrmSynonym(owner ? owner->connectionWidget() : nullptr, database, schema, objectName, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void RegisterSynonymWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmSynonym", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmSynonym(owner, r.database, r.schema, r.name, r.mode, r.targetDatabase, r.targetSchema,
                           r.targetName, r.targetType);
    })
        .Opens({ObjType::Synonym})
        .Script<TfrmSynonym>({ObjType::Synonym})
        .Help("synonym", {11500});
}

QStringList TfrmSynonym::RecreateLeaveOut() const
{
    return TfrmDefine::RecreateLeaveOut() << QStringLiteral("synonym: base_object_name");
}

} // namespace qv
