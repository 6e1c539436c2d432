/*
 * Fills and reads a combo box of open connections, and refills a box of databases after some were
 * dropped. A connection entry carries its IConnectionWindow pointer as a quintptr, which
 * ChosenOtherConnection turns back into a window. DroppedDatabaseWatch is driven by the
 * connection's signal: Watch links to it, and Check reloads the names once the connection is idle.
 */
#include "sql/connection_choice.h"

#include "services/connection_window_iface.h"
#include "services/main_window_iface.h"
#include "connection/object_window.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "platform/db/connection.h"
#include "platform/exceptions.h"

#include <QComboBox>

namespace qv {

void FillConnectionChoices(QComboBox* box, IConnectionWindow* ownerForm, const QString& own)
{
    const QString chosen = box->count() > 0 ? box->currentText() : own;
    box->clear();
    if (IMainWindow* main = MainWindow()) {
        const QComboBox* list = main->cmbDBName();
        for (int i = 0; i < list->count(); ++i)
            box->addItem(list->itemText(i), list->itemData(i));
    } else {
        box->addItem(own, QVariant::fromValue(quintptr(ownerForm)));
    }
    // If the former choice is gone, findText gives -1 and the box shows no selection instead of
    // silently another connection.
    box->setCurrentIndex(box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool ConnectionStillListed(const QComboBox* box, const QString& chosen)
{
    return box->count() > 0 && box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

TfrmObject* ChosenOtherConnection(const QComboBox* box, const TObjectSession* current, IConnectionWindow** conn)
{
    const int i = box->currentIndex();
    if (i < 0)
        return nullptr;
    auto* c = reinterpret_cast<IConnectionWindow*>(box->itemData(i).value<quintptr>());
    auto* window = c ? dynamic_cast<TfrmObject*>(c->connectionWidget()) : nullptr;
    // The window's own session does not count as another connection. *conn is written only on
    // success.
    if (!window || window->session() == current)
        return nullptr;
    *conn = c;
    return window;
}

DroppedDatabaseWatch::DroppedDatabaseWatch(QComboBox* box, std::function<TObjectSession*()> session,
                                           std::function<bool()> ownRun, std::function<void(const QString&)> error)
    : QObject(box), m_box(box), m_session(std::move(session)), m_ownRun(std::move(ownRun)), m_error(std::move(error))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(100);
    connect(&m_retry, &QTimer::timeout, this, [this] { Check(); });
}

void DroppedDatabaseWatch::Watch()
{
    // The old link goes first, so calling this again after a change of session leaves one link, to
    // the present connection.
    disconnect(m_watch);
    TObjectSession* s = m_session();
    db::Connection* c = s && s->dmSQLServer ? s->dmSQLServer->Connection : nullptr;
    if (!c)
        return;
    m_watch = connect(c, &db::Connection::DatabasesDropped, this, [this] {
        m_told = true;
        // Read once the batch that dropped is over: it may be one of a run that goes on.
        QTimer::singleShot(0, this, [this] { Check(); });
    });
}

void DroppedDatabaseWatch::Check()
{
    TObjectSession* s = m_session();
    // During the owner's run m_told stays set and no timer starts, so a later Check call still
    // does the work.
    if (!m_told || m_ownRun() || !s || !s->dmSQLServer || !s->dmSQLServer->Connection || s->IsAzure)
        return;
    const db::Connection* c = s->dmSQLServer->Connection;
    if (c->Busy()) {
        m_retry.start(); // the session waits on the server or on the user
        return;
    }
    // Cleared before the read, so a failure is reported once and not repeated.
    m_told = false;
    QStringList dbs;
    try {
        s->GetDatabase(dbs);
    } catch (const Exception& e) {
        m_error(e.message());
        return;
    }
    QString chosen = m_box->currentText();
    if (!dbs.contains(chosen)) {
        // Where the server has the session (it reported the database after the batch).
        chosen = c->Connected() || c->Lost() ? c->CurrentDatabase() : QString();
        if (chosen.isEmpty())
            chosen = s->g_DataBase;
    }
    m_box->clear();
    m_box->addItems(dbs);
    int i = dbs.indexOf(chosen);
    // A database missing from the list is appended, so the box still names where the session is.
    if (i < 0) {
        m_box->addItem(chosen);
        i = m_box->count() - 1;
    }
    m_box->setCurrentIndex(i);
}

} // namespace qv
