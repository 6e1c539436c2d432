#pragma once
// TfrmPrincipal: what the role, user and login windows share: the resource page "リソース"
// (the principal's permissions, objects/resource_page.*), the statements of an apply and the
// class-level permission script.
#include "objects/alterable_window.h"
#include "objects/principal_keep.h"
#include "objects/principal_script.h"

#include <functional>

class QIODevice;

namespace qv {

class TfraResource;

class TfrmPrincipal : public TfrmAlterable {
    Q_OBJECT
public:
    QWidget* tabResource = nullptr;
    TfraResource* fraResource = nullptr;

    // The permission statements of the resource page.
    virtual QStringList GetSourceGrant() const = 0;

protected:
    using TfrmAlterable::TfrmAlterable;

    // The server's version (15 without a connection window) and whether it is Azure.
    int Version() const;
    bool Azure() const;
    // Before SQL Server 2005 a principal is deleted outside a transaction.
    bool DeleteOutsideTransaction() const override { return Version() < 9; }
    // The membership, user and role procedures that the server refuses inside a transaction
    // (sp_addrolemember, sp_grantdbaccess …) keep the apply that calls them outside one.
    QString OutsideTransaction(const QStringList& lines) const override;

    // Adds the resource page, `margin` pixels around its frame; `permissions` lists the
    // permission names of a resource class. An edit of the page marks the window modified, a
    // change of what it lists reloads the window.
    void AddResourcePage(const std::function<const QStringList&(int)>& permissions, int margin);
    // Shows or hides a page; a current page that goes is replaced by the definition page.
    void SetPageVisible(QWidget* page, bool visible);
    // The apply on the resource page: its permission statements (after the DROP of a
    // principal that is created anew).
    QStringList GetDDL() override;
    // The resource page for any mode but definition, data and source.
    QWidget* PageForMode(TOpenMode mode) override;
    // The resource page's statements of a database principal (role, user) of `database`, with
    // the database switch in front when the text writes one (SwitchDatabase).
    QStringList DatabaseGrantText(const QString& principal, const QString& database) const;
    // What the database principal `name` of `database` holds that its DROP takes with it, read
    // from the catalog (a role's members only for a role).
    keep::DatabaseKeep ReadDatabaseKeep(const QString& database, const QString& name, bool role);
    // The lines of a drop and create from the source page that keep what `keep` holds: the
    // refusal (a warning box, nothing sent) when something cannot be kept or the drop and script
    // call a procedure the transaction cannot run; else the switch to the
    // database, what goes before the drop, the drop, the script, the switch again and what comes
    // back after it, the names compared by m_names (the server answering its questions first).
    // `loaded`: the text the source page was loaded with.
    QStringList KeptRecreate(keep::DatabaseKeep keep, const QString& database, const QStringList& drop,
                             const QStringList& script, const QStringList& loaded);
    // The body of a GetScriptResource routine: loads the window in script mode and writes its
    // permission statements to the stream.
    void WriteGrantScriptTo(QIODevice& stream);

    // The names of the apply being run compared as the server compares them, with the answers it
    // gave (ReadWithAnswers) before anything was sent; set anew by each apply, in its scope.
    principal::NameRule m_names;
};

} // namespace qv
