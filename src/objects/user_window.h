#pragma once
// TfrmUser: the definition window of a database user (object type 3; opened for 2 and 3):
// its login, default schema and owned schemas, and from SQL Server 2005 on its permissions on
// database users and schemas (the resource page shared with the role window).
#include "objects/principal_window.h"
#include "objects/user_text.h"
#include "tables/define_script.h"

class QIODevice;
class QSplitter;

namespace qv {

class TqvStringGrid;

class TfrmUser : public TfrmPrincipal {
    Q_OBJECT
public:
    // Raises EAbort (no window) when the user's window is already open or the user cannot be
    // read.
    TfrmUser(QObject* owner, const QString& database, const QString& objectName, TOpenMode mode);

    // The class-level script routine: CREATE (or DROP) text; ends with EAbort.
    static void GetScript(IConnectionWindow* owner, const QString& database, const QString& objectName,
                          QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.database, request.name, stream);
    }
    // The permission script of the user (2005 and later); ends with EAbort.
    static void GetScriptResource(IConnectionWindow* owner, const QString& database, const QString& objectName,
                                  QIODevice& stream);

    QWidget* pnlLogin = nullptr;
    QWidget* pnlDefSchema = nullptr;
    QWidget* pnlRight = nullptr;
    QSplitter* spl1 = nullptr;
    TqvDropDownCombo* cmbLogin = nullptr;
    TqvDropDownCombo* cmbDefSchema = nullptr;
    TqvStringGrid* grdSchema = nullptr;

    QStringList GetSourceCreate() const override;
    QStringList GetSourceAlter() const override;
    QStringList GetSourceDrop() const override;
    QStringList GetSourceGrant() const override;

protected:
    void ShowData(bool isDrop) override;
    void CheckDefinition() override;
    // From the source page: the script altering the user in place where nothing needs its drop,
    // else the drop and create with its memberships and permissions kept (or refused).
    QStringList GetDDL() override;
    // The source page's CREATE USER under another name (a drop and create): the window then reads
    // the user under it.
    QString NameAfterApply() const override;
    QString DropStatement() override;
    void PreviewTarget(QString& database, QString& schema, QString& name) override;
    // What the script's CREATE USER states otherwise than loaded: the login (its sid) and the
    // kind, the default schema and language; the sid of a user without a login where the user
    // answered はい to losing it.
    QStringList RecreateLeaveOut() const override;
    QList<QWidget*> ExistingOnlyPages() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TfrmUser(QObject* owner, const QString& database, const QString& objectName, TOpenMode mode, bool scriptMode);
    QString Database() const;
    QString UserName() const;
    user::TextInput Input() const;
    user::Loaded LoadedUser() const;
    void LayoutColumns();
    bool m_resourceShown = false;
    bool m_schemaShown = false;
    bool m_loginEditable = true;
    bool m_defSchemaEditable = true;
    QString m_certificate;   // the certificate or asymmetric key the user is mapped to
    QString m_asymmetricKey;
    QString m_loadedSchema;
    QStringList m_ownedSchemas;
    bool m_sidLossAccepted = false; // the re-create's question about the new SID answered はい
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterUserWindow(DefinitionRegistry& registry);

} // namespace qv
