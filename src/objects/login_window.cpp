/*
 * Shows one server login in a window, builds the SQL that creates, alters, drops or re-creates it,
 * and runs that SQL. ShowData loads the login, its database users and its server permissions into
 * the controls and then takes snapshots; State turns controls and snapshots into a plain
 * LoginState from which the text builders make the script. DoCompile checks that script, asks
 * about losses, previews it and runs it. For a re-create from the source page, KeepUsersMapped
 * first reads what the drop takes and adds statements that restore it. m_scriptLines, m_names,
 * m_mappedCredential and m_mustChangeLost carry facts from there to RecreateLeaveOut, so they must
 * be set before the run.
 */
#include "objects/login_window.h"

#include "objects/object_name.h"
#include "services/object_types.h"
#include "services/ui_helpers.h"
#include "objects/login_perm_text.h"
#include "objects/principal_keep.h"
#include "objects/name_questions.h"
#include "objects/principal_script.h"
#include "objects/resource_page.h"

#include "services/connection_window_iface.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/transaction_rule.h"
#include "sqltext/script_text.h"
#include "services/wait_cursor.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/source_history.h"
#include "controls/grid/string_grid.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/column_texts.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"
#include "tables/form_page_frame.h"

#include <QRegularExpression>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// The fixed facts about logins that the constructor hands to the shared principal window. A login
// belongs to the server and not to a database, hence hasSchema is false.
DefineKind LoginKind()
{
    DefineKind k;
    k.windowClass = &TfrmLogin::staticMetaObject;
    k.objType = ObjType::OwnLogin;
    k.word = QStringLiteral("LOGIN");
    k.settingsKey = QStringLiteral("LOGIN");
    k.menuTitle = QStringLiteral("LOGIN(&O)");
    k.hasSchema = false;
    k.hasSource = true;
    return k;
}

const QString Placeholder = QString(10, u' '); // the password fields of an existing SQL login
// Both widths are in pixels and are used twice: for the first layout in BuildPages and in the
// arithmetic of pnlRightResize.
constexpr int CheckColumnWidth = 40;
constexpr int DatabaseColumnWidth = 200;
} // namespace

TfrmLogin::TfrmLogin(QObject* owner, const QString& objectName, TOpenMode mode)
    : TfrmLogin(owner, objectName, mode, false)
{
}

