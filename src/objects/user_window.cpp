/*
 * Lets one database user be edited and turns the edit into script. The private constructor builds
 * the controls; ShowData fills them from the server and stores the flags and loaded values that
 * later calls rely on. Input gathers controls and flags for the create, alter and drop texts,
 * while LoadedUser gives the state that a script typed on the source page is compared with. GetDDL
 * chooses between the base class's path and that script, and leaves m_names and m_sidLossAccepted
 * behind, so NameAfterApply and RecreateLeaveOut count on it having run first.
 */
#include "objects/user_window.h"

#include "objects/name_questions.h"
#include "objects/object_name.h"
#include "services/object_types.h"
#include "services/ui_helpers.h"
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
#include "objects/principal_script.h"
#include "objects/resource_page.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"

#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// A user belongs to no schema: hasSchema is false, and the constructor passes an empty schema in
// DefineArgs to match.
DefineKind UserKind()
{
    DefineKind k;
    k.windowClass = &TfrmUser::staticMetaObject;
    k.objType = ObjType::OwnUser;
    k.word = QStringLiteral("USER");
    k.settingsKey = QStringLiteral("USER");
    k.menuTitle = QStringLiteral("USER(&O)");
    k.hasSchema = false;
    k.hasSource = true;
    k.commitAroundDDL = true;
    return k;
}
} // namespace

TfrmUser::TfrmUser(QObject* owner, const QString& database, const QString& objectName, TOpenMode mode)
    : TfrmUser(owner, database, objectName, mode, false)
{
}

TfrmUser::TfrmUser(QObject* owner, const QString& database, const QString& objectName, TOpenMode mode,
                   bool scriptMode)
    : TfrmPrincipal(owner, UserKind(), DefineArgs{database, QString(), objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmUser"));
    // Made without a parent; adding it to the left pane's layout gives it one, and the splitter
    // then takes over that pane.
    pnlLogin = new QWidget;
    pnlLogin->setObjectName(QStringLiteral("pnlLogin"));
    auto* ll = new QFormLayout(pnlLogin);
    ll->setContentsMargins(0, 0, 0, 0);
    cmbLogin = new TqvDropDownCombo(pnlLogin);
    cmbLogin->setObjectName(QStringLiteral("cmbLogin"));
    cmbLogin->setEditable(true);
    cmbLogin->setMinimumContentsLength(16);
    // The logins are queried when the list drops down, not while the window is built. The sort has
    // to follow the fill, as it orders what is in the model at that moment.
    cmbLogin->OnDropDown = [this] {
        FillDropDown(cmbLogin, [this] { return db::ColumnTexts(Session(), user::LoginQuery(Version(), Azure()), {}); });
        cmbLogin->model()->sort(0);
    };
    ll->addRow(QStringLiteral("ログイン名"), cmbLogin);
    pnlDefSchema = new QWidget;
    pnlDefSchema->setObjectName(QStringLiteral("pnlDefSchema"));
    auto* sl = new QFormLayout(pnlDefSchema);
    sl->setContentsMargins(0, 0, 0, 0);
    cmbDefSchema = new TqvDropDownCombo(pnlDefSchema);
    cmbDefSchema->setObjectName(QStringLiteral("cmbDefSchema"));
    cmbDefSchema->setEditable(true);
    cmbDefSchema->setMinimumContentsLength(16);
    // Database() is read inside the callback, so a fill after a change of database asks for the
    // one now chosen.
    cmbDefSchema->OnDropDown = [this] {
        FillDropDown(cmbDefSchema, [this] {
            QStringList list;
            Session()->GetUser(list, Database(), false);
            return list;
        });
        cmbDefSchema->model()->sort(0);
    };
    sl->addRow(QStringLiteral("既定のスキーマ"), cmbDefSchema);
    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("pnlLeft"));
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(pnlLogin);
    lv->addWidget(pnlDefSchema);
    lv->addStretch(1);

    // The first callback is evaluated at each call, so it follows the current name and IsNew()
    // instead of their values at construction. It is true for an existing user named exactly dbo.
    grdSchema = NewOwnedSchemaGrid(
        QStringLiteral("所有"), 40, [this] { return !IsNew() && UserName() == QLatin1String("dbo"); },
        [this] {
            SetModified(true);
            actCompile->setEnabled(true);
        });
    pnlRight = new QWidget;
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto* rv = new QVBoxLayout(pnlRight);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(2);
    rv->addWidget(new QLabel(QStringLiteral("ユーザーに所有されているスキーマ"), pnlRight));
    rv->addWidget(grdSchema, 1);

    spl1 = new QSplitter(Qt::Horizontal, tabDefine);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->addWidget(left);
    spl1->addWidget(pnlRight);
    // Only the right pane gets a stretch factor, so extra width goes to the schema grid.
    spl1->setStretchFactor(1, 1);
    auto* dl = new QVBoxLayout(tabDefine);
    dl->setContentsMargins(4, 4, 4, 4);
    dl->addWidget(spl1);

    AddResourcePage(grants::DatabasePermissions, 4);
    TrackChanges(cmbLogin);
    TrackChanges(cmbDefSchema);
    // Another database chosen: its users, roles and schemas are read again.
    connect(cmbDatabase, qOverload<int>(&QComboBox::activated), this, [this] { Guard([this] { ShowData(false); }); });
    // Must stay last: overrides such as ShowData use the controls without null checks. It also has
    // to run in this constructor, since a virtual call made from a base constructor would not
    // reach this class's overrides.
    Start();
}

