/*
 * Shows a role's members, owned schemas and permissions in a window and turns the edited state
 * into T-SQL, or writes the role's script to a stream in script mode. The constructor builds the
 * controls and settles RoleMode, on which many later branches depend; ShowData then reads the role
 * and saves the grids as the baseline. Input gathers the controls into a role::TextInput, from
 * which the CREATE, ALTER and DROP texts are made. For an existing user-defined role applied from
 * its source page, GetDDL instead builds a drop and re-create around what was read about the role
 * beforehand.
 */
#include "objects/role_window.h"

#include "services/object_types.h"
#include "services/ui_helpers.h"
#include "objects/name_questions.h"
#include "objects/object_name.h"
#include "objects/owned_schema_grid.h"

#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "controls/grid/string_grid.h"
#include "objects/principal_grants.h"
#include "objects/resource_page.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
DefineKind RoleKind()
{
    DefineKind k;
    k.windowClass = &TfrmRole::staticMetaObject;
    k.objType = ObjType::Role;
    k.word = QStringLiteral("ROLE");
    k.settingsKey = QStringLiteral("ROLE");
    k.menuTitle = QStringLiteral("ROLE(&O)");
    k.hasSchema = false; // the owner sits in the name panel but is no part of the caption
    k.hasSource = true;
    k.commitAroundDDL = true;
    return k;
}

// Takes over `body`: the grids may arrive without a parent and get one here, so the panel deletes
// them. The label is named after the panel, for example pnlMemberTitle for pnlMember.
QWidget* Titled(QWidget* parent, const QString& title, QWidget* body, const QString& name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    auto* label = new QLabel(title, panel);
    label->setObjectName(name + QStringLiteral("Title"));
    l->addWidget(label);
    body->setParent(panel);
    l->addWidget(body, 1);
    return panel;
}

// A tick is the text "1" in the cell; anything else, an empty cell included, counts as unticked.
bool Ticked(const TqvStringGrid* g, int c, int r) { return g->Cells(c, r) == QLatin1String("1"); }
// Looks at the copy made by the grid's Save. The row test comes first because a row past the saved
// count has no saved cell; such a row counts as not ticked at load.
bool WasTicked(const TqvStringGrid* g, int c, int r) { return r < g->SaveRowCount() && g->SaveCells(c, r) == QLatin1String("1"); }

} // namespace

TfrmRole::TfrmRole(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                   TOpenMode mode)
    : TfrmRole(owner, database, schema, objectName, mode, false)
{
}

