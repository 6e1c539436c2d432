#pragma once
// The script-file runner's logic: batches split at "go" lines, leading and trailing remark
// lines dropped, one log entry per batch, stop on error. TfrmExecScript is the window over it.
#include "services/ended_transaction.h"
#include "platform/db/connection.h"
#include "platform/textcodec.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace qv {

namespace db {
class Query;
}

// The log's line after a failed batch with which the server ended a transaction that batches of
// the run logged 《正常終了》 were in (its list of those batches follows): 《取り消し》 where the
// error is known to roll back, 《トランザクション終了》 where how it ended is not known or the
// transaction was perhaps begun unseen (Connection::LastBatchEnd); and the line after the list:
// the rest of the run was not sent.
QString ScriptEndedTransactionText(db::Connection::TransactionEnd end);
QString ScriptNotRunText(db::Connection::TransactionEnd end);
// The log's line after a batch during which the link was lost while a transaction was open (or
// may have been), and after a reconnect that lost what the run relied on (ESessionBroken): the
// rest of the run was not sent.
QString ScriptLinkLostText();
QString ScriptSessionBrokenText();
// The log's line after a batch during which the link was lost with no transaction open, and
// after a batch that was stopped (Esc, the time-out): the rest of the run was not sent.
QString ScriptLinkLostOutsideText();
QString ScriptStoppedText();
// The log's line under the header of a file with bytes its encoding does not decode that the
// user chose not to run.
QString ScriptFileNotRunText();

// Empty after trimming, "REM" / "REMARK" alone or followed by a blank (letter case ignored).
bool IsScriptRemarkLine(const QString& line);
// The batch without its leading and trailing remark lines (inner ones stay).
QStringList TrimRemarkLines(const QStringList& batch);
// The lines a failed batch is logged with: more than 4 lines give the first 3,
// "  -- (中略) --" and the last one; otherwise every line.
QStringList FailedBatchLogLines(const QStringList& batch);

struct ScriptRunOutcome {
    int errors = 0;
    QList<bool> completed;  // per file: ran to its end and no batch failed (not one a cancel ended)
    bool stopped = false;   // stopped at a failing batch
};

class ScriptRunner {
public:
    // The query runs the batches as written (no parameters, no escapes).
    explicit ScriptRunner(db::Query& query) : m_query(query) {}
    // A line of the log; header lines (the file being run) and error lines are marked.
    enum class LogKind { Plain, FileHeader, Error };
    std::function<void(const QString& line, LogKind kind)> Log;
    // Polled between lines; true ends the run.
    std::function<bool()> Cancelled;
    // Told when a file starts: its number from 1 and the number of files.
    std::function<void(int file, int files)> Progress;
    // Asked when a file's turn comes and bytes of it do not decode (the file, the first line
    // with such bytes, the encoding it is read in): true sends it with them as U+FFFD. Unset or
    // false: the file is not run (logged under its header, not completed) and the run goes on.
    std::function<bool(const QString& file, qsizetype line, const TextEncoding& encoding)> RunUndecodable;
    // Runs "use [database]" (when database is not empty), then the files in order, each read as
    // ReadTextFileText reads it (the encoding its mark names, else `encoding`). A file that
    // cannot be read raises its error after the log written so far. A failed batch stops the run
    // when `stopOnError` says so, and always when the server may have ended with it the
    // transaction it ran in or began (Connection::LastBatchEnd), when the link was lost during it
    // while a transaction was open (Connection::LostTransaction), and when connecting again lost
    // what the run relied on (ESessionBroken): the rest would run without that transaction. The session's transaction
    // state is read after a failed batch and once when the run ends, not between its batches
    // (StatementRequest::stateLater).
    ScriptRunOutcome Run(const QString& database, const QStringList& files, const TextEncoding& encoding, bool stopOnError);

private:
    ScriptRunOutcome runFiles(const QString& database, const QStringList& files, const TextEncoding& encoding, bool stopOnError);
    // The lines of a file to send; false when bytes of it do not decode and RunUndecodable does
    // not say to run it.
    bool readFile(const QString& file, const TextEncoding& encoding, QStringList& lines);
    // Runs one batch through the run's steps (StepRun); false when the run stops there.
    bool runBatch(QStringList& batch, ScriptRunOutcome& out, int file);
    // After a failure the run does not go on from: what it took with it and why nothing follows.
    void logStopped(const RunFailure& f);
    // The batches logged 《正常終了》 whose work went with the transaction the last failure ended
    // (or perhaps began unseen) are named, with what became of their work and that the rest of
    // the run is not sent. True when any was named.
    bool logGone(db::Connection::TransactionEnd end);
    void log(const QString& line, LogKind kind = LogKind::Plain)
    {
        if (Log)
            Log(line, kind);
    }
    db::Query& m_query;
    QStringList m_files;
    int m_number = 0; // of the batch in its file, from 1
    // Where each batch of the run stands (StepRun's step ids index it).
    struct BatchPlace {
        int file, number;
    };
    QList<BatchPlace> m_places;
    StepRun m_steps{nullptr};
    bool m_stopOnError = true;
};

} // namespace qv
