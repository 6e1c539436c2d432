#pragma once
// TTraceControl: one window's server-side trace. It creates the trace (file in the trace
// folder on the server), sets its events and columns, starts, stops and closes it on the session of the
// window's connection, and keeps the id of the last trace created and whether it runs.
#include <QObject>

namespace qv {

class TObjectSession;
namespace db {
class Query;
}

class TTraceControl : public QObject {
public:
    explicit TTraceControl(QObject* parent = nullptr);

    int G_intTraceID = 0;  // the id the server gave the last trace created here
    int G_intTraceFlg = 0; // 1 while that trace runs

    db::Query* qryTrcGetID;
    db::Query* qryTraceTarget;
    db::Query* qryTrcStart;
    db::Query* qryTrcStop;
    db::Query* qryTrcEnd;

    // Start: nothing while running; the trace folder is asked for when none is set (cancel: nothing
    // more); `ask` puts the start question with "ロック情報を含める"
    // first (the capture window); the matrix window starts without it and without locks.
    void Start(TObjectSession* session, bool ask);
    // Stop and close the last trace; `silent` (closing the window) shows nothing and ignores
    // failures. Before any trace was created here it only says that none was started. The
    // running flag is cleared whatever happens.
    void Stop(TObjectSession* session, bool silent = false);

private:
    void Run(TObjectSession* session, db::Query* q, const QString& sql);
};

} // namespace qv
