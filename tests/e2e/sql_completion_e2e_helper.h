#pragma once
// The SQL window's completion end to end: the main window shown at 1280×900 and logged on to the
// TDS test server through FreeTDS, a SQL window opened from it, completion on with its list
// opening at once, and the window's message boxes noted in `boxes`. The options are put back at
// the end.
#include "define_window_e2e_helper.h"
#include "sql_editor_keys_e2e_helper.h"

#include "editor/sqlmemo/memo_settings.h"
#include "services/options.h"
#include "sql/memo_frame.h"
#include "sql/sql_window.h"
#include "support/hook_table.h"

#include <QAction>
#include <gtest/gtest.h>

namespace qvtest {

class SqlCompletionE2E : public DefineWindowE2E, protected MemoKeys {
protected:
    using DefineWindowE2E::DefineWindowE2E;
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        if (HasFatalFailure())
            return;
        m_saved = qv::qvOption;
        m_savedMemo = qv::MemoOption;
        qv::qvOption.CodeAssist = true;
        qv::qvOption.UseLowerName = false; // a name accepted by a "." stays as typed
        qv::MemoOption.CodeAssistDelayShow = false; // the list opens at once: no waiting in tests
        qv::TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        main.resize(1280, 900);
        main.show();
        main.activateWindow();
        main.action(QStringLiteral("actViewSQL"))->trigger();
        sql = Child<qv::TfrmSQL>();
        ASSERT_TRUE(sql);
        sql->resize(1100, 760);
        memo = sql->fraMemo->txtSQL;
    }
    void TearDown() override
    {
        qv::qvOption = m_saved;
        qv::MemoOption = m_savedMemo;
        RestoreHook(qv::TfrmSQL::MessageHook);
        DefineWindowE2E::TearDown();
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }

    qv::TqvOption m_saved;
    qv::TMemoOption m_savedMemo;
    qv::TfrmSQL* sql = nullptr;
};

} // namespace qvtest
