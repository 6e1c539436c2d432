#include "platform/db/odbc_driver.h"
#include "platform/db/connection.h"
#include "platform/db/link_security.h"
#include "platform/db/logon_failure.h"
#include "platform/db/server_error.h"
#include "platform/db/sqltypes_ss.h"
#include "platform/exceptions.h"

#include "platform/system_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <exception>
#include <cstring>
#include <iterator>
#include <optional>

namespace qv::db {

// ---- connection strings ------------------------------------------------------------------------------

namespace {

bool needsBraces(const QString& value)
{
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}'))
           || value.contains(QLatin1Char('=')) || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
}

} // namespace

QString odbcValue(const QString& value)
{
    if (!needsBraces(value))
        return value;
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString freeTdsValue(const QString& value)
{
    // FreeTDS reads a braced value up to the first "}" that a ";" follows, every other "}" as it is.
    return needsBraces(value) ? QLatin1Char('{') + value + QLatin1Char('}') : value;
}

bool isAzureServerName(const QString& server)
{
    QString host = server.trimmed();
    const qsizetype comma = host.indexOf(QLatin1Char(','));
    if (comma >= 0)
        host.truncate(comma);
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    return host.endsWith(QLatin1String(".database.windows.net"), Qt::CaseInsensitive);
}

namespace {

bool freeTdsCannotQuote(const QString& value) { return value.contains(QLatin1String("};")); }

bool isFreeTdsDriver(const QString& driver) { return driver.contains(QLatin1String("tds"), Qt::CaseInsensitive); }

// The keys and values of a SQL Server log-on, in the order of the connection string.
QList<std::pair<QString, QString>> sqlServerLogonKeys(const ParamList& params, const QString& driver)
{
    const bool freeTds = isFreeTdsDriver(driver);
    QList<std::pair<QString, QString>> parts;
    auto add = [&](const QString& key, const QString& value) { parts.append({key, value}); };

    add(QStringLiteral("Driver"), driver);
    QString server = params.value(QStringLiteral("Server")).trimmed();
    QString port = params.value(QStringLiteral("Port")).trimmed();
    if (freeTds) {
        // FreeTDS takes the port as its own keyword; "host\instance" it resolves itself.
        const qsizetype comma = server.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            if (port.isEmpty())
                port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
        if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
            server = server.mid(4);
        // The port as the server address reads it: the typed one, else 1433 unless an instance
        // name leaves it to the browser service.
        port = ParseServerAddress(server, port).port;
    } else if (!port.isEmpty() && !server.contains(QLatin1Char(','))) {
        server += QLatin1Char(',') + port;
        port.clear();
    }
    // Every link but a loopback one asks for TLS and checks the certificate (against the one
    // the user trusted for this server, if any); FreeTDS takes the checks from a private conf
    // section. "ClearLink" is the second attempt at a server found to offer no TLS.
    const LinkSecurity security = LinkSecurityFor(server, ServerLinkChoiceOf(params));
    const bool clear = params.value(QStringLiteral("ClearLink")).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    if (freeTds && !security.loopback) {
        if (!clear && !security.pinnedCertificate.isEmpty())
            WritePinnedCertificate(security.pinnedCertificate);
        const TdsConfSection section = TdsSectionFor(ParseServerAddress(server, port), security, clear);
        RegisterTdsSection(section);
        add(QStringLiteral("Servername"), section.name);
    } else {
        add(QStringLiteral("Server"), server);
        if (freeTds && !port.isEmpty())
            add(QStringLiteral("Port"), port);
    }
    const QString database = params.value(QStringLiteral("Database"));
    if (!database.isEmpty())
        add(QStringLiteral("Database"), database);
    if (params.value(QStringLiteral("OSAuthent")).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0) {
        add(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else {
        add(QStringLiteral("UID"), params.value(QStringLiteral("User_Name")));
        add(QStringLiteral("PWD"), params.value(QStringLiteral("Password")));
    }
    const QString app = params.value(QStringLiteral("ApplicationName"));
    if (!app.isEmpty())
        add(QStringLiteral("APP"), app);
    if (freeTds) {
        const QString tds = params.value(QStringLiteral("TDS_Version"));
        add(QStringLiteral("TDS_Version"), tds.isEmpty() ? QStringLiteral("7.4") : tds);
        add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    }
    if (freeTds && security.loopback) {
        add(QStringLiteral("Encryption"), QStringLiteral("request"));
    } else if (!freeTds) {
        add(QStringLiteral("Encrypt"), security.encryptionRequired && !clear ? QStringLiteral("yes") : QStringLiteral("optional"));
        if (!security.loopback && !security.pinnedCertificate.isEmpty()) {
            // The vendor's driver compares the server's certificate with this file itself.
            WritePinnedCertificate(security.pinnedCertificate);
            add(QStringLiteral("ServerCertificate"), PinnedCertificatePath(security.pinnedCertificate));
        }
    }
    return parts;
}

} // namespace

QString buildSqlServerConnectionString(const ParamList& params, const QString& driver)
{
    const bool freeTds = isFreeTdsDriver(driver);
    QStringList parts;
    for (const auto& [key, value] : sqlServerLogonKeys(params, driver))
        parts.append(key + QLatin1Char('=') + (freeTds ? freeTdsValue(value) : odbcValue(value)));
    return parts.join(QLatin1Char(';'));
}

bool needsSeparateLogonArguments(const ParamList& params, const QString& driver)
{
    if (!isFreeTdsDriver(driver))
        return false;
    for (const auto& [key, value] : sqlServerLogonKeys(params, driver))
        if (freeTdsCannotQuote(value))
            return true;
    return false;
}

namespace {

SQLHENV odbcEnv()
{
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return env;
}

std::vector<SQLWCHAR> wide(const QString& s)
{
    std::vector<SQLWCHAR> v(static_cast<size_t>(s.size()) + 1, 0);
    std::memcpy(v.data(), s.utf16(), static_cast<size_t>(s.size()) * sizeof(SQLWCHAR));
    return v;
}

QString fromWide(const SQLWCHAR* p, qsizetype n) { return QString(reinterpret_cast<const QChar*>(p), n); }

struct Diag {
    QString message;
    QString state;
    int native = 0;
    QList<int> lines; // the server's line number of each record (0: none)
};

// The SQL Server driver field with a record's line number in its batch (SQLUSMALLINT).
constexpr SQLSMALLINT DiagServerLine = -1154;

Diag diagnostics(SQLSMALLINT type, SQLHANDLE h)
{
    Diag d;
    QStringList lines;
    for (SQLSMALLINT i = 1; i < 100; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR msg[4096];
        SQLSMALLINT len = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, h, i, state, &native, msg, 4096, &len);
        if (!SQL_SUCCEEDED(r))
            break;
        if (i == 1) {
            d.state = fromWide(state, 5);
            d.native = native;
        }
        lines.append(fromWide(msg, std::clamp<int>(len, 0, 4095)));
        unsigned char field[8] = {}; // room for any integer width; the field itself is 16 bits
        const SQLRETURN lr = SQLGetDiagFieldW(type, h, i, DiagServerLine, field, SQL_IS_USMALLINT, nullptr);
        SQLUSMALLINT line = 0;
        std::memcpy(&line, field, sizeof line);
        d.lines.append(SQL_SUCCEEDED(lr) ? static_cast<int>(line) : 0);
    }
    d.message = lines.join(QLatin1Char('\n'));
    return d;
}

bool isLost(const Diag& d) { return IsLostLinkError(d.state, d.message); }

[[noreturn]] void raiseDiag(const Diag& d, const QString& fallback)
{
    const QString msg = d.message.isEmpty() ? fallback : d.message;
    if (isLost(d))
        throw EConnectionLost(msg, d.state, d.native);
    if (!d.message.isEmpty())
        throw EServerError(msg, d.state, d.native, d.lines);
    throw EDatabaseError(msg, d.state, d.native);
}

[[noreturn]] void raise(SQLSMALLINT type, SQLHANDLE h, const QString& fallback)
{
    raiseDiag(diagnostics(type, h), fallback);
}

QString waitTimeoutText(int seconds)
{
    return QStringLiteral("サーバーの応答待ちが待ち時間（%1 秒）に達したため、SQL を中止しました（タイムアウト）。").arg(seconds);
}

QString waitTimeoutUnansweredText(int seconds)
{
    return QStringLiteral("サーバーの応答待ちが待ち時間（%1 秒）に達しました（タイムアウト）。").arg(seconds) + CancelUnansweredText();
}

QString logonTimeoutText(int seconds)
{
    return QStringLiteral("ログオンの待ち時間（%1 秒）を過ぎてもサーバーから応答がありません。").arg(seconds);
}

struct Stmt {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~Stmt()
    {
        if (h)
            SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

SQLHSTMT allocStmt(SQLHDBC dbc)
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)))
        raise(SQL_HANDLE_DBC, dbc, QStringLiteral("ODBC statement handle could not be allocated"));
    return st;
}

QString colAttrText(SQLHSTMT st, SQLUSMALLINT col, SQLUSMALLINT field)
{
    SQLWCHAR buf[512] = {};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(st, col, field, buf, sizeof(buf), &len, nullptr)))
        return QString();
    return fromWide(buf, std::clamp<int>(len / static_cast<int>(sizeof(SQLWCHAR)), 0, 511));
}

