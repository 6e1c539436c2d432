#pragma once
// TfrmRole: the definition window of a role (object type 68). One class for server roles,
// fixed database roles and user-defined database roles (RoleMode): the members, the schemas a
// database role owns and, for a user-defined role from SQL Server 2005 on, its permissions on
// database users and schemas (the resource page).
#include "objects/principal_window.h"
#include "objects/role_text.h"
#include "tables/define_script.h"

class QIODevice;
class QSplitter;

namespace qv {

class TqvStringGrid;

class TfrmRole : public TfrmPrincipal {
    Q_OBJECT
public:
    // database empty: a server role. Raises EAbort (no window) when the role's window is
    // already open or the role cannot be read.
    TfrmRole(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
             TOpenMode mode);

    // The class-level script routine: the CREATE (or DROP) text; ends with EAbort. An empty
    // owner means a server role.
    static void GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.database, request.schema, request.name, stream);
    }
    // The permission script of a user-defined role (2005 and later); ends with EAbort.
    static void GetScriptResource(IConnectionWindow* owner, const QString& database, const QString& schema,
                                  const QString& objectName, QIODevice& stream);

    int RoleMode = role::rmUser;

    TqvStringGrid* grdMember = nullptr;
    TqvStringGrid* grdSchema = nullptr;
    QWidget* pnlObjBack = nullptr;
    QSplitter* spl1 = nullptr;

    // A user-defined role that is new, script mode or the source page.
    bool IsCreate() const override;
    QStringList GetSourceCreate() const override;
    QStringList GetSourceAlter() const override;
    QStringList GetSourceDrop() const override;
    QStringList GetSourceGrant() const override;
    bool ResourceShown() const { return m_resourceShown; }

protected:
    void ShowData(bool isDrop) override;
    void CheckNames() override;
    // From the source page, a user-defined role dropped and created again with its members, its
    // own memberships and its permissions kept (or refused before anything is sent).
    QStringList GetDDL() override;
    // The source page's CREATE ROLE under another name: the window then reads the role under it.
    QString NameAfterApply() const override;
    QString DropStatement() override;
    void PreviewTarget(QString& database, QString& schema, QString& name) override;
    // The script routine tells a database role from a server role by its owner: a database
    // role is read under its owner ("dbo" when none is shown), a server role under none.
    void HistoryTarget(QString& database, QString& schema, QString& name) override;
    // A server role is read as a server principal; CREATE ROLE renews the sid and states the owner.
    recreate::Target RecreateTarget() override;
    QStringList RecreateLeaveOut() const override;
    QList<QWidget*> ExistingOnlyPages() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TfrmRole(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
             TOpenMode mode, bool scriptMode);
    QString Database() const;
    QString RoleName() const;
    // The name the re-created role has: the one the source page's CREATE ROLE gives it, else the
    // loaded name. The owner the script states is that role's.
    QString RecreatedName() const;
    role::TextInput Input() const;
    void ShowMembers();
    void cmbOwnerDropDown();
    void LayoutColumns();
    bool m_resourceShown = false;
    bool m_schemaShown = false;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterRoleWindow(DefinitionRegistry& registry);

} // namespace qv
