#pragma once
// The session side of a connection window: the session data module with the window's own
// queries, the facts about the connection, the statement routines every window of the
// connection runs its SQL through, the catalog look-ups and the object listing. The window
// (TfrmObject) stays a thin shell over it.
#include "connection/catalog_queries.h"
#include "connection/dm_sqlserver.h"
#include "connection/listing_queries.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv {

class TObjectSession : public QObject {
public:
    explicit TObjectSession(QObject* parent = nullptr);

    TdmSQLServer* dmSQLServer;
    db::Query* qryExec;          // ExecuteSQL: parameters off, text sent as written
    db::Query* qryObject;        // object listing
    db::Query* qryIdxFragment;   // contiguity report (SQL Server 2000)
    db::Query* qryIdxCol;
    db::Query* qryFragmentPerms; // permission test of the fragmentation figures

    // Facts about the connection.
    QString g_UserID, g_Password, g_Server, g_DataBase, g_Schema, g_User;
    int DBVer = 99;
    int g_DBVer = 99;
    int MYSID = 0;
    bool IsAzure = false;
    bool g_Win_Attest = false;
    bool Fragment_flg = false;
    bool Fragment_Gflg = false;

    // Opens the connection and gathers the facts. driver: the session's driver (tests pass a
    // scripted session; empty: ODBC). versionOverride: /V= (0: ask the server). Raises what
    // the open raises.
    void Connect(const QString& sid, const QString& userId, const QString& password, const QString& server,
                 int versionOverride = 0, std::shared_ptr<db::DriverConnection> driver = {});
    // Commits (errors ignored) and disconnects.
    void Disconnect();
    // The login as the main window's connection list shows it.
    QString ConnectionText() const;

    catalog::ServerKind Kind() const { return {DBVer, IsAzure}; }

    // The session does a piece of work that waits (db::Connection::Busy): a timer's work skips
    // its turn then. Every statement routine below raises db::ESessionBusy meanwhile, before it
    // touches a query, its text or its parameters.
    bool Busy() const;

    // Statement routines. ExecuteSQL and OpenSQL run what the program writes for itself: a batch
    // that begins with "use [db]" and goes on leaves the session in the database it was in
    // (db::Query::SetKeepsSessionDatabase). ExecuteAsWritten runs the user's own text (a script,
    // a module's source as typed), whose "use" lines move the session as they say.
    void ExecuteSQL(const QString& sqlText);
    void ExecuteAsWritten(const QString& sqlText);
    void ExecuteSQL(const QStringList& sqlText, bool ignoreError);
    db::Query* OpenSQL(const QString& sqlText, const QStringList& paramData);
    db::Query* OpenSQL(const QString& sqlText);
    // Every answer row of a statement as texts; the shared query is closed again. The
    // statement's :name parameters take paramData in order (none given: read as plain text).
    QList<QStringList> OpenRows(const QString& sqlText, const QStringList& paramData = {});
    QString Use(const QString& database) const { return catalog::UseText(database); }
    // Made before the program moves the session into a database for a run of statements (a
    // module's compile, a plan read), it sends the session back where it was when it goes,
    // unless a statement has moved the session on to another database meanwhile (the user's
    // own "use").
    class ComeBack {
    public:
        ComeBack(TObjectSession* session, const QString& into);
        ~ComeBack();
        ComeBack(const ComeBack&) = delete;
        ComeBack& operator=(const ComeBack&) = delete;

    private:
        TObjectSession* m_session;
        QString m_into, m_back;
    };
    QString VerStr(int version, const QString& s1, const QString& s2) const
    {
        return catalog::VerStr(DBVer, version, s1, s2);
    }
    QString GetCurrentSchema() const { return g_Schema; }

    // Look-ups: each clears and fills the list.
    void GetDatabase(QStringList& list);
    void GetUser(QStringList& list, const QString& database, bool isGrant);
    // The file groups of a database, read there (the session stays where it is).
    void GetFileGroup(QStringList& list, const QString& database);
    void GetObject(QStringList& list, const QString& database, const QString& schema, const QString& objectType);
    void GetDataType(QStringList& list, int objType);
    void GetCollationType(QStringList& list);

    // The server's product version text; "" when it cannot be read.
    QString ProductVersion();

    // Object listing of one tree selection.
    struct ListingRequest {
        QString type = QStringLiteral("%");
        QString database = QStringLiteral("%");
        QString pattern = QStringLiteral("%");
        QString findText;              // find text that rows must contain ("" none)
        int disp = 0;
        QStringList configured;
        bool treeData = true;
        bool showSysObj = false;
        bool fragmentDown = false;
    };
    struct ListingHooks {
        std::function<bool()> escapePressed;                 // polled between rows
        std::function<void(const listing::Entry&)> addEntry; // one call per listed row
        std::function<void(const QString&)> databaseFailed;  // a database's query failed
    };
    // Runs the listing; returns the layout used. Raises when the database list fails.
    listing::Layout ListObjects(const ListingRequest& request, const ListingHooks& hooks);

private:
    void refuseWhileBusy() const;
    void runIgnoring(const QString& sql);
    bool fragmentPermission(const QString& database);
    void prepareContiguityReport(const QString& database);
    QVariantList firstRow(const QString& sql);
};

} // namespace qv