SQLLEN colAttrNum(SQLHSTMT st, SQLUSMALLINT col, SQLUSMALLINT field)
{
    SQLLEN v = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(st, col, field, nullptr, 0, nullptr, &v)))
        return 0;
    return v;
}

std::atomic<qint64> g_describedColumns{0};
std::atomic<qint64> g_prepared{0};

ColumnDesc describe(SQLHSTMT st, SQLUSMALLINT col)
{
    g_describedColumns.fetch_add(1, std::memory_order_relaxed);
    ColumnDesc d;
    SQLWCHAR name[512] = {};
    SQLSMALLINT nameLen = 0, dataType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(st, col, name, 512, &nameLen, &dataType, &size, &digits, &nullable)))
        raise(SQL_HANDLE_STMT, st, QStringLiteral("The result's columns could not be described"));
    d.name = fromWide(name, std::clamp<int>(nameLen, 0, 511));
    d.sqlType = dataType;
    d.nullable = nullable != SQL_NO_NULLS;
    // The server type name ("nvarchar", "int identity", "decimal(10,2)" …) when the driver gives one
    // we know; otherwise the SQL type decides.
    QString typeName = colAttrText(st, col, SQL_DESC_TYPE_NAME).trimmed().toLower();
    const qsizetype paren = typeName.indexOf(QLatin1Char('('));
    ColumnDesc declared; // drivers that give the declared type ("decimal(12,2)") tell the scale there
    const bool hasDeclared = paren >= 0 && parseTypeSpec(typeName, declared);
    if (paren >= 0)
        typeName.truncate(paren);
    if (typeName.endsWith(QLatin1String(" identity"))) {
        typeName.chop(9);
        d.autoIncrement = true;
    }
    typeName = typeName.trimmed();
    ColumnDesc probe;
    d.typeName = parseTypeSpec(typeName, probe) ? typeName : QString();
    d.scale = digits;
    const FieldType ft0 = fieldTypeFor(d.typeName, d.sqlType, static_cast<qint64>(size), static_cast<int>(size));
    if (ft0 == FieldType::BCD || ft0 == FieldType::FMTBcd || ft0 == FieldType::Currency) {
        d.precision = static_cast<int>(size);
        d.size = static_cast<qint64>(size);
        if (hasDeclared && declared.precision > 0 && digits == 0) {
            d.precision = declared.precision;
            d.scale = declared.scale;
            d.size = declared.precision;
        } else if (ft0 != FieldType::Currency && d.sqlType != SQL_DECIMAL && d.sqlType != SQL_NUMERIC) {
            // A decimal the driver hands over as text without its scale (SQLite): keep the text
            // exactly as it comes.
            d.precision = 38;
            d.scale = 0;
            d.size = 38;
        }
    } else if (ft0 == FieldType::TimeStamp || ft0 == FieldType::Time || ft0 == FieldType::TimeStampOffset) {
        d.precision = digits;
        d.size = static_cast<qint64>(size);
    } else {
        const bool longData = d.sqlType == SQL_LONGVARCHAR || d.sqlType == SQL_WLONGVARCHAR
                              || d.sqlType == SQL_LONGVARBINARY || d.sqlType == SQL_SS_XML;
        d.size = (size == 0 || size > 8000 || longData) && !isIntegerType(ft0) && ft0 != FieldType::Boolean
                         && ft0 != FieldType::Float && ft0 != FieldType::Single && ft0 != FieldType::Guid
                     ? kMaxSize
                     : static_cast<qint64>(size);
    }
    if (colAttrNum(st, col, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE)
        d.autoIncrement = true;
    d.baseTable = colAttrText(st, col, SQL_DESC_BASE_TABLE_NAME);
    if (d.baseTable.isEmpty())
        d.baseTable = colAttrText(st, col, SQL_DESC_TABLE_NAME);
    if (!d.baseTable.isEmpty()) {
        d.baseColumn = colAttrText(st, col, SQL_DESC_BASE_COLUMN_NAME);
        d.baseSchema = colAttrText(st, col, SQL_DESC_SCHEMA_NAME);
        d.baseCatalog = colAttrText(st, col, SQL_DESC_CATALOG_NAME);
    }
    return d;
}

// How a column is read.
enum class Read { Int, IntText, Double, Stamp, StampText, TimeText, DecText, WText, NText, Bin, Long };

struct ColPlan {
    Read how = Read::WText;
    FieldType type = FieldType::Unknown;
    SQLSMALLINT ctype = SQL_C_WCHAR;
    SQLLEN elem = 0;           // bytes per row in the bound buffer
    std::vector<char> buf;
    std::vector<SQLLEN> ind;
};

ColPlan planFor(const ColumnDesc& d, StorageKind kind)
{
    ColPlan p;
    const FieldType t = d.fieldType();
    p.type = t;
    switch (kind) {
    case StorageKind::Int64:
        if (t == FieldType::Date || t == FieldType::TimeStamp) {
            p.how = Read::Stamp;
            p.ctype = SQL_C_TYPE_TIMESTAMP;
            p.elem = sizeof(SQL_TIMESTAMP_STRUCT);
        } else if (t == FieldType::Time) {
            p.how = Read::TimeText;
            p.ctype = SQL_C_WCHAR;
            p.elem = 40 * sizeof(SQLWCHAR);
        } else if (t == FieldType::Currency || t == FieldType::BCD || t == FieldType::FMTBcd) {
            p.how = Read::DecText;
            p.ctype = SQL_C_CHAR;
            p.elem = 64;
        } else {
            p.how = Read::Int;
            p.ctype = SQL_C_SBIGINT;
            p.elem = sizeof(qint64);
        }
        break;
    case StorageKind::Double:
        p.how = Read::Double;
        p.ctype = SQL_C_DOUBLE;
        p.elem = sizeof(double);
        break;
    case StorageKind::Bytes:
        if (d.size > 0 && d.size <= 8000) {
            p.how = Read::Bin;
            p.ctype = SQL_C_BINARY;
            p.elem = static_cast<SQLLEN>(d.size);
        } else {
            p.how = Read::Long;
            p.ctype = SQL_C_BINARY;
        }
        break;
    case StorageKind::Text:
        if (t == FieldType::BCD || t == FieldType::FMTBcd || t == FieldType::Currency) {
            p.how = Read::NText;
            p.ctype = SQL_C_CHAR;
            p.elem = 64;
        } else if (t == FieldType::Guid || t == FieldType::TimeStampOffset) {
            p.how = Read::WText;
            p.elem = 48 * sizeof(SQLWCHAR);
        } else if (d.size > 0 && d.size <= 4000 && !isMemoType(t)) {
            p.how = Read::WText;
            p.elem = static_cast<SQLLEN>((d.size + 1) * static_cast<qint64>(sizeof(SQLWCHAR)));
        } else {
            p.how = Read::Long;
            p.ctype = SQL_C_WCHAR;
        }
        break;
    }
    return p;
}

qint64 stampTicks(const SQL_TIMESTAMP_STRUCT& ts, FieldType t)
{
    const qint64 days = daysFromCivil(ts.year, ts.month, ts.day);
    if (t == FieldType::Date)
        return days * kTicksPerDay;
    return days * kTicksPerDay + ((ts.hour * 60LL + ts.minute) * 60LL + ts.second) * kTicksPerSecond + ts.fraction / 100;
}

qint64 decimalCell(const ColumnDesc& d, FieldType type, const char* s, qsizetype len)
{
    const int scale = (type == FieldType::Currency || d.typeName == QLatin1String("money") || d.typeName == QLatin1String("smallmoney")) ? 4 : d.scale;
    qint64 v = 0;
    // The usual decimal text is short: parsed from the stack, without a string of its own.
    char16_t wide[64];
    const bool onStack = len <= qsizetype(std::size(wide));
    if (onStack) {
        for (qsizetype i = 0; i < len; ++i)
            wide[i] = static_cast<unsigned char>(s[i]);
        if (parseScaled(QStringView(wide, len), scale, v))
            return v;
    }
    const QString text = QString::fromLatin1(s, len);
    if (!onStack && parseScaled(text, scale, v))
        return v;
    bool ok = false;
    const double dv = text.toDouble(&ok);
    if (ok) {
        double scaled = dv;
        for (int i = 0; i < scale; ++i)
            scaled *= 10;
        if (std::abs(scaled) < 9.2e18)
            return static_cast<qint64>(std::llround(scaled));
    }
    throw EDatabaseError(QStringLiteral("'%1' は列 %2 の数値として読めません").arg(text, d.name), QStringLiteral("22003"));
}

