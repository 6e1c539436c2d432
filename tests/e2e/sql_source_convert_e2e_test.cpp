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
#include "services/settings.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QPushButton>

using namespace qvtest;
using namespace qv;

namespace {

// The main window shown and active, as the user works in it.
void ShowMain(TfrmMain& main)
{
    main.resize(1280, 900);
    main.show();
    QApplication::setActiveWindow(&main);
}

// The SQL windows' texts left as saved, so that closing asks nothing.
void LeaveSqlTextsSaved(TfrmMain& main)
{
    for (QWidget* c : main.MDIChildren())
        if (auto* w = qobject_cast<TfrmSQL*>(c))
            w->txtSQL->SetModified(false);
}

struct SourceConvertE2E : DefineWindowE2E {
    SourceConvertE2E() : DefineWindowE2E(QStringList()) {}
    QStringList shown;
    const QString editorKey = SettingsRootKey + QStringLiteral("\\EDITOR");

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        Registry().DeleteKey(editorKey);
        ShowMain(main);
    }
    void TearDown() override
    {
        LeaveSqlTextsSaved(main);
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

namespace {

// A settings file of the user's own for the life of a test, made before the main window reads the
// settings: none at all (a new user's first start), or the text given (a file an earlier version
// of the program left). The shared file is read again after.
struct OwnSettingsFile {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("QORVEL_SETTINGS");
    explicit OwnSettingsFile(const QByteArray& text)
    {
        const QString path = dir.path() + QStringLiteral("/QVS22.reg");
        if (!text.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(text);
        }
        qputenv("QORVEL_SETTINGS", QFile::encodeName(path));
        TRegistry::ResetStores();
    }
    ~OwnSettingsFile()
    {
        qputenv("QORVEL_SETTINGS", saved);
        TRegistry::ResetStores();
        LoadSettings();
    }
};

// The main window started on its own settings file: the file is in place before the window reads
// the settings as the program does at start.
struct SettingsFileFirst {
    OwnSettingsFile file;
    explicit SettingsFileFirst(const char* text) : file(QByteArray(text ? text : "")) {}
};

struct SourceConvertStartE2E : SettingsFileFirst, DefineWindowE2E {
    explicit SourceConvertStartE2E(const char* file) : SettingsFileFirst(file), DefineWindowE2E(QStringList()) {}
    QStringList shown;
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        ShowMain(main);
    }
    void TearDown() override
    {
        LeaveSqlTextsSaved(main);
        DefineWindowE2E::TearDown();
        DropPendingModalAnswers();
    }
    // The SQL window from the main menu, the text typed, the palette and its section opened by
    // clicks, the rule picked in the combo's list with the mouse, ソースの出力 clicked: what the
    // clipboard then holds. The leading-blank box is not touched; `ticked` says what it showed.
    QString WriteSource(const QString& text, bool* ticked)
    {
        main.action("actViewSQL")->trigger();
        auto* sql = Child<TfrmSQL>();
        if (!sql)
            return QStringLiteral("(no SQL window)");
        TqvMemo* editor = sql->fraMemo->txtSQL;
        editor->setFocus();
        TypeText(editor, text);
        TfraMemoConvert* panel = sql->fraMemo->fraConvert;
        if (!sql->fraMemo->pnlToolPalette->isVisible())
            clickWidget(sql->fraMemo->pnlPaletteOpen);
        clickWidget(sql->fraMemo->cpnlConvert->Header());
        QApplication::processEvents();
        if (!panel->isVisible())
            return QStringLiteral("(no conversion panel)");
        const QString before = panel->cmbRule->currentText();
        clickWidget(panel->cmbRule);
        QApplication::processEvents();
        QAbstractItemView* list = panel->cmbRule->view();
        if (!list->isVisible())
            return QStringLiteral("(the rule list did not open)");
        const QModelIndex java = list->model()->index(convert::rtJAVA, 0);
        list->scrollTo(java);
        const QPoint at = list->visualRect(java).center();
        QTest_mouseClick(list->viewport(), at);
        QApplication::processEvents();
        *ticked = panel->chkHdSpaceOn->isChecked();
        saveGrab(&main, QStringLiteral("sql_window_source_convert_start"));
        AnswerNextBox(shown, QMessageBox::Ok);
        QApplication::clipboard()->clear();
        clickWidget(panel->btnSource);
        DropPendingModalAnswers();
        const QString out = before + QStringLiteral(" → ") + panel->cmbRule->currentText() + QStringLiteral(" | ")
                            + QApplication::clipboard()->text();
        editor->SetModified(false);
        sql->close();
        QApplication::processEvents();
        return out;
    }
    // Each text's source twice (the second window opens with the rule the first one stored);
    // `first`: the rule the first window shows before the pick.
    void ExpectTheBlankShown(const char* first)
    {
        const QString java = QString::fromUtf8("Java、C++");
        QString shownFirst = QString::fromUtf8(first);
        const struct {
            const char* text;
            const char* source;
        } texts[] = {
            {"select 1 as a", "sql = sql + \" select 1 as a\";\r\n"},
            {"select 1 as x\nfrom dbo.Orders", "sql = sql + \" select 1 as x\";\r\nsql = sql + \" from dbo.Orders\";\r\n"},
        };
        for (int round = 0; round < 2; ++round)
            for (const auto& t : texts) {
                SCOPED_TRACE(std::string(t.text) + " round " + std::to_string(round));
                bool ticked = false;
                EXPECT_EQ(WriteSource(QString::fromUtf8(t.text), &ticked),
                          shownFirst + QStringLiteral(" → ") + java + QStringLiteral(" | ") + QString::fromUtf8(t.source));
                shownFirst = java;
                EXPECT_TRUE(ticked);
                EXPECT_EQ(shown, QStringList{QString::fromUtf8("エディタの文字列をソース化してクリップボードへ転送しました。")});
                shown.clear();
            }
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    }
    // The press and release of the list's item as the window system delivers them, the move
    // before them included (the list selects the item under the pointer).
    static void QTest_mouseClick(QWidget* w, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        clickWidget(w, at);
    }
};

// What an earlier version left: the editor's values without the ones the current layout adds
// (so the start drops the EDITOR key), a rule without the blank chosen last, and a user rule.
const char* const EarlierFile = "QORVEL-SETTINGS 1\n"
                                "[Software\\Velmora\\QVS22\\EDITOR]\n"
                                "\"FontSize\"=dword:0000000a\n"
                                "\"ItemIndex\"=dword:00000001\n"
                                "[Software\\Velmora\\QVS22\\EDITOR\\USER_RULE0]\n"
                                "\"RuleNm\"=\"社内規約\"\n"
                                "\"RowSt\"=\"sql = sql + \"\n"
                                "\"RowEd\"=\";\"\n"
                                "\"StrChar\"=\"\\\"\"\n"
                                "\"HdSpaceOn\"=dword:00000000\n"
                                "; end of settings\n";

// What the current version left after a session that chose a rule without the blank.
const char* const OtherRuleFile = "QORVEL-SETTINGS 1\n"
                                  "[Software\\Velmora\\QVS22\\EDITOR]\n"
                                  "\"CodeAssistCallOfDot\"=dword:00000001\n"
                                  "\"ItemIndex\"=dword:00000001\n"
                                  "; end of settings\n";

struct SourceConvertNewUserE2E : SourceConvertStartE2E {
    SourceConvertNewUserE2E() : SourceConvertStartE2E(nullptr) {}
};
struct SourceConvertEarlierFileE2E : SourceConvertStartE2E {
    SourceConvertEarlierFileE2E() : SourceConvertStartE2E(EarlierFile) {}
};
struct SourceConvertOtherRuleFileE2E : SourceConvertStartE2E {
    SourceConvertOtherRuleFileE2E() : SourceConvertStartE2E(OtherRuleFile) {}
};

} // namespace

// The blank a new user sees ticked is the one written, with the one-line and the two-line text: a
// start without any settings file, and a start on a file an earlier version left.
TEST_F(SourceConvertNewUserE2E, TheFirstSourceHasTheBlankTheBoxShows)
{
    ExpectTheBlankShown("Java、C++");
}

// The earlier version's editor key is dropped at the start, the rule it chose with it.
TEST_F(SourceConvertEarlierFileE2E, TheFirstSourceHasTheBlankTheBoxShows)
{
    ExpectTheBlankShown("Java、C++");
}

// The rule a session of this version chose last comes back; the pick in the list replaces it.
TEST_F(SourceConvertOtherRuleFileE2E, TheFirstSourceHasTheBlankTheBoxShows)
{
    ExpectTheBlankShown("Java（StringBuilder）");
}
