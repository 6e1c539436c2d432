#pragma once
// The connection box of the SQL window and the script runner: the main window's open
// connections, and the connection window the user picked from them; and their database box
// after a batch of the session dropped databases.
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <functional>

class QComboBox;
class QString;

namespace qv {

class IConnectionWindow;
class TfrmObject;
class TObjectSession;

// Fills `box` with the main window's connections (without a main window, with `own` standing
// for `ownerForm`) and keeps the entry chosen before, else `own`. A window whose connection is
// no longer listed has lost it.
void FillConnectionChoices(QComboBox* box, IConnectionWindow* ownerForm, const QString& own);
// Whether `box` still lists `chosen` (after a refill: the window's connection is still open).
bool ConnectionStillListed(const QComboBox* box, const QString& chosen);
// The connection window of the chosen entry when it holds a session other than `current`
// (its interface in `conn`); null when nothing changes.
TfrmObject* ChosenOtherConnection(const QComboBox* box, const TObjectSession* current, IConnectionWindow** conn);

// A window's database box after a batch of the session (any window's) dropped databases
// (db::Connection::DatabasesDropped): once the session is free, the box lists the databases the
// server lists now, and a box that showed one no longer listed shows the database the server has
// the session in. A box showing a database still listed keeps it, exactly: dropping "sales"
// leaves a box on "Sales" as it was. Another window's "use" never moves the box.
class DroppedDatabaseWatch : public QObject {
public:
    // `session`: the window's session now; `ownRun`: the window's own run is on (its end calls
    // Check); `error`: shows a failure to read the list.
    DroppedDatabaseWatch(QComboBox* box, std::function<TObjectSession*()> session, std::function<bool()> ownRun,
                         std::function<void(const QString&)> error);
    // Follows the session's connection (again after the window took another connection).
    void Watch();
    // Reads the list again when a drop was told and the session is free.
    void Check();

private:
    QComboBox* m_box;
    std::function<TObjectSession*()> m_session;
    std::function<bool()> m_ownRun;
    std::function<void(const QString&)> m_error;
    QMetaObject::Connection m_watch;
    QTimer m_retry; // the session was busy when the list was to be read
    bool m_told = false;
};

} // namespace qv