// Reads a whole value with SQLGetData into buf (kept between calls); false for NULL.
bool getData(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT ctype, std::vector<char>& buf, SQLLEN& len)
{
    if (buf.size() < 8192)
        buf.resize(8192);
    const SQLLEN term = ctype == SQL_C_WCHAR ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : (ctype == SQL_C_CHAR ? 1 : 0);
    len = 0;
    for (;;) {
        SQLLEN ind = 0;
        const SQLLEN space = static_cast<SQLLEN>(buf.size()) - len;
        const SQLRETURN r = SQLGetData(st, col, ctype, buf.data() + len, space, &ind);
        if (r == SQL_NO_DATA)
            return true;
        if (r == SQL_ERROR)
            raise(SQL_HANDLE_STMT, st, QStringLiteral("A value could not be read"));
        if (ind == SQL_NULL_DATA)
            return false;
        const SQLLEN room = space - term;
        if (r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > room)) {
            SQLLEN got = room;
            if (ctype == SQL_C_WCHAR)
                got -= got % static_cast<SQLLEN>(sizeof(SQLWCHAR));
            len += got;
            const SQLLEN rest = ind == SQL_NO_TOTAL ? static_cast<SQLLEN>(buf.size()) : ind - got;
            buf.resize(static_cast<size_t>(std::max<SQLLEN>(static_cast<SQLLEN>(buf.size()) * 2, len + rest + term + 2)));
            continue;
        }
        len += std::min(ind, room);
        return true;
    }
}

void appendValue(ResultTable& t, int c, const ColumnDesc& d, Read how, const char* p, SQLLEN len)
{
    const FieldType type = t.type(c);
    switch (how) {
    case Read::Int: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        t.appendInt(c, v);
        break;
    }
    case Read::IntText: {
        qsizetype i = 0;
        while (i < len && p[i] == ' ')
            ++i;
        const bool neg = i < len && p[i] == '-';
        if (i < len && (p[i] == '-' || p[i] == '+'))
            ++i;
        unsigned long long v = 0;
        const qsizetype digits0 = i;
        for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i)
            v = v * 10 + static_cast<unsigned>(p[i] - '0');
        if (i == digits0 || i - digits0 > 19) {
            // Not a plain integer (a REAL in an integer column): let the double parser decide.
            bool ok = false;
            const double dv = QByteArray(p, len).toDouble(&ok);
            if (!ok)
                throw EDatabaseError(QStringLiteral("'%1' は整数として読めません").arg(QString::fromLatin1(p, len)), QStringLiteral("22018"));
            t.appendInt(c, static_cast<qint64>(dv));
            break;
        }
        t.appendInt(c, neg ? static_cast<qint64>(0 - v) : static_cast<qint64>(v));
        break;
    }
    case Read::StampText: {
        char16_t wide[40];
        const qsizetype n = std::min<qsizetype>(len, 40);
        for (qsizetype i = 0; i < n; ++i)
            wide[i] = static_cast<unsigned char>(p[i]);
        qint64 ticks = 0;
        if (!parseDateTicks(QStringView(wide, n), type, ticks))
            throw EDatabaseError(QStringLiteral("'%1' は日時として読めません").arg(QString::fromLatin1(p, len)), QStringLiteral("22007"));
        t.appendInt(c, ticks);
        break;
    }
    case Read::Double: {
        double v;
        std::memcpy(&v, p, sizeof v);
        t.appendDouble(c, v);
        break;
    }
    case Read::Stamp: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, p, sizeof ts);
        t.appendInt(c, stampTicks(ts, type));
        break;
    }
    case Read::TimeText: {
        qint64 ticks = 0;
        static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
        const QStringView s(reinterpret_cast<const char16_t*>(p), len / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        if (!parseDateTicks(s, FieldType::Time, ticks))
            throw EDatabaseError(QStringLiteral("'%1' は時刻として読めません").arg(s), QStringLiteral("22007"));
        t.appendInt(c, ticks);
        break;
    }
    case Read::DecText:
        t.appendInt(c, decimalCell(d, type, p, len));
        break;
    case Read::NText: {
        char16_t wide[64];
        const qsizetype n = std::min<qsizetype>(len, 64);
        for (qsizetype i = 0; i < n; ++i)
            wide[i] = static_cast<unsigned char>(p[i]);
        t.appendText(c, wide, n);
        break;
    }
    case Read::WText:
    case Read::Long:
        if (type == FieldType::Blob || type == FieldType::Bytes)
            t.appendBytes(c, p, len);
        else
            t.appendText(c, reinterpret_cast<const char16_t*>(p), len / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        break;
    case Read::Bin:
        t.appendBytes(c, p, len);
        break;
    }
}

// How the columns of a result are read, and what that asks of the fetch.
struct FetchPlan {
    std::vector<ColPlan> cols;
    bool anyLong = false;  // a column read with SQLGetData alone
    bool rowByRow = false; // a bound column may be read again in full: one row per fetch
    qint64 rowBytes = 0;   // bound bytes of one row, with its indicators
};

// The plan of every column of table for a driver the flags describe (as fetchRows takes them).
FetchPlan planColumns(const ResultTable& table, bool advisorySizes, bool blockReread, bool boundReread)
{
    FetchPlan plan;
    const int n = table.columnCount();
    for (int c = 0; c < n; ++c) {
        plan.cols.push_back(planFor(table.columns()[static_cast<size_t>(c)], table.kind(c)));
        ColPlan& p = plan.cols.back();
        // A value longer than its declared size is read again in full: SQLSetPos + SQLGetData
        // inside the block, or, where the driver cannot position inside a block, SQLGetData on
        // the bound column with one row fetched at a time; a driver that can do neither reads
        // such columns with SQLGetData alone.
        if (advisorySizes && !blockReread && (p.how == Read::WText || p.how == Read::Bin)) {
            if (boundReread)
                plan.rowByRow = true;
            else
                p.how = Read::Long;
        } else if (advisorySizes && !blockReread && boundReread && p.how == Read::Long) {
            // Such a driver declares its text and blob columns long whatever they hold: they
            // are bound with a modest buffer as well, and only a longer value is read again.
            plan.rowByRow = true;
            if (p.ctype == SQL_C_BINARY) {
                p.how = Read::Bin;
                p.elem = 512;
            } else {
                p.how = Read::WText;
                p.elem = 257 * static_cast<SQLLEN>(sizeof(SQLWCHAR));
            }
        }
        // A driver that keeps every value as text (SQLite) converts to binary forms by parsing
        // text anyway: take the text and parse it here, once.
        if (advisorySizes && p.how == Read::Int && p.type != FieldType::Boolean) {
            p.how = Read::IntText;
            p.ctype = SQL_C_CHAR;
            p.elem = 32;
        } else if (advisorySizes && p.how == Read::Stamp) {
            p.how = Read::StampText;
            p.ctype = SQL_C_CHAR;
            p.elem = 40;
        }
        plan.anyLong = plan.anyLong || p.how == Read::Long;
        plan.rowBytes += p.elem + static_cast<qint64>(sizeof(SQLLEN));
    }
    return plan;
}

// Long values are read piece by piece, one row at a time; the other columns stay bound
// when the driver lets SQLGetData read unbound columns between bound ones. Not inlined and
// with the plans in a local, as fetchBlocks.
Q_NEVER_INLINE void fetchRowByRow(SQLHSTMT st, ResultTable& table, std::vector<ColPlan>&& planned, bool anyColumn,
                                  bool boundReread)
{
    std::vector<ColPlan> plans = std::move(planned);
    const int n = table.columnCount();
    bool lastBound = true, bindShort = true;
    for (int c = n - 1; c >= 0; --c) {
        const bool isLongCol = plans[static_cast<size_t>(c)].how == Read::Long;
        if (!isLongCol)
            lastBound = false;
        else if (!lastBound)
            bindShort = anyColumn;
    }
    struct Unbind {
        SQLHSTMT st;
        ~Unbind() { SQLFreeStmt(st, SQL_UNBIND); }
    } unbind{st};
    for (int c = 0; c < n && bindShort; ++c) {
        ColPlan& p = plans[static_cast<size_t>(c)];
        if (p.how == Read::Long)
            continue;
        p.buf.resize(static_cast<size_t>(p.elem));
        p.ind.resize(1);
        if (!SQL_SUCCEEDED(SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), p.ctype, p.buf.data(), p.elem, p.ind.data())))
            raise(SQL_HANDLE_STMT, st, QStringLiteral("A column could not be bound"));
    }
    std::vector<char> value;
    for (;;) {
        const SQLRETURN r = SQLFetch(st);
        if (r == SQL_NO_DATA)
            break;
        if (r == SQL_ERROR)
            raise(SQL_HANDLE_STMT, st, QStringLiteral("Rows could not be fetched"));
        for (int c = 0; c < n; ++c) {
            const ColPlan& p = plans[static_cast<size_t>(c)];
            const ColumnDesc& d = table.columns()[static_cast<size_t>(c)];
            if (bindShort && p.how != Read::Long) {
                const SQLLEN ind = p.ind[0];
                const bool varLen = p.ctype == SQL_C_WCHAR || p.ctype == SQL_C_CHAR || p.ctype == SQL_C_BINARY;
                const SQLLEN term = p.ctype == SQL_C_WCHAR ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : (p.ctype == SQL_C_CHAR ? 1 : 0);
                if (ind == SQL_NULL_DATA) {
                    table.appendNull(c);
                } else if (varLen && (ind == SQL_NO_TOTAL || ind > p.elem - term)) {
                    // Longer than its buffer (a driver that does not hold values to their
                    // declared sizes): the bound column of this row read again in full.
                    SQLLEN full = 0;
                    if (!boundReread || !getData(st, static_cast<SQLUSMALLINT>(c + 1), p.ctype, value, full))
                        throw EDatabaseError(QStringLiteral("列 %1 の値が長すぎて読み取れません").arg(d.name), QStringLiteral("01004"));
                    appendValue(table, c, d, p.how, value.data(), full);
                } else {
                    appendValue(table, c, d, p.how, p.buf.data(), varLen ? ind : p.elem);
                }
                continue;
            }
            SQLLEN len = 0;
            const SQLSMALLINT ctype = p.how == Read::Long ? p.ctype : (p.how == Read::Int ? SQL_C_SBIGINT : p.ctype);
            if (!getData(st, static_cast<SQLUSMALLINT>(c + 1), ctype, value, len))
                table.appendNull(c);
            else
                appendValue(table, c, d, p.how, value.data(), len);
        }
        table.endRow();
    }
}

