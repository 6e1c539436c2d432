#include "admin/jobs/jobs_define_window.h"

#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "connection/object_session.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"

namespace qv {

TfrmAgentDefine::TfrmAgentDefine(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode)
    : TfrmDefine(owner, kind, args, scriptMode)
{
}

bool TfrmAgentDefine::IsFullScript() const { return IsNew() || SourceMode == smText || SourcePageActive(); }

int TfrmAgentDefine::Version() const
{
    IConnectionWindow* conn = OwnerForm();
    return conn ? conn->DBVer() : 99;
}

QStringList TfrmAgentDefine::GetDDL()
{
    QStringList lines;
    if (!IsNew() && SourcePageActive())
        lines << DropLines();
    if (DefinePageActive())
        lines << (IsFullScript() ? CreateLines(true) : AlterLines());
    else
        lines << SourceLines();
    return lines;
}

QStringList TfrmAgentDefine::ScriptText(bool isDrop) { return isDrop ? DropLines() : CreateLines(false); }

void TfrmAgentDefine::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database.clear();
    schema.clear();
    name = txtName->text();
}

QStringList TfrmAgentDefine::ReadDefinitionRow(const QString& sql, const QStringList& params, int columns)
{
    const std::optional<QStringList> row = db::FirstRow(Session(), sql, params, db::RowStrings);
    if (!row) {
        if (SourceMode == smShow)
            Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
        Abort();
    }
    return row->mid(0, columns);
}

TfrmAgentDefine::Loading::Loading(TfrmAgentDefine* window) : m_window(window) { m_window->m_loading = true; }

TfrmAgentDefine::Loading::~Loading()
{
    m_window->m_loading = false;
    m_window->SetModified(false);
}

} // namespace qv
