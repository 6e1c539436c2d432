#pragma once
// The set-up of the end-to-end tests whose link the test itself cuts: the main window logs on
// through a port the test gives (a relay in front of the TDS test server), the SQL window shows
// its real boxes and the session asks its real question to connect again; the log-on's and the
// error boxes' texts are noted in `errors`; the options and hooks are put back after. `Base` is
// the gtest fixture (a parameterised one where the test takes a parameter).
#include "connection/connection_commands.h"
#include "connection/dm_sqlserver.h"
#include "connection/logon_dialog.h"
#include "connection/object_window.h"
#include "services/application.h"
#include "services/options.h"
#include "shell/main_window.h"
#include "sql/sql_commands.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "support/main_children.h"
#include "support/test_state.h"
#include "test_server_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace qvtest {

template <class Base = ::testing::Test>
class LinkedMainE2E : public Base {
protected:
    void SetUp() override
    {
        usePrivateOdbcConfig();
        saved = qv::qvOption;
        qv::qvOption.TempDir = work.path() + "/";
        qv::SqlLogStore::instance().reset();
        qv::TfrmSQL::MessageHook = qv::TfrmSQL::ShowMessage; // the real boxes
        m_savedLogonMessage = qv::TfrmLogon::Message;
        qv::TfrmLogon::Message = [this](QWidget*, const QString& text, int) { errors << text; };
        qv::SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
        TdmSQLServer::SetReconnectHook(nullptr); // the real question
    }
    void TearDown() override
    {
        main.close();
        qv::qvOption = saved;
        qv::TfrmLogon::Message = m_savedLogonMessage;
        qv::SetExceptionBox(nullptr);
        qvtest::RestoreHooks(); // the log-on factory the main window's commands set, among others
    }
    // The main window logged on through port, active; its connection window, or null.
    qv::TfrmObject* LogOn(quint16 port)
    {
        qv::InstallConnectionCommands(main);
        qv::InstallSqlCommands(main);
        main.setCommandLineArguments({QStringLiteral("/U=sa/pass@127.0.0.1,%1").arg(port)});
        main.resize(1280, 860);
        main.show();
        QApplication::setActiveWindow(&main);
        main.FormPaint();
        QApplication::setActiveWindow(&main);
        return dynamic_cast<qv::TfrmObject*>(main.CurrentForm());
    }
    // The SQL window from the 表示 command, on SalesDemo, the main window active; null when none
    // opened.
    qv::TfrmSQL* OpenSqlOnSalesDemo()
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        qv::TfrmSQL* sql = Child<qv::TfrmSQL>();
        if (sql)
            sql->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
        QApplication::setActiveWindow(&main);
        return sql;
    }
    // The main window's child window of type T (the last one), or null.
    template <class T>
    T* Child()
    {
        return LastChild<T>(main);
    }

    qv::TqvOption saved;
    QTemporaryDir work;
    qv::TfrmMain main;
    QStringList errors;

private:
    std::function<void(QWidget*, const QString&, int)> m_savedLogonMessage;
};

} // namespace qvtest
