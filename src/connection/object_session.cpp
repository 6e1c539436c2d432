#include "connection/object_session.h"

#include "services/ended_transaction.h"
#include "services/qvstrings.h"

#include "services/options.h"
#include "services/wait_cursor.h"
#include "connection/connection_facts.h"
#include "platform/db/column_texts.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qv {

namespace {

void CloseQuietly(db::Query* q)
{
    try {
        q->Close();
    } catch (const std::exception& e) {
        // Closing after a read or a failure: the read's own outcome is what counts.
        DropError("session.close", e);
    }
}

} // namespace

TObjectSession::TObjectSession(QObject* parent)
    : QObject(parent),
      dmSQLServer(new TdmSQLServer(this)),
      qryExec(new db::Query(this)),
      qryObject(new db::Query(this)),
      qryIdxFragment(new db::Query(this)),
      qryIdxCol(new db::Query(this)),
      qryFragmentPerms(new db::Query(this))
{
    qryExec->SetParamCreate(false);
    qryExec->SetEscapeExpand(false);
    for (db::Query* q : {qryExec, qryObject, qryIdxFragment, qryIdxCol, qryFragmentPerms})
        q->SetConnection(dmSQLServer->Connection);
    // The catalog queries run only what the program writes; qryExec runs the user's text too.
    for (db::Query* q : {qryObject, qryIdxFragment, qryIdxCol, qryFragmentPerms})
        q->SetOwnReads(true);
    // What the program writes for itself in another database ("use [db]" and more) leaves the
    // session in the user's database; the user's own text goes through ExecuteAsWritten.
    for (db::Query* q : {qryExec, qryObject, qryIdxFragment, qryIdxCol, qryFragmentPerms})
        q->SetKeepsSessionDatabase(true);
}

