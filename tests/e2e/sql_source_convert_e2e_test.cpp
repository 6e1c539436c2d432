// The SQL window's SQLのプログラムソース化 from the main window, logged on to the TDS test server:
// the window opened with the main window's command, two lines typed with keys, the palette and its
// section opened with clicks, the rule chosen in the combo with keys where an earlier session left
// another one, and ソースの出力 clicked. The leading-blank box is never touched: what it shows is
// what the conversion does, so each line of the program source starts with the blank and the two
// lines stay two words apart when the program joins them.
#include "sql/memo_convert.h"
#include "sql/memo_frame.h"
#include "sql/source_convert.h"
#include "sql/sql_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>

using namespace qvtest;
using namespace qv;

namespace {

struct SourceConvertE2E : DefineWindowE2E {
    SourceConvertE2E() : DefineWindowE2E(QStringList()) {}
    QStringList shown;
    const QString editorKey = SettingsRootKey + QStringLiteral("\\EDITOR");

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        Registry().DeleteKey(editorKey);
        main.resize(1280, 900);
        main.show();
        QApplication::setActiveWindow(&main);
    }
    void TearDown() override
    {
        for (QWidget* c : main.MDIChildren())
            if (auto* w = qobject_cast<TfrmSQL*>(c))
                w->txtSQL->SetModified(false);
        Registry().DeleteKey(editorKey);
        DefineWindowE2E::TearDown();
        DropPendingModalAnswers();
    }
    // What an earlier session left in the settings: the rule chosen last, and one user rule.
    void Stored(int itemIndex, bool userRule)
    {
        convert::TRuleInf inf;
        if (userRule) {
            convert::TRuleDetails r = convert::BuiltInRule(convert::rtJAVA_BUILDER);
            r.sRuleNm = QStringLiteral("社内規約");
            inf.wRuleDtl[0] = r;
        }
        convert::SaveRules(Registry(), inf);
        convert::SaveItemIndex(Registry(), itemIndex);
    }
};

} // namespace

TEST_F(SourceConvertE2E, TheLeadingBlankShownIsTheOneWritten)
{
    const QString javaRule = QString::fromUtf8("Java、C++");
    const struct {
        const char* what;
        int storedIndex; // -1: nothing stored
        bool userRule;
    } cases[] = {
        {"nothing stored", -1, false},
        {"a rule without the blank chosen last time", convert::rtJAVA_BUILDER, false},
        {"a user rule without the blank chosen last time", convert::kBuiltInRules, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Registry().DeleteKey(editorKey);
        if (c.storedIndex >= 0)
            Stored(c.storedIndex, c.userRule);
        main.action("actViewSQL")->trigger();
        auto* sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql);
        TqvMemo* editor = sql->fraMemo->txtSQL;
        editor->setFocus();
        TypeText(editor, "select 1 as x\nfrom dbo.Orders");
        TfraMemoConvert* panel = sql->fraMemo->fraConvert;
        if (!sql->fraMemo->pnlToolPalette->isVisible())
            clickWidget(sql->fraMemo->pnlPaletteOpen);
        clickWidget(sql->fraMemo->cpnlConvert->Header());
        QApplication::processEvents();
        ASSERT_TRUE(panel->isVisible());
        // The rule as a keyboard user picks it: the combo focused, Home, then the list's first item.
        if (panel->cmbRule->currentText() != javaRule) {
            panel->cmbRule->setFocus();
            pressKey(panel->cmbRule, Qt::Key_Home);
        }
        EXPECT_EQ(panel->cmbRule->currentText(), javaRule);
        EXPECT_TRUE(panel->chkHdSpaceOn->isChecked()); // read only: the box is never touched
        saveGrab(&main, QStringLiteral("sql_window_source_convert"));

        AnswerNextBox(shown, QMessageBox::Ok);
        QApplication::clipboard()->clear();
        clickWidget(panel->btnSource);
        DropPendingModalAnswers();
        EXPECT_EQ(QApplication::clipboard()->text(),
                  "sql = sql + \" select 1 as x\";\r\nsql = sql + \" from dbo.Orders\";\r\n");
        EXPECT_EQ(shown, QStringList{QString::fromUtf8("エディタの文字列をソース化してクリップボードへ転送しました。")});
        shown.clear();
        editor->SetModified(false);
        sql->close();
        QApplication::processEvents();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
