#include "sql/sql_run.h"

#include "services/ended_transaction.h"
#include "sqltext/batch_splitter.h"
#include "sqltext/comments.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"

#include <QElapsedTimer>
#include <QTime>

namespace qv {

bool BindVariables::apply(db::Params& params)
{
    if (params.Count() == 0) {
        m_visible = false;
        return true;
    }
    bool changed = !m_visible;
    if (m_rows.size() != params.Count()) {
        m_rows.resize(params.Count());
        changed = true;
    }
    for (int k = 0; k < params.Count(); ++k) {
        const QString name = params[k].Name();
        if (m_rows[k].name != name) {
            m_rows[k].value.clear();
            m_rows[k].name = name;
            changed = true;
        }
    }
    m_visible = true;
    if (changed)
        return false;
    for (int k = 0; k < params.Count(); ++k) {
        db::Param& p = params[k];
        p.SetDirection(db::ParamDirection::Input);
        p.SetAsWideString(m_rows[k].value);
        p.SetSize(std::max<qint64>(m_rows[k].value.size() + 1, 255));
    }
    return true;
}

void BindVariables::setValue(int row, const QString& value)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].value = value;
}

SqlRun::SqlRun(Host host, BindVariables& binds) : m_host(std::move(host)), m_binds(binds) {}

QString SqlRun::noteText(qint64 rowsAffected)
{
    QString text = QStringLiteral(" SQLを実行しました。");
    if (rowsAffected > 0)
        text += QStringLiteral("\r\n(対象：%1 レコード )").arg(rowsAffected);
    return text;
}

