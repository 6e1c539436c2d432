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
    const int id = int(m_places.size());
    m_places << BatchPlace{file, m_number};
    // A failed batch is logged with its lines and the server's text; an ordinary error lets the
    // run go on where the options say so, any other stops it whatever they say (what follows
    // would run without the transaction, or the session, it relied on).
    const auto logFailure = [&](const RunFailure& f) {
        log(QStringLiteral("《エラー》"), LogKind::Error);
        out.completed[file] = false;
        ++out.errors;
        for (const QString& l : FailedBatchLogLines(lines))
            log(l);
        for (const QString& l : SplitTextLines(f.message))
            log(l);
    };
    m_steps.setHooks({[&](const RunFailure& f) {
                          logFailure(f);
                          return !m_stopOnError;
                      },
                      [&](const RunFailure& f) {
                          logFailure(f);
                          logStopped(f);
                          return false;
                      }});
    return m_steps.run(id, [&] {
        m_query.Close();
        m_query.SQL().Assign(lines);
        m_query.ExecSQL();
        log(QStringLiteral("《正常終了》"));
    }) == StepRun::Next::GoOn;
}

void ScriptRunner::logStopped(const RunFailure& f)
{
    switch (f.kind) {
    case RunFailure::Kind::Ended:
        // Also when no batch before it was done in that transaction (the failed batch began
        // it): what follows would run outside it.
        if (!logGone(f.end))
            log(ScriptNotRunText(f.end), LogKind::Error);
        return;
    case RunFailure::Kind::Lost:
        log(f.transactionLost ? ScriptLinkLostText()
            : f.sessionBroken ? ScriptSessionBrokenText()
                              : ScriptLinkLostOutsideText(),
            LogKind::Error);
        return;
    case RunFailure::Kind::Stopped: log(ScriptStoppedText(), LogKind::Error); return;
    case RunFailure::Kind::Ordinary: return;
    }
}

bool ScriptRunner::logGone(db::Connection::TransactionEnd end)
{
    const QList<int> gone = m_steps.lastGone();
    if (gone.isEmpty())
        return false;
    log(ScriptEndedTransactionText(end), LogKind::Error);
    for (qsizetype i = 0; i < gone.size();) {
        const int file = m_places[gone[i]].file;
        QStringList numbers;
        for (; i < gone.size() && m_places[gone[i]].file == file; ++i) {
            // A run of three or more numbers in a row as its first and last.
            qsizetype last = i;
            while (last + 1 < gone.size() && m_places[gone[last + 1]].file == file
                   && m_places[gone[last + 1]].number == m_places[gone[last]].number + 1)
                ++last;
            if (last - i >= 2) {
                numbers << QStringLiteral("%1〜%2").arg(m_places[gone[i]].number).arg(m_places[gone[last]].number);
                i = last;
            } else {
                numbers << QString::number(m_places[gone[i]].number);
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

QString ScriptLinkLostOutsideText()
{
    return QStringLiteral("接続が切れたため、これ以降のバッチは実行していません。"
                          "エラーのバッチがサーバーで実行されたかどうかは分かりません。");
}

QString ScriptStoppedText()
{
    return QStringLiteral("バッチの実行が中断されたため、これ以降のバッチは実行していません。");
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
    m_places.clear();
    m_steps = StepRun(m_query.GetConnection());
    m_stopOnError = stopOnError;
    for (qsizetype i = 0; i < files.size(); ++i)
        out.completed << false;
    m_query.SetParamCreate(false);
    m_query.SetEscapeExpand(false);
    m_query.Close();
    if (database.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("データベースが選択されていません。"));
    m_query.SQL().Assign({catalog::UseText(database).trimmed()});
    // A run that goes on after an ordinary error reads the state after every batch: only then is
    // an error known to be ordinary (a batch whose read waited may have begun a transaction
    // unseen, and a later error may have ended it). A run that stops at any error defers it.
    m_query.SetStateLater(stopOnError);
    m_query.ExecSQL();
    for (int k = 0; k < files.size(); ++k) {
        // A cancel during the last batch of the file before: the next file is not begun, and
        // its header is not written.
        if (k > 0 && Cancelled && Cancelled())
            return out;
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
                if (!runBatch(batch, out, k)) {
                    out.stopped = true;
                    return out;
                }
            } else {
                batch << line;
            }
        }
        if (!runBatch(batch, out, k)) {
            out.stopped = true;
            return out;
        }
    }
    return out;
}

} // namespace qv
