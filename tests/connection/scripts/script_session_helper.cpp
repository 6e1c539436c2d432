/*
 * Stands in for a SQL Server in script tests by registering canned results, keyed by statement
 * text, on a scripted driver. The constructor registers the sign-on answers first and connects
 * afterwards, since the connection runs on that same driver. The other methods build their SQL
 * with the qv query builders from the connected session's version, so a registered statement
 * follows the server generation being played.
 */
#include "script_session_helper.h"

#include "connection/object_script.h"
#include "services/qvstrings.h"
#include "connection/source_text.h"
#include "tables/view_text.h"

using namespace qv;
using namespace qv::db;

namespace qvtest {

namespace {
// Columns(2) gives c0 and c1; the names are placeholders, so rows answered this way are told apart
// by position.
std::vector<ColumnDesc> Columns(int n)
{
    std::vector<ColumnDesc> cols;
    for (int i = 0; i < n; ++i)
        cols.push_back(column(QStringLiteral("c%1").arg(i), "nvarchar(max)"));
    return cols;
}
} // namespace

ScriptSession::ScriptSession(int version, bool azure)
{
    const QString ver = QStringLiteral("%1.0.2000.5").arg(version);
    answer(QStringLiteral("select SERVERPROPERTY('productversion')"), {{ver}});
    answer(catalog::facts::Edition, {{azure ? "SQL Azure" : "Enterprise Edition"}});
    answer(catalog::facts::LoginName, {{"sa"}});
    answer(catalog::facts::CurrentDatabase, {{"Sales"}});
    answer(catalog::facts::LoginDefaultDatabase("sa"), {{"Sales"}});
    answer(catalog::facts::UserName, {{"dbo"}});
    answer(catalog::facts::DefaultSchema, {{"dbo"}});
    answer(catalog::facts::Spid, {{"61"}});
    // The database switch in either case (the source windows write "USE").
    driver->fixture().pattern(QStringLiteral("use \\[[^\\n]*\\]")).ignoreCase = true;
    // Every module created under the session's own QUOTED_IDENTIFIER and ANSI_NULLS.
    driver->fixture()
        .pattern(QStringLiteral("select (m\\.uses_quoted_identifier|objectproperty\\(t\\.id, 'ExecIsQuotedIdentOn'\\)), .*"))
        .returns(Columns(6), {});
    session.Connect(QStringLiteral("Sales"), QStringLiteral("sa"), QStringLiteral("pw"), QStringLiteral("srv"), 0, driver);
    // Counted after Connect, so that sent() can skip the connection's own statements: with 12
    // counted here, its list starts at the thirteenth.
    m_connectCount = int(driver->statements().size());
}

// The column count is not derived from the rows, so wider rows need it passed, as view() does with
// 3 and 11. The returned reference lets a caller go on to set the rule's params.
FixtureRule& ScriptSession::answer(const QString& sql, const std::vector<QVariantList>& rows, int columns)
{
    return driver->fixture().exact(sql).returns(Columns(columns), rows);
}

void ScriptSession::source(const QString& schema, const QString& name, const QString& text, bool trimmedPieces)
{
    // Schema and name are quoted separately, which keeps a dot inside either one distinct from the
    // separator.
    const QString param = QuoteIdentifier(schema, true) + QLatin1Char('.') + QuoteIdentifier(name, true);
    QString sql = source::SourceQuery(session.DBVer, session.IsAzure, QString());
    sql.replace(QStringLiteral(":NAME"), QStringLiteral("?"));
    // No procedure numbered beside it (a procedure's script reads them).
    QString group = source::ProcedureGroupSourceQuery(session.DBVer, session.IsAzure, QString());
    group.replace(QStringLiteral(":NAME"), QStringLiteral("?"));
    answer(group, {}, session.DBVer >= 9 ? 2 : 4).params = QVariantList{param};
    if (session.DBVer >= 9) {
        answer(sql, {{text}}).params = QVariantList{param};
        return;
    }
    std::vector<QVariantList> rows;
    // A text of 9000 characters becomes rows of 4000, 4000 and 1000; an empty text gives no rows.
    for (qsizetype at = 0; at < text.size(); at += 4000) {
        QString piece = text.mid(at, 4000);
        // Measured before the trimming: a piece "ab" with two trailing blanks goes out as "ab"
        // with length 4, so the loss stays detectable.
        const int stored = int(piece.size());
        if (trimmedPieces)
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
        rows.push_back({piece, stored});
    }
    // Registered directly because answer() would type both columns nvarchar(max), while the length
    // here is an int.
    driver->fixture()
        .exact(sql)
        .returns({column("text", "nvarchar(4000)"), column("len", "int")}, rows)
        .params = QVariantList{param};
}

void ScriptSession::view(const QString& schema, const QString& name, const QString& text)
{
    source(schema, name, text);
    answer(view::ShippedQuery(QStringLiteral("Sales"), schema, name), {{0}});
    auto params = [](QString sql) {
        return sql.replace(QStringLiteral(":OWNER"), QStringLiteral("?")).replace(QStringLiteral(":NAME"), QStringLiteral("?"));
    };
    answer(params(view::CommentQuery(session.DBVer, QString())), {{QVariant(), QVariant(), QVariant()}}, 3).params =
        QVariantList{schema, name};
    // The values are positional once the markers are "?", hence the schema listed twice.
    answer(params(view::ColumnQuery(session.DBVer, QString())), {{"x", "int", QVariant(), 10, 0, 4, false, QVariant(),
                                                                  QVariant(), 0, 0}},
           11)
        .params = QVariantList{schema, name, schema};
}

// An empty row list still registers a four-column result, which stands for an object without
// grants.
void ScriptSession::grants(const QString& database, const QString& schema, const QString& name,
                           const std::vector<QVariantList>& rows)
{
    QString sql = GrantQuery(session.DBVer, false, QString());
    sql.replace(QStringLiteral(":OWNER"), QStringLiteral("?")).replace(QStringLiteral(":NAME"), QStringLiteral("?"));
    Q_UNUSED(database);
    answer(sql, rows, 4).params = QVariantList{schema, name};
}

void ScriptSession::windowAnswers()
{
    // Stays at 16 whatever version the constructor was given.
    answer(catalog::facts::ProductVersion, {{"16.0.4135.4"}});
    driver->fixture().pattern(QStringLiteral("set showplan.*")).affects(0);
    driver->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")}, {{"master"}, {"Sales"}});
}

QStringList ScriptSession::sent() const { return driver->statements().mid(m_connectCount); }

} // namespace qvtest