QString TfrmUser::Database() const { return NameInWindow(*this, cmbDatabase->currentText()); }
QString TfrmUser::UserName() const { return NameInWindow(*this, txtName->text()); }

QList<QWidget*> TfrmUser::ExistingOnlyPages() { return {tabSource, tabResource}; }

user::TextInput TfrmUser::Input() const
{
    user::TextInput in;
    in.database = Database();
    // A name set in NewObjectName takes precedence here, while UserName() goes on returning the
    // one in the window.
    in.user = NewObjectName.isEmpty() ? UserName() : NewObjectName;
    in.login = TypedName(cmbLogin->currentText());
    in.defaultSchema = TypedName(cmbDefSchema->currentText());
    in.certificate = m_certificate;
    in.asymmetricKey = m_asymmetricKey;
    in.dbVer = Version();
    in.isNew = IsNew();
    in.scriptMode = SourceMode == smText;
    in.databaseOption = ScriptOption.Database;
    // Without a connection window, azure and connectionDatabase keep the defaults of TextInput.
    if (IConnectionWindow* c = OwnerForm()) {
        in.azure = c->IsAzure();
        in.connectionDatabase = c->DataBase();
    }
    in.loginEditable = m_loginEditable;
    in.defaultSchemaEditable = m_defSchemaEditable;
    in.schemaPanel = m_schemaShown;
    if (m_schemaShown)
        in.schemas = OwnedSchemas(grdSchema);
    return in;
}

QStringList TfrmUser::GetSourceCreate() const { return user::CreateText(Input()); }
QStringList TfrmUser::GetSourceAlter() const { return user::AlterText(Input()); }
QStringList TfrmUser::GetSourceDrop() const { return user::DropText(Input()); }

QStringList TfrmUser::GetSourceGrant() const
{
    // The flag is false until ShowData has run, and stays so for a new user or a version below 9;
    // the grant text is then empty.
    return m_resourceShown ? DatabaseGrantText(UserName(), Database()) : QStringList();
}

