#pragma once
// TfrmAgentDefine: the base of the definition windows of SQL Server Agent objects, the job and
// the shared schedule. Neither has a database or schema in its name panel: every statement
// names msdb itself. An apply drops and re-creates the object from the source page, creates a
// new object and alters a stored one from the definition page.
#include "tables/define_frame.h"

namespace qv {

class TfrmAgentDefine : public TfrmDefine {
    Q_OBJECT
public:
    // New, text mode or Source page: the object is (re-)created.
    bool IsFullScript() const;

    // The object's statements: its drop, its create (run: the create that the definition page
    // runs) and the alter of the window's changes.
    virtual QStringList DropLines() const = 0;
    virtual QStringList CreateLines(bool run) const = 0;
    virtual QStringList AlterLines() const = 0;

protected:
    TfrmAgentDefine(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode);

    // The connection's version (99 without a connection).
    int Version() const;

    QStringList GetDDL() override;
    QStringList ScriptText(bool isDrop) override;
    // No database or schema: the object's name.
    void PreviewTarget(QString& database, QString& schema, QString& name) override;

    // The columns 0 … columns-1 of the first row of sql: the stored object. No row: the box
    // that the definition cannot be read (when the window shows its data), then EAbort.
    QStringList ReadDefinitionRow(const QString& sql, const QStringList& params, int columns);

    // While the window is filled from the server (m_loading): its controls' changes do not
    // count; unmodified when the guard goes.
    class Loading {
    public:
        explicit Loading(TfrmAgentDefine* window);
        Loading(const Loading&) = delete;
        Loading& operator=(const Loading&) = delete;
        ~Loading();

    private:
        TfrmAgentDefine* m_window;
    };
    bool m_loading = false;
};

} // namespace qv
