#pragma once
// A run stopped at an error keeps its execution window open for the user. While a closer lives,
// such a window has its log kept in `log` and is closed, as the user would close it; with
// Questions::AnsweredYes a question of an execution window (a failed run outside a transaction)
// is answered Yes, and noted in `asked` when given, the question hook put back when it ends.
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace qvtest {

class ExecWindowCloser {
public:
    enum class Questions { Left, AnsweredYes };
    explicit ExecWindowCloser(Questions questions = Questions::Left, QStringList* asked = nullptr);
    ~ExecWindowCloser();
    ExecWindowCloser(const ExecWindowCloser&) = delete;
    ExecWindowCloser& operator=(const ExecWindowCloser&) = delete;
    // Leaves the execution windows open from now on (a test that looks at one itself).
    void stop() { m_timer.stop(); }
    QStringList log;

private:
    QTimer m_timer;
    bool m_answers = false;
    std::function<int(QWidget*, const QString&)> m_savedAsk;
};

} // namespace qvtest