// Rows of bind buffers set up by every block fetch so far, any thread (boundRowsSoFar).
std::atomic<qint64> g_boundRows{0};

// Block fetch with column-wise bound buffers: blockRowsWanted rows a fetch, or when none is wanted
// a first block of a few rows, each next one twice as large up to as many as fill about 2 MB at
// rowBytes a row: an answer of one row (the session's state after a batch, a small catalog read)
// binds a few rows, not thousands. Not inlined and with the plans in a local: inlined into its
// caller, or reading the plans through a reference, its cell loop takes more instructions a cell.
Q_NEVER_INLINE void fetchBlocks(SQLHSTMT st, ResultTable& table, std::vector<ColPlan>&& planned, int blockRowsWanted,
                                qint64 rowBytes)
{
    std::vector<ColPlan> plans = std::move(planned);
    const int n = table.columnCount();
    const SQLULEN mostRows = blockRowsWanted > 0
                                 ? static_cast<SQLULEN>(blockRowsWanted)
                                 : static_cast<SQLULEN>(std::clamp<qint64>((2 * 1024 * 1024) / std::max<qint64>(rowBytes, 1), 16, 4096));
    SQLULEN blockRows = blockRowsWanted > 0 ? mostRows : std::min<SQLULEN>(kFirstFetchBlockRows, mostRows);
    // A driver that refused the bind type or either pointer would fill buffers laid out otherwise,
    // or leave the fetched count at 0 and every block read as empty: a refusal is the read's error.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)))
        raise(SQL_HANDLE_STMT, st, QStringLiteral("Column-wise binding was refused"));
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status;
    struct Unbind {
        SQLHSTMT st;
        ~Unbind()
        {
            SQLFreeStmt(st, SQL_UNBIND);
            SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        }
    } unbind{st};
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))
        raise(SQL_HANDLE_STMT, st, QStringLiteral("The rows-fetched count was refused"));
    // Buffers of blockRows rows bound, the block size and the status array given to the driver.
    // A driver that takes no block size fetches one row at a time, and no larger block is tried.
    bool oneRowOnly = false;
    auto bindBlock = [&](SQLULEN rows) {
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) {
            rows = 1;
            oneRowOnly = true;
        }
        SQLULEN check = 0;
        if (SQL_SUCCEEDED(SQLGetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, &check, 0, nullptr)) && check > 0)
            rows = check;
        blockRows = rows;
        status.resize(rows);
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
            raise(SQL_HANDLE_STMT, st, QStringLiteral("The row status array was refused"));
        for (int c = 0; c < n; ++c) {
            ColPlan& p = plans[static_cast<size_t>(c)];
            p.buf.resize(static_cast<size_t>(p.elem) * rows);
            p.ind.resize(rows);
            if (!SQL_SUCCEEDED(SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), p.ctype, p.buf.data(), p.elem, p.ind.data())))
                raise(SQL_HANDLE_STMT, st, QStringLiteral("A column could not be bound"));
        }
        g_boundRows.fetch_add(static_cast<qint64>(rows), std::memory_order_relaxed);
    };
    bindBlock(blockRows);
    std::vector<char> longValue;
    for (bool first = true;; first = false) {
        // A full block before this one: the answer may be long, the next block twice as large.
        if (!first && fetched == blockRows && blockRows < mostRows && !oneRowOnly)
            bindBlock(std::min<SQLULEN>(blockRows * 2, mostRows));
        fetched = 0;
        const SQLRETURN r = SQLFetch(st);
        if (r == SQL_NO_DATA)
            break;
        if (r == SQL_ERROR)
            raise(SQL_HANDLE_STMT, st, QStringLiteral("Rows could not be fetched"));
        for (SQLULEN row = 0; row < fetched; ++row) {
            if (status[row] == SQL_ROW_ERROR)
                raise(SQL_HANDLE_STMT, st, QStringLiteral("A row could not be fetched"));
            for (int c = 0; c < n; ++c) {
                const ColPlan& p = plans[static_cast<size_t>(c)];
                const SQLLEN ind = p.ind[row];
                if (ind == SQL_NULL_DATA) {
                    table.appendNull(c);
                    continue;
                }
                const char* cell = p.buf.data() + static_cast<size_t>(p.elem) * row;
                SQLLEN len = ind;
                const SQLLEN term = p.ctype == SQL_C_WCHAR ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : (p.ctype == SQL_C_CHAR ? 1 : 0);
                if (p.ctype == SQL_C_WCHAR || p.ctype == SQL_C_CHAR || p.ctype == SQL_C_BINARY) {
                    if (ind == SQL_NO_TOTAL || ind > p.elem - term) {
                        // Longer than the column said (drivers that do not enforce declared sizes):
                        // read this value again in full.
                        SQLLEN full = 0;
                        if (!SQL_SUCCEEDED(SQLSetPos(st, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))
                            || !getData(st, static_cast<SQLUSMALLINT>(c + 1), p.ctype, longValue, full))
                            throw EDatabaseError(QStringLiteral("列 %1 の値が長すぎて読み取れません").arg(table.columns()[static_cast<size_t>(c)].name),
                                                 QStringLiteral("01004"));
                        appendValue(table, c, table.columns()[static_cast<size_t>(c)], p.how, longValue.data(), full);
                        continue;
                    }
                } else {
                    len = p.elem;
                }
                appendValue(table, c, table.columns()[static_cast<size_t>(c)], p.how, cell, len);
            }
            table.endRow();
        }
    }
}

// Reads the rows of the current result into table.
// advisorySizes: the driver does not hold values to the declared column sizes (SQLite), so a
// variable-length value may be longer than its bound buffer and is then read again in full.
// anyColumn: SQLGetData may read an unbound column before a bound one. blockReread: SQLSetPos
// positions inside a block and SQLGetData reads there. boundReread: SQLGetData reads a bound
// column of the current row.
void fetchRows(SQLHSTMT st, ResultTable& table, int blockRowsWanted, bool advisorySizes, bool anyColumn, bool blockReread,
               bool boundReread)
{
    FetchPlan plan = planColumns(table, advisorySizes, blockReread, boundReread);
    if (plan.anyLong || plan.rowByRow)
        fetchRowByRow(st, table, std::move(plan.cols), anyColumn, boundReread);
    else
        fetchBlocks(st, table, std::move(plan.cols), blockRowsWanted, plan.rowBytes);
}

// ---- parameters ----

struct ParamBuf {
    std::vector<char> data;
    SQLLEN ind = 0;
    SQLSMALLINT ctype = SQL_C_WCHAR;
};

SQL_TIMESTAMP_STRUCT stampOf(const QVariant& v, int scale)
{
    SQL_TIMESTAMP_STRUCT ts{};
    qint64 ticks = 0;
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        ticks = daysFromCivil(dt.date().year(), dt.date().month(), dt.date().day()) * kTicksPerDay
                + dt.time().msecsSinceStartOfDay() * 10000LL;
    } else if (v.typeId() == QMetaType::QDate) {
        const QDate d = v.toDate();
        ticks = daysFromCivil(d.year(), d.month(), d.day()) * kTicksPerDay;
    } else if (!parseDateTicks(v.toString(), FieldType::TimeStamp, ticks)) {
        throw EDatabaseError(QStringLiteral("'%1' は日時として正しくありません").arg(v.toString()), QStringLiteral("22007"));
    }
    int y, m, d;
    civilFromDays(ticks / kTicksPerDay, y, m, d);
    const qint64 rest = ticks % kTicksPerDay;
    const qint64 secs = rest / kTicksPerSecond;
    qint64 frac = rest % kTicksPerSecond; // 100 ns units
    int keep = scale < 0 ? 7 : std::min(scale, 7);
    qint64 div = 1;
    for (int i = keep; i < 7; ++i)
        div *= 10;
    frac = frac / div * div;
    ts.year = static_cast<SQLSMALLINT>(y);
    ts.month = static_cast<SQLUSMALLINT>(m);
    ts.day = static_cast<SQLUSMALLINT>(d);
    ts.hour = static_cast<SQLUSMALLINT>(secs / 3600);
    ts.minute = static_cast<SQLUSMALLINT>((secs / 60) % 60);
    ts.second = static_cast<SQLUSMALLINT>(secs % 60);
    ts.fraction = static_cast<SQLUINTEGER>(frac * 100);
    return ts;
}