// Start comes last, when the widgets, their handlers and the delete action are in place. The name
// travels in DefineArgs with an empty database and schema, since a login has neither.
TfrmLogin::TfrmLogin(QObject* owner, const QString& objectName, TOpenMode mode, bool scriptMode)
    : TfrmPrincipal(owner, LoginKind(), DefineArgs{QString(), QString(), objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmLogin"));
    // The name panel holds only the name.
    TfrmDefine::lblDatabase->hide();
    // The qualified name picks the base window's database box. The plain cmbDatabase in this class
    // is another control, the login's default database.
    TfrmDefine::cmbDatabase->hide();
    lblName->setText(QStringLiteral("\u3000名前"));
    BuildPages();
    // The delete of a login has its own road (no database switch, transactions before 2005).
    disconnect(actDelete, &QAction::triggered, nullptr, nullptr);
    // The disconnect above dropped every receiver of the signal, so this connect has to follow it;
    // a click then runs DeleteLogin alone.
    connect(actDelete, &QAction::triggered, this, [this] { DeleteLogin(); });
    Start();
}

// Makes the controls of the define page first and hooks up change tracking and click handlers at
// the end, so setting the initial values here triggers none of those handlers.
void TfrmLogin::BuildPages()
{
    auto* split = new QHBoxLayout(tabDefine);
    split->setContentsMargins(8, 8, 8, 8);

    auto* left = new QWidget(tabDefine);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* auth = new QGroupBox(QStringLiteral("認証方法"), left);
    auto* authLayout = new QHBoxLayout(auth); // side by side: the page stays low
    rdoSQL = new TqvRadioButton(QStringLiteral("SQLServer認証"), auth);
    rdoSQL->setObjectName(QStringLiteral("rdoSQL"));
    rdoWIN = new TqvRadioButton(QStringLiteral("Windows認証"), auth);
    rdoWIN->setObjectName(QStringLiteral("rdoWIN"));
    // A new login starts with SQL Server authentication; ShowData reads this choice through
    // rdoPassClick when it enables the password fields.
    rdoSQL->setChecked(true);
    authLayout->addWidget(rdoSQL);
    authLayout->addWidget(rdoWIN);
    leftLayout->addWidget(auth);

    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    txtPassword1 = new TqvStrEdit(left);
    txtPassword1->setObjectName(QStringLiteral("txtPassword1"));
    txtPassword1->setEchoMode(QLineEdit::Password);
    txtPassword2 = new TqvStrEdit(left);
    txtPassword2->setObjectName(QStringLiteral("txtPassword2"));
    txtPassword2->setEchoMode(QLineEdit::Password);
    cmbDatabase = new TqvDropDownCombo(left);
    cmbDatabase->setObjectName(QStringLiteral("cmbDefaultDatabase"));
    cmbDatabase->setEditable(true);
    cmbDatabase->setMinimumContentsLength(14);
    cmbLanguage = new TqvDropDownCombo(left);
    cmbLanguage->setObjectName(QStringLiteral("cmbLanguage"));
    cmbLanguage->setEditable(true);
    cmbLanguage->setMinimumContentsLength(14);
    lblDefaultDatabase = new QLabel(QStringLiteral("既定データベース"), left);
    lblLanguage = new QLabel(QStringLiteral("既定言語"), left);
    form->addRow(QStringLiteral("パスワード"), txtPassword1);
    form->addRow(QStringLiteral("(確認入力)"), txtPassword2);
    form->addRow(lblDefaultDatabase, cmbDatabase);
    form->addRow(lblLanguage, cmbLanguage);
    leftLayout->addLayout(form);

    chkLogin = new TqvCheckBox(QStringLiteral("ログインを拒否する"), left);
    chkLogin->setObjectName(QStringLiteral("chkLogin"));
    chkPassPolicy = new TqvCheckBox(QStringLiteral("パスワードポリシーを適用する"), left);
    chkPassPolicy->setObjectName(QStringLiteral("chkPassPolicy"));
    chkPassPeriod = new TqvCheckBox(QStringLiteral("パスワードの期限を適用する"), left);
    chkPassPeriod->setObjectName(QStringLiteral("chkPassPeriod"));
    // Expiration depends on the policy box, which starts unticked; rdoPassClick and
    // chkPassPolicyClick enable it when the policy is ticked.
    chkPassPeriod->setEnabled(false);
    chkLock = new TqvCheckBox(QStringLiteral("ログインのロックアウトを解除する"), left);
    chkLock->setObjectName(QStringLiteral("chkLock"));
    chkLock->setEnabled(false);
    // Stays hidden until ShowData finds an existing SQL login that is locked out.
    chkLock->setVisible(false);
    for (QWidget* c : {static_cast<QWidget*>(chkLogin), static_cast<QWidget*>(chkPassPolicy),
                       static_cast<QWidget*>(chkPassPeriod), static_cast<QWidget*>(chkLock)})
        leftLayout->addWidget(c);
    leftLayout->addStretch();

    auto* right = new QWidget(tabDefine);
    right->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("ユーザー割当"), right));
    grdUser = new TqvStringGrid(right);
    grdUser->setObjectName(QStringLiteral("grdUser"));
    // The column numbers are used as plain literals by State, LoadUsers and the grid handlers: 0
    // database, 1 mapped check box, 2 user, 3 default schema. Moving a column means changing all
    // of them.
    grdUser->SetColCount(4);
    grdUser->SetRowCount(2);
    grdUser->SetFixedRows(1);
    grdUser->SetFixedCols(0);
    grdUser->SetHeader({QStringLiteral("データベース"), QStringLiteral("割当"), QStringLiteral("ユーザー"),
                        QStringLiteral("既定のスキーマ")});
    grdUser->SetColWidths(0, DatabaseColumnWidth);
    grdUser->SetColWidths(1, CheckColumnWidth);
    grdUser->SetColWidths(2, 130);
    grdUser->SetColWidths(3, 130);
    grdUser->SetEditStyles(1, TqvGridEditStyle::geCheckBox);
    grdUser->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString&) { grdUserSetEditText(c, r); };
    grdUser->OnSelectCell = [this](int c, int r) { return grdUserSelectCell(c, r); };
    // The list is fetched for the database named in the clicked row, so it differs from row to
    // row. Other columns leave items as it came.
    grdUser->OnGetPickListitems = [this](int c, int r, QStringList& items) {
        if (c == 3)
            Session()->GetUser(items, grdUser->Cells(0, r), false);
    };
    // The viewport's resize event reaches eventFilter through this, which shares out the column
    // widths again.
    grdUser->viewport()->installEventFilter(this);
    rightLayout->addWidget(grdUser, 1);

    split->addWidget(left, 2);
    split->addWidget(right, 3);

    // The resource page: the login's server permissions.
    AddResourcePage(loginperm::Permissions, 0);
    // Both pages need more height than a small main area has.
    ScrollWhenLow(tabDefine);
    ScrollWhenLow(tabResource);

    // The radio buttons and the grid are not in this list: rdoPassClick and grdUserSetEditText
    // mark the change themselves, rdoPassClick for a new login alone.
    for (QWidget* c : {static_cast<QWidget*>(txtPassword1), static_cast<QWidget*>(txtPassword2),
                       static_cast<QWidget*>(cmbDatabase), static_cast<QWidget*>(cmbLanguage),
                       static_cast<QWidget*>(chkLogin), static_cast<QWidget*>(chkPassPolicy),
                       static_cast<QWidget*>(chkPassPeriod), static_cast<QWidget*>(chkLock)})
        TrackChanges(c);
    // The handlers hang on clicked and not on toggled, because Qt does not emit clicked for
    // setChecked. ShowData and the handlers can therefore set the buttons without calling each
    // other again.
    connect(rdoSQL, &QAbstractButton::clicked, this, [this] { rdoPassClick(); });
    connect(rdoWIN, &QAbstractButton::clicked, this, [this] { rdoPassClick(); });
    connect(chkPassPolicy, &QAbstractButton::clicked, this, [this] { chkPassPolicyClick(); });
    connect(chkLock, &QAbstractButton::clicked, this, [this] { chkLockClick(); });
    // The names are asked from the server when the list is opened, so loading the window costs no
    // query for it. The box is editable and a name can be typed without opening it.
    cmbDatabase->OnDropDown = [this] {
        FillDropDown(cmbDatabase, [this] {
            QStringList list;
            Session()->GetDatabase(list);
            return list;
        });
    };
    cmbLanguage->OnDropDown = [this] {
        FillDropDown(cmbLanguage, [this] { return db::ColumnTexts(Session(), login::LanguageListQuery(), {}); });
    };
}

// The one test for server permissions: an existing login, SQL Server 2005 (version 9) or later,
// not Azure. PageForMode, GetSourceGrant and ShowData all ask it, which keeps the tab, the opening
// page and the grant text in agreement.
bool TfrmLogin::ResourceShown() const { return !IsNew() && Version() >= 9 && !Azure(); }

// Any mode not named here asks for the resource page and falls back to the define page where that
// page is not shown, for example for a version 8 server.
QWidget* TfrmLogin::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omDefine:
    case omData: return tabDefine;
    case omSource: return tabSource;
    default: return ResourceShown() ? tabResource : tabDefine;
    }
}

QList<QWidget*> TfrmLogin::ExistingOnlyPages() { return {tabSource, tabResource}; }

QString TfrmLogin::LoginName() const { return NameInWindow(*this, txtName->text()); }

