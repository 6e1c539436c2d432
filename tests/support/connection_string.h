#pragma once
// The parts of an ODBC connection string ("Driver=FreeTDS;Server=host;Port=NNNN;UID=…;PWD=…") a
// test or a benchmark logs the program on with, and the program's command-line log-on for it.
#include <QString>
#include <QStringList>

namespace qvtest {

// A value of the connection string, its key in any letter case. A value in braces is taken
// whole, ";" included, with "}}" read as "}".
inline QString DsnValue(const QString& dsn, const QString& key)
{
    qsizetype i = 0;
    while (i < dsn.size()) {
        const qsizetype eq = dsn.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return {};
        const QString k = dsn.mid(i, eq - i).trimmed();
        QString v;
        qsizetype end = eq + 1;
        while (end < dsn.size() && dsn.at(end) == QLatin1Char(' '))
            ++end;
        if (end < dsn.size() && dsn.at(end) == QLatin1Char('{')) {
            for (++end; end < dsn.size(); ++end) {
                if (dsn.at(end) == QLatin1Char('}')) {
                    if (end + 1 < dsn.size() && dsn.at(end + 1) == QLatin1Char('}')) {
                        v += QLatin1Char('}');
                        ++end;
                        continue;
                    }
                    ++end;
                    break;
                }
                v += dsn.at(end);
            }
            end = dsn.indexOf(QLatin1Char(';'), end);
        } else {
            const qsizetype semi = dsn.indexOf(QLatin1Char(';'), end);
            v = dsn.mid(end, semi < 0 ? -1 : semi - end).trimmed();
            end = semi;
        }
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
        if (end < 0)
            return {};
        i = end + 1;
    }
    return {};
}

// The server as a user types it in the log-on: "host,port" when the string names a port.
inline QString DsnServerText(const QString& dsn)
{
    const QString server = DsnValue(dsn, QStringLiteral("Server"));
    const QString port = DsnValue(dsn, QStringLiteral("Port"));
    return port.isEmpty() || server.contains(QLatin1Char(',')) ? server : server + QLatin1Char(',') + port;
}

// The program's command-line log-on for the connection string, with the server text given.
inline QString DsnLogOnSwitch(const QString& dsn, const QString& server)
{
    return QStringLiteral("/U=%1/%2@%3").arg(DsnValue(dsn, QStringLiteral("UID")), DsnValue(dsn, QStringLiteral("PWD")), server);
}

} // namespace qvtest
