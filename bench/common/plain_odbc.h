// The reference side of the ODBC benchmarks: a plain SQLFetch + SQLGetData loop, every cell read
// as wide text the way isql reads (ReadAll), or each column in its own type (ReadAllNative), with
// nothing kept.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <sql.h>
#include <sqlext.h>
#include <sys/single_threaded.h>
#include <thread>
#include <vector>

namespace bench {

// The process state a driver runs in. glibc drops its single-thread shortcuts for good once a
// process starts a thread; a driver then pays a locked instruction for every mutex it takes
// (SQLite takes several per value). The program's own process is in that state on a desktop (Qt
// reads the display's events on a thread of its own), so the ODBC benchmarks measure both sides
// in both states and compare like with like.
inline void LeaveSingleThreaded()
{
    std::thread([] {}).join();
}

inline bool SingleThreaded() { return __libc_single_threaded != 0; }

// SQLite's ODBC driver (Debian libsqliteodbc), or "" when it is not installed.
inline QString SqliteOdbcDriver()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return QString();
}

// StepAPI: the driver steps through the result instead of first copying all of it.
inline QString SqliteConnectionString(const QString& driver, const QString& file)
{
    return QStringLiteral("Driver=%1;Database=%2;StepAPI=1").arg(driver, file);
}

// One connection of the plain loop; ReadAll runs a statement and reads every cell.
class PlainOdbc {
public:
    explicit PlainOdbc(const QString& connectionString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        const QByteArray c = connectionString.toUtf8();
        m_ok = SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(c.constData())), SQL_NTS,
                                              nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
        if (!m_ok)
            std::fprintf(stderr, "plain loop: cannot connect\n");
    }
    ~PlainOdbc()
    {
        if (m_ok)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    PlainOdbc(const PlainOdbc&) = delete;
    PlainOdbc& operator=(const PlainOdbc&) = delete;

    bool ok() const { return m_ok; }

    // Runs sql and reads every cell of every result with SQLGetData as wide text; returns the
    // rows read.
    qint64 ReadAll(const QByteArray& sql)
    {
        if (!m_ok)
            return 0;
        SQLSMALLINT ncols = 0;
        const SQLHSTMT st = execute(sql, ncols);
        SQLWCHAR buf[4096];
        qint64 rows = 0;
        // Every result of the batch ("use" and a select give two).
        do {
            SQLNumResultCols(st, &ncols);
            while (ncols > 0 && SQL_SUCCEEDED(SQLFetch(st))) {
                for (SQLUSMALLINT col = 1; col <= ncols; ++col) {
                    SQLLEN ind = 0;
                    SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof(buf), &ind);
                }
                ++rows;
            }
        } while (SQL_SUCCEEDED(SQLMoreResults(st)));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return rows;
    }

    // Runs sql and reads every cell with SQLGetData in the column's own type: integers as
    // integers, floating point as double, decimals as SQL_NUMERIC_STRUCT, date and time as
    // timestamps, narrow text as bytes, wide text as UTF-16; returns the rows read.
    qint64 ReadAllNative(const QByteArray& sql)
    {
        if (!m_ok)
            return 0;
        SQLSMALLINT ncols = 0;
        const SQLHSTMT st = execute(sql, ncols);
        std::vector<SQLSMALLINT> types;
        for (SQLUSMALLINT col = 1; col <= ncols; ++col) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(st, col, name, sizeof(name), &nameLen, &sqlType, &size, &digits, &nullable);
            types.push_back(NativeCType(sqlType));
        }
        union {
            SQLINTEGER i;
            SQLBIGINT b;
            double d;
            SQL_NUMERIC_STRUCT n;
            SQL_TIMESTAMP_STRUCT t;
            char c[4096];
            SQLWCHAR w[2048];
        } buf;
        qint64 rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            for (SQLUSMALLINT col = 1; col <= ncols; ++col) {
                SQLLEN ind = 0;
                SQLGetData(st, col, types[col - 1], &buf, sizeof(buf), &ind);
            }
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return rows;
    }

private:
    // Runs sql on a new statement handle, which the caller frees; ncols: the columns of its
    // first result.
    SQLHSTMT execute(const QByteArray& sql, SQLSMALLINT& ncols) const
    {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &st);
        SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())), SQL_NTS);
        SQLNumResultCols(st, &ncols);
        return st;
    }

    static SQLSMALLINT NativeCType(SQLSMALLINT sqlType)
    {
        switch (sqlType) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER: return SQL_C_SLONG;
        case SQL_BIGINT: return SQL_C_SBIGINT;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: return SQL_C_DOUBLE;
        case SQL_DECIMAL:
        case SQL_NUMERIC: return SQL_C_NUMERIC;
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME: return SQL_C_TYPE_TIMESTAMP;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR: return SQL_C_CHAR;
        default: return SQL_C_WCHAR;
        }
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_ok = false;
};

} // namespace bench
