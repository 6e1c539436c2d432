#include "platform/db/driver.h"
#include "platform/exceptions.h"

namespace qv::db {

std::vector<qint64> DriverConnection::askIntegers(const StatementRequest& request, int columns)
{
    const ExecOutcome out = execute(request);
    for (const DriverResult& d : out.results)
        if (d.table && d.table->rowCount() > 0 && d.table->columnCount() >= columns) {
            std::vector<qint64> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.push_back(d.table->cell(c, 0).toLongLong());
            return row;
        }
    return {};
}

bool IsLostLinkState(const QString& sqlState)
{
    // Only the states of a link that is gone: the communication link failure, a connection that
    // does not exist (any more), a link that failed inside a transaction. Other states of class 08
    // come with the server's own messages on a live link (FreeTDS gives "database does not exist",
    // error 911, as 08004) or only from a log-on (08001): the link itself decides
    // (SQL_ATTR_CONNECTION_DEAD, see OdbcConnection).
    return sqlState == QLatin1String("08S01") || sqlState == QLatin1String("08003") || sqlState == QLatin1String("08007");
}

bool IsLostLinkText(const QString& message)
{
    // What the drivers say when the socket broke under them without a link-failure state.
    static const char* const texts[] = {
        "Unexpected EOF from the server",
        "Read from the server failed",
        "Write to the server failed",
        "Communication link failure",
        "Connection reset by peer",
        "Broken pipe",
        "TCP Provider",
        "Server closed the connection",
        "connection is dead",
        "Connection is not open",
    };
    for (const char* t : texts)
        if (message.contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

bool IsLostLinkError(const QString& sqlState, const QString& message)
{
    return IsLostLinkState(sqlState) || IsLostLinkText(message);
}

bool IsTimeoutState(const QString& sqlState)
{
    return sqlState == QLatin1String("HYT00") || sqlState == QLatin1String("HYT01");
}

bool IsSessionFailure(const std::exception& e)
{
    if (dynamic_cast<const EConnectionLost*>(&e))
        return true;
    if (const auto* db = dynamic_cast<const EDatabaseError*>(&e))
        return IsLostLinkError(db->sqlState(), db->message()) || IsTimeoutState(db->sqlState())
               || db->sqlState() == QLatin1String("HY008") || db->sqlState() == QLatin1String("HY010");
    return false;
}

QString LostLinkText() { return QStringLiteral("サーバーとの接続が切断されました。"); }

QString LostLinkStateText()
{
    return QStringLiteral("サーバーとの接続は切断されています。接続し直してから実行してください。");
}

QString ParamList::value(const QString& name) const
{
    for (const auto& p : m_items)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return QString();
}

bool ParamList::contains(const QString& name) const
{
    for (const auto& p : m_items)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ParamList::setValue(const QString& name, const QString& value)
{
    for (auto& p : m_items)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    m_items.append({name, value});
}

void ParamList::remove(const QString& name)
{
    m_items.removeIf([&](const QPair<QString, QString>& p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QStringList ParamList::names() const
{
    QStringList out;
    for (const auto& p : m_items)
        out.append(p.first);
    return out;
}

} // namespace qv::db