QString SqlRun::timeText(qint64 msecs)
{
    return QStringLiteral("処理時間(HH:MM:SS.Ms)：") + QTime(0, 0).addMSecs(int(msecs)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool SqlRun::createsObject(const QString& batchText)
{
    return batchText.left(6).toUpper() == QLatin1String("CREATE");
}

QString SqlRun::planText(const QStringList& lines)
{
    QStringList text;
    for (const QString& line : lines) {
        if (line.trimmed() == QLatin1String("/"))
            break;
        text << line;
    }
    StripSQLComments(text, true);
    text.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return text.join(QStringLiteral("\r\n"));
}

bool SqlRun::run(const QStringList& lines)
{
    m_batches = m_pages = 0;
    m_suppressNotes = m_continueOnError = false;
    m_totalMs = 0;
    m_connection = nullptr;
    const bool done = runBatches(lines);
    // The batches followed by more lines went without the server's transaction state (it is
    // read for no one between them): it is read now, however the run ended, before the window
    // shows the outcome. A failed batch had its read already.
    if (m_connection && m_connection->StateOwed()) {
        try {
            m_connection->ReadOwedState();
        } catch (const Exception& e) {
            bool goOn = false;
            if (m_host.error)
                m_host.error(e.message(), int(lines.size()) - 1, int(lines.size()) - 1, false, goOn);
            return false;
        }
    }
    return done;
}

bool SqlRun::runBatches(const QStringList& lines)
{
    QStringList batch;
    int startLine = 0;
    const int count = int(lines.size());
    for (int i = 0; i < count; ++i) {
        if (IsGoLine(lines.at(i), GoLineRule::Trimmed)) {
            if (executeBatch(batch, startLine, i, count) == Step::Stop)
                return false;
            batch.clear();
            startLine = i + 1;
        } else {
            batch << lines.at(i);
        }
    }
    return executeBatch(batch, startLine, count - 1, count) == Step::GoOn;
}

SqlRun::Step SqlRun::executeBatch(const QStringList& batch, int startLine, int currentLine, int lineCount)
{
    const QString text = JoinTextLines(batch);
    if (text.trimmed().isEmpty())
        return Step::GoOn;
    const int n = m_pages;
    const bool linesFollow = currentLine < lineCount - 1;
    const bool isSelect = db::statementKind(text) == db::StatementKind::Select;
    QElapsedTimer clock;
    bool timing = false;
    // The status shows the total time of the run's SELECT batches, also after a failure.
    const auto showTime = [&] {
        if (timing && isSelect)
            m_totalMs += clock.elapsed();
        timing = false;
        if (m_host.status)
            m_host.status(timeText(m_totalMs));
    };
    db::Query* q = m_host.queryFor(n);
    if (!m_connection)
        m_connection = q->GetConnection();
    // The box of a failure: "処理を続行する" comes as the user last left it after an ordinary
    // error; after any other (an ended transaction, a lost link, a stopped batch) it comes
    // unticked, says what going on would do, and only this box's choice goes on.
    const auto box = [&](const QString& text, bool& goOn) {
        if (timing)
            showTime();
        if (m_host.error)
            m_host.error(text, startLine, currentLine, linesFollow, goOn);
        return goOn;
    };
    StepRun steps(m_connection,
                  {[&](const RunFailure& f) { return box(f.message, m_continueOnError); },
                   [&](const RunFailure& f) {
                       bool goOn = false;
                       if (!linesFollow || f.kind != RunFailure::Kind::Ended || !m_connection)
                           return box(f.message, goOn);
                       return box(f.message + QLatin1Char('\n') +
                                      GoOnAfterEndedText(QStringLiteral("処理を続行する"), QStringLiteral("以降のバッチの実行"),
                                                         *m_connection),
                                  goOn);
                   }});
    bool bindsOwed = false;
    StepRun::Next next = StepRun::Next::GoOn;
    try {
        next = steps.run(m_batches, [&] {
            // A batch with lines after it leaves the state read to the run's end (run), unless
            // the run goes on after errors: only a batch whose state was read before it fails
            // lets the run know that an error of its ended no transaction.
            struct StateLater {
                db::Query* q;
                ~StateLater() { q->SetStateLater(false); }
            } stateLater{q};
            q->SetStateLater(linesFollow && !m_continueOnError);
            q->Close();
            q->SetParamCreate(!createsObject(text));
            q->SetSQLText(text);
            if (!m_binds.apply(q->Params())) {
                bindsOwed = true;
                return;
            }
            if (m_host.frameText)
                m_host.frameText(n, text, isSelect);
            clock.start();
            timing = true;
            // Whatever its first word, a batch shows the rows it returns and is a plain statement
            // when it returns none: the server's answer decides, not the text.
            const bool rows = q->OpenIfRows();
            const qint64 affected = q->RowsAffected();
            if (rows && q->MoreResults() && m_host.frameText)
                m_host.frameText(n, text, false); // re-running the text would not give this page back
            // Every result set gets its page; one of a statement other than a SELECT only when it
            // holds rows.
            int frame = n;
            db::Query* current = q;
            bool anyPage = false;
            while (rows) {
                const bool page = isSelect || !current->Eof();
                if (page) {
                    const QString caption = m_pages == 0 ? QStringLiteral("結果") : QStringLiteral("結果%1").arg(m_pages + 1);
                    if (m_host.resultPage)
                        m_host.resultPage(frame, caption);
                    ++m_pages;
                    anyPage = true;
                }
                if (!current->MoreResults()) {
                    if (!page)
                        current->Close();
                    break;
                }
                if (!page) {
                    current->NextResultSet();
                    continue;
                }
                frame = m_pages;
                db::Query* nextQuery = m_host.queryFor(frame);
                nextQuery->Close();
                nextQuery->SetParamCreate(false);
                nextQuery->SetSQLText(text);
                if (m_host.frameText)
                    m_host.frameText(frame, text, false);
                nextQuery->OpenNextResultOf(*current);
                current = nextQuery;
            }
            showTime();
            if (!anyPage && !m_suppressNotes && m_host.note)
                m_host.note(noteText(affected), linesFollow, m_suppressNotes);
        });
    } catch (const EAbort&) {
        next = StepRun::Next::Stop;
    }
    ++m_batches;
    if (bindsOwed) {
        if (m_host.status)
            m_host.status(bindPrompt());
        return Step::Stop;
    }
    return next == StepRun::Next::GoOn ? Step::GoOn : Step::Stop;
}

} // namespace qv
