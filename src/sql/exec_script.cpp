#include "sql/exec_script.h"

#include "connection/catalog_queries.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

namespace qv {

namespace {
QString trimWhiteSpace(const QString& s)
{
    auto blank = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}
bool blankAt(const QString& s, qsizetype i)
{
    const QChar c = s[i];
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}
} // namespace

bool IsScriptRemarkLine(const QString& line)
{
    const QString s = trimWhiteSpace(line).toUpper();
    if (s.isEmpty())
        return true;
    if (s.startsWith(QLatin1String("REMARK")) && (s.size() == 6 || blankAt(s, 6)))
        return true;
    return s.startsWith(QLatin1String("REM")) && (s.size() == 3 || blankAt(s, 3));
}

QStringList TrimRemarkLines(const QStringList& batch)
{
    qsizetype b = 0, e = batch.size();
    while (b < e && IsScriptRemarkLine(batch[b]))
        ++b;
    while (e > b && IsScriptRemarkLine(batch[e - 1]))
        --e;
    return batch.mid(b, e - b);
}

QStringList FailedBatchLogLines(const QStringList& batch)
{
    if (batch.size() <= 4)
        return batch;
    return batch.mid(0, 3) << QStringLiteral("  -- (中略) --") << batch.last();
}

bool ScriptRunner::runBatch(QStringList& batch, ScriptRunOutcome& out, int file)
{
    const QStringList lines = TrimRemarkLines(batch);
    batch.clear();
    if (lines.join(QString()).trimmed().isEmpty())
        return true;
    ++m_number;
    db::Connection* c = m_query.GetConnection();
    const quint64 transaction = c ? c->TransactionSerial() : 0;
    try {
        m_query.Close();
        m_query.SQL().Assign(lines);
        m_query.ExecSQL();
        log(QStringLiteral("《正常終了》"));
        // A batch that ran inside the transaction it found (one that began or ended it is not
        // part of the work a later failure can undo).
        if (c && c->TransactionOpen() && c->TransactionSerial() == transaction)
            m_doneInTransaction << DoneBatch{file, m_number, transaction};
        // Until the session reads its state again, a batch that went without its read may have
        // begun a transaction unseen (a trigger's BEGIN TRANSACTION).
        if (c && c->StateOwed())
            m_doneUnread << DoneBatch{file, m_number, transaction};
        else
            m_doneUnread.clear();
        return true;
    } catch (const Exception& e) {
        log(QStringLiteral("《エラー》"), LogKind::Error);
        out.completed[file] = false;
        ++out.errors;
        for (const QString& l : FailedBatchLogLines(lines))
            log(l);
        for (const QString& l : SplitTextLines(e.message()))
            log(l);
        if (c && dynamic_cast<const EConnectionLost*>(&e) && c->LostTransaction()) {
            // The link went inside the run's transaction (or one perhaps begun unseen): the rest
            // would run without it, after a reconnect.
            log(ScriptLinkLostText(), LogKind::Error);
            m_transactionEnded = true;
        } else if (dynamic_cast<const db::ESessionBroken*>(&e)) {
            // Connected again without what the run relied on (its transaction, its database):
            // the rest would run without it.
            log(ScriptSessionBrokenText(), LogKind::Error);
            m_transactionEnded = true;
        } else if (c && c->LastBatchEndedTransaction()) {
            // Also when no batch before it was done in that transaction (the failed batch began
            // it): what follows would run outside it.
            if (!logUndone(transaction, c->LastBatchEnd()))
                log(ScriptNotRunText(c->LastBatchEnd()), LogKind::Error);
            m_transactionEnded = true;
        }
        m_doneUnread.clear(); // the failure's read brought the state up to date
        return false;
    }
}

bool ScriptRunner::logUndone(quint64 transaction, db::Connection::TransactionEnd end)
{
    QList<DoneBatch> undone;
    for (qsizetype i = 0; i < m_doneInTransaction.size();)
        if (m_doneInTransaction[i].transaction == transaction)
            undone << m_doneInTransaction.takeAt(i);
        else
            ++i;
    // A transaction perhaps begun unseen: the batches since the state was last read.
    if (end == db::Connection::TransactionEnd::MaybeEnded)
        undone << m_doneUnread;
    if (undone.isEmpty())
        return false;
    log(ScriptEndedTransactionText(end), LogKind::Error);
    for (qsizetype i = 0; i < undone.size();) {
        const int file = undone[i].file;
        QStringList numbers;
        for (; i < undone.size() && undone[i].file == file; ++i) {
            // A run of three or more numbers in a row as its first and last.
            qsizetype last = i;
            while (last + 1 < undone.size() && undone[last + 1].file == file && undone[last + 1].number == undone[last].number + 1)
                ++last;
            if (last - i >= 2) {
                numbers << QStringLiteral("%1〜%2").arg(undone[i].number).arg(undone[last].number);
                i = last;
            } else {
                numbers << QString::number(undone[i].number);
            }
        }
        log(QStringLiteral("  スクリプト [ ") + m_files.value(file) + QStringLiteral(" ] の ") + numbers.join(QStringLiteral(", ")) +
            QStringLiteral(" 番目のバッチ"));
    }
    log(ScriptNotRunText(end), LogKind::Error);
    return true;
}

QString ScriptEndedTransactionText(db::Connection::TransactionEnd end)
{
    switch (end) {
    case db::Connection::TransactionEnd::RolledBack:
        return QStringLiteral("《取り消し》 サーバーがトランザクションを取り消したため、"
                              "《正常終了》と記録した次のバッチの変更も取り消されています。");
    case db::Connection::TransactionEnd::MaybeEnded:
        return QStringLiteral("《トランザクション終了》 《正常終了》と記録した次のバッチ（トリガーなど）がトランザクションを開始していた場合、"
                              "サーバーはこのエラーでそれを終了したため、その変更が確定されたか取り消されたかは分かりません。");
    case db::Connection::TransactionEnd::EndedInBatch:
        return QStringLiteral("《トランザクション終了》 エラーのバッチの後、トランザクションは開いていません。"
                              "そのバッチの COMMIT または ROLLBACK が実行されたのか、サーバーがエラーで終了したのかは分からないため、"
                              "《正常終了》と記録した次のバッチの変更が確定されたか取り消されたかは分かりません。");
    default:
        return QStringLiteral("《トランザクション終了》 サーバーがこのエラーでトランザクションを終了したため、"
                              "《正常終了》と記録した次のバッチの変更が確定されたか取り消されたかは分かりません。");
    }
}

QString ScriptNotRunText(db::Connection::TransactionEnd end)
{
    return end == db::Connection::TransactionEnd::MaybeEnded
               ? QStringLiteral("トランザクションが終了した可能性があるため、これ以降のバッチは実行していません。")
               : QStringLiteral("トランザクションが終了したため、これ以降のバッチは実行していません。");
}

QString ScriptLinkLostText()
{
    return QStringLiteral("トランザクションが開いている間（または開いていた可能性のある間）に接続が切れたため、"
                          "これ以降のバッチは実行していません。");
}

QString ScriptSessionBrokenText()
{
    return QStringLiteral("接続が切れる前のトランザクションまたはセッションの状態が失われたため、これ以降のバッチは実行していません。");
}

QString ScriptFileNotRunText()
{
    return QStringLiteral("読めないバイトがあるため、このファイルは実行していません。");
}

bool ScriptRunner::readFile(const QString& file, const TextEncoding& encoding, QStringList& lines)
{
    const TextFileText read = ReadTextFileText(file, encoding);
    if (read.undecodableLine > 0 && !(RunUndecodable && RunUndecodable(file, read.undecodableLine, *read.encoding)))
        return false;
    lines = SplitTextLines(read.text);
    return true;
}

ScriptRunOutcome ScriptRunner::Run(const QString& database, const QStringList& files, const TextEncoding& encoding,
                                   bool stopOnError)
{
    // Between two batches of the run the server's transaction state is read for no one: the
    // batches go without it (a failed one still gets it), and it is read once the run ends,
    // however it ends, before the window shows the outcome.
    struct StateAtEnd {
        db::Query& q;
        ~StateAtEnd() { q.SetStateLater(false); }
    } stateAtEnd{m_query};
    db::Connection* c = m_query.GetConnection();
    ScriptRunOutcome out;
    try {
        out = runFiles(database, files, encoding, stopOnError);
    } catch (...) {
        try {
            if (c)
                c->ReadOwedState();
        } catch (const std::exception& e) {
            // The run's own failure is what the user reads; the next batch reads the state again.
            DropError("scriptRunner.stateAfterFailure", e);
        }
        throw;
    }
    if (c)
        c->ReadOwedState();
    return out;
}

ScriptRunOutcome ScriptRunner::runFiles(const QString& database, const QStringList& files, const TextEncoding& encoding,
                                        bool stopOnError)
{
    ScriptRunOutcome out;
    m_files = files;
    m_doneInTransaction.clear();
    m_doneUnread.clear();
    m_transactionEnded = false;
    for (qsizetype i = 0; i < files.size(); ++i)
        out.completed << false;
    m_query.SetParamCreate(false);
    m_query.SetEscapeExpand(false);
    m_query.Close();
    if (database.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("データベースが選択されていません。"));
    m_query.SQL().Assign({catalog::UseText(database).trimmed()});
    m_query.SetStateLater(true);
    m_query.ExecSQL();
    for (int k = 0; k < files.size(); ++k) {
        QStringList lines;
        out.completed[k] = readFile(files[k], encoding, lines);
        m_number = 0;
        if (Progress)
            Progress(k + 1, int(files.size()));
        log(QString());
        log(QStringLiteral("スクリプト実行 [ ") + files[k] + QStringLiteral(" ]"), LogKind::FileHeader);
        if (!out.completed[k]) {
            log(ScriptFileNotRunText(), LogKind::Error);
            continue;
        }
        QStringList batch;
        for (const QString& line : lines) {
            if (Cancelled && Cancelled()) {
                out.completed[k] = false; // ended part way: not run to its end
                return out;
            }
            if (line.trimmed().toLower() == QLatin1String("go")) {
                if (!runBatch(batch, out, k) && (stopOnError || m_transactionEnded)) {
                    out.stopped = true;
                    return out;
                }
            } else {
                batch << line;
            }
        }
        if (!runBatch(batch, out, k) && (stopOnError || m_transactionEnded)) {
            out.stopped = true;
            return out;
        }
    }
    return out;
}

} // namespace qv
