#include "tools/trace/trace_control.h"

#include "services/message_box.h"
#include "services/qvstrings.h"
#include "connection/object_session.h"
#include "platform/db/query.h"
#include "admin/session/trace_text.h"

#include <QDateTime>

namespace qv {

TTraceControl::TTraceControl(QObject* parent) : QObject(parent)
{
    qryTrcGetID = new db::Query(this);
    qryTraceTarget = new db::Query(this);
    qryTrcStart = new db::Query(this);
    qryTrcStop = new db::Query(this);
    qryTrcEnd = new db::Query(this);
    for (db::Query* q : {qryTrcGetID, qryTraceTarget, qryTrcStart, qryTrcStop, qryTrcEnd})
        q->SetParamCreate(false);
}

void TTraceControl::Run(TObjectSession* session, db::Query* q, const QString& sql)
{
    q->Close();
    q->SetConnection(session->dmSQLServer->Connection);
    q->SQL().SetText(sql);
    q->Open();
}

void TTraceControl::Start(TObjectSession* session, bool ask)
{
    if (G_intTraceFlg == 1 || !session)
        return;
    // The server writes the file: without a folder on the server there is nothing to start.
    const QString folder = trace::FolderOrAsk();
    if (folder.isEmpty())
        return;
    bool locks = false;
    if (ask) {
        const QString text = S("トレースを開始します。");
        const QString check = S("ロック情報を含める");
        const int flags = MB_YESNO | MB_ICONINFORMATION;
        int answer;
        if (trace::Ui().confirm) {
            answer = trace::Ui().confirm(text, flags, check, locks);
        } else {
            answer = ShowCheckMessageBox(text, flags, CheckList{CheckItem{check, &locks}});
        }
        if (answer != IDYES)
            return;
    }
    try {
        const QString file = trace::TraceFileName(folder, QDateTime::currentDateTime());
        Run(session, qryTrcGetID, trace::CreateTraceSql(file));
        G_intTraceID = qryTrcGetID->Eof() ? 0 : qryTrcGetID->Fields().at(0)->AsString().trimmed().toInt();
        qryTrcGetID->Close();
        Run(session, qryTraceTarget, trace::SetEventsSql(G_intTraceID, locks));
        qryTraceTarget->Close();
        Run(session, qryTrcStart, trace::SetStatusSql(G_intTraceID, 1));
        qryTrcStart->Close();
    } catch (const std::exception& e) {
        for (db::Query* q : {qryTrcGetID, qryTraceTarget, qryTrcStart})
            q->Close();
        // The server's reason goes with the note.
        trace::Message(S("トレース開始に失敗しました。") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()),
                       MB_ICONINFORMATION);
        return;
    }
    trace::Message(S("トレースを開始しました。"), MB_ICONINFORMATION);
    G_intTraceFlg = 1;
}

void TTraceControl::Stop(TObjectSession* session, bool silent)
{
    // Without a connection, or before this window created any trace, there is no trace of its
    // own to address (id 0 names none on the server).
    if (!session || G_intTraceID == 0) {
        if (!silent)
            trace::Message(S("トレースが開始されていません。"), MB_ICONINFORMATION);
        G_intTraceFlg = 0;
        return;
    }
    try {
        Run(session, qryTrcStop, trace::SetStatusSql(G_intTraceID, 0));
        qryTrcStop->Close();
        Run(session, qryTrcEnd, trace::SetStatusSql(G_intTraceID, 2));
        qryTrcEnd->Close();
        if (!silent)
            trace::Message(S("トレースを停止しました。"), MB_ICONINFORMATION);
    } catch (const std::exception& e) {
        qryTrcStop->Close();
        qryTrcEnd->Close();
        // Also when closing: a trace the server could not stop keeps running there.
        trace::Message(S("トレースが開始されていません。") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()),
                       MB_ICONINFORMATION);
    }
    G_intTraceFlg = 0;
}

} // namespace qv