void bindParam(SQLHSTMT st, SQLUSMALLINT no, const BoundParam& p, ParamBuf& b)
{
    const bool null = !p.value.isValid() || p.value.isNull();
    SQLSMALLINT io = SQL_PARAM_INPUT;
    if (p.direction == ParamDirection::Output || p.direction == ParamDirection::Result)
        io = SQL_PARAM_OUTPUT;
    else if (p.direction == ParamDirection::InputOutput)
        io = SQL_PARAM_INPUT_OUTPUT;
    const bool out = io != SQL_PARAM_INPUT;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN colSize = 1;
    SQLSMALLINT digits = 0;
    auto put = [&](const void* src, size_t n) {
        b.data.resize(std::max<size_t>(n, b.data.size()));
        std::memcpy(b.data.data(), src, n);
    };
    switch (p.type) {
    case ParamType::Integer:
    case ParamType::Largeint: {
        b.ctype = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        colSize = 19;
        b.data.resize(sizeof(qint64));
        const qint64 v = null ? 0 : p.value.toLongLong();
        put(&v, sizeof v);
        b.ind = sizeof v;
        break;
    }
    case ParamType::Float: {
        b.ctype = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        colSize = 15;
        const double v = null ? 0 : p.value.toDouble();
        put(&v, sizeof v);
        b.ind = sizeof v;
        break;
    }
    case ParamType::Boolean: {
        b.ctype = SQL_C_BIT;
        sqlType = SQL_BIT;
        const unsigned char v = (!null && p.value.toBool()) ? 1 : 0;
        put(&v, 1);
        b.ind = 1;
        break;
    }
    case ParamType::DateTime: {
        b.ctype = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        const int scale = p.scale < 0 ? 3 : std::min(p.scale, 7);
        digits = static_cast<SQLSMALLINT>(scale);
        colSize = scale > 0 ? static_cast<SQLULEN>(20 + scale) : 19;
        const SQL_TIMESTAMP_STRUCT ts = null ? SQL_TIMESTAMP_STRUCT{} : stampOf(p.value, scale);
        put(&ts, sizeof ts);
        b.ind = sizeof ts;
        break;
    }
    case ParamType::Blob: {
        b.ctype = SQL_C_BINARY;
        const QByteArray v = null ? QByteArray() : p.value.toByteArray();
        sqlType = v.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        colSize = static_cast<SQLULEN>(std::max<qsizetype>(v.size(), 1));
        b.data.resize(static_cast<size_t>(std::max<qsizetype>(out ? std::max<qint64>(p.size, 8000) : v.size(), 1)));
        std::memcpy(b.data.data(), v.constData(), static_cast<size_t>(v.size()));
        b.ind = v.size();
        break;
    }
    default: {
        b.ctype = SQL_C_WCHAR;
        QString v = null ? QString() : p.value.toString();
        if (!null && p.value.typeId() == QMetaType::Bool)
            v = p.value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        sqlType = v.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        colSize = static_cast<SQLULEN>(std::max<qsizetype>(v.size(), 1));
        const qint64 chars = out ? std::max<qint64>({p.size, 4000, v.size()}) : v.size();
        b.data.assign(static_cast<size_t>((chars + 1) * static_cast<qint64>(sizeof(SQLWCHAR))), 0);
        std::memcpy(b.data.data(), v.utf16(), static_cast<size_t>(v.size()) * sizeof(SQLWCHAR));
        b.ind = static_cast<SQLLEN>(v.size() * static_cast<qsizetype>(sizeof(SQLWCHAR)));
        if (out)
            colSize = static_cast<SQLULEN>(std::max<qint64>(p.size > 0 ? p.size : 4000, 1));
        break;
    }
    }
    if (null)
        b.ind = SQL_NULL_DATA;
    const SQLRETURN r = SQLBindParameter(st, no, io, b.ctype, sqlType, colSize, digits, b.data.data(),
                                         static_cast<SQLLEN>(b.data.size()), &b.ind);
    if (!SQL_SUCCEEDED(r))
        raise(SQL_HANDLE_STMT, st, QStringLiteral("A parameter could not be bound"));
}

QVariant readParam(const ParamBuf& b)
{
    if (b.ind == SQL_NULL_DATA)
        return QVariant();
    switch (b.ctype) {
    case SQL_C_SBIGINT: {
        qint64 v;
        std::memcpy(&v, b.data.data(), sizeof v);
        return v;
    }
    case SQL_C_DOUBLE: {
        double v;
        std::memcpy(&v, b.data.data(), sizeof v);
        return v;
    }
    case SQL_C_BIT: return b.data[0] != 0;
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, b.data.data(), sizeof ts);
        return formatDateTicks(stampTicks(ts, FieldType::TimeStamp), FieldType::TimeStamp, 7);
    }
    case SQL_C_BINARY:
        return QByteArray(b.data.data(), static_cast<qsizetype>(std::min<SQLLEN>(b.ind, static_cast<SQLLEN>(b.data.size()))));
    default: {
        const SQLLEN bytes = std::min<SQLLEN>(b.ind, static_cast<SQLLEN>(b.data.size()) - static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        return fromWide(reinterpret_cast<const SQLWCHAR*>(b.data.data()), bytes / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
    }
    }
}

QString infoText(SQLHDBC dbc, SQLUSMALLINT what)
{
    SQLWCHAR buf[1024] = {};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, buf, sizeof(buf), &len)))
        return QString();
    return fromWide(buf, std::clamp<int>(len / static_cast<int>(sizeof(SQLWCHAR)), 0, 1023));
}

// FreeTDS ends a braced connection-string value at the first "};", so a value that holds it
// cannot be written there. Such a log-on goes through SQLConnect, which takes the login and the
// password as arguments of their own, and reads the rest from a data source written for it into
// a private odbc.ini (0600 beside the program's freetds.conf, removed again at once; it holds no
// password). The application name is left out: FreeTDS reads it from a connection string only.
SQLRETURN connectThroughDataSource(SQLHDBC dbc, const ParamList& params, const QString& driver)
{
    static std::mutex lock; // one such log-on at a time: the environment names the file
    static int serial = 0;
    std::lock_guard<std::mutex> guard(lock);
    // A new name for every log-on, so that nothing the driver manager read before is taken again.
    const QString name = QStringLiteral("QorvelLogon%1").arg(++serial);
    QString text = QLatin1Char('[') + name + QStringLiteral("]\nDriver=") + driver + QLatin1Char('\n');
    for (const auto& [key, value] : sqlServerLogonKeys(params, driver))
        if (key != QLatin1String("Driver") && key != QLatin1String("UID") && key != QLatin1String("PWD") && key != QLatin1String("APP"))
            text += key + QLatin1Char('=') + value + QLatin1Char('\n');
    const QString path = QFileInfo(TdsConfigPath()).absolutePath()
                         + QStringLiteral("/odbc-logon-%1.ini").arg(QCoreApplication::applicationPid());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(text.toUtf8()) < 0 || !f.commit())
        throw EDatabaseError(QStringLiteral("接続の設定ファイル %1 を書き込めませんでした: %2").arg(path, SystemErrorText(f.errorString())));
    const bool hadIni = qEnvironmentVariableIsSet("ODBCINI");
    const QByteArray ini = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(path));
    auto dsn = wide(name), uid = wide(params.value(QStringLiteral("User_Name"))), pwd = wide(params.value(QStringLiteral("Password")));
    const SQLRETURN r = SQLConnectW(dbc, dsn.data(), SQL_NTS, uid.data(), SQL_NTS, pwd.data(), SQL_NTS);
    if (hadIni)
        qputenv("ODBCINI", ini);
    else
        qunsetenv("ODBCINI");
    QFile::remove(path);
    return r;
}

} // namespace

QString sqlServerDriver()
{
    const QString env = qEnvironmentVariable("QORVEL_ODBC_DRIVER").trimmed();
    if (!env.isEmpty())
        return env;
    // A driver registered under the name FreeTDS (odbcinst.ini) is used by name.
    SQLWCHAR desc[256];
    SQLWCHAR attrs[2048];
    SQLSMALLINT descLen = 0, attrLen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversW(odbcEnv(), dir, desc, 256, &descLen, attrs, 2048, &attrLen))) {
        dir = SQL_FETCH_NEXT;
        if (fromWide(desc, std::clamp<int>(descLen, 0, 255)).compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("FreeTDS");
    }
    static const char* const paths[] = {
        "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
        "/usr/lib/odbc/libtdsodbc.so",                  "/usr/lib64/libtdsodbc.so",
        "/usr/local/lib/libtdsodbc.so",
    };
    for (const char* p : paths)
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return QStringLiteral("FreeTDS");
}

