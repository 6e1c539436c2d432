#pragma once
// TfrmLogin: the definition window of a server login (object type 119; 120 opens it too).
// Authentication kind, password, default database and language, deny, password policy and
// expiration, the lockout, the login's user in every database and, from SQL Server 2005 on
// outside Azure, the login's server permissions (page tabResource). Statements come from
// objects/login_text.*; the window only gathers its controls into a login::LoginState.
#include "objects/login_text.h"
#include "objects/principal_window.h"
#include "tables/define_script.h"

class QGroupBox;
class QIODevice;
class QLabel;

namespace qv {

class TqvStringGrid;

class TfrmLogin : public TfrmPrincipal {
    Q_OBJECT
public:
    // Raises EAbort (no window) when the login's window is already open or it cannot be read.
    TfrmLogin(QObject* owner, const QString& objectName, TOpenMode mode);

    // The class-level script routine (ends with EAbort).
    static void GetScript(IConnectionWindow* owner, const QString& objectName, QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.name, stream);
    }
    // The login's server permissions as a script (ends with EAbort).
    static void GetScriptResource(IConnectionWindow* owner, const QString& objectName, QIODevice& stream);

    TqvRadioButton* rdoSQL = nullptr;
    TqvRadioButton* rdoWIN = nullptr;
    TqvStrEdit* txtPassword1 = nullptr;
    TqvStrEdit* txtPassword2 = nullptr;
    // The login's default database (the frame's own database combo of the name panel is
    // hidden: a login belongs to no database).
    TqvDropDownCombo* cmbDatabase = nullptr;
    TqvDropDownCombo* cmbLanguage = nullptr;
    QLabel* lblDefaultDatabase = nullptr;
    QLabel* lblLanguage = nullptr;
    TqvCheckBox* chkLogin = nullptr;
    TqvCheckBox* chkPassPolicy = nullptr;
    TqvCheckBox* chkPassPeriod = nullptr;
    TqvCheckBox* chkLock = nullptr;
    TqvStringGrid* grdUser = nullptr;
    // fraResource holds the login's server permissions.

    // The controls as the statement builders see them.
    // The login's name: the catalog's, exactly, for one that exists; as typed for a new one.
    QString LoginName() const;
    login::LoginState State() const;
    QStringList GetSourceCreate() const override;
    QStringList GetSourceAlter() const override;
    QStringList GetSourceDrop() const override;
    QStringList GetSourceGrant() const override;

    void Compile() override;

protected:
    void ShowData(bool isDrop) override;
    QString DeleteStatement() override;
    void PreviewTarget(QString& database, QString& schema, QString& name) override;
    // The kind; the defaults, the checks, the disabled state and the credential where the user's
    // script states them otherwise than loaded (login::SettingsChanged), with the rows of the
    // credential the login was mapped to and of those the script names where it writes a
    // CREDENTIAL (login::CredentialRowsChanged); a password written as text (not HASHED) and
    // MUST_CHANGE where the script says so or the user accepted its loss.
    QStringList RecreateLeaveOut() const override;
    QWidget* PageForMode(TOpenMode mode) override;
    QList<QWidget*> ExistingOnlyPages() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmLogin(QObject* owner, const QString& objectName, TOpenMode mode, bool scriptMode);
    void BuildPages();
    void DoCompile();
    // The source page's CREATE LOGIN (sp_addlogin …) under another name: the check reads the login
    // under it, and the window takes it after the run.
    QString NameAfterApply() const override;
    void DeleteLogin();
    // The lines of a drop and create with the login's database users kept mapped (the old SID
    // read from the server), its stored password carried as its hash (`storedPassword`: the script
    // writes it as N''; not readable: the question whether to go on with an empty one) and its
    // server roles and permissions written back; before 2005 the refusal of an SQL Server login
    // that has users; for a login that must change its password at the next log-on, the question
    // whether to go on when the statements do not write MUST_CHANGE. `renamedTo`: the name the
    // script creates the login under when it renames it (NameAfterApply), else "".
    QStringList KeepUsersMapped(const QStringList& lines, bool storedPassword, const QString& renamedTo);
    void rdoPassClick();
    void chkPassPolicyClick();
    void chkLockClick();
    void grdUserSetEditText(int c, int r);
    bool grdUserSelectCell(int c, int r);
    void pnlRightResize();
    void LoadUsers();
    // The resource list and the permission rows of the login (SQL Server 2005 on, not Azure).
    void ShowResource();
    bool ResourceShown() const;

    QStringList m_scriptLines; // the script of the apply being run, as the user wrote it
    QString m_mappedCredential; // the credential the login was mapped to, read for the re-create being run
    bool m_mustChangeLost = false; // the apply's statements end MUST_CHANGE, as the user accepted
    // The settings as loaded (the values the controls were loaded with): what the script states
    // otherwise is the user's change.
    login::LoginState LoadedSettings() const;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterLoginWindow(DefinitionRegistry& registry);

} // namespace qv