// Copies the controls, their snapshots and the connection's facts into one struct. The text
// builders, the password check and KeepUsersMapped work on this copy, so a new setting has to be
// added here to reach the script.
login::LoginState TfrmLogin::State() const
{
    login::LoginState s;
    s.name = LoginName();
    s.isNew = IsNew();
    s.sqlAuth = rdoSQL->isChecked();
    s.password1 = txtPassword1->text();
    s.password2 = txtPassword2->text();
    // A change in either field counts, so a password typed once and not confirmed is still seen as
    // changed and can be compared.
    s.passwordChanged = txtPassword1->IsChanged() || txtPassword2->IsChanged();
    s.defaultDatabase = TypedName(cmbDatabase->currentText());
    s.language = TypedName(cmbLanguage->currentText());
    s.deny = chkLogin->isChecked();
    s.denyChanged = chkLogin->IsChanged();
    s.policy = chkPassPolicy->isChecked();
    s.expiration = chkPassPeriod->isChecked();
    s.unlock = chkLock->isChecked();
    s.dbVer = Version();
    s.azure = Azure();
    s.scriptMode = SourceMode == smText;
    s.databaseOption = ScriptOption.Database;
    if (IConnectionWindow* conn = OwnerForm())
        s.connectionDatabase = conn->DataBase();
    // Before version 9 LoadUsers gives the grid three columns, so column 3 must not be read and
    // the schema stays empty.
    const bool schemas = s.dbVer >= 9;
    for (int r = grdUser->FixedRows(); r < grdUser->RowCount(); ++r) {
        // The grid keeps at least one data row even with nothing to show, as for a new login on
        // Azure. Such a row has no database name and is no mapping.
        if (grdUser->IsNull(0, r))
            continue;
        login::MappingRow m;
        m.database = grdUser->Cells(0, r);
        m.mapped = grdUser->Checked(1, r);
        m.user = TypedName(grdUser->Cells(2, r));
        m.schema = schemas ? TypedName(grdUser->Cells(3, r)) : QString();
        // Rows beyond the snapshot have no loaded state and keep the defaults of MappingRow. For
        // the others the pair of loaded and current values shows the change: loadedMapped true
        // with mapped false is a user whose tick was removed.
        if (r < grdUser->SaveRowCount()) {
            m.loadedMapped = grdUser->SaveCells(1, r) == QLatin1String("1");
            m.loadedUser = grdUser->SaveCells(2, r);
            m.loadedSchema = schemas ? grdUser->SaveCells(3, r) : QString();
        }
        s.users << m;
    }
    return s;
}

QStringList TfrmLogin::GetSourceCreate() const { return login::CreateText(State()); }

QStringList TfrmLogin::GetSourceAlter() const { return login::AlterText(State()); }

QStringList TfrmLogin::GetSourceDrop() const { return login::DropText(State()); }

// Gives no text where the resource page does not apply. Otherwise the rows come from the page's
// frame as they stand now, so ShowResource must have filled it before.
QStringList TfrmLogin::GetSourceGrant() const
{
    if (!ResourceShown())
        return {};
    loginperm::TextInput in;
    in.login = LoginName();
    in.scriptMode = SourceMode == smText;
    in.databaseOption = ScriptOption.Database;
    in.azure = Azure();
    in.defaultDatabase = TypedName(cmbDatabase->currentText());
    if (IConnectionWindow* conn = OwnerForm())
        in.connectionDatabase = conn->DataBase();
    return loginperm::GrantText(fraResource->Rows(), in);
}

// A failed read ends the load in both modes; the message box appears only when the window is
// shown, because a script run has nobody to answer it.
void TfrmLogin::ShowResource()
{
    if (!LoadLoginResources(*Session(), *fraResource, LoginName())) {
        if (SourceMode == smShow)
            Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
        Abort();
    }
}

