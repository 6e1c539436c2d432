/*
 * Cuts arriving text into lines and launches detached programs.
 */
#include "services/process_runner.h"

#include <QProcess>

namespace qv {

QStringList LineAssembler::add(const QString& text)
{
    m_pending += text;
    QStringList lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = m_pending.indexOf(u'\n', start);
        if (lf < 0)
            break;
        qsizetype end = lf;
        // An "\r" ending one piece stays pending, so "ab\r" followed by "\ncd" still yields "ab"
        // and leaves "cd".
        if (end > start && m_pending[end - 1] == u'\r')
            --end;
        lines << m_pending.mid(start, end - start);
        start = lf + 1;
    }
    m_pending.remove(0, start);
    return lines;
}

bool StartBackgroundProcess(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace qv
