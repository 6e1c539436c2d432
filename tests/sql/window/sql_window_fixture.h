#pragma once
// The shared set-up of the SQL window tests: a connection to the database "SalesDemo" on the
// scripted session (it lists the databases master and SalesDemo and answers the switch to
// SalesDemo), with the work folder (SQL history and log files) in a temporary folder. Fixtures
// derive from it, call SqlWindowFixture::SetUp() first and add their own answers and windows.
#include "services/options.h"
#include "connection/object_session.h"
#include "editor/sqlmemo/qvmemo.h"
#include "shell/main_window.h"
#include "sql/sql_window.h"
#include "platform/db/scripted_session.h"
#include "sql/sql_history.h"
#include "support/test_state.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

struct SqlWindowFixture : ::testing::Test {
    std::shared_ptr<qv::db::ScriptedSession> session = std::make_shared<qv::db::ScriptedSession>();
    qv::TObjectSession owner;
    QTemporaryDir work;

    void SetUp() override
    {
        qv::qvOption.TempDir = work.path() + "/";
        qv::SqlLogStore::instance().reset();
        owner.dmSQLServer->Connection->SetDriver(session);
        owner.dmSQLServer->Connection->Open();
        owner.g_DataBase = "SalesDemo";
        auto& f = session->fixture();
        f.pattern(".*sysdatabases.*|SELECT name FROM sys\\.databases.*")
            .returns({qv::db::column("name", "nvarchar(128)")}, {{"master"}, {"SalesDemo"}});
        f.exact("use [SalesDemo]");
    }
    void TearDown() override { qvtest::RestoreHooks(); }
};

// The SQL window on that session inside a shown, active main window, its editor focused: the
// window as a user finds it after opening it. A fixture that sizes the main window first calls
// OpenWindowInMain(size) from its own SetUp instead. The windows close before the main window,
// as when the user closes them.
struct SqlWindowInMain : SqlWindowFixture {
    std::unique_ptr<qv::TfrmMain> main;
    qv::TfrmSQL* sql = nullptr;
    qv::TqvMemo* memo = nullptr;

    void SetUp() override
    {
        SqlWindowFixture::SetUp();
        OpenWindowInMain();
    }
    void OpenWindowInMain(QSize size = {})
    {
        main = std::make_unique<qv::TfrmMain>();
        if (size.isValid())
            main->resize(size);
        main->show();
        sql = new qv::TfrmSQL(&owner);
        main->AddChildWindow(sql);
        QApplication::setActiveWindow(main.get());
        memo = sql->fraMemo->txtSQL;
        memo->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        qDeleteAll(main->mdiArea()->subWindowList());
        main.reset();
        SqlWindowFixture::TearDown();
    }
};

// Answers every message box of the program from the event loop, as a user does: with `answer`
// (the box's first button when it has no such one), noting its text and its default button. A
// box nobody expects ends up in `seen` instead of blocking the test.
struct BoxAnswers {
    QStringList seen;
    QList<QMessageBox::StandardButton> defaults;
    QMessageBox::StandardButton answer;
    QTimer timer;
    explicit BoxAnswers(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer(answer)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->text();
            defaults << box->standardButton(box->defaultButton());
            QAbstractButton* b = box->button(this->answer);
            (b ? b : box->buttons().first())->click();
        });
        timer.start();
    }
};

} // namespace qvtest