// Both modes come through here. Even a script run builds all the controls, since Input makes the
// text from what ShowData puts into them.
TfrmRole::TfrmRole(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                   TOpenMode mode, bool scriptMode)
    : TfrmPrincipal(owner, RoleKind(), DefineArgs{database, schema, objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmRole"));
    // The owner combo of the name panel ("所有者"), listed from sysusers.
    lblSchema->setVisible(true);
    cmbSchema->setVisible(true);
    cmbSchema->OnDropDown = [this] { cmbOwnerDropDown(); };

    grdMember = new TqvStringGrid;
    grdMember->setObjectName(QStringLiteral("grdMember"));
    grdMember->SetColCount(3);
    SetDataRows(grdMember, 0);
    grdMember->SetHeader({QStringLiteral("ユーザー名"), QStringLiteral("タイプ"), QStringLiteral("有効/無効")});
    grdMember->SetColWidths(2, 70);
    grdMember->OnSetEditText = [this](TqvStringGrid* g, int c, int r, const QString&) {
        if (g->IsChangedCell(c, r)) {
            SetModified(true);
            actCompile->setEnabled(true);
        }
    };
    grdSchema = NewOwnedSchemaGrid(
        QStringLiteral(" "), 28, [this] { return !IsNew() && RoleName() == QLatin1String("dbo"); },
        [this] {
            SetModified(true);
            actCompile->setEnabled(true);
        });

    QWidget* left = Titled(tabDefine, QStringLiteral("ロールメンバー "), grdMember, QStringLiteral("pnlMember"));
    // Kept in a member because ShowData hides this panel for server roles and for servers before
    // version 9.
    pnlObjBack = Titled(tabDefine, QStringLiteral("ロールに所有されているスキーマ"), grdSchema, QStringLiteral("pnlObjBack"));
    spl1 = new QSplitter(Qt::Horizontal, tabDefine);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->addWidget(left);
    spl1->addWidget(pnlObjBack);
    auto* dl = new QVBoxLayout(tabDefine);
    dl->setContentsMargins(4, 4, 4, 4);
    dl->addWidget(spl1);

    AddResourcePage(grants::DatabasePermissions, 4);

    // In script mode the owner in `schema` tells the kind, in the window the database does. A
    // script call with database "Sales" and an empty schema therefore means a server role, which
    // is why HistoryTarget fills in "dbo" for a database role without an owner. Script mode passes
    // isNew as false because it works on existing roles; in the window a blank name means a new
    // one.
    RoleMode = scriptMode ? role::DecideMode(schema, objectName, false)
                          : role::DecideMode(database, objectName, objectName.trimmed().isEmpty());
    if (RoleMode == role::rmServer) {
        cmbDatabase->setEnabled(false);
        cmbSchema->setEnabled(false);
    }
    TrackChanges(cmbSchema);
    // Only a user-defined role can be deleted.
    connect(actDelete, &QAction::enabledChanged, this, [this] {
        // If the action is enabled later, it is switched off again at once. Disabling it emits the
        // signal a second time, but isEnabled() is false by then, so the handler does not loop.
        if (RoleMode != role::rmUser && actDelete->isEnabled())
            actDelete->setEnabled(false);
    });
    // The signal comes only on a change, so the state at opening is set here.
    if (RoleMode != role::rmUser)
        actDelete->setEnabled(false);
    // Another database chosen: its users, roles and schemas are read again.
    connect(cmbDatabase, qOverload<int>(&QComboBox::activated), this, [this] { Guard([this] { ShowData(false); }); });
    // Must stay last: the overrides of this class need the controls, the handlers and RoleMode in
    // place.
    Start();
}

QString TfrmRole::Database() const { return NameInWindow(*this, cmbDatabase->currentText()); }
QString TfrmRole::RoleName() const { return NameInWindow(*this, txtName->text()); }

QList<QWidget*> TfrmRole::ExistingOnlyPages() { return {tabResource}; }

bool TfrmRole::IsCreate() const
{
    return (RoleMode == role::rmUser && IsNew()) || SourceMode == smText || SourcePageActive();
}

// Reads the controls afresh on every call, so a text made after an edit reflects that edit.
// ShowData must have run before, as it sets m_schemaShown and the saved grid state behind each
// `loaded` flag.
role::TextInput TfrmRole::Input() const
{
    role::TextInput in;
    in.roleMode = RoleMode;
    in.database = Database();
    in.role = RoleName();
    in.owner = TypedName(cmbSchema->currentText());
    in.dbVer = Version();
    in.scriptMode = SourceMode == smText;
    in.databaseOption = ScriptOption.Database;
    // Without an owner form, azure stays false and the connection's database stays empty.
    if (IConnectionWindow* c = OwnerForm()) {
        in.azure = c->IsAzure();
        in.connectionDatabase = c->DataBase();
    }
    const int check = RoleMode == role::rmServer ? 1 : 2;
    // Row 0 is the header. Rows without a name are skipped, so an empty grid row never becomes a
    // member line.
    for (int r = 1; r < grdMember->RowCount(); ++r)
        if (!grdMember->Cells(0, r).isEmpty())
            in.members << role::Member{grdMember->Cells(0, r), Ticked(grdMember, check, r), WasTicked(grdMember, check, r)};
    in.schemaPanel = m_schemaShown;
    if (m_schemaShown)
        in.schemas = OwnedSchemas(grdSchema);
    return in;
}

QStringList TfrmRole::GetDDL()
{
    // The script's names compare as the server compares them (a server role's by the server's
    // collation): it answers the near twins first, among them those of the owner's check.
    m_names = principal::NameRule(RoleMode == role::rmServer ? QString() : Database());
    // The result is dropped; the call matters for the name comparisons it makes through m_names.
    // RecreateLeaveOut makes the same check later with the same rule.
    if (!IsNew() && SourcePageActive())
        ReadWithAnswers(*Session(), Azure(), m_names, [&] { role::StatesOwner(SourceLines(), RecreatedName(), m_names); });
    // The keeping path below is for an existing user-defined role applied from the source page. A
    // new role has nothing to keep, and fixed and server roles are not dropped.
    if (IsNew() || !SourcePageActive() || RoleMode != role::rmUser)
        return TfrmPrincipal::GetDDL();
    const QStringList script = SourceLines();
    keep::DatabaseKeep k = ReadDatabaseKeep(Database(), RoleName(), true);
    // The keep data is read under the loaded name, but the script may create the role under
    // another. With r1 loaded and CREATE ROLE [r2] in the script, recreatedAs is r2.
    k.recreatedAs = role::CreatedName(script);
    return KeptRecreate(k, Database(), GetSourceDrop(), script, GetSourceCreate());
}

QString TfrmRole::RecreatedName() const
{
    const QString created = NameAfterApply();
    return created.isEmpty() ? RoleName() : created;
}

// Empty means the name does not change, and RecreatedName then falls back to the loaded one. With
// r1 loaded, CREATE ROLE [r2] gives "r2" and CREATE ROLE [r1] gives "". The comparison is exact,
// so a change of letter case alone counts as a new name.
QString TfrmRole::NameAfterApply() const
{
    if (RoleMode != role::rmUser || !SourcePageActive())
        return {};
    const QString created = TypedName(role::CreatedName(SourceLines()));
    return created == RoleName() ? QString() : created;
}

QStringList TfrmRole::GetSourceCreate() const { return role::CreateText(Input()); }
QStringList TfrmRole::GetSourceAlter() const { return role::AlterText(Input()); }
QStringList TfrmRole::GetSourceDrop() const { return role::DropText(Input()); }

QStringList TfrmRole::GetSourceGrant() const
{
    // The flag comes from ShowData, so before a load, and for roles without the resource page,
    // there is no grant text.
    return m_resourceShown ? DatabaseGrantText(RoleName(), Database()) : QStringList();
}

void TfrmRole::ShowMembers()
{
    grdMember->SetGridMode(TqvGridEditorMode::geNormal);
    grdMember->SetGridOptions(grdMember->GridOptions() & ~goEditing);
    SetDataRows(grdMember, 0);
    TObjectSession* s = Session();
    // The condition mirrors the branches of role::MemberQuery: this one yields two columns per
    // row, the other six. Reading the wrong shape would go past the end of the row.
    if (RoleMode == role::rmServer && !Azure()) {
        grdMember->SetColCount(2);
        grdMember->SetHeader({QStringLiteral("ログイン名"), QStringLiteral("有効/無効")});
        grdMember->SetColWidths(1, 70);
        grdMember->SetEditStyles(1, TqvGridEditStyle::geCheckBox);
        const QList<QStringList> rows = s->OpenRows(role::MemberQuery(RoleMode, false, Database()), {RoleName()});
        SetDataRows(grdMember, int(rows.size()));
        // The query's flag 0 is stored as an empty cell, so a cell holds either "1" or nothing.
        for (int i = 0; i < rows.size(); ++i)
            grdMember->SetRows(i + 1, {rows.at(i).at(0), rows.at(i).at(1).trimmed() == QLatin1String("1") ? QStringLiteral("1")
                                                                                                          : QString()});
    } else {
        grdMember->SetColCount(3);
        grdMember->SetHeader({QStringLiteral("ユーザー名"), QStringLiteral("タイプ"), QStringLiteral("有効/無効")});
        grdMember->SetEditStyles(2, TqvGridEditStyle::geCheckBox);
        const QList<QStringList> rows =
            s->OpenRows(role::MemberQuery(RoleMode, Azure(), Database()), {RoleName(), RoleName()});
        SetDataRows(grdMember, int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList& r = rows.at(i);
            grdMember->SetRows(i + 1, {r.at(0), role::MemberTypeText(r.at(1), r.at(2), r.at(3), r.at(4)),
                                       r.at(5).trimmed() == QLatin1String("1") ? QStringLiteral("1") : QString()});
        }
    }
    // Has to follow the filling. WasTicked compares with this copy, and without it AlterText would
    // write an add line for members the role already has.
    grdMember->Save();
}

// Reads the role and resets the window to an unmodified state. The order matters: the grids and
// the two m_...Shown flags come first because GetSourceCreate builds on them. A failed read ends
// in Abort, in script mode without a message box.
void TfrmRole::ShowData(bool isDrop)
{
    WaitCursor cursor;
    const bool window = SourceMode == smShow;
    TObjectSession* s = Session();
    // New roles have nothing to look up, and fixed and server roles skip the check, since
    // sp_helprole covers database roles and the fixed ones exist in every database.
    if (RoleMode == role::rmUser && !IsNew()) {
        try {
            s->OpenSQL(role::ExistsQuery(Database()), {RoleName()})->Close();
        } catch (const EAbort&) {
            // Caught before the general handler so that a cancelled operation passes on without an
            // error message.
            throw;
        } catch (const std::exception& e) {
            // The program's own exceptions carry a QString message; others offer only what(),
            // which is taken as UTF-8.
            const QString reason = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).message()
                                                                      : QString::fromUtf8(e.what());
            if (window)
                Box(QStringLiteral("定義情報を読み込めませんでした。") + QStringLiteral("\n") + reason, MB_OK | MB_ICONERROR);
            else // the script routine writes nothing for the role; its caller goes on with the next object
                DropError("role: existence check", e);
            Abort();
        }
    }
    ShowMembers();
    // Version 9 is SQL Server 2005, the first where schemas are separate from users and can be
    // owned by a role.
    m_schemaShown = RoleMode != role::rmServer && Version() >= 9;
    if (m_schemaShown)
        FillOwnedSchemas(grdSchema, *s, Database(), IsNew() ? QString() : RoleName());
    else
        SetDataRows(grdSchema, 0);
    pnlObjBack->setVisible(m_schemaShown);
    // Set before the load and used afterwards by GetSourceGrant as well as for the page's
    // visibility.
    m_resourceShown = RoleMode == role::rmUser && !IsNew() && Version() >= 9;
    if (m_resourceShown) {
        if (!LoadDatabaseResources(*s, *fraResource, Database(), RoleName(), false)) {
            if (window)
                Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
    } else {
        fraResource->Clear();
    }
    if (window) {
        SetPageVisible(tabResource, m_resourceShown);
        const QStringList create = GetSourceCreate();
        // A fixed or server role has no CREATE of its own, so without ticked members or owned
        // schemas its script is empty and the page is pointless.
        SetPageVisible(tabSource, RoleMode == role::rmUser || !IsBlankScript(create));
        if (SourcePageActive())
            SetSourceLines(isDrop ? GetSourceDrop() : create);
        LayoutColumns();
    }
    // Done after all the filling above, so that the loaded values become the baseline and changes
    // made while loading do not leave the window marked as modified.
    cmbSchema->Save();
    txtName->Save();
    cmbDatabase->Save();
    SetModified(false);
}

// A server role is checked for its name alone, since its database and owner combos are disabled.
// The owner is demanded just for a new role, as an existing one may be altered without it.
void TfrmRole::CheckNames()
{
    if (RoleMode != role::rmServer && cmbDatabase->IsNull())
        Warn(QStringLiteral("データベース名を入力して下さい。"), cmbDatabase);
    if (RoleMode != role::rmServer && IsNew() && cmbSchema->IsNull())
        Warn(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
    if (txtName->IsNull())
        Warn(QStringLiteral("名前を入力して下さい。"), txtName);
}

QString TfrmRole::DropStatement() { return role::DropStatement(RoleName(), Version()); }

void TfrmRole::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database = Database();
    schema = NameInWindow(*this, cmbSchema->currentText());
    name = RoleName();
}

void TfrmRole::HistoryTarget(QString& database, QString& schema, QString& name)
{
    database = Database();
    const QString owner = NameInWindow(*this, cmbSchema->currentText());
    // The result goes back in as `schema` of a script call, where an empty value selects a server
    // role. A database role with an empty owner combo thus yields "dbo".
    schema = RoleMode == role::rmServer ? QString() : owner.isEmpty() ? QStringLiteral("dbo") : owner;
    name = RoleName();
}

void TfrmRole::cmbOwnerDropDown()
{
    // The query takes the database from the combo at the time of reading, so the list follows a
    // change of database.
    FillDropDown(cmbSchema, [this] { return db::ColumnTexts(Session(), role::OwnerListQuery(Database()), {}); });
}

void TfrmRole::LayoutColumns()
{
    const auto share = [](TqvStringGrid* g, int check, QList<int> names) {
        // The name columns share what the tick column and a 20 pixel reserve leave. A grid 400
        // wide with a tick column of 70 leaves 310, or 155 for each of two names; at 150 the
        // remainder of 60 is raised to 120, or 60 each.
        const int room = std::max(120, g->width() - g->ColWidths(check) - 20);
        for (int c : names)
            g->SetColWidths(c, room / int(names.size()));
    };
    // Two columns mean the login layout set by ShowMembers, with the tick in column 1 and a single
    // name column.
    if (grdMember->ColCount() == 2)
        share(grdMember, 1, {0});
    else
        share(grdMember, 2, {0, 1});
    share(grdSchema, 0, {1, 2});
}

void TfrmRole::resizeEvent(QResizeEvent* e)
{
    TfrmDefine::resizeEvent(e);
    LayoutColumns();
}

void TfrmRole::GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                         const QString& objectName, QIODevice& stream)
{
    // Held by unique_ptr because the Abort below throws even after success; the unwinding then
    // deletes the window. Callers must treat EAbort as the normal end.
    std::unique_ptr<TfrmRole> w(
        new TfrmRole(owner ? owner->connectionWidget() : nullptr, database, schema, objectName, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void TfrmRole::GetScriptResource(IConnectionWindow* owner, const QString& database, const QString& schema,
                                 const QString& objectName, QIODevice& stream)
{
    // Same life cycle as in GetScript, but WriteGrantScriptTo writes the permissions instead of
    // the definition.
    std::unique_ptr<TfrmRole> w(
        new TfrmRole(owner ? owner->connectionWidget() : nullptr, database, schema, objectName, omDefine, true));
    w->WriteGrantScriptTo(stream);
    Abort();
}

void RegisterRoleWindow(DefinitionRegistry& registry)
{
    // One object type stands for all three role kinds; the request does not say which, so the
    // constructor works it out from the database and the name.
    registry.Window("TfrmRole", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmRole(owner, r.database, r.schema, r.name, r.mode);
    })
        .Opens({ObjType::Role})
        .Script<TfrmRole>({ObjType::Role})
        .Help("role", {11300, 40400});
}

recreate::Target TfrmRole::RecreateTarget()
{
    recreate::Target t = TfrmDefine::RecreateTarget();
    if (RoleMode == role::rmServer)
        t.scope = recreate::Scope::Login;
    return t;
}

// Both prefixes are listed because one function serves database roles and server roles. The sid
// entries are added in every case, the owner entries only if the script names the owner. The check
// uses m_names as GetDDL last set it, so GetDDL has to run first.
QStringList TfrmRole::RecreateLeaveOut() const
{
    // Every CREATE ROLE and CREATE SERVER ROLE gives the role a new SID.
    QStringList out = TfrmDefine::RecreateLeaveOut() << QStringLiteral("principal: sid") << QStringLiteral("login: sid");
    // The owner is the one the script names (AUTHORIZATION) for the role it creates, under the name
    // it creates it (a twin of the old name in other letter case may be another role); without one
    // the creator owns the role.
    if (role::StatesOwner(RecreateLines(), RecreatedName(), m_names))
        out << QStringLiteral("principal: owner_name") << QStringLiteral("login: owner_name");
    return out;
}

} // namespace qv
