#pragma once
// TfrmSchema: the definition window of a schema (object type 125; opened for 4, 125 and 126).
// One property, the owner; CREATE SCHEMA, ALTER AUTHORIZATION and DROP SCHEMA through the
// definition window frame. Reads the catalog views of SQL Server 2005 and later. A source page
// whose CREATE SCHEMA gives another name re-creates the schema under it with its permissions and
// properties; one that is a user's default schema is not renamed (nothing is sent).
#include "objects/alterable_window.h"
#include "objects/principal_script.h"
#include "tables/define_script.h"

class QIODevice;

namespace qv {

class TfrmSchema : public TfrmAlterable {
    Q_OBJECT
public:
    // Raises EAbort (no window) when the schema's window is already open or the schema cannot
    // be read.
    TfrmSchema(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
               TOpenMode mode);

    // The class-level script routine (see define_script.h): ends with EAbort.
    static void GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream);
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.database, request.schema, request.name, stream);
    }

    TqvDropDownCombo* cmbOwner = nullptr;

    QStringList GetSourceCreate() const override;
    QStringList GetSourceAlter() const override;
    QStringList GetSourceDrop() const override;

protected:
    void ShowData(bool isDrop) override;
    bool RecreatesObject() const override;
    // A re-create grants and denies the schema's permissions again after the CREATE.
    QStringList GetDDL() override;
    QString DeleteStatement() override;
    void PreviewTarget(QString& database, QString& schema, QString& name) override;
    // CREATE SCHEMA states the owner.
    QStringList RecreateLeaveOut() const override;
    // The name the source page's CREATE SCHEMA gives an existing schema when it is another
    // (a change of letter case alone is one); "" on any other page or for the same name.
    QString NameAfterApply() const override;
    QWidget* PageForMode(TOpenMode mode) override;

private:
    TfrmSchema(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
               TOpenMode mode, bool scriptMode);
    void cmbOwnerDropDown();
    QString Database() const;
    // The schema's name: the catalog's, exactly, for one that exists; as typed for a new one.
    QString SchemaName() const;
    // The name the apply leaves the schema under: NameAfterApply, or the schema's own.
    QString NameAfter() const;

    // The names of the apply being run compared as the database compares them, with the server's
    // answers (ReadWithAnswers) given before anything was sent.
    principal::NameRule m_names;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterSchemaWindow(DefinitionRegistry& registry);

} // namespace qv
