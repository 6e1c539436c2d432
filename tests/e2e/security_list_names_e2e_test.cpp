// The security list ("管理" › "ユーザー情報") over databases named alike, end to end: the main window
// logged on through FreeTDS to the TDS test server, whose names compare by letter case and which
// holds sales, " sales" (a blank in front), Sales, sa.les, sa]les, sa'les, sa"les, %1 and 販売
// (e2e/fixtures/security_list_names), each with a user and a role of its own. Each database
// picked in the list's database box is the one the server is asked about ("use [ sales]", not
// "use [sales]") and the one whose principals the list shows; "(すべて)" lists every database once.
// Opened from the connection window's tree on " sales", the list starts on " sales".
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "objects/security_list_window.h"
#include "services/qvstrings.h"
#include "define_window_e2e_helper.h"
#include "support/combo_helper.h"
#include "support/mouse_helper.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct Named {
    QString database, user, role;
};

const QList<Named> kNames = {
    {"sales", "u_plain", "rs_plain"},   {" sales", " lg", "rs_blank"},       {"Sales", "u_twin", "rs_twin"},
    {"sa.les", "u_dot", "rs_dot"},      {"sa]les", "u_bracket", "rs_bracket"}, {"sa'les", "u_quote", "rs_quote"},
    {"sa\"les", "u_dquote", "rs_dquote"}, {"%1", "u_pct", "rs_pct"},           {QString::fromUtf8("販売"), QString::fromUtf8("担当"), QString::fromUtf8("rs_販売")},
};

struct SecurityListNamesE2E : ToolWindowE2E<TfrmUserList> {
    SecurityListNamesE2E()
        : ToolWindowE2E<TfrmUserList>({"e2e/fixtures/security_list_names"}, true, {"--case-sensitive-names"})
    {
    }
    // The list's entries, each "name|database".
    static QStringList Entries(TfrmUserList* w)
    {
        QStringList out;
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            out << w->lstObject->topLevelItem(i)->text(0) + u'|' + w->lstObject->topLevelItem(i)->text(1);
        return out;
    }
    static void ClickTab(TfrmUserList* w, QWidget* page)
    {
        QTabBar* bar = w->pagUsrList->tabBar();
        clickWidget(bar, bar->tabRect(w->pagUsrList->indexOf(page)).center());
        ASSERT_EQ(w->pagUsrList->currentWidget(), page);
    }
    // The databases the statements since `mark` switched to, in order.
    QStringList UsedSince(qsizetype mark) const
    {
        static const QRegularExpression use(QStringLiteral("(?:^|\\n)use (\\[(?:[^\\]]|\\]\\])*\\])\\n"));
        QStringList out;
        for (const QString& s : SentSince(mark))
            for (auto it = use.globalMatch(s.mid(s.indexOf(QStringLiteral("> ")) + 2).prepend(u'\n')); it.hasNext();)
                out << it.next().captured(1);
        return out;
    }
};

} // namespace

TEST_F(SecurityListNamesE2E, EachDatabasePickedIsTheOneListedAndAllListsEachOnce)
{
    main.resize(1280, 900);
    main.show();
    chooseMenuItem(main.menuBar(), QString::fromUtf8("管理"), QString::fromUtf8("ユーザー情報"));
    auto* w = Child<TfrmUserList>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    struct TabCase {
        QWidget* tab;
        QString Named::*own; // the entry the database has beside dbo (users) or alone (roles)
        bool withDbo;
    };
    for (const TabCase& t : {TabCase{w->tabUser, &Named::user, true}, TabCase{w->tabDBRole, &Named::role, false}}) {
        ClickTab(w, t.tab);
        for (const Named& n : kNames) {
            SCOPED_TRACE(n.database.toStdString());
            const qsizetype mark = server.logText().size();
            PickFromList(w->cmbDatabase, n.database);
            EXPECT_EQ(w->cmbDatabase->currentText(), n.database);
            EXPECT_EQ(UsedSince(mark), QStringList{QuoteIdentifier(n.database, true)}) << SentSince(mark).join("\n").toStdString();
            QStringList want{n.*t.own + u'|' + n.database};
            if (t.withDbo)
                want.prepend("dbo|" + n.database);
            EXPECT_EQ(Entries(w), want);
        }
        // (すべて): the system databases, then each of the names once, under its own name.
        const qsizetype mark = server.logText().size();
        PickFromList(w->cmbDatabase, QString::fromUtf8("(すべて)"));
        const QStringList used = UsedSince(mark);
        const QStringList entries = Entries(w);
        for (const Named& n : kNames) {
            SCOPED_TRACE(n.database.toStdString());
            EXPECT_EQ(used.count(QuoteIdentifier(n.database, true)), 1) << used.join(" ").toStdString();
            EXPECT_EQ(entries.count(n.*t.own + u'|' + n.database), 1) << entries.join("\n").toStdString();
        }
        EXPECT_EQ(used.size(), 4 + kNames.size()) << used.join(" ").toStdString();
    }
    if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty())
        w->grab().save(dir + "/security_list_names.png");
    EXPECT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Opened from the connection window's tree on the database " sales": the list starts on " sales"
// and lists its principals, not those of sales.
TEST_F(SecurityListNamesE2E, OpenedOnABlankLedDatabaseItStartsThere)
{
    ToolRequest r;
    r.window = "TfrmUserList";
    r.database = " sales";
    auto* w = qobject_cast<TfrmUserList*>(conn->actions()->OpenTool(r));
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    EXPECT_EQ(w->cmbDatabase->currentText(), " sales");
    ClickTab(w, w->tabUser);
    EXPECT_EQ(Entries(w), (QStringList{"dbo| sales", " lg| sales"}));
    EXPECT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
