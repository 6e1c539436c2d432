/*
 * Fills a ConnectionFacts step by step, starting from the values given at log-on and replacing
 * them with what the server reports. The order matters: the version decides whether Azure is asked
 * for, the Azure flag and the login steer the database look-up, and the schema step uses the
 * version and the user.
 */
#include "connection/connection_facts.h"

#include "connection/catalog_queries.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

namespace qv {

namespace {
// Runs one step and drops its std::exception, so the later steps still run and the fact keeps the
// value it had. EAbort goes on to the caller.
template <typename F>
void Ignoring(F&& f)
{
    try {
        f();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // Each fact has its default (login, user dbo, schema dbo …); the window opens with it.
        DropError("connection.facts", e);
    }
}
} // namespace

ConnectionFacts GatherConnectionFacts(const FactSources& src, const QString& userId, const QString& sid,
                                      const QString& openedDatabase, int versionOverride)
{
    ConnectionFacts f;
    f.login = userId;
    f.database = openedDatabase;
    if (userId.trimmed().isEmpty())
        Ignoring([&] {
            const QVariantList row = src.firstRow(catalog::facts::LoginName);
            if (!row.isEmpty())
                f.login = row.at(0).toString();
        });
    // An override of 1 or more wins without asking the server; 0 asks it, and 99 stands in when no
    // reader is set.
    f.dbVer = versionOverride >= 1 ? versionOverride : (src.serverVersion ? src.serverVersion() : 99);
    f.isAzure = false;
    if (f.dbVer > 9)
        Ignoring([&] {
            const QVariantList row = src.firstRow(catalog::facts::Edition);
            f.isAzure = !row.isEmpty() && row.at(0).toString().trimmed() == QLatin1String("SQL Azure");
        });
    Ignoring([&] {
        if (!sid.trimmed().isEmpty()) {
            const QVariantList row = src.firstRow(catalog::facts::CurrentDatabase);
            if (!row.isEmpty())
                f.database = row.at(0).toString();
        } else if (f.isAzure) {
            f.database = QStringLiteral("master");
        } else {
            // Needs the login set above; a login without a row falls back to master.
            const QVariantList row = src.firstRow(catalog::facts::LoginDefaultDatabase(f.login));
            f.database = row.isEmpty() ? QStringLiteral("master") : row.at(0).toString();
        }
    });
    // Replaces a typed login too, once the default-database look-up has used it.
    Ignoring([&] {
        const QVariantList row = src.firstRow(catalog::facts::LoginName);
        if (!row.isEmpty())
            f.login = row.at(0).toString();
    });
    Ignoring([&] {
        const QVariantList row = src.firstRow(catalog::facts::UserName);
        if (!row.isEmpty())
            f.user = row.at(0).toString();
    });
    Ignoring([&] {
        if (f.dbVer < 9) {
            f.schema = f.user;
        } else {
            const QVariantList row = src.firstRow(catalog::facts::DefaultSchema);
            if (!row.isEmpty())
                f.schema = row.at(0).toString();
        }
    });
    f.spid = 0;
    Ignoring([&] {
        const QVariantList row = src.firstRow(catalog::facts::Spid);
        if (!row.isEmpty())
            f.spid = row.at(0).toInt();
    });
    return f;
}

} // namespace qv
