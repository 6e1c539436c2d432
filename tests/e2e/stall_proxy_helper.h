#pragma once
// A TCP relay on 127.0.0.1 that stands between the driver and the test server and can make the
// server look silent: it passes bytes both ways until it is told to stop passing the server's
// bytes after N more, then holds everything the server sends. Without an upstream port it is a
// listener that accepts and never answers. The relay runs on its own thread (the driver call
// under test blocks the test's thread), lives at most maxLifeMs and stops with the object.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qvtest {

class StallProxy {
public:
    // upstreamPort 0: accept and never answer.
    explicit StallProxy(quint16 upstreamPort, int maxLifeMs = 120000);
    ~StallProxy();
    StallProxy(const StallProxy&) = delete;
    StallProxy& operator=(const StallProxy&) = delete;

    bool ok() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    // From now on at most bytes more of the server's bytes reach the client; then the relay
    // holds the rest of that connection (the server seems to have gone silent). Connections
    // made later pass freely again.
    void stallAfter(qint64 bytes);
    // The same, armed when the client first sends a request that holds text (a statement's
    // text, as the driver sends it in UTF-16LE).
    void stallOnRequest(const QString& text, qint64 bytes);
    // When the client first sends a request that holds text, that request is not passed on and
    // the connection is cut both ways (the link drops at a chosen statement).
    void dropOnRequest(const QString& text);
    bool dropped() const { return m_dropped.load(); }
    // When the client first sends a request that holds text, the server's answer to it is held
    // back whole (not read from the server) until release(), or until the client sends more on
    // that link (a cancel, which the server then answers after the answer it holds).
    void holdOnRequest(const QString& text);
    void release();
    bool holding() const { return m_holding.load(); }
    // Closes every connection open now, both ways, as a server that restarts does; returns when
    // they are closed (false when the relay did not get to it within a few seconds). Connections
    // made later pass freely.
    bool cutAll();
    // Connections made from now on go to this port (another server: what the program finds when
    // it connects again after a drop).
    void setUpstream(quint16 port) { m_upstream = port; }
    // Called once, on the relay's thread, when the stall begins (e.g. to kill the server).
    void onStall(std::function<void()> f);
    bool stalled() const { return m_stalled.load(); }
    // How many client connections were accepted so far.
    int accepted() const { return m_accepted.load(); }

private:
    void run();

    std::atomic<quint16> m_upstream{0};
    quint16 m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_maxLifeMs = 0;
    std::thread m_thread;
    std::mutex m_lock;
    qint64 m_budget = -1; // -1: no limit
    QByteArray m_trigger; // armed by a request holding these bytes
    qint64 m_triggerBudget = -1;
    QByteArray m_dropTrigger;
    QByteArray m_holdTrigger;
    std::atomic<bool> m_holding{false};
    bool m_releaseAsked = false;
    std::atomic<bool> m_dropped{false};
    std::function<void()> m_onStall;
    std::atomic<bool> m_stalled{false};
    std::atomic<int> m_accepted{0};
    int m_cut[2] = {-1, -1}; // cutAll's wake-up of the relay
    std::condition_variable m_cutDone;
    bool m_cutPending = false;
};

} // namespace qvtest
