#pragma once
// The run of a generated DDL script, batch by batch, without any window: the DDL execution
// window drives it and shows its log.
//
// A batch ends at a line that, lower-cased, is exactly "go" ("go " or "go;" do not end one).
// Each batch is logged, run through the executor and followed by "《正常終了》" or
// "《エラー》" with the error text. With stop-at-error the run pauses at the first failure,
// keeping the remaining lines; a later run continues with the same error count. A failure with
// which the server ended the transaction the run relied on pauses it whatever stop-at-error
// says: only the user's 継続 sends more.
#include "services/ended_transaction.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

class DdlScriptRun {
public:
    // Runs one batch text; throws qv::Exception (database errors included) on failure.
    // qv::EAbort is passed through untouched.
    using Executor = std::function<void(const QString& sql)>;
    // Receives every log line in order (an empty text for an empty line). Also the point where
    // the window processes pending events, so the user can ask to stop between batches.
    using LogSink = std::function<void(const QString& line)>;

    enum class Outcome {
        Completed,       // every line ran; the completion lines are logged
        StoppedAtError,  // a batch failed with stop-at-error set; the rest is kept
        Interrupted,     // a stop was requested; the rest is kept
    };

    // Asked after a failed batch the run does not go on from by itself (StepRun: an ended
    // transaction, a lost link, a stopped batch): the line that says what going on would do
    // (logged after the error's lines), or empty.
    using EndedCheck = std::function<QString(const RunFailure&)>;

    // `session`: the session the executor runs on, whose word after a failure the run takes
    // (null: every failure ordinary but a lost link or a stopped statement).
    DdlScriptRun(Executor executor, LogSink log, db::Connection* session = nullptr);
    void setEndedCheck(EndedCheck check) { m_ended = std::move(check); }

    // The script's entries, each cut at its line breaks into separate lines.
    void setScript(const QStringList& entries);
    const QStringList& remaining() const { return m_lines; }

    Outcome run(bool stopAtError);
    // Asked by a confirmed close: the batch in progress completes, no further one starts.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    bool running() const { return m_running; }
    int errorCount() const { return m_errors; }
    // The error texts of the failed batches, in order (since the last resetErrors).
    const QStringList& errorTexts() const { return m_errorTexts; }
    void resetErrors()
    {
        m_errors = 0;
        m_errorTexts.clear();
    }

    static QString completionLine() { return QStringLiteral("スクリプト実行が完了しました。"); }
    static QString errorCountLine(int count) { return QStringLiteral("エラー: %1 件").arg(count); }

private:
    Executor m_exec;
    LogSink m_log;
    StepRun m_steps;
    int m_step = 0;
    EndedCheck m_ended;
    QStringList m_lines;
    int m_errors = 0;
    QStringList m_errorTexts;
    bool m_stopRequested = false;
    bool m_running = false;
};

} // namespace qv