// Reads the user again and resets the window to it. The order matters: the source text is built
// through Input(), so the mapping, the editable flags and the schema grid must be set before it.
// Abort() throws, so a failed read skips everything below it.
void TfrmUser::ShowData(bool isDrop)
{
    WaitCursor cursor;
    const bool window = SourceMode == smShow;
    TObjectSession* s = Session();
    const bool azure = Azure();
    QString login;
    if (!IsNew()) {
        db::Query* q = s->OpenSQL(user::UserQuery(Database(), Version(), azure), {UserName()});
        const bool found = !q->Eof();
        QString schema;
        if (found) {
            login = q->Fields().at(0)->AsString();
            schema = q->Fields().at(1)->AsString();
        }
        // Both fields are copied out before the query closes, and it closes before the not-found
        // branch can leave by exception.
        q->Close();
        if (!found) {
            // Only a shown window reports the failure; in the other modes the exception alone
            // tells the caller.
            if (window)
                Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
        // Keeps the two combos from signalling while the loaded texts are put in, so that loading
        // does not look like typing.
        const QSignalBlocker b1(cmbLogin), b2(cmbDefSchema);
        cmbLogin->setEditText(login);
        if (Version() >= 9)
            cmbDefSchema->setEditText(schema);
        // Kept apart from the combo, whose text may be edited: LoadedUser needs the schema as it
        // was read.
        m_loadedSchema = schema;
    }
    // A user without a login may be mapped to a certificate or an asymmetric key instead.
    m_certificate.clear();
    m_asymmetricKey.clear();
    if (!IsNew() && login.trimmed().isEmpty() && Version() >= 9) {
        // No row at all is fine: value(0) then gives an empty list, whose own value() calls give
        // empty strings, and the user counts as unmapped.
        const QStringList mapping = s->OpenRows(user::MappingQuery(Database()), {UserName()}).value(0);
        m_certificate = mapping.value(0);
        m_asymmetricKey = mapping.value(1);
    }
    const bool keyMapped = !m_certificate.isEmpty() || !m_asymmetricKey.isEmpty();
    // A mapping to a certificate or key locks both fields, whatever the two rules would say. With
    // m_certificate filled, keyMapped is true and both flags become false.
    m_loginEditable = !keyMapped && user::LoginEditable(IsNew(), login, UserName());
    m_defSchemaEditable = !keyMapped && user::DefaultSchemaEditable(IsNew(), UserName());
    pnlLogin->setEnabled(m_loginEditable);
    pnlDefSchema->setEnabled(m_defSchemaEditable);
    m_schemaShown = Version() >= 9;
    pnlRight->setVisible(m_schemaShown);
    pnlDefSchema->setVisible(m_schemaShown);
    // Needs an existing user as well as version 9. For a new user on version 10 the schema panel
    // shows, but this is false, so the grid stays empty and the resource page is cleared.
    m_resourceShown = !IsNew() && Version() >= 9;
    // Emptied first, so that no rows of the previously chosen database remain when the branch
    // below reads nothing.
    SetDataRows(grdSchema, 0);
    m_ownedSchemas.clear();
    if (m_resourceShown) {
        FillOwnedSchemas(grdSchema, *s, Database(), UserName());
        // Only rows marked loaded are remembered; LoadedUser passes them on as the schemas owned
        // before any edit.
        for (const grants::OwnedSchema& o : OwnedSchemas(grdSchema))
            if (o.loaded)
                m_ownedSchemas << o.schema;
        if (!LoadDatabaseResources(*s, *fraResource, Database(), UserName(), true)) {
            if (window)
                Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
    } else {
        grdSchema->Save();
        fraResource->Clear();
    }
    if (window) {
        SetPageVisible(tabResource, m_resourceShown);
        if (SourcePageActive())
            SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
        LayoutColumns();
    }
    // Reached only when every read has succeeded, so a failed load neither saves the controls nor
    // clears the modified mark.
    cmbLogin->Save();
    cmbDefSchema->Save();
    txtName->Save();
    cmbDatabase->Save();
    SetModified(false);
}

void TfrmUser::CheckDefinition()
{
    // The source page of an existing user: its script states the mapping (WITHOUT LOGIN among them).
    if (!IsNew() && SourcePageActive())
        return;
    // A user mapped to a certificate or key has no login to enter, so an empty field is accepted
    // for it.
    if (cmbLogin->IsNull() && user::LoginRequired(UserName()) && m_certificate.isEmpty() && m_asymmetricKey.isEmpty())
        Warn(QStringLiteral("ログイン名を入力して下さい。"), cmbLogin);
}

user::Loaded TfrmUser::LoadedUser() const
{
    // Name and login come from the controls at the time of the call; the mapping, default schema
    // and owned schemas are those ShowData stored.
    user::Loaded loaded;
    loaded.user = UserName();
    loaded.login = TypedName(cmbLogin->currentText());
    loaded.certificate = m_certificate;
    loaded.asymmetricKey = m_asymmetricKey;
    loaded.defaultSchema = m_loadedSchema;
    loaded.ownedSchemas = m_ownedSchemas;
    loaded.dbVer = Version();
    return loaded;
}

QStringList TfrmUser::GetDDL()
{
    // Cleared on each run, so that a yes given earlier does not count for a script that never
    // raised the question.
    m_sidLossAccepted = false;
    m_names = principal::NameRule(Database());
    if (IsNew() || !SourcePageActive())
        return TfrmPrincipal::GetDDL();
    const QStringList script = SourceLines();
    const user::Loaded loaded = LoadedUser();
    // The script's names compare as the server compares them: it answers the near twins first.
    user::SourceRead read;
    user::Stated stated;
    // The lambda only assigns, so running it again with more answers in m_names replaces both
    // results whole.
    ReadWithAnswers(*Session(), Azure(), m_names, [&] {
        read = user::ReadSource(script, loaded, m_names);
        stated = user::ReadStated(script, loaded, m_names);
    });
    if (read.inPlace)
        return principal::OnlySwitches(read.lines) ? QStringList() : read.lines;
    // A user without a login gets a new SID from CREATE USER, and no statement gives it the old
    // one (a SID is written only for a contained user with a password): named before anything is
    // sent, and lost with the user's word.
    if (stated.newSid) {
        // The second button is the default, and any answer but yes aborts before the keep is read.
        if (Box(QStringLiteral("ユーザーを再作成すると、次の設定は引き継がれずに失われます。\r\n"
                               "・SID（ログインのないユーザーは、再作成で新しい SID になります）\r\n処理を続行しますか？"),
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            Abort();
        m_sidLossAccepted = true;
    }
    // The user is dropped: what the drop takes with it comes back in the same transaction.
    keep::DatabaseKeep k = ReadDatabaseKeep(Database(), UserName(), false);
    // The keep is read under the present name but restored under the script's: for window user u1
    // and a script creating u2, recreatedAs is u2.
    k.recreatedAs = read.createdAs;
    // A script that drops the user itself is the drop: a DROP of the window's before it would
    // leave the script's own nothing to drop.
    return KeptRecreate(k, Database(), read.dropsUser ? QStringList{DatabaseSwitchLine(Database()), GoLine()} : GetSourceDrop(),
                        script, GetSourceCreate());
}

// Empty means the name stays. In the window of u1, a script creating u2 gives u2; one that creates
// u1 again or alters in place gives an empty string.
QString TfrmUser::NameAfterApply() const
{
    if (!SourcePageActive())
        return {};
    const user::SourceRead read = user::ReadSource(SourceLines(), LoadedUser(), m_names);
    const QString created = TypedName(read.createdAs);
    return read.inPlace || created == UserName() ? QString() : created;
}

QString TfrmUser::DropStatement() { return user::DropStatement(UserName(), Version()); }

void TfrmUser::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database.clear();
    schema.clear();
    name = UserName();
}

void TfrmUser::LayoutColumns()
{
    // Columns 1 and 2 share what column 0 and a margin of 20 leave. With a grid 600 wide and
    // column 0 at 40, room is 540 and each gets 270; a very narrow grid still gives them 60 each.
    const int room = std::max(120, grdSchema->width() - grdSchema->ColWidths(0) - 20);
    grdSchema->SetColWidths(1, room / 2);
    grdSchema->SetColWidths(2, room / 2);
}

void TfrmUser::resizeEvent(QResizeEvent* e)
{
    TfrmDefine::resizeEvent(e);
    LayoutColumns();
}

void TfrmUser::GetScript(IConnectionWindow* owner, const QString& database, const QString& objectName, QIODevice& stream)
{
    // The window is never shown here. The unique_ptr matters because Abort() leaves by exception,
    // and unwinding then deletes the window.
    std::unique_ptr<TfrmUser> w(new TfrmUser(owner ? owner->connectionWidget() : nullptr, database, objectName, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void TfrmUser::GetScriptResource(IConnectionWindow* owner, const QString& database, const QString& objectName,
                                 QIODevice& stream)
{
    std::unique_ptr<TfrmUser> w(new TfrmUser(owner ? owner->connectionWidget() : nullptr, database, objectName, omDefine, true));
    w->WriteGrantScriptTo(stream);
    Abort();
}

void RegisterUserWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmUser", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmUser(owner, r.database, r.name, r.mode);
    })
        .Opens({ObjType::User, ObjType::OwnUser})
        .Script<TfrmUser>({ObjType::User, ObjType::OwnUser})
        .Help("user", {12000});
}

// Adds the properties that the script itself states to the base list. A different mapping adds the
// sid and both type entries; an accepted SID loss adds the sid alone. The script is read with the
// m_names that GetDDL filled.
QStringList TfrmUser::RecreateLeaveOut() const
{
    QStringList out = TfrmDefine::RecreateLeaveOut();
    const user::Stated stated = user::ReadStated(RecreateLines(), LoadedUser(), m_names);
    if (stated.otherMapping || stated.sid || m_sidLossAccepted)
        out << QStringLiteral("principal: sid");
    if (stated.otherMapping || stated.password)
        out << QStringLiteral("principal: type*") << QStringLiteral("principal: authentication_type*");
    if (stated.defaultSchema)
        out << QStringLiteral("principal: default_schema_name");
    if (stated.defaultLanguage)
        out << QStringLiteral("principal: default_language*");
    return out;
}

} // namespace qv