// ---- OdbcConnection ------------------------------------------------------------------------------

qint64 OdbcConnection::boundRowsSoFar() { return g_boundRows.load(std::memory_order_relaxed); }
qint64 OdbcConnection::describedColumnsSoFar() { return g_describedColumns.load(std::memory_order_relaxed); }

qint64 OdbcConnection::preparedSoFar() { return g_prepared.load(std::memory_order_relaxed); }

OdbcConnection::RunningScope::RunningScope(OdbcConnection* c, void* statement) : m_c(c)
{
    std::lock_guard<std::mutex> lock(m_c->m_runningLock);
    m_c->m_running = statement;
    m_c->m_cancelAsked = false;
}

OdbcConnection::RunningScope::~RunningScope()
{
    std::lock_guard<std::mutex> lock(m_c->m_runningLock);
    m_c->m_running = nullptr;
}

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { close(); }

void OdbcConnection::open(const ParamList& params)
{
    close();
    {
        std::lock_guard<std::mutex> lock(m_runningLock);
        m_opening = true;
        m_openStop.reset();
    }
    struct Opening {
        OdbcConnection* c;
        ~Opening()
        {
            std::lock_guard<std::mutex> lock(c->m_runningLock);
            c->m_opening = false;
        }
    } opening{this};
    // Log-on time-out: how long the log-on may wait for the server; the wait time-out: how long
    // a statement may wait for the server's next bytes. 0 or absent: no limit.
    const int loginTimeout = qMax(0, params.value(QStringLiteral("LoginTimeout")).toInt());
    m_queryTimeout = qMax(0, params.value(QStringLiteral("QueryTimeout")).toInt());
    Diag d;
    // A connection string, or with logon the SQL Server log-on it stands for.
    auto connect = [&](const QString& cs, const ParamList* logon = nullptr) -> SQLHDBC {
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, odbcEnv(), &dbc)))
            raise(SQL_HANDLE_ENV, odbcEnv(), QStringLiteral("ODBC connection handle could not be allocated"));
        if (loginTimeout > 0)
            SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
        SQLRETURN r = SQL_ERROR;
        if (logon && needsSeparateLogonArguments(*logon, sqlServerDriver())) {
            try {
                r = connectThroughDataSource(dbc, *logon, sqlServerDriver());
            } catch (...) {
                SQLFreeHandle(SQL_HANDLE_DBC, dbc);
                throw;
            }
        } else {
            auto w = wide(cs);
            SQLWCHAR outStr[1024];
            SQLSMALLINT outLen = 0;
            r = SQLDriverConnectW(dbc, nullptr, w.data(), SQL_NTS, outStr, 1024, &outLen, SQL_DRIVER_NOPROMPT);
        }
        if (SQL_SUCCEEDED(r))
            return dbc;
        d = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        // A refused log-on is an ordinary database error, not a lost link.
        if (d.message.isEmpty())
            d.message = QStringLiteral("接続できませんでした");
        if (IsTimeoutState(d.state) && loginTimeout > 0)
            d.message = logonTimeoutText(loginTimeout) + QLatin1Char('\n') + d.message;
        return SQL_NULL_HDBC;
    };

    SQLHDBC dbc = SQL_NULL_HDBC;
    if (params.contains(QStringLiteral("ConnectionString"))) {
        dbc = connect(params.value(QStringLiteral("ConnectionString")));
        if (!dbc)
            throw EDatabaseError(d.message, d.state, d.native);
        m_linkSecurity = QStringLiteral("接続文字列の指定どおり");
    } else {
        // A port the driver would cut to another number reaches another server: nothing is sent.
        const QString badPort = ServerPortError(params.value(QStringLiteral("Server")), params.value(QStringLiteral("Port")));
        if (!badPort.isEmpty())
            throw EDatabaseError(badPort, QStringLiteral("08001"));
        const QString driver = sqlServerDriver();
        FailedLogon failed;
        failed.server = params.value(QStringLiteral("Server"));
        failed.security = LinkSecurityFor(failed.server, ServerLinkChoiceOf(params));
        failed.loginTimeout = loginTimeout;
        // Stopped by the user: nothing more goes to the server, the driver's words say what failed.
        auto stopIfAsked = [&] {
            if (m_openStop.stopped())
                throw EDatabaseError(d.message, QStringLiteral("HY008"), d.native);
        };
        auto explain = [&] {
            stopIfAsked();
            failed.sqlState = d.state;
            failed.nativeError = d.native;
            failed.driverText = d.message;
            ELogonRefused refusal = ExplainFailedLogon(failed, [this](const ServerAddress& a, int timeoutSeconds) {
                return ProbeServerLink(a, timeoutSeconds, &m_openStop);
            });
            stopIfAsked();
            return refusal;
        };
        bool clear = false;
        dbc = connect(buildSqlServerConnectionString(params, driver), &params);
        if (!dbc) {
            ELogonRefused refusal = explain();
            // A server that offers no TLS is reached in clear where the user allowed it.
            if (refusal.kind() == LogonFailure::NoTls && !failed.security.encryptionRequired) {
                ParamList clearParams = params;
                clearParams.setValue(QStringLiteral("ClearLink"), QStringLiteral("Yes"));
                clear = true;
                failed.tlsAsked = false;
                stopIfAsked();
                dbc = connect(buildSqlServerConnectionString(clearParams, driver), &clearParams);
                if (!dbc)
                    refusal = explain();
            }
            if (!dbc)
                throw refusal;
        }
        const bool freeTds = driver.contains(QLatin1String("tds"), Qt::CaseInsensitive);
        // The vendor's driver with clear links allowed ("Encrypt=optional") encrypts as the
        // server offers and does not say which.
        m_linkSecurity = freeTds || failed.security.loopback || failed.security.encryptionRequired
                             ? LinkStateText(failed.security, clear)
                             : QStringLiteral("暗号化はサーバー次第（平文の接続を許可）、証明書を確認");
    }
    m_dbc = dbc;
    const QString dbms = infoText(dbc, SQL_DBMS_NAME);
    const QString q = infoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    m_advisorySizes = dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive);
    m_countsTransactions = !m_advisorySizes;
    SQLUINTEGER gd = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &gd, sizeof gd, nullptr)))
        m_gdAnyColumn = (gd & SQL_GD_ANY_COLUMN) != 0;
    m_boundReread = (gd & SQL_GD_BOUND) != 0;
    SQLUINTEGER pos = 0;
    m_blockReread = (gd & SQL_GD_BLOCK) != 0
                    && SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_POS_OPERATIONS, &pos, sizeof pos, nullptr))
                    && (pos & SQL_POS_POSITION) != 0;
    // A database the driver cannot put into a statement's names is no database for this layer
    // (SQLite reports its file's schema as one).
    SQLUINTEGER catalogs = 0;
    m_namesDatabases = SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_CATALOG_USAGE, &catalogs, sizeof catalogs, nullptr))
                       && (catalogs & SQL_CU_DML_STATEMENTS) != 0;
    if (dbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
        m_quotes = QStringLiteral("[]");
    else if (!q.isEmpty())
        m_quotes = q + q;
}

void OdbcConnection::close()
{
    if (!m_dbc)
        return;
    if (m_askStmt) {
        SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_askStmt));
        m_askStmt = nullptr;
    }
    dropKept();
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = nullptr;
}

void OdbcConnection::setAutoCommit(bool on)
{
    if (!m_dbc)
        return;
    const SQLRETURN r = SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
    if (!SQL_SUCCEEDED(r))
        raiseOnLink(QStringLiteral("The transaction mode could not be changed"));
}

void OdbcConnection::commit()
{
    if (m_dbc && !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT)))
        raiseOnLink(QStringLiteral("Commit failed"));
}

void OdbcConnection::rollback()
{
    if (m_dbc && !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK)))
        raiseOnLink(QStringLiteral("Rollback failed"));
}

void OdbcConnection::raiseOnLink(const QString& fallback) const
{
    // The server's refusal on a live link is its message; a link the driver reports dead is lost.
    const Diag d = diagnostics(SQL_HANDLE_DBC, m_dbc);
    if (!isLost(d) && linkDead())
        throw EConnectionLost(d.message.isEmpty() ? fallback : d.message, d.state, d.native);
    raiseDiag(d, fallback);
}

QString OdbcConnection::currentDatabase() const
{
    if (!m_dbc || !m_namesDatabases)
        return {};
    SQLWCHAR name[260] = {};
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(SQLGetConnectAttrW(static_cast<SQLHDBC>(m_dbc), SQL_ATTR_CURRENT_CATALOG, name, sizeof(name), &length)))
        return {};
    const qsizetype chars = qBound<qsizetype>(0, length / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(name)) - 1);
    return fromWide(name, chars);
}

bool OdbcConnection::cancelAsked()
{
    std::lock_guard<std::mutex> lock(m_runningLock);
    return m_cancelAsked;
}

