#pragma once
// A connection on a scripted session, open, with a query bound to it: the set-up of the tests of
// the session's transaction rule and of the loops that run through it. `keep`: the session keeps
// a transaction (AutoTran), begun at once. A lost link is connected again when asked.
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"

#include <memory>

namespace qvtest {

struct ScriptedConnection {
    std::shared_ptr<qv::db::ScriptedSession> driver = std::make_shared<qv::db::ScriptedSession>();
    qv::db::Connection conn;
    qv::db::Query q;
    explicit ScriptedConnection(bool keep)
    {
        conn.SetDriver(driver);
        conn.KeepsTransaction = [keep](qv::db::Connection&) { return keep; };
        conn.ReconnectQuery = [](qv::db::Connection&) { return true; };
        conn.Open();
        if (keep)
            conn.StartTransaction();
        q.SetConnection(&conn);
    }
    // Runs the batch on the query (its failure raised).
    void run(const QString& sql)
    {
        q.SetSQLText(sql);
        q.ExecSQL();
    }
};

} // namespace qvtest
