#pragma once
// A scripted session whose one statement, `held`, is answered only when the test lets it go,
// and a statement waiter that runs the test's own work inside the wait, as a timer or a queued
// call of a window runs while the program waits on the server: what happens to the session and
// the waiting statement when something asks for more from inside the wait.
#include "platform/db/connection.h"
#include "platform/db/scripted_session.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qvtest {

class HeldSession : public qv::db::ScriptedSession {
public:
    explicit HeldSession(QString held) : m_held(std::move(held)) {}
    bool canCancel() const override { return true; }
    qv::db::ExecOutcome execute(const qv::db::StatementRequest& request) override
    {
        if (qv::db::normalizeStatement(request.sql) == m_held) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_released; });
            m_released = false; // the next run of the statement is held again
        }
        return ScriptedSession::execute(request);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_wake.notify_all();
    }

private:
    QString m_held;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_released = false;
};

// While it lives, statements of a session with a cancel run under this waiter. The first wait
// runs `inside` on the waiting thread (the statement has not answered yet: the session holds
// it), then `release` lets the statement go and the wait ends with its answer; any later wait
// (one that `inside` got past the session) just waits.
class InsideTheWait {
public:
    InsideTheWait(std::function<void()> inside, std::function<void()> release)
    {
        qv::db::SetStatementWaiter([inside = std::move(inside), release = std::move(release),
                                    first = true](const qv::db::StatementWait& w) mutable {
            if (first) {
                first = false;
                inside();
                release();
            }
            w.waitFor(-1);
            return qv::db::WaitOutcome::Finished;
        });
    }
    ~InsideTheWait() { qv::db::SetStatementWaiter(nullptr); }
    InsideTheWait(const InsideTheWait&) = delete;
    InsideTheWait& operator=(const InsideTheWait&) = delete;
};

} // namespace qvtest