bool OdbcConnection::linkDead() const
{
    if (!m_dbc)
        return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(static_cast<SQLHDBC>(m_dbc), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}

void OdbcConnection::applyWaitTimeout(void* st) const
{
    // The statement waits for its answer the whole time the user set. When it runs out the
    // driver sends a cancel and waits for its acknowledgement apart, as long again at most
    // (FreeTDS then closes the link): raiseFailure says which of the two ended the wait. None (0)
    // is set as well, for a handle that is kept from one statement to the next.
    SQLSetStmtAttr(static_cast<SQLHSTMT>(st), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_queryTimeout)), 0);
}

ExecOutcome OdbcConnection::execute(const StatementRequest& request)
{
    if (!m_dbc)
        throw EConnectionLost(QStringLiteral("接続が開かれていません"), QStringLiteral("08003"));
    ExecOutcome out;
    try {
        out = executeStatement(request);
    } catch (const EConnectionLost&) {
        throw;
    } catch (const EDatabaseError& e) {
        raiseFailure(e);
    }
    checkLinkAfter(out.messages);
    return out;
}

void OdbcConnection::raiseFailure(const EDatabaseError& e)
{
    // A cancel that came after the server's answer closes the statement's result while its
    // rows or further results are read: the driver manager then refuses the next call on it
    // (function sequence error). The statement was cancelled, and says so.
    if (e.sqlState() == QLatin1String("HY010") && cancelAsked())
        throw EDatabaseError(QStringLiteral("Operation canceled"), QStringLiteral("HY008"));
    // A time-out names itself: the statement cancelled, or, when the link is dead after it, a
    // server that did not acknowledge the cancel and was given up. After any other failure too
    // a link the driver reports dead is a lost link.
    QString text = e.message();
    const bool dead = linkDead();
    if (IsTimeoutState(e.sqlState()))
        text = (dead ? waitTimeoutUnansweredText(m_queryTimeout) : waitTimeoutText(m_queryTimeout)) + QLatin1Char('\n') + text;
    if (dead)
        throw EConnectionLost(text, e.sqlState(), e.nativeError());
    throw EDatabaseError(text, e.sqlState(), e.nativeError());
}

void OdbcConnection::checkLinkAfter(const QStringList& messages) const
{
    // A link that broke while the rows came in may end the result early with only a warning.
    for (const QString& m : messages)
        if (IsLostLinkText(m))
            throw EConnectionLost(messages.join(QLatin1Char('\n')), QStringLiteral("08S01"));
    if (linkDead())
        throw EConnectionLost(messages.isEmpty() ? QStringLiteral("Communication link failure") : messages.join(QLatin1Char('\n')),
                              QStringLiteral("08S01"));
}

std::vector<qint64> OdbcConnection::askIntegers(const StatementRequest& request, int columns)
{
    if (!m_dbc)
        throw EConnectionLost(QStringLiteral("接続が開かれていません"), QStringLiteral("08003"));
    if (!request.params.empty() || !request.keepRows)
        return DriverConnection::askIntegers(request, columns); // no question of the session's own
    std::vector<qint64> row;
    QStringList messages;
    try {
        row = readIntegers(request, columns, messages);
    } catch (const EConnectionLost&) {
        throw;
    } catch (const EDatabaseError& e) {
        raiseFailure(e);
    }
    checkLinkAfter(messages);
    return row;
}

std::vector<qint64> OdbcConnection::readIntegers(const StatementRequest& request, int columns, QStringList& messages)
{
    // One statement handle kept for these questions: set up once, its cursor closed after each.
    if (!m_askStmt) {
        m_askStmt = allocStmt(static_cast<SQLHDBC>(m_dbc));
        m_askNoScan = -1;
        m_askTimeout = 0;
    }
    SQLHSTMT st = static_cast<SQLHSTMT>(m_askStmt);
    if (m_askNoScan != int(request.noScan)) {
        SQLSetStmtAttr(st, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(request.noScan ? SQL_NOSCAN_ON : SQL_NOSCAN_OFF), 0);
        m_askNoScan = int(request.noScan);
    }
    if (m_askTimeout != m_queryTimeout) {
        applyWaitTimeout(st);
        m_askTimeout = m_queryTimeout;
    }
    RunningScope running(this, st);
    struct CursorClose {
        SQLHSTMT st;
        ~CursorClose() { SQLFreeStmt(st, SQL_CLOSE); }
    } closeAfter{st};
    auto takeInfo = [&] {
        const Diag d = diagnostics(SQL_HANDLE_STMT, st);
        if (!d.message.isEmpty())
            messages.append(d.message.split(QLatin1Char('\n')));
    };
    auto check = [&](SQLRETURN r) {
        if (r == SQL_ERROR)
            raise(SQL_HANDLE_STMT, st, QStringLiteral("The statement failed"));
        if (r == SQL_SUCCESS_WITH_INFO)
            takeInfo();
        else if (r != SQL_SUCCESS && r != SQL_NO_DATA)
            throw EDatabaseError(QStringLiteral("Unexpected ODBC return code %1").arg(r), QStringLiteral("HY000"));
    };
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    SQLRETURN r = SQLExecDirectW(st, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(request.sql.utf16())), SQL_NTS);
    if (m_answered)
        m_answered();
    check(r);
    // Every result read to its end, so that the link is free for the next statement without a
    // cancel of what is left; the values are those of the first row with enough columns.
    std::vector<qint64> row;
    for (int guard = 0; r != SQL_NO_DATA && guard < 1000; ++guard) {
        SQLSMALLINT ncols = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(st, &ncols))) {
            if (cancelAsked())
                throw EDatabaseError(QStringLiteral("Operation canceled"), QStringLiteral("HY008"));
            raise(SQL_HANDLE_STMT, st, QStringLiteral("The result's columns could not be read"));
        }
        if (ncols > 0) {
            while ((r = SQLFetch(st)) != SQL_NO_DATA) {
                check(r);
                if (!row.empty() || ncols < columns)
                    continue;
                row.resize(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    SQLBIGINT value = 0;
                    SQLLEN indicator = 0;
                    check(SQLGetData(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_SBIGINT, &value, sizeof value, &indicator));
                    row[static_cast<size_t>(c)] = indicator == SQL_NULL_DATA ? 0 : static_cast<qint64>(value);
                }
            }
        }
        r = SQLMoreResults(st);
        check(r);
    }
    return row;
}

void OdbcConnection::cancel()
{
    std::lock_guard<std::mutex> lock(m_runningLock);
    if (m_running) {
        m_cancelAsked = true;
        SQLCancel(static_cast<SQLHSTMT>(m_running));
    }
    else if (m_opening)
        m_openStop.stop();
}

void OdbcConnection::dropKept()
{
    if (m_keptStmt)
        SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_keptStmt));
    m_keptStmt = nullptr;
    m_keptText.clear();
    m_keptDatabase.clear();
}

namespace {

// How the rows of an answer are read: the fetch's settings of the link, whether the rows are kept
// at all, and the database the server had reported when they came.
struct ResultReading {
    int blockRows = 0;
    bool advisorySizes = false;
    bool gdAnyColumn = false;
    bool blockReread = false;
    bool boundReread = false;
    bool keepRows = true;
    std::function<QString()> database;
};

// What a batch's answer gave: its results and messages, and its errors (the first one's state,
// every message after it on a line of its own).
struct BatchAnswer {
    ExecOutcome out;
    std::optional<Diag> error;
    bool unreadResult = false; // the driver gave no columns or count of a result

    void addError(const Diag& d)
    {
        if (!error)
            error = d;
        else if (!d.message.isEmpty())
            error->message += QLatin1Char('\n') + d.message;
    }
    void takeInfo(SQLHSTMT st)
    {
        const Diag d = diagnostics(SQL_HANDLE_STMT, st);
        if (!d.message.isEmpty())
            out.messages.append(d.message.split(QLatin1Char('\n')));
    }
};

// Sends the statement: the kept prepared one runs again, one without bound values (or asked to
// go direct) is executed directly, any other is prepared first and then executed.
SQLRETURN SendStatement(SQLHSTMT st, const StatementRequest& request, bool keep, bool prepareKept)
{
    if (keep && !prepareKept)
        return SQLExecute(st);
    auto sql = wide(request.sql);
    if (!keep && (request.direct || request.params.empty()))
        return SQLExecDirectW(st, sql.data(), SQL_NTS);
    const SQLRETURN r = SQLPrepareW(st, sql.data(), SQL_NTS);
    g_prepared.fetch_add(1, std::memory_order_relaxed);
    if (r == SQL_ERROR)
        raise(SQL_HANDLE_STMT, st, QStringLiteral("The statement could not be prepared"));
    return SQLExecute(st);
}

// The result the statement handle stands on: its columns and rows, or its row count (0 for
// SQL_NO_DATA). A result the driver tells neither columns nor count of is marked unread.
DriverResult ReadResult(SQLHSTMT st, SQLRETURN r, const ResultReading& how, bool& unread)
{
    SQLSMALLINT ncols = 0;
    if (r != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(st, &ncols))) {
        ncols = 0;
        unread = true;
    }
    DriverResult dr;
    if (ncols > 0) {
        std::vector<ColumnDesc> cols;
        for (SQLSMALLINT c = 1; c <= ncols; ++c)
            cols.push_back(describe(st, static_cast<SQLUSMALLINT>(c)));
        dr.table = std::make_shared<ResultTable>(std::move(cols));
        // The database context the server had reported when these rows came: a "use"
        // earlier in the batch has moved it, a later one has not yet.
        dr.table->setDatabase(how.database());
        if (how.keepRows)
            fetchRows(st, *dr.table, how.blockRows, how.advisorySizes, how.gdAnyColumn, how.blockReread, how.boundReread);
        return dr;
    }
    SQLLEN rc = -1;
    if (r == SQL_NO_DATA)
        rc = 0;
    else if (!SQL_SUCCEEDED(SQLRowCount(st, &rc))) {
        rc = -1;
        unread = true;
    }
    dr.rowCount = rc;
    return dr;
}

