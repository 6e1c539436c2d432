#include "connection/ddl_exec_run.h"

#include "sqltext/batch_splitter.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"

#include "connection/password_mask.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv {

QString MaskPasswords(const QString& line)
{
    // A literal: optional N, quotes with doubled inner quotes.
    static const QString lit = QStringLiteral("N?'(?:[^']|'')*'");
    static const QRegularExpression clause(QStringLiteral("(PASSWORD\\s*=\\s*)") + lit,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression addlogin(QStringLiteral("(sp_addlogin\\s+(?:") + lit +
                                                 QStringLiteral("|\\S+)\\s*,\\s*)") + lit,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression password(QStringLiteral("(sp_password\\s+(?:NULL|") + lit +
                                                 QStringLiteral(")\\s*,\\s*)") + lit,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression oldPassword(QStringLiteral("(sp_password\\s+)") + lit,
                                                QRegularExpression::CaseInsensitiveOption);
    // A password given as its hash (PASSWORD = 0x… HASHED).
    static const QRegularExpression hash(QStringLiteral("(PASSWORD\\s*=\\s*)0x[0-9A-F]*"), QRegularExpression::CaseInsensitiveOption);
    QString out = line;
    const QString mask = QStringLiteral("\\1N'********'");
    out.replace(clause, mask);
    out.replace(hash, QStringLiteral("\\10x********"));
    out.replace(addlogin, mask);
    out.replace(password, mask);
    out.replace(oldPassword, mask);
    return out;
}

DdlScriptRun::DdlScriptRun(Executor executor, LogSink log, db::Connection* session)
    : m_exec(std::move(executor)), m_log(std::move(log)), m_steps(session)
{
}

void DdlScriptRun::setScript(const QStringList& entries)
{
    // An entry is cut at each CR LF; one ending in CR LF gives an empty last line.
    m_lines.clear();
    for (const QString& entry : entries)
        m_lines += entry.split(QStringLiteral("\r\n"));
}

DdlScriptRun::Outcome DdlScriptRun::run(bool stopAtError)
{
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(m_running);

    while (!m_lines.isEmpty()) {
        if (m_stopRequested)
            return Outcome::Interrupted;
        QStringList batch;
        while (!m_lines.isEmpty()) {
            const QString line = m_lines.takeFirst();
            if (IsGoLine(line, GoLineRule::Exact))
                break;
            batch << line;
        }
        // A batch of blank lines holds nothing to run (the driver refuses to prepare it).
        if (std::all_of(batch.cbegin(), batch.cend(), [](const QString& line) { return line.trimmed().isEmpty(); }))
            continue;
        for (const QString& line : batch)
            m_log(MaskPasswords(line));
        // An ordinary error goes on unless stop-at-error says so; after any other (an ended
        // transaction, a lost link, a stopped batch) only the user's 継続 sends more.
        const auto logFailure = [&](const RunFailure& f) {
            m_log(QStringLiteral("《エラー》"));
            for (const QString& line : SplitTextLines(f.message))
                m_log(line);
        };
        const auto counted = [&](const RunFailure& f) {
            m_log(QString());
            ++m_errors;
            m_errorTexts << f.message;
        };
        m_steps.setHooks({[&](const RunFailure& f) {
                              logFailure(f);
                              counted(f);
                              return !stopAtError;
                          },
                          [&](const RunFailure& f) {
                              logFailure(f);
                              const QString goOn = m_ended ? m_ended(f) : QString();
                              if (!goOn.isEmpty())
                                  m_log(goOn);
                              counted(f);
                              return false;
                          }});
        if (m_steps.run(m_step++, [&] {
                m_exec(JoinTextLines(batch));
                m_log(QStringLiteral("《正常終了》"));
                m_log(QString());
            }) == StepRun::Next::Stop)
            return Outcome::StoppedAtError;
    }
    m_log(completionLine());
    m_log(errorCountLine(m_errors));
    return Outcome::Completed;
}

} // namespace qv