// Loads the login in a fixed order: what the server offers, the login row, policy options,
// defaults, users, permissions, then the snapshots and the source text. The steps after the
// snapshots depend on everything before them.
void TfrmLogin::ShowData(bool isDrop)
{
    WaitCursor cursor;
    // The cleanup sits in a destructor so that it also runs when Abort leaves the method half way.
    // It clears the modified mark that loading itself sets, for example through rdoPassClick for a
    // new login, and ends cell editing.
    struct Finish {
        TfrmLogin* w;
        ~Finish()
        {
            w->grdUser->HideEditor();
            w->grdUser->SetGridOptions(w->grdUser->GridOptions() & ~unsigned(goEditing));
            w->SetModified(false);
        }
    } finish{this};
    const bool azure = Azure();
    const int ver = Version();
    const QString name = LoginName();
    TObjectSession* s = Session();

    // 1. Azure has neither the authentication choice nor the server-level settings.
    rdoSQL->setEnabled(!azure);
    rdoWIN->setEnabled(!azure);
    for (QWidget* c : {static_cast<QWidget*>(cmbDatabase), static_cast<QWidget*>(cmbLanguage),
                       static_cast<QWidget*>(lblDefaultDatabase), static_cast<QWidget*>(lblLanguage)})
        c->setVisible(!azure);
    {
        const QSignalBlocker b(chkLock);
        chkLock->setChecked(false);
        chkLock->setEnabled(false);
        chkLock->setVisible(false);
    }

    if (IsNew()) {
        rdoPassClick();
    } else {
        // 3. The login.
        const QList<QStringList> rows = s->OpenRows(login::LoginQuery(ver, azure), {name});
        if (rows.isEmpty()) {
            if (SourceMode == smShow)
                Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
        const login::LoginRow loaded = login::LoginFromCatalog(rows.first());
        const bool sqlLogin = loaded.sqlLogin;
        if (sqlLogin) {
            txtPassword1->setText(Placeholder);
            txtPassword2->setText(Placeholder);
        } else {
            txtPassword1->clear();
            txtPassword2->clear();
        }
        // SaveValue has to be set before rdoPassClick runs below, because for an existing login
        // that method puts the two buttons back to these values.
        rdoSQL->SaveValue = sqlLogin;
        rdoWIN->SaveValue = !sqlLogin;
        cmbDatabase->setEditText(loaded.defaultDatabase);
        cmbLanguage->setEditText(loaded.language);
        chkLogin->setChecked(loaded.deny);
        rdoPassClick();
        // 4. Policy, expiration and the lockout of an SQL Server login.
        if (ver >= 9 && sqlLogin) {
            // Policy and expiration exist for SQL logins from version 9 on, so Windows logins and
            // older servers skip this query. For a login it does apply to, no row counts as a
            // failed load.
            const QList<QStringList> options = s->OpenRows(login::LoginOptionQuery(azure), {name});
            if (options.isEmpty()) {
                if (SourceMode == smShow)
                    Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
                Abort();
            }
            const login::LoginOptions opt = login::LoginOptionsFromCatalog(options.first());
            chkPassPolicy->setChecked(opt.policy);
            chkPassPeriod->setChecked(opt.expiration);
            // The box can be used only while the login is locked out; for all others it stays as
            // the top of this method left it, hidden and disabled.
            chkLock->setEnabled(opt.locked);
            chkLock->setVisible(opt.locked && !azure);
            // Called a second time because the enabled state of the expiration box depends on the
            // policy box, which was filled just above.
            rdoPassClick();
        }
    }
    // 5. Defaults.
    if (TypedName(cmbDatabase->currentText()).isEmpty())
        cmbDatabase->setEditText(QStringLiteral("master"));
    // An empty language is replaced by the server's own default. If that query gives no row,
    // value(0) is an empty string and the box stays empty.
    if (TypedName(cmbLanguage->currentText()).isEmpty()) {
        cmbLanguage->setEditText(db::ColumnTexts(s, login::DefaultLanguageQuery(), {}).value(0));
    }
    // 6. The user in every database.
    LoadUsers();
    // 7. The resource page.
    if (SourceMode == smShow) {
        // Hiding a tab can change the current page; with signals blocked, the page change handler
        // does not run in the middle of this load.
        const QSignalBlocker block(pagObject);
        pagObject->setTabVisible(pagObject->indexOf(tabResource), ResourceShown());
    }
    if (ResourceShown())
        ShowResource();
    else
        fraResource->Clear();
    // 8. Snapshots.
    grdUser->Save();
    // The snapshots come after the defaults, so a filled-in master or default language does not
    // count as the user's change. IsChanged, LoadedSettings and chkLockClick all go back to the
    // values saved here.
    for (TqvStrEdit* e : {txtPassword1, txtPassword2})
        e->Save();
    for (TqvCheckBox* c : {chkLogin, chkPassPolicy, chkPassPeriod, chkLock})
        c->Save();
    cmbDatabase->Save();
    cmbLanguage->Save();
    txtName->Save();
    chkPassPolicy->setVisible(ver >= 9 && !azure);
    chkPassPeriod->setVisible(ver >= 9 && !azure);
    // 9. The source page.
    if (SourcePageActive() && SourceMode == smShow)
        SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
    // LoadUsers may have switched between three and four columns, so the widths are shared out
    // again even though the window kept its size.
    pnlRightResize();
}

// Fills the grid in one of three ways: off Azure one row per database, with user data for an
// existing login; on Azure a single row for the connected database; for a new login on Azure
// nothing.
void TfrmLogin::LoadUsers()
{
    const bool azure = Azure();
    const int ver = Version();
    const QString name = LoginName();
    TObjectSession* s = Session();
    QStringList databases;
    s->GetDatabase(databases);
    grdUser->HideEditor();
    grdUser->Clear();
    grdUser->SetGridOptions(grdUser->GridOptions() & ~unsigned(goEditing));
    grdUser->SetGridMode(TqvGridEditorMode::geAccess);
    grdUser->SetEditStyles(1, TqvGridEditStyle::geCheckBox);
    // Before version 9 there is no default schema for a user, so that column is left out. Code
    // that touches column 3 has to test the version or the column count first.
    if (ver < 9) {
        grdUser->SetColCount(3);
    } else {
        grdUser->SetColCount(4);
        grdUser->SetHeader({QStringLiteral("データベース"), QStringLiteral("割当"), QStringLiteral("ユーザー"),
                            QStringLiteral("既定のスキーマ")});
        grdUser->SetEditStyles(3, TqvGridEditStyle::gePickList);
    }
    if (!azure) {
        // One header row plus a row per database, but never fewer than two: 5 databases give 6
        // rows, and an empty list still gives 2, the second one blank.
        grdUser->SetRowCount(std::max(2, int(databases.size()) + 1));
        for (int i = 0; i < databases.size(); ++i) {
            const int r = i + 1;
            grdUser->SetCells(0, r, databases.at(i));
            // A new login cannot have users yet: its row keeps the database name and no query is
            // sent.
            if (IsNew())
                continue;
            // Each database is asked on its own, with the text from Use put in front of the query,
            // so 30 databases mean 30 queries. A database without a user for this login returns no
            // row and its box stays unticked.
            const QString sql = s->Use(databases.at(i)) + login::UserQuery(ver, false);
            db::ForEachRow(s, sql, {name}, [&](const db::DataSet& user) {
                grdUser->SetCells(1, r, QStringLiteral("1"));
                grdUser->SetCells(2, r, user.Fields().at(0)->AsString());
                if (ver >= 9)
                    grdUser->SetCells(3, r, user.Fields().at(1)->AsString());
            });
        }
    } else if (!IsNew()) {
        // On Azure only the connected database is asked, so the result goes to row 1 and a further
        // row would overwrite it. No row leaves the grid blank, and State skips it.
        db::ForEachRow(s, login::UserQuery(ver, true), {name}, [this](const db::DataSet& user) {
            grdUser->SetCells(0, 1, OwnerForm()->DataBase());
            grdUser->SetCells(1, 1, QStringLiteral("1"));
            grdUser->SetCells(2, 1, user.Fields().at(0)->AsString());
            grdUser->SetCells(3, 1, user.Fields().at(1)->AsString());
        });
    }
}

// Runs on a click and also from ShowData, so it must work both as a reaction and as a plain
// refresh of the enabled states.
void TfrmLogin::rdoPassClick()
{
    const bool sql = rdoSQL->isChecked();
    const int ver = Version();
    txtPassword1->setEnabled(sql);
    txtPassword2->setEnabled(sql);
    chkPassPolicy->setEnabled(sql);
    chkPassPeriod->setEnabled(sql && chkPassPolicy->isChecked());
    // Before version 9 a SQL login cannot be denied here. For version 8 a new SQL login shows the
    // box disabled, since a click on Windows authentication can still enable it, while an existing
    // SQL login does not show it at all.
    chkLogin->setEnabled(!(sql && ver < 9));
    chkLogin->setVisible(!(Azure() || (!IsNew() && sql && ver < 9)));
    if (IsNew()) {
        SetModified(true);
    } else {
        // The authentication kind of an existing login cannot change.
        rdoSQL->setChecked(rdoSQL->SaveValue);
        rdoWIN->setChecked(rdoWIN->SaveValue);
    }
}

// Expiration follows the policy both ways: ticking the policy also ticks expiration, unticking it
// clears and disables expiration. The user can untick expiration afterwards while the policy stays
// on.
void TfrmLogin::chkPassPolicyClick()
{
    chkPassPeriod->setEnabled(chkPassPolicy->isChecked());
    chkPassPeriod->setChecked(chkPassPolicy->isChecked());
    SetModified(true);
}

void TfrmLogin::chkLockClick()
{
    if (chkLock->isChecked()) {
        // The unlock sets a new password: the fields are emptied for it unless one was typed.
        if (!(txtPassword1->IsChanged() && txtPassword2->IsChanged())) {
            // Both fields must have been changed to be kept. With one typed and the other still
            // holding its loaded text, the two are emptied together, so no half-typed pair
            // remains.
            txtPassword1->clear();
            txtPassword2->clear();
        }
    } else if (txtPassword1->text().isEmpty() && txtPassword2->text().isEmpty()) {
        // Nothing was typed: the fields show the loaded placeholder again.
        txtPassword1->setText(txtPassword1->SaveValue);
        txtPassword2->setText(txtPassword2->SaveValue);
    }
    SetModified(true);
}

// Switches the grid's editing option cell by cell: user and schema can be typed only in a row
// whose box is ticked. It returns true in either case, so every cell can still be selected.
bool TfrmLogin::grdUserSelectCell(int c, int r)
{
    const bool editable = (c == 2 || c == 3) && grdUser->Checked(1, r);
    if (editable) {
        grdUser->SetGridOptions(grdUser->GridOptions() | goEditing);
    } else {
        grdUser->HideEditor();
        grdUser->SetGridOptions(grdUser->GridOptions() & ~unsigned(goEditing));
    }
    return true;
}

// A tick in column 1 proposes the login's own name as the user and dbo as the schema; removing it
// empties both. Text typed there before is lost when the box is switched off and on.
void TfrmLogin::grdUserSetEditText(int c, int r)
{
    if (c == 1) {
        const bool on = grdUser->Checked(1, r);
        grdUser->SetCells(2, r, on ? LoginName() : QString());
        if (Version() >= 9 && grdUser->ColCount() > 3)
            grdUser->SetCells(3, r, on ? QStringLiteral("dbo") : QString());
    }
    SetModified(true);
    actCompile->setEnabled(true);
}

// Shares the width left after the check box column and a reserve of 20. Example with four columns
// and a viewport of 700: rest is 640, the database takes 200, and user and schema get 220 each.
void TfrmLogin::pnlRightResize()
{
    const int rest = grdUser->viewport()->width() - CheckColumnWidth - 20;
    if (grdUser->ColCount() < 4) {
        // Without the schema column the database and the user share the rest, and an odd pixel
        // goes to the first: a rest of 641 gives 321 and 320. Neither falls below 60.
        const int half = std::max(60, (rest + 1) / 2);
        grdUser->SetColWidths(0, half);
        grdUser->SetColWidths(2, std::max(60, rest - half));
    } else {
        const int share = std::max(60, rest - DatabaseColumnWidth);
        const int half = (share + 1) / 2;
        grdUser->SetColWidths(0, DatabaseColumnWidth);
        grdUser->SetColWidths(2, half);
        grdUser->SetColWidths(3, std::max(60, share - half));
    }
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdUser->viewport() && event->type() == QEvent::Resize)
        pnlRightResize();
    // The resize event is passed on to the base class as well, whose answer decides whether it is
    // filtered.
    return TfrmDefine::eventFilter(watched, event);
}

