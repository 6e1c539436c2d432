#include "connection/dm_sqlserver.h"
#include "services/connection_window_iface.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

namespace {

// The connection state in the first panel of the main status bar.
void ShowConnectionState(const QString& text)
{
    if (qv::IMainWindow* m = qv::MainWindow())
        m->SetStatusText(0, text);
}

QString ConnectedText(const QString& server, const QString& database)
{
    return QStringLiteral("%1 . %2 に接続中").arg(server, database);
}

std::function<bool(const QString&)>& reconnectHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

QString quoteLiteral(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

TdmSQLServer::TdmSQLServer(QObject* owner)
    : QObject(owner), Connection(new qv::db::Connection(this)), qryGeneral(new qv::db::Query(this))
{
    Connection->setObjectName(QStringLiteral("Connection"));
    qryGeneral->setObjectName(QStringLiteral("qryGeneral"));
    Connection->Params().setValue(QStringLiteral("DriverID"), QStringLiteral("MSSQL"));
    qryGeneral->SetConnection(Connection);
    // The program's own catalog reads (TObjectSession::OpenSQL and the facts at the log-on).
    qryGeneral->SetOwnReads(true);
    // Its batches are the program's own: one that reads in another database leaves the session
    // where the user has it.
    qryGeneral->SetKeepsSessionDatabase(true);
    Connection->BeforeConnect = [](qv::db::Connection& c) {
        c.Params().setValue(QStringLiteral("LoginTimeout"), QString::number(qMax(0, qv::qvOption.LoginTimeout)));
        c.Params().setValue(QStringLiteral("QueryTimeout"), QString::number(qMax(0, qv::qvOption.QueryTimeout)));
    };
    Connection->AfterConnect = [this](qv::db::Connection&) { ShowConnectionState(ConnectedText(Server(), SessionDataBase())); };
    // The panel follows the session into another database while its window is the current one.
    connect(Connection, &qv::db::Connection::DatabaseChanged, this, [this] {
        if (Connection->Connected() && ShownInMain())
            ShowConnectionState(ConnectedText(Server(), SessionDataBase()));
    });
    // コミット and ロールバック follow the session's transaction.
    connect(Connection, &qv::db::Connection::TransactionOpenChanged, this, [] {
        if (qv::IMainWindow* main = qv::MainWindow())
            main->MenuUpdate();
    });
    Connection->BeforeDisconnect = [this](qv::db::Connection&) { ShowStateAfterDisconnect(); };
    Connection->AfterLost = [this](qv::db::Connection&) { ShowStateAfterDisconnect(); };
    Connection->KeepsTransaction = [](qv::db::Connection&) { return qv::qvOption.AutoTran; };
    Connection->ReconnectQuery = [](qv::db::Connection& c) {
        QString text = qv::db::LostLinkText() + QStringLiteral("\n%1 に接続し直して実行しますか？")
                                                   .arg(c.Params().value(QStringLiteral("Server")));
        if (const auto& hook = reconnectHook())
            return hook(text);
        // Without the main window nobody can answer: the statement fails.
        if (!qv::MainWindow())
            return false;
        return qv::ShowMessageBox(text, qv::MB_YESNO | qv::MB_ICONQUESTION) == qv::IDYES;
    };
}

void TdmSQLServer::SetReconnectHook(std::function<bool(const QString&)> hook) { reconnectHook() = std::move(hook); }

void TdmSQLServer::ShowState()
{
    if (Connection->Connected())
        ShowConnectionState(ConnectedText(Server(), SessionDataBase()));
}

bool TdmSQLServer::ShownInMain() const
{
    qv::IMainWindow* m = qv::MainWindow();
    qv::IConnectionWindow* c = m ? m->CurrentForm() : nullptr;
    if (!c)
        return false;
    for (QObject* o = parent(); o; o = o->parent())
        if (o == c->connectionWidget())
            return true;
    return false;
}

void TdmSQLServer::ShowStateAfterDisconnect()
{
    // The panel tells the state of the main window's current connection: another window's
    // connection when that one is current (closing the second of two connections leaves the
    // first current), else that nothing is connected.
    qv::IMainWindow* m = qv::MainWindow();
    if (!m)
        return;
    if (qv::IConnectionWindow* c = m->CurrentForm()) {
        bool mine = false;
        for (QObject* o = parent(); o && !mine; o = o->parent())
            mine = o == c->connectionWidget();
        if (!mine) {
            ShowConnectionState(ConnectedText(c->Server(), c->DataBase()));
            return;
        }
    }
    ShowConnectionState(QStringLiteral("データベース未接続"));
}

QString TdmSQLServer::Login() const { return Connection->Params().value(QStringLiteral("User_Name")); }
QString TdmSQLServer::Password() const { return Connection->Params().value(QStringLiteral("Password")); }
QString TdmSQLServer::Server() const { return Connection->Params().value(QStringLiteral("Server")); }
QString TdmSQLServer::DataBase() const { return Connection->Params().value(QStringLiteral("DataBase")); }
QString TdmSQLServer::SessionDataBase() const
{
    const QString current = Connection->CurrentDatabase();
    return current.isEmpty() ? DataBase() : current;
}

int TdmSQLServer::GetDBVersion(int /*FixedVer*/)
{
    int version = 99;
    try {
        qryGeneral->Close();
        qryGeneral->SQL().SetText(QStringLiteral("select SERVERPROPERTY('productversion')"));
        qryGeneral->SetConnection(Connection);
        qryGeneral->Open();
        const QString text = qryGeneral->FieldCount() > 0 ? qryGeneral->Fields().at(0)->AsString() : QString();
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            bool ok = false;
            const int v = text.left(dot).toInt(&ok);
            if (ok)
                version = v;
        }
    } catch (const std::exception& e) {
        // An unknown version is taken as the newest: the catalog-view statements.
        qv::DropError("session.serverVersion", e);
        version = 99;
    }
    try {
        qryGeneral->Close();
    } catch (const std::exception& e) {
        // Closing after the read: the read's own outcome is what counts.
        qv::DropError("session.close", e);
    }
    return version;
}

QString TdmSQLServer::GetLoginUser()
{
    QString user = QStringLiteral("dbo");
    try {
        qryGeneral->Close();
        qryGeneral->SQL().SetText(QStringLiteral("select User_Name()"));
        qryGeneral->Open();
        user = qryGeneral->FieldCount() > 0 ? qryGeneral->Fields().at(0)->AsString() : QStringLiteral("dbo");
    } catch (const std::exception& e) {
        // The user the server does not name is taken as dbo.
        qv::DropError("session.loginUser", e);
        user = QStringLiteral("dbo");
    }
    try {
        qryGeneral->Close();
    } catch (const std::exception& e) {
        // Closing after the read: the read's own outcome is what counts.
        qv::DropError("session.close", e);
    }
    return user;
}

QString TdmSQLServer::GetDefSchema()
{
    QString schema = QStringLiteral("dbo");
    try {
        qryGeneral->Close();
        const QString user = GetLoginUser();
        qryGeneral->SQL().SetText(
            QStringLiteral("SELECT default_schema_name   FROM sys.database_principals  WHERE type in ('U', 'S', 'G', 'C', 'K')   AND name = N")
            + quoteLiteral(user));
        qryGeneral->Open();
        schema = (!qryGeneral->IsEmpty() && qryGeneral->FieldCount() > 0) ? qryGeneral->Fields().at(0)->AsString() : QString();
    } catch (const std::exception& e) {
        // The schema the server does not name is taken as dbo.
        qv::DropError("session.defaultSchema", e);
        schema = QStringLiteral("dbo");
    }
    try {
        qryGeneral->Close();
    } catch (const std::exception& e) {
        // Closing after the read: the read's own outcome is what counts.
        qv::DropError("session.close", e);
    }
    return schema;
}

QString TdmSQLServer::GetSQLDriverName()
{
    try {
        if (!Connection->Connected())
            return QString();
        const QStringList report = Connection->GetInfoReport();
        const QString key = QStringLiteral("Driver name = ");
        for (const QString& line : report)
            if (line.contains(key)) {
                QString s = line;
                return s.remove(key);
            }
    } catch (const std::exception& e) {
        // Only a caption text: without it the driver's name is left out.
        qv::DropError("session.driverName", e);
    }
    return QString();
}
