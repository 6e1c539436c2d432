#include "services/connection_window_iface.h"

#include "platform/db/connection.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"

namespace qv {

QString ConnectInfo(const QString& login, const QString& server, const QString& database,
                    const QString& schema, const QString& objectName, bool isAddDB)
{
    QString s;
    if (schema.isEmpty() || objectName.isEmpty())
        s = login.trimmed() + QStringLiteral(" @ ") + server.trimmed();
    else
        s = schema + QLatin1Char('.') + objectName + QStringLiteral(" @ ") + server.trimmed();
    if (isAddDB)
        s += QLatin1Char('.') + database.trimmed();
    return s;
}

QString IConnectionWindow::GetConnectInfo(const QString& schema, const QString& objectName, bool isAddDB) const
{
    return ConnectInfo(Login(), Server(), DataBase(), schema, objectName, isAddDB);
}

QList<QVariantList> IConnectionWindow::QueryRows(const QString&)
{
    throw Exception(QStringLiteral("The connection has no session."));
}

QList<QVariantList> RunRowQuery(db::Connection* connection, const QString& sql)
{
    db::Query q;
    q.SetConnection(connection);
    q.SetParamCreate(false);
    // Every caller reads the catalog with a SELECT the program writes (QueryRows): no transaction
    // state to read after it while IMPLICIT_TRANSACTIONS is off, and a text that is not one
    // SELECT still gets the read (Query::SetOwnReads).
    q.SetOwnReads(true);
    // The program's own reads: one in another database leaves the session where it was.
    q.SetKeepsSessionDatabase(true);
    q.SQL().SetText(sql);
    q.Open();
    QList<QVariantList> rows;
    db::ForEachRow(&q, [&rows](const db::DataSet& row) { rows << db::RowTexts(row); });
    return rows;
}

} // namespace qv