QString TfrmLogin::DeleteStatement()
{
    return login::DeleteStatement(LoginName(), rdoSQL->isChecked(), Version());
}

// Database and schema are emptied because a login lives outside both; the name alone identifies
// it.
void TfrmLogin::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database.clear();
    schema.clear();
    name = LoginName();
}

void TfrmLogin::Compile() { Guard([this] { DoCompile(); }); }

// Applies the window's changes: checks, script, questions, preview, then one of two ways to run.
// Each refusal before the run leaves the server unchanged, so a new question belongs above the
// point where the run starts.
void TfrmLogin::DoCompile()
{
    m_mustChangeLost = false;
    grdUser->HideEditor();
    if (txtName->IsNull())
        Warn(QStringLiteral("名前を入力して下さい。"), txtName);
    // The fields count only on the define page. On the source page the script carries the
    // password, and the blank test further down looks at that text instead.
    if (DefinePageActive() && rdoSQL->isChecked()) {
        switch (login::CheckPasswords(State())) {
        // Neither this case nor the next has a break: they rely on Warn leaving the method. If it
        // returned, the mismatch would run on into the blank password question.
        case login::PasswordCheck::Mismatch: Warn(QStringLiteral("パスワードが一致しません。"), txtPassword2);
        case login::PasswordCheck::UnlockNeedsNew: Warn(login::UnlockNeedsPasswordText(), txtPassword1);
        case login::PasswordCheck::Blank:
            if (Box(QStringLiteral("パスワードが空白です。\r\nこのまま実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES) {
                txtPassword1->setFocus();
                Abort();
            }
            break;
        case login::PasswordCheck::Ok: break;
        }
    }
    const QStringList lines = GetDDL();
    if (IsBlankScript(lines)) {
        Box(QStringLiteral("変更箇所が見つかりませんでした。"), NoChangeFlags());
        TqvForm::SetIsNew(false);
        pagObjectChange();
        return;
    }
    const QString name = LoginName();
    // The N'' of an existing login's own CREATE (under its name or the one the script renames it
    // to) stands for its stored password, which the re-create carries (or asks about); any other
    // blank password is the user's.
    const QString renamedTo = IsNew() ? QString() : NameAfterApply();
    const QString created = renamedTo.isEmpty() ? name : renamedTo;
    // The script's names compare as the server compares them: it answers the near twins first.
    m_names = principal::NameRule();
    bool storedPassword = false, blankPassword = false;
    ReadBeforeChange([&] {
        ReadWithAnswers(*Session(), Azure(), m_names, [&] {
            storedPassword = !IsNew() && SourcePageActive() && rdoSQL->isChecked() &&
                             login::WritesStoredPassword(lines, Version(), created, m_names);
            blankPassword = SourcePageActive() &&
                            login::SourceHasBlankPassword(lines, Version(), m_names, storedPassword ? created : QString());
        });
    });
    if (blankPassword) {
        if (Box(QStringLiteral("パスワード（PASSWORD句）が空白です。\r\nこのまま実行しますか？"), MB_YESNO | MB_ICONQUESTION) !=
            IDYES) {
            TqvForm::SetIsNew(false);
            pagObjectChange();
            return;
        }
    }
    // A drop and create (an existing login from the source page) keeps the login's database
    // users mapped, its password and its server roles and permissions; the preview shows it so.
    QStringList run = lines;
    // The script before KeepUsersMapped adds its statements. RecreateLeaveOut compares this one
    // with the loaded settings, so that only the user's own edits count as wanted changes.
    m_scriptLines = lines;
    // KeepUsersMapped sets it only from version 9 on and not on Azure; without the reset a name
    // from an earlier apply would remain.
    m_mappedCredential.clear();
    if (!IsNew() && SourcePageActive())
        ReadBeforeChange([&] { run = KeepUsersMapped(lines, storedPassword, renamedTo); });
    QWidget* main = MainWindowWidget();
    if (!TfrmDDLPreview::ShowWindow(run, QString(), QString(), name, main))
        return;
    // Judged by the script that will run: an existing login whose script holds only ALTER
    // statements is no re-create. A lone ALTER LOGIN then takes the plain way below, while a
    // CREATE LOGIN followed by one more statement counts as two and runs in one transaction.
    const bool recreates = !IsNew() && ScriptDropsObject(run);
    // A new login with its users, roles or permissions is made whole or not at all, as a re-create.
    const bool oneTransaction = recreates || StatementCount(run) > 1;
    // One such procedure is enough to rule out the transaction for the whole script, even for a
    // re-create, since the server would refuse the call inside it.
    const QStringList procedures = principal::ProceduresRefusedInTransaction(run);
    const bool outside = !procedures.isEmpty();
    // The procedures run outside a transaction: the user decides on the risk first.
    if (recreates && outside &&
        Box(QStringLiteral("この変更はログインを削除してから作成し直します。\r\n"
                           "ストアドプロシージャ（%1）はトランザクション内で実行できないため、作成に失敗すると"
                           "ログインは失われます（パスワード、既定のデータベース、データベースユーザーとの対応付けも含みます）。\r\n"
                           "処理を続行しますか？")
                .arg(procedures.join(QStringLiteral(", "))),
            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    TObjectSession* session = Session();
    const ScriptContext context{session, dynamic_cast<TfrmObject*>(OwnerForm())};
    if (!IsNew())
        SaveBeforeSource(context, QString(), QString(), name, ObjType::OwnLogin);
    // A drop and create of the login runs inside one transaction: CREATE, ALTER and DROP LOGIN
    // take part in it, so a refused CREATE leaves the login as it was.
    if (oneTransaction && !outside) {
        // The last argument is the text for a failed run: a new login was not created, an existing
        // one was not changed. The steps after this call are for a run that came through.
        RunRecreate(session, run, main, recreates,
                    IsNew() ? QStringLiteral("オブジェクトは作成されていません。") : QStringLiteral("オブジェクトは変更されていません。"));
        SaveAfterSource(context, QString(), QString(), created, ObjType::OwnLogin); // the login as the run leaves it
        TqvForm::SetIsNew(false);
        ShowAppliedName(renamedTo);
        pagObjectChange();
        return;
    }
    // CREATE, ALTER and DROP LOGIN take part in the session's transaction: a single statement
    // runs in it as any apply does, and the user's uncommitted work there is not committed first.
    // Only a procedure the server refuses inside a transaction needs it ended before, and the
    // log says so.
    db::Connection* c = session->dmSQLServer->Connection;
    // Must be read before CommitOpenTransaction, which ends the transaction; afterwards the log
    // could not tell whether the user's open work was committed.
    const bool committed = outside && c->Connected() && c->TransactionOpen();
    if (outside)
        CommitOpenTransaction();
    // Kept as a lambda because the log line is due after a good run and after a failed one. It
    // goes to the last window in the list, and nothing is written when no window is open.
    const auto noteOutside = [outside, committed] {
        const QList<TfrmDDLExec*> open = TfrmDDLExec::OpenWindows();
        if (outside && !open.isEmpty())
            open.constLast()->txtLog->Lines().Add(
                QStringLiteral("呼び出すストアドプロシージャがトランザクション内で実行できないため、この変更はトランザクションの外で実行しました。") +
                (committed ? OpenTransactionCommittedText(QStringLiteral("実行前"))
                           : QString()));
    };
    try {
        TfrmDDLExec::ShowWindow(session, run, main);
    } catch (...) {
        noteOutside();
        TfrmDDLExec::WaitProc();
        if (outside)
            StartTransactionWhenAuto(); // the kept transaction was held back for the run
        throw;
    }
    noteOutside();
    TfrmDDLExec::WaitProc();
    SaveAfterSource(context, QString(), QString(), created, ObjType::OwnLogin);
    TqvForm::SetIsNew(false);
    ShowAppliedName(renamedTo);
    pagObjectChange();
}

// Tells the new name when the script on the source page creates the login under another one: app1
// with a script creating app2 gives app2. An empty result means no rename, and also a script
// without a created name or another page being open.
QString TfrmLogin::NameAfterApply() const
{
    if (!SourcePageActive())
        return {};
    const QString created = TypedName(login::CreatedName(SourceLines(), Version()));
    return created == LoginName() ? QString() : created;
}

// Turns the user's script into one that restores what a drop takes. All reads use the present name
// and happen here, before anything is sent, because after the DROP the server no longer has the
// answers. A refused question ends the apply through Abort.
QStringList TfrmLogin::KeepUsersMapped(const QStringList& lines, bool storedPassword, const QString& renamedTo)
{
    const login::LoginState s = State();
    const QStringList mapped = login::MappedDatabases(s.users);
    // sp_droplogin refuses a login that has users; nothing is sent.
    if (s.dbVer < 9 && s.sqlAuth && !mapped.isEmpty()) {
        Box(login::MappedLoginRecreateText(mapped), MB_OK | MB_ICONWARNING);
        Abort();
    }
    // Collects what is read below. Fields that do not apply to this server or login keep their
    // defaults, and the statement builders get the whole struct.
    login::RecreateKeep keep;
    keep.name = s.name;
    keep.sqlAuth = s.sqlAuth;
    keep.dbVer = s.dbVer;
    keep.startDatabase = s.connectionDatabase;
    keep.users = s.users;
    // Database users are tied to a login by its SID. A SQL login created without the old one gets
    // a new SID and leaves its users orphaned; a Windows login takes its SID from Windows, so none
    // is read.
    if (s.dbVer >= 9 && s.sqlAuth)
        keep.sid = Session()->OpenRows(login::LoginSidQuery(s.azure), {s.name}).value(0).value(0);
    // Whether the password must be changed at the next log-on (LOGINPROPERTY: not on Azure SQL
    // Database).
    if (s.dbVer >= 9 && s.sqlAuth && !s.azure)
        keep.mustChange = Session()->OpenRows(login::MustChangeQuery(), {s.name}).value(0).value(0).trimmed() == QLatin1String("1");
    // The stored password goes back as its hash; where the server does not give it (Azure SQL
    // Database, before 2005, no hash read) the user decides on the empty password first.
    if (storedPassword) {
        if (s.dbVer >= 9 && !s.azure) {
            const QString hash = Session()->OpenRows(login::PasswordHashQuery(), {s.name}).value(0).value(0).trimmed();
            // Accepts a text starting with 0x and holding at least one more character: 0x0200
            // passes, while a bare 0x and an empty answer do not and lead to the question below.
            if (hash.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && hash.size() > 2)
                keep.passwordHash = hash;
        }
        if (keep.passwordHash.isEmpty() &&
            Box(login::StoredPasswordLostText(s.name), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            Abort();
    }
    // The drop takes the login out of its server roles, drops its server permissions and its
    // credential mapping: all are read now and written back after the create. Azure SQL Database
    // has none of these views.
    if (!s.azure) {
        if (s.dbVer >= 9) {
            // A credential's id is a positive number; NULL says the login has none.
            bool mapped = false;
            // A missing row or NULL gives an empty text, which fails to convert, so no credential
            // is looked up. An id such as 65540 passes and leads to the name query. The bool hides
            // the list of mapped databases of the same name above.
            const QString id = Session()->OpenRows(login::CredentialIdQuery(), {s.name}).value(0).value(0).trimmed();
            if (id.toLongLong(&mapped) > 0 && mapped)
                keep.credential = Session()->OpenRows(login::CredentialNameQuery(), {id}).value(0).value(0);
            // Kept beyond this method for RecreateLeaveOut, which needs to know the credential the
            // login had before the drop.
            m_mappedCredential = keep.credential;
        }
        if (s.dbVer >= 10)
            for (const QStringList& row : Session()->OpenRows(login::AddedCredentialQuery(), {s.name}))
                if (!row.value(0).trimmed().isEmpty())
                    keep.addedCredentials << row.value(0);
        // Roles are read for every version off Azure, unlike the permissions below, so the version
        // is passed on to both the query and the reader of its rows.
        keep.serverRoles = login::ServerRolesFromCatalog(Session()->OpenRows(login::ServerRoleQuery(s.dbVer), {s.name}), s.dbVer);
        if (s.dbVer >= 9) {
            keep.permissions = login::ServerPermissionsFromCatalog(Session()->OpenRows(login::ServerPermissionQuery(), {s.name}));
            keep.heldOn = login::HeldOnLoginFromCatalog(Session()->OpenRows(login::HeldOnLoginQuery(), {s.name}));
            // A permission's grantor cannot be written back: the user decides first.
            if (const QString limit = keep::GrantorLimitText(Session()->OpenRows(login::OtherGrantorQuery(), {s.name}),
                                                             QStringLiteral("ログイン"));
                !limit.isEmpty() && Box(limit, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                Abort();
        }
    }
    // What the login had goes back onto the name the script creates it under (read above under
    // the name it has now).
    if (!renamedTo.isEmpty()) {
        // The names change over only here, after the last catalog read for keep. Done earlier, the
        // queries would look for a login that does not exist yet.
        keep.formerName = s.name;
        keep.name = renamedTo;
    }
    QStringList run;
    bool mustChangeLost = false;
    ReadWithAnswers(*Session(), s.azure, m_names, [&] {
        // The inner call is the function in the login namespace and not this method. It puts the
        // user mappings into the script first, and the server-level statements are then added to
        // its result.
        run = login::KeepServerLevel(login::KeepUsersMapped(lines, keep, m_names), keep, m_names);
        // The loss needs three things at once: the login must change its password now, the script
        // drops it, and no statement for the created name writes MUST_CHANGE.
        mustChangeLost = keep.mustChange && ScriptDropsObject(run) && !login::WritesMustChange(run, keep.name, m_names);
        // What the check before COMMIT reads of the script (RecreateLeaveOut), answered now.
        const login::LoginState loaded = LoadedSettings();
        // The results of this call and the next are dropped on purpose. They raise the same name
        // comparisons that RecreateLeaveOut makes later with m_names, at a time when the server
        // can still be asked.
        login::SettingsChanged(lines, loaded, m_names);
        login::CredentialRowsChanged(lines, loaded, m_mappedCredential, m_names);
    });
    // The statements that do not write MUST_CHANGE end it: the user decides first, and the check
    // before COMMIT then takes its loss as the change.
    if (mustChangeLost) {
        if (Box(login::MustChangeLostText(s.name), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            Abort();
        // Set only after the user agreed; RecreateLeaveOut then accepts the difference instead of
        // treating it as damage.
        m_mustChangeLost = true;
    }
    return run;
}

void TfrmLogin::DeleteLogin()
{
    // A login that was not created yet has nothing on the server to drop.
    if (IsNew())
        return;
    if (Box(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Before 2005 the statement runs outside a transaction; AutoTran follows only a delete
    // that succeeded.
    RunDelete(
        [this] {
            const bool old = Version() < 9;
            if (old)
                CommitOpenTransaction();
            // If this throws, the line that starts the automatic transaction again is not reached.
            // On version 9 and later neither transaction call is made.
            Session()->ExecuteSQL(DeleteStatement());
            if (old)
                StartTransactionWhenAuto();
        },
        false);
}

// Writes the login's script from a window built in script mode. It ends through Abort even after a
// complete write, so callers must expect that exit; the unique_ptr frees the window on the way
// out.
void TfrmLogin::GetScript(IConnectionWindow* owner, const QString& objectName, QIODevice& stream)
{
    std::unique_ptr<TfrmLogin> w(new TfrmLogin(owner ? owner->connectionWidget() : nullptr, objectName, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void TfrmLogin::GetScriptResource(IConnectionWindow* owner, const QString& objectName, QIODevice& stream)
{
    std::unique_ptr<TfrmLogin> w(new TfrmLogin(owner ? owner->connectionWidget() : nullptr, objectName, omDefine, true));
    {
        // The define page is made current without telling the page change handler, so the switch
        // itself starts no work before the grant text is written.
        const QSignalBlocker block(w->pagObject);
        w->pagObject->setCurrentWidget(w->tabDefine);
    }
    w->WriteGrantScriptTo(stream);
    Abort();
}

// Ties the two login object types to this window, both for opening it and for writing scripts, so
// a new login type has to be added to both lists.
void RegisterLoginWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmLogin", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmLogin(owner, r.name, r.mode);
    })
        .Opens({ObjType::OwnLogin, ObjType::Login})
        .Script<TfrmLogin>({ObjType::OwnLogin, ObjType::Login})
        .Help("login", {40200});
}

// The state as it was loaded: a copy of State with the default database, language, deny, policy
// and expiration taken back to their snapshots. Name, authentication, passwords and user rows
// remain as the window shows them now.
login::LoginState TfrmLogin::LoadedSettings() const
{
    login::LoginState loaded = State();
    loaded.defaultDatabase = TypedName(cmbDatabase->SaveValue);
    loaded.language = cmbLanguage->SaveValue.trimmed();
    loaded.deny = chkLogin->SaveValue == Qt::Checked;
    loaded.policy = chkPassPolicy->SaveValue == Qt::Checked;
    loaded.expiration = chkPassPeriod->SaveValue == Qt::Checked;
    return loaded;
}

// Lists what the check before COMMIT should not compare after a re-create, because the user's
// script changes it on purpose. Whatever is missing from the list must come back as it was.
QStringList TfrmLogin::RecreateLeaveOut() const
{
    QStringList out = TfrmDefine::RecreateLeaveOut() << QStringLiteral("login: type*");
    const login::LoginState loaded = LoadedSettings();
    // The user's script, before the statements that write back what the drop takes.
    for (const QString& p : login::SettingsChanged(m_scriptLines, loaded, m_names))
        out << QStringLiteral("login: ") + p;
    // These entries are added as they come, while the setting names above first get the login
    // prefix.
    out << login::CredentialRowsChanged(m_scriptLines, loaded, m_mappedCredential, m_names);
    const QString script = RecreateLines().join(u'\n');
    // Finds a password written as plain text, such as PASSWORD = N'abc' or password='abc'. A hash
    // written as PASSWORD = 0x0200 has no quote after the equals sign and does not match, so the
    // stored hash is still compared then.
    static const QRegularExpression plain(QStringLiteral("PASSWORD\\s*=\\s*N?'"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mustChange(QStringLiteral("\\bMUST_CHANGE\\b"), QRegularExpression::CaseInsensitiveOption);
    if (plain.match(script).hasMatch())
        out << QStringLiteral("login: password_hash");
    // Either the user accepted losing the flag, or the script writes it itself; in both cases its
    // value may differ after the run. The word boundaries keep longer names that contain
    // MUST_CHANGE from matching.
    if (m_mustChangeLost || mustChange.match(script).hasMatch())
        out << QStringLiteral("login: must_change");
    return out;
}

} // namespace qv
