#pragma once
// The set-up the definition windows' end-to-end tests share: the TDS test server answering from
// the demo fixtures (and, where a test still needs them, further folders under tests/),
// recording every statement they leave unanswered; the main window logged on to it through the
// FreeTDS ODBC driver from the command line; message boxes and error boxes noted, not shown.
#include "shell/main_window.h"
#include "services/message_box.h"
#include "connection/object_window.h"
#include "test_server_helper.h"
#include "support/main_children.h"
#include "support/exec_window_closer.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <type_traits>
#include <gtest/gtest.h>

namespace qv {
class TfrmDefine;
}

namespace qv {
class TfrmSQL;
}

namespace qvtest {

// The option that keeps a re-created table's rows in a backup table, switched on for the test's
// life and put back as it was after.
struct BackupDataOn {
    bool saved;
    BackupDataOn();
    ~BackupDataOn();
};

// The source before and after each apply saved without a dialog, into `folder`'s "before" and
// "after" (the options are the caller's to put back).
void SaveSourceHistoryInto(const QString& folder);
// The files the source history wrote under `folder` (paths relative to it) with their texts, read
// in the encoding their mark names (the option's encoding where they have none); with `take` they
// are removed after.
QMap<QString, QString> SourceHistoryFiles(const QString& folder, bool take = false);
// The one file the source history saved before an apply and the one it saved after, taken out of
// `history` (its paths relative to history/before and history/after). `ok` only when there was
// exactly one of each; otherwise the files found are noted as a test failure.
struct SourceHistoryPair {
    QString beforePath, before, afterPath, after;
    bool ok = false;
};
SourceHistoryPair TakeSourceHistoryPair(const QString& history);

class DefineWindowE2E : public ::testing::Test {
protected:
    // folders: further fixture folders, as paths under tests/ (none: the demo alone); with
    // foldersFirst their answers come before the demo's (a variant of a demo object);
    // serverArgs: further options of the test server.
    explicit DefineWindowE2E(const QStringList& folders, bool foldersFirst = false, const QStringList& serverArgs = {});
    void SetUp() override;
    void TearDown() override;
    // What the server could not answer (empty when every statement was expected).
    QString Unmatched() const;
    // The database the session is in, as the server last reported it.
    QString Current() const;
    // The statements of the server's log after `mark` (a size of its text), each as
    // "database> statement".
    QStringList SentSince(qsizetype mark) const;
    // Closes a definition window with its 閉じる command, answering No to the question whether
    // to apply what it holds (the question noted in `boxes`); the questions after it are answered
    // as before. Whether the window is gone.
    bool CloseWithoutApplying(qv::TfrmDefine* w);
    // The object's window as the object list opens it (TfrmObject::OpenObject), taken into the
    // main window: the window as W, or null when none opened or it is no W.
    template <class W = qv::TfrmDefine>
    W* OpenInMain(int type, const QString& database, const QString& schema, const QString& name,
                  qv::TOpenMode mode = qv::omDefine, const QString& table = QString())
    {
        QWidget* w = conn->OpenObject(type, database, schema, name, mode, false, 0, table);
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<W*>(w);
    }
    // The main window's child window of type T (the last one), or null.
    template <class T>
    T* Child()
    {
        return LastChild<T>(main);
    }

    QTemporaryDir work;
    QString unmatched;
    TestServer server;
    QStringList boxes;
    QStringList errors;
    qv::TfrmMain main;
    qv::TfrmObject* conn = nullptr;

private:
    std::function<void(QWidget*, const QString&, int)> m_savedLogonMessage;
    bool m_savedShowDDL = false;
    bool m_savedCloseDDL = true;
};

// A definition window test whose session keeps a transaction from the log-on (自動でトランザクション
// 開始する on), with the main window shown at 1280×900 and active. The option is put back at the
// end, before the closing main window stores its options; a test that closes the main window
// itself puts it back first with PutAutoTranBack.
class KeptTransactionE2E : public DefineWindowE2E {
protected:
    using DefineWindowE2E::DefineWindowE2E;
    void SetUp() override;
    void TearDown() override;
    void PutAutoTranBack();
    // The SQL window (the one open, else one from the 表示 tool bar) on SalesDemo.
    qv::TfrmSQL* OpenSqlOnDemo();
    // Types the text in the SQL window's editor and presses F5; a failure raised is noted in `errors`.
    void RunInEditor(qv::TfrmSQL* w, const QString& text);

private:
    bool m_savedAutoTran = false;
};

// The walk of a tool window whose boxes go through W::ui(): its message boxes, and its
// confirmations where it has them, are noted in `boxes` and answered Yes.
template <class W>
class ToolWindowE2E : public DefineWindowE2E {
protected:
    using DefineWindowE2E::DefineWindowE2E;
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        m_saved = W::ui();
        W::ui().message = [this](const QString& text, int) {
            boxes << text;
            return 6; // IDYES
        };
        if constexpr (requires { W::ui().confirm; })
            W::ui().confirm = [this](const QString& text, int, const qv::CheckList&) {
                boxes << text;
                return 6;
            };
    }
    void TearDown() override
    {
        W::ui() = m_saved;
        DefineWindowE2E::TearDown();
    }

private:
    std::remove_reference_t<decltype(W::ui())> m_saved;
};

} // namespace qvtest
