/*
 * Polls every 20 ms for visible execution windows whose run has ended, keeps their log lines and
 * closes them, and can swap the question hook for its own lifetime.
 */
#include "support/exec_window_closer.h"

#include "connection/ddl_exec.h"

namespace qvtest {

ExecWindowCloser::ExecWindowCloser(Questions questions, QStringList* asked)
    : m_answers(questions == Questions::AnsweredYes), m_savedAsk(qv::TfrmDDLExec::AskHook)
{
    if (m_answers)
        qv::TfrmDDLExec::AskHook = [asked](QWidget*, const QString& text) {
            if (asked)
                *asked << text;
            return 6;
        };
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        for (qv::TfrmDDLExec* e : qv::TfrmDDLExec::OpenWindows())
            if (e->isVisible() && !e->Run().running()) {
                log << e->LogLines();
                e->close();
            }
    });
    m_timer.start(20);
}

ExecWindowCloser::~ExecWindowCloser()
{
    m_timer.stop();
    // Closers that answer questions must end in reverse order of creation, or an outdated hook is
    // put back.
    if (m_answers)
        qv::TfrmDDLExec::AskHook = m_savedAsk;
}

} // namespace qvtest