// Reads every result of the batch from the statement's first return code on. A failed
// statement of the batch is noted and the next result read; a lost link raises at once; a
// driver-level fault (function sequence …) or the same message again ends the batch.
void ReadBatch(SQLHSTMT st, SQLRETURN r, const ResultReading& how, BatchAnswer& answer)
{
    bool haveResult = true;
    if (r == SQL_ERROR) {
        const Diag d = diagnostics(SQL_HANDLE_STMT, st);
        if (isLost(d))
            raiseDiag(d, QStringLiteral("The statement failed"));
        answer.addError(d);
        haveResult = false;
    } else if (r == SQL_SUCCESS_WITH_INFO) {
        answer.takeInfo(st);
    } else if (r == SQL_NEED_DATA || r == SQL_INVALID_HANDLE || r == SQL_STILL_EXECUTING) {
        throw EDatabaseError(QStringLiteral("Unexpected ODBC return code %1").arg(r), QStringLiteral("HY000"));
    }
    QString lastErrorText;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (haveResult)
            answer.out.results.push_back(ReadResult(st, r, how, answer.unreadResult));
        r = SQLMoreResults(st);
        if (r == SQL_NO_DATA)
            break;
        if (r == SQL_ERROR) {
            const Diag d = diagnostics(SQL_HANDLE_STMT, st);
            if (isLost(d))
                raiseDiag(d, QStringLiteral("The statement failed"));
            if (d.state.startsWith(QLatin1String("HY")) || d.message == lastErrorText) {
                if (!answer.error)
                    answer.addError(d);
                break;
            }
            lastErrorText = d.message;
            answer.addError(d);
            haveResult = false;
            continue;
        }
        if (r == SQL_SUCCESS_WITH_INFO)
            answer.takeInfo(st);
        haveResult = true;
    }
}

} // namespace

ExecOutcome OdbcConnection::executeStatement(const StatementRequest& request)
{
    const bool keep = request.keepPrepared && request.params.empty() && !request.direct;
    const QString database = keep ? currentDatabase() : QString();
    if (keep && m_keptStmt && (m_keptText != request.sql || m_keptDatabase != database || m_keptNoScan != request.noScan))
        dropKept();
    const bool prepareKept = keep && !m_keptStmt;
    Stmt stmt;
    if (keep) {
        if (prepareKept) {
            m_keptStmt = allocStmt(static_cast<SQLHDBC>(m_dbc));
            m_keptText = request.sql;
            m_keptDatabase = database;
            m_keptNoScan = request.noScan;
        }
    } else {
        stmt.h = allocStmt(static_cast<SQLHDBC>(m_dbc));
    }
    SQLHSTMT st = keep ? static_cast<SQLHSTMT>(m_keptStmt) : stmt.h;
    // The kept statement's cursor is closed after each run; one that failed is not kept.
    bool keptFailed = false;
    struct KeptClose {
        OdbcConnection* c;
        SQLHSTMT st;
        bool& failed;
        int exceptions = std::uncaught_exceptions();
        ~KeptClose()
        {
            if (!st)
                return;
            if (failed || std::uncaught_exceptions() > exceptions)
                c->dropKept();
            else
                SQLFreeStmt(st, SQL_CLOSE);
        }
    } keptClose{this, keep ? st : SQL_NULL_HSTMT, keptFailed};
    // Known to cancel() while it runs; forgotten before the handle is freed.
    RunningScope running(this, st);
    if (request.noScan && (!keep || prepareKept))
        SQLSetStmtAttr(st, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    applyWaitTimeout(st);

    std::vector<ParamBuf> bufs(request.params.size());
    for (size_t i = 0; i < request.params.size(); ++i)
        bindParam(st, static_cast<SQLUSMALLINT>(i + 1), request.params[i], bufs[i]);

    const SQLRETURN r = SendStatement(st, request, keep, prepareKept);
    if (m_answered)
        m_answered();
    ResultReading how{m_blockRows, m_advisorySizes, m_gdAnyColumn, m_blockReread, m_boundReread, request.keepRows,
                      [this] { return currentDatabase(); }};
    BatchAnswer answer;
    ReadBatch(st, r, how, answer);
    // A cancel that came after the server's answer closes the statement's result in the driver
    // manager: what could be read of it is not the statement's result.
    if (answer.unreadResult && cancelAsked())
        throw EDatabaseError(QStringLiteral("Operation canceled"), QStringLiteral("HY008"));
    keptFailed = answer.error.has_value();
    if (answer.error)
        raiseDiag(*answer.error, QStringLiteral("The statement failed"));
    for (size_t i = 0; i < request.params.size(); ++i)
        answer.out.outputs.append(request.params[i].direction == ParamDirection::Input ? request.params[i].value
                                                                                        : readParam(bufs[i]));
    return std::move(answer.out);
}

QStringList OdbcConnection::infoReport()
{
    if (!m_dbc)
        return {};
    struct Item {
        const char* label;
        SQLUSMALLINT what;
    };
    static const Item items[] = {
        {"Driver name", SQL_DRIVER_NAME},      {"Driver version", SQL_DRIVER_VER},
        {"Driver ODBC version", SQL_DRIVER_ODBC_VER}, {"DBMS name", SQL_DBMS_NAME},
        {"DBMS version", SQL_DBMS_VER},        {"Server name", SQL_SERVER_NAME},
        {"Database name", SQL_DATABASE_NAME},  {"User name", SQL_USER_NAME},
        {"Data source name", SQL_DATA_SOURCE_NAME},
    };
    QStringList lines;
    for (const auto& it : items)
        lines.append(QString::fromLatin1(it.label) + QStringLiteral(" = ") + infoText(static_cast<SQLHDBC>(m_dbc), it.what));
    lines.append(QStringLiteral("Link security = ") + m_linkSecurity);
    return lines;
}

QString OdbcConnection::identifierQuotes() const { return m_quotes; }

QStringList OdbcConnection::keyColumns(const QString& catalog, const QString& schema, const QString& table)
{
    if (!m_dbc || table.isEmpty())
        return {};
    auto cw = wide(catalog), sw = wide(schema), tw = wide(table);
    SQLWCHAR* cp = catalog.isEmpty() ? nullptr : cw.data();
    SQLWCHAR* sp = schema.isEmpty() ? nullptr : sw.data();
    auto readColumn = [](SQLHSTMT st, SQLUSMALLINT col) {
        SQLWCHAR buf[512] = {};
        SQLLEN ind = 0;
        if (!SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof(buf), &ind)) || ind == SQL_NULL_DATA)
            return QString();
        return fromWide(buf, std::clamp<SQLLEN>(ind / static_cast<SQLLEN>(sizeof(SQLWCHAR)), 0, 511));
    };
    QStringList keys;
    {
        Stmt stmt;
        stmt.h = allocStmt(static_cast<SQLHDBC>(m_dbc));
        applyWaitTimeout(stmt.h);
        if (SQL_SUCCEEDED(SQLPrimaryKeysW(stmt.h, cp, SQL_NTS, sp, SQL_NTS, tw.data(), SQL_NTS))) {
            QMap<int, QString> bySeq;
            while (SQL_SUCCEEDED(SQLFetch(stmt.h))) {
                const QString col = readColumn(stmt.h, 4);
                const int seq = readColumn(stmt.h, 5).toInt();
                bySeq.insert(seq, col);
            }
            keys = bySeq.values();
        }
    }
    if (!keys.isEmpty())
        return keys;
    Stmt stmt;
    stmt.h = allocStmt(static_cast<SQLHDBC>(m_dbc));
    applyWaitTimeout(stmt.h);
    if (!SQL_SUCCEEDED(SQLStatisticsW(stmt.h, cp, SQL_NTS, sp, SQL_NTS, tw.data(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK)))
        return {};
    QString firstIndex;
    QMap<int, QString> byPos;
    while (SQL_SUCCEEDED(SQLFetch(stmt.h))) {
        if (readColumn(stmt.h, 7).toInt() == SQL_TABLE_STAT)
            continue;
        const QString index = readColumn(stmt.h, 6);
        if (firstIndex.isEmpty())
            firstIndex = index;
        if (index != firstIndex)
            continue;
        byPos.insert(readColumn(stmt.h, 8).toInt(), readColumn(stmt.h, 9));
    }
    return byPos.values();
}

} // namespace qv::db