void TObjectSession::Connect(const QString& sid, const QString& userId, const QString& password, const QString& server,
                             int versionOverride, std::shared_ptr<db::DriverConnection> driver)
{
    db::Connection* con = dmSQLServer->Connection;
    db::ParamList& p = con->Params();
    con->Close();
    if (driver)
        con->SetDriver(std::move(driver));
    g_Win_Attest = userId.trimmed().isEmpty();
    p.setValue(QStringLiteral("OSAuthent"), g_Win_Attest ? QStringLiteral("Yes") : QStringLiteral("No"));
    p.setValue(QStringLiteral("ApplicationName"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    p.setValue(QStringLiteral("User_Name"), userId);
    p.setValue(QStringLiteral("Password"), password);
    p.setValue(QStringLiteral("Server"), server);
    const bool azureServer = catalog::IsAzureServerName(server);
    if (azureServer) {
        p.setValue(QStringLiteral("User_Name"), userId + QStringLiteral("@") + server);
        p.setValue(QStringLiteral("OSAuthent"), QStringLiteral("No"));
    }
    // A database name keeps a blank at its start (" Sales" and "Sales" are two databases).
    p.setValue(QStringLiteral("Database"), sid.trimmed().isEmpty() ? QStringLiteral("master") : TypedName(sid));
    g_UserID = userId;
    g_Password = password;
    g_Server = server;
    g_DataBase = p.value(QStringLiteral("Database"));
    con->Open();

    FactSources src;
    src.firstRow = [this](const QString& sql) { return firstRow(sql); };
    src.serverVersion = [this] { return dmSQLServer->GetDBVersion(); };
    const ConnectionFacts f = GatherConnectionFacts(src, userId, sid, g_DataBase, versionOverride);
    DBVer = g_DBVer = f.dbVer;
    p.setValue(QStringLiteral("ServerVersion"), QString::number(DBVer)); // the data layer's own catalog reads follow it
    IsAzure = f.isAzure;
    g_DataBase = f.database;
    p.setValue(QStringLiteral("Database"), f.database);
    if (!f.login.isEmpty()) {
        g_UserID = f.login;
        p.setValue(QStringLiteral("User_Name"), IsAzure ? f.login + QStringLiteral("@") + server : f.login);
    }
    g_User = f.user;
    g_Schema = f.schema;
    MYSID = f.spid;
    if (qvOption.AutoTran && !con->InTransaction())
        con->StartTransaction();
}

QVariantList TObjectSession::firstRow(const QString& sql)
{
    db::Query* q = OpenSQL(sql);
    QVariantList row;
    if (!q->Eof())
        row = db::RowTexts(*q);
    CloseQuietly(q);
    return row;
}

void TObjectSession::Disconnect()
{
    db::Connection* con = dmSQLServer->Connection;
    try {
        if (con->Connected() && con->InTransaction())
            con->Commit();
    } catch (const std::exception& e) {
        // The session goes away whatever the commit says; the connection is closed below.
        DropError("session.disconnect.commit", e);
    }
    for (db::Query* q : {qryExec, qryObject, qryIdxFragment, qryIdxCol, qryFragmentPerms, dmSQLServer->qryGeneral})
        CloseQuietly(q);
    try {
        con->Close();
    } catch (const std::exception& e) {
        // A connection that cannot close cleanly is gone all the same.
        DropError("session.disconnect.close", e);
    }
}

QString TObjectSession::ConnectionText() const
{
    return g_UserID + QStringLiteral(" @ ") + g_Server + QStringLiteral(".") + g_DataBase;
}

bool TObjectSession::Busy() const { return dmSQLServer->Connection->Busy(); }

void TObjectSession::refuseWhileBusy() const
{
    if (Busy())
        throw db::ESessionBusy(db::SessionBusyText(), QStringLiteral("HY010"));
}

void TObjectSession::ExecuteSQL(const QString& sqlText)
{
    refuseWhileBusy();
    WaitCursor cursor;
    try {
        qryExec->Close();
        qryExec->SetParamCreate(false);
        qryExec->Params().Clear();
        qryExec->SQL().SetText(sqlText);
        qryExec->ExecSQL();
        qryExec->Close();
    } catch (...) {
        CloseQuietly(qryExec);
        throw;
    }
}

TObjectSession::ComeBack::ComeBack(TObjectSession* session, const QString& into)
    : m_session(session), m_into(into), m_back(session->dmSQLServer->Connection->CurrentDatabase())
{
}

TObjectSession::ComeBack::~ComeBack()
{
    db::Connection* c = m_session->dmSQLServer->Connection;
    // The server may spell the database it moved to in another case than the line that moved it;
    // under a case-sensitive collation a name in another case is another database.
    if (m_back.isEmpty() || !c->Connected() || c->CurrentDatabase() == m_back
        || c->CurrentDatabase().compare(m_into, Qt::CaseInsensitive) != 0)
        return;
    try {
        m_session->ExecuteAsWritten(m_session->Use(m_back).trimmed());
    } catch (const std::exception& e) {
        // The work's own outcome is what the user reads; the database box shows where the
        // session stayed.
        DropError("session.comeBack", e);
    }
}

void TObjectSession::ExecuteAsWritten(const QString& sqlText)
{
    qryExec->SetKeepsSessionDatabase(false);
    struct Restore {
        db::Query* q;
        ~Restore() { q->SetKeepsSessionDatabase(true); }
    } restore{qryExec};
    ExecuteSQL(sqlText);
}

void TObjectSession::ExecuteSQL(const QStringList& sqlText, bool ignoreError)
{
    refuseWhileBusy();
    WaitCursor cursor;
    // "ignore errors" covers the server's refusal of a batch only: a cancel, a lost link, a busy
    // session or a transaction the failure ended (or may have) stops the run and reaches the user.
    StepRun steps(dmSQLServer->Connection, {[ignoreError](const RunFailure& f) {
                                                if (ignoreError) // the caller asked for every batch to run whatever the one before it did
                                                    DropError("session.executeBatches", f.message);
                                                return ignoreError;
                                            },
                                            {}});
    int step = 0;
    for (const QString& batch : catalog::GoBatches(sqlText))
        if (steps.run(step++, [&] { ExecuteSQL(batch); }) == StepRun::Next::Stop)
            std::rethrow_exception(steps.failure().error);
}

db::Query* TObjectSession::OpenSQL(const QString& sqlText, const QStringList& paramData)
{
    refuseWhileBusy();
    db::Query* q = dmSQLServer->qryGeneral;
    q->Close();
    q->SetParamCreate(true);
    q->SQL().SetText(sqlText);
    if (q->Params().Count() != paramData.size())
        throw EDatabaseError(QStringLiteral("The statement has %1 parameters but %2 values were given.")
                                 .arg(q->Params().Count())
                                 .arg(paramData.size()));
    for (int i = 0; i < paramData.size(); ++i)
        q->Params()[i].SetAsWideString(paramData.at(i));
    q->Open();
    return q;
}

db::Query* TObjectSession::OpenSQL(const QString& sqlText)
{
    refuseWhileBusy();
    db::Query* q = dmSQLServer->qryGeneral;
    q->Close();
    q->Params().Clear();
    q->SQL().SetText(sqlText);
    q->Open();
    return q;
}

QList<QStringList> TObjectSession::OpenRows(const QString& sqlText, const QStringList& paramData)
{
    QList<QStringList> rows;
    db::ForEachRow(this, sqlText, paramData, [&rows](const db::DataSet& data) { rows << db::RowStrings(data); });
    return rows;
}

namespace {
void SortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
}
} // namespace

void TObjectSession::GetDatabase(QStringList& list)
{
    WaitCursor cursor;
    list.clear();
    QStringList names = db::ColumnTexts(OpenSQL(catalog::DatabaseListSql(IsAzure)));
    SortNames(names);
    list = names;
}

void TObjectSession::GetUser(QStringList& list, const QString& database, bool isGrant)
{
    WaitCursor cursor;
    list.clear();
    QStringList names = db::ColumnTexts(OpenSQL(catalog::UserListSql(Kind(), database, isGrant)));
    SortNames(names);
    list = names;
}

void TObjectSession::GetFileGroup(QStringList& list, const QString& database)
{
    WaitCursor cursor;
    list.clear();
    list = db::ColumnTexts(this, Use(database) + catalog::FileGroupSql, {});
}

void TObjectSession::GetObject(QStringList& list, const QString& database, const QString& schema,
                               const QString& objectType)
{
    WaitCursor cursor;
    list.clear();
    QStringList names = db::ColumnTexts(OpenSQL(catalog::ObjectListSql(Kind(), database, objectType, qvOption.ShowSysObj),
                                        {catalog::ObjectListOwner(schema)}));
    SortNames(names);
    list = names;
}

void TObjectSession::GetDataType(QStringList& list, int objType)
{
    WaitCursor cursor;
    list.clear();
    list = db::ColumnTexts(this, catalog::DataTypeSql(objType), {});
}

void TObjectSession::GetCollationType(QStringList& list)
{
    WaitCursor cursor;
    list.clear();
    list = db::ColumnTexts(this, catalog::CollationSql, {});
}

QString TObjectSession::ProductVersion()
{
    try {
        const QVariantList row = firstRow(catalog::facts::ProductVersion);
        return row.isEmpty() ? QString() : row.at(0).toString();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (db::IsSessionFailure(e))
            throw;
        // The tree is built without the version when the server does not give it.
        DropError("session.productVersion", e);
        return QString();
    }
}

void TObjectSession::runIgnoring(const QString& sql)
{
    try {
        ExecuteSQL(sql);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (db::IsSessionFailure(e))
            throw;
        // The caller's statement is optional by design (a set-up the session works without).
        DropError("session.runIgnoring", e);
    }
}

bool TObjectSession::fragmentPermission(const QString& database)
{
    bool permitted = false;
    try {
        qryFragmentPerms->Close();
        qryFragmentPerms->SQL().SetText(listing::FragmentPermissionSql(Kind(), database));
        qryFragmentPerms->Open();
        if (!qryFragmentPerms->Eof())
            permitted = listing::FragmentPermitted(Kind(), db::RowTexts(*qryFragmentPerms));
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (db::IsSessionFailure(e))
            throw;
        // A login that may not ask is a login without the figures: the listing shows none.
        DropError("session.fragmentPermission", e);
        permitted = false;
    }
    CloseQuietly(qryFragmentPerms);
    return permitted;
}

void TObjectSession::prepareContiguityReport(const QString& database)
{
    bool exists = false;
    try {
        qryIdxFragment->Close();
        qryIdxFragment->SQL().SetText(listing::TempIdxExistsSql);
        qryIdxFragment->Open();
        exists = !qryIdxFragment->Eof();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (db::IsSessionFailure(e))
            throw;
        // Taken as "no table yet": creating it then fails loudly if the server refuses.
        DropError("session.contiguityTableExists", e);
    }
    ExecuteSQL(exists ? listing::TempIdxTruncateSql : listing::TempIdxCreateSql(database));
    ExecuteSQL(listing::TempIdxFillSql(database));
    CloseQuietly(qryIdxFragment);
}

listing::Layout TObjectSession::ListObjects(const ListingRequest& req, const ListingHooks& hooks)
{
    refuseWhileBusy();
    Fragment_flg = Fragment_Gflg = false;
    runIgnoring(QStringLiteral("set showplan_text off"));
    runIgnoring(QStringLiteral("set showplan_all off"));
    if (!IsAzure && DBVer < 9)
        runIgnoring(QStringLiteral("set showplan_parsing off"));

    WaitCursor cursor;
    const listing::Layout layout = listing::ChooseLayout(req.type, req.treeData);
    const bool indexLayout = layout == listing::Layout::Index || layout == listing::Layout::Index2;
    const bool fragmentDown = req.fragmentDown && !IsAzure;
    Fragment_flg = indexLayout;

    QStringList databases;
    try {
        for (const QString& name : db::ColumnTexts(this, catalog::DatabaseListSql(IsAzure), {}))
            if (listing::DatabaseListed(name, req.disp, req.database, req.configured))
                databases << name;
    } catch (...) {
        CloseQuietly(qryObject);
        throw;
    }

    bool stopped = false;
    for (const QString& database : databases) {
        listing::Request r;
        r.layout = layout;
        r.kind = Kind();
        r.type = req.type.toUpper();
        r.database = database;
        r.pattern = req.pattern;
        r.showSysObj = req.showSysObj;
        try {
            if (indexLayout && !IsAzure) {
                Fragment_Gflg = fragmentPermission(database);
                if (listing::NeedsContiguityReport(layout, Kind(), fragmentDown, Fragment_Gflg))
                    prepareContiguityReport(database);
                r.fragmentShown = Fragment_Gflg && fragmentDown;
            }
            qryObject->Close();
            qryObject->SetParamCreate(false);
            qryObject->SQL().Assign(listing::Statement(r));
            qryObject->Open();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            CloseQuietly(qryObject);
            if (hooks.databaseFailed)
                hooks.databaseFailed(QString::fromUtf8(e.what()));
            continue;
        }
        const QList<db::Field*> fields = qryObject->Fields();
        // A text equal to the one above it (database, owner, file group, an empty comment…) is
        // kept once and shared by the entries: a long listing then holds a fraction of the
        // strings, and a fresh process touches that much less new memory.
        QStringList row, above;
        // Walked by hand: a failed close is dropped quietly below (CloseQuietly), which ForEachRow would throw.
        for (qryObject->First(); !qryObject->Eof() && !stopped; qryObject->Next()) {
            if (hooks.escapePressed && hooks.escapePressed()) {
                stopped = true;
                break;
            }
            std::swap(row, above);
            row.clear();
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (i < above.size() && fields.at(i)->AsStringEquals(above.at(i)))
                    row << above.at(i); // compared in place: no string made for it
                else
                    row << fields.at(i)->AsString();
            }
            if (!listing::KeepRow(row.value(1), req.findText))
                continue;
            if (hooks.addEntry)
                hooks.addEntry(listing::MakeEntry(row, layout, fragmentDown));
        }
    }
    CloseQuietly(qryObject);
    return layout;
}

} // namespace qv
