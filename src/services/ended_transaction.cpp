#include "services/ended_transaction.h"
#include "platform/db/driver.h"
#include "platform/exceptions.h"

namespace qv {

QString TransactionEndedByErrorText(db::Connection::TransactionEnd end, const QString& changes)
{
    using End = db::Connection::TransactionEnd;
    const bool undone = end == End::RolledBack;
    // Where the batch's own COMMIT or ROLLBACK may have ended it, or it may not have been open at
    // all, only that none is open now is known.
    const bool byServer = end == End::RolledBack || end == End::Ended;
    const QString head = byServer ? QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。")
                                  : QStringLiteral("このエラーの後、トランザクションは開いていません。");
    if (changes.isEmpty())
        return undone ? QStringLiteral("サーバーがこのエラーでトランザクションを終了し、その変更を取り消しました。") : head;
    return undone ? QStringLiteral("サーバーがこのエラーでトランザクションを終了したため、") + changes +
                        QStringLiteral("は取り消されています。")
                  : head + changes + QStringLiteral("が確定されたか取り消されたかは分かりません。");
}

QString GoOnAfterEndedText(const QString& button, const QString& rest, bool newTransaction, bool implicitTransactions)
{
    const QString head = QStringLiteral("「") + button + QStringLiteral("」を選ぶと、") + rest;
    if (newTransaction)
        return head + QStringLiteral("を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。");
    if (implicitTransactions)
        return head + QStringLiteral("を終了したトランザクションの外で行います。IMPLICIT_TRANSACTIONS がオンのため、"
                                     "データを変更する最初の文が新しいトランザクションを開始し、その変更は COMMIT するまで確定されません。");
    return head + QStringLiteral("をトランザクションの外で行い、1 文ずつ確定します。");
}

} // namespace qv

namespace qv {

QString GoOnAfterEndedText(const QString& button, const QString& rest, const db::Connection& c)
{
    return GoOnAfterEndedText(button, rest, c.TransactionOpen(), c.ImplicitTransactions());
}

RunFailure JudgeFailure(std::exception_ptr error, const db::Connection* c)
{
    RunFailure f;
    f.error = error;
    try {
        std::rethrow_exception(error);
    } catch (const EConnectionLost& e) {
        // A lost link, with or without a transaction open: what the server did with the step is
        // not known, and nothing more goes on a new link by itself.
        f.kind = RunFailure::Kind::Lost;
        f.message = e.message();
        f.sessionBroken = dynamic_cast<const db::ESessionBroken*>(&e) != nullptr;
        f.transactionLost = c && c->LostTransaction();
    } catch (const Exception& e) {
        f.message = e.message();
        if (c && c->LastBatchEndedTransaction()) {
            f.kind = RunFailure::Kind::Ended;
            f.end = c->LastBatchEnd();
        } else if (db::IsSessionFailure(e)) {
            f.kind = RunFailure::Kind::Stopped;
        }
    } catch (const std::exception& e) {
        f.message = QString::fromLocal8Bit(e.what());
        if (c && c->LastBatchEndedTransaction()) {
            f.kind = RunFailure::Kind::Ended;
            f.end = c->LastBatchEnd();
        }
    } catch (...) {
        // Nothing of the program throws anything else; what did is not known, and stops the run.
        f.kind = RunFailure::Kind::Stopped;
        f.message = QStringLiteral("不明なエラーが発生しました。");
    }
    return f;
}

StepRun::Next StepRun::run(int id, const std::function<void()>& step)
{
    const quint64 before = m_connection ? m_connection->TransactionSerial() : 0;
    const bool openBefore = m_connection && m_connection->TransactionOpen();
    m_lastGone.clear();
    try {
        step();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        m_failure = JudgeFailure(std::current_exception(), m_connection);
        if (!m_failure.ignorable())
            takeGone(before, m_failure);
        const bool goOn = m_failure.ignorable() ? m_hooks.ordinary && m_hooks.ordinary(m_failure)
                                                : m_hooks.ended && m_hooks.ended(m_failure);
        return goOn ? Next::GoOn : Next::Stop;
    }
    // A step's work is in the transaction open after it where it ran inside the transaction it
    // found, or found none and began it (its BEGIN, a trigger's, IMPLICIT_TRANSACTIONS); a step
    // that ended the transaction it found (its COMMIT, the next one begun after it) is not.
    const quint64 after = m_connection ? m_connection->TransactionSerial() : 0;
    const bool open = m_connection && m_connection->TransactionOpen() && (after == before || !openBefore);
    const bool unread = m_connection && m_connection->StateOwed();
    m_done << Done{id, after, open, unread};
    // A read of the session's state after the step: the steps before it went as it says.
    if (!unread)
        for (Done& d : m_done)
            d.unread = false;
    return Next::GoOn;
}

void StepRun::takeGone(quint64 transaction, const RunFailure& f)
{
    using End = db::Connection::TransactionEnd;
    const bool lostTransaction = f.kind == RunFailure::Kind::Lost && (f.transactionLost || f.sessionBroken);
    if (f.kind != RunFailure::Kind::Ended && !lostTransaction)
        return;
    const bool undone = f.kind == RunFailure::Kind::Ended && f.end == End::RolledBack;
    // A transaction perhaps begun unseen took the steps since the state was last read with it.
    const bool maybe = f.end == End::MaybeEnded || lostTransaction;
    for (qsizetype i = 0; i < m_done.size();) {
        const Done& d = m_done[i];
        if ((d.open && d.transaction == transaction) || (maybe && d.unread)) {
            m_lastGone << d.id;
            (undone && d.open ? m_undone : m_unknown) << d.id;
            m_done.removeAt(i);
        } else {
            ++i;
        }
    }
}

void StepRun::committed()
{
    for (Done& d : m_done) {
        d.open = false;
        d.unread = false;
    }
}

QList<int> StepRun::done() const
{
    QList<int> out;
    for (const Done& d : m_done)
        out << d.id;
    return out;
}

QList<int> StepRun::committedSteps() const
{
    QList<int> out;
    for (const Done& d : m_done)
        if (!d.open && !d.unread)
            out << d.id;
    return out;
}

} // namespace qv
