// Names compared as the server compares them, without a window: which pairs are one name or two
// without asking, which are near twins asked of the server (each once, in its scope), the question
// sent for them, and the readers of the login, user and role scripts on a server that tells twins
// apart against one that takes them for one name.
#include "objects/login_text.h"
#include "objects/name_questions.h"
#include "objects/principal_script.h"
#include "objects/role_text.h"
#include "objects/user_text.h"

#include "platform/exceptions.h"
#include "support/name_answers.h"
#include "tables/define_session_helper.h"

#include <gtest/gtest.h>

using namespace qv;
using principal::NamePair;
using principal::NameRule;

namespace {

const char* LikenessName(NameRule::Likeness l)
{
    switch (l) {
    case NameRule::Likeness::Same: return "same";
    case NameRule::Likeness::Twins: return "twins";
    case NameRule::Likeness::Different: return "different";
    }
    return "?";
}

} // namespace

// Alike after TypedName: one name; alike only under the loosest fold (case, width, kana, accents):
// asked; else two names. A blank at the start is a name of its own.
TEST(NameRule, PairsAreOneNameTwinsOrTwoBeforeTheServerIsAsked)
{
    using L = NameRule::Likeness;
    struct Case {
        QString a, b;
        L likeness;
    };
    const Case cases[] = {
        {"Bob", "Bob", L::Same},
        {"Bob  ", "Bob", L::Same}, // the server's "=" ignores trailing blanks
        {"Bob", "bob", L::Twins},
        {"Bob", "bob ", L::Twins},
        {QString::fromUtf8("ＢＯＢ"), "BOB", L::Twins},
        {QString::fromUtf8("ア"), QString::fromUtf8("あ"), L::Twins},
        {QString::fromUtf8("ｱ"), QString::fromUtf8("あ"), L::Twins}, // half-width katakana
        {QString::fromUtf8("é"), "e", L::Twins},
        {QString::fromUtf8("レポート"), QString::fromUtf8("れぽーと"), L::Twins},
        {"bob", "alice", L::Different},
        {" Bob", "Bob", L::Different},
        {" Bob", " bob", L::Twins},
        {"a.b", "a.b", L::Same},
        {"a.b", "A.B", L::Twins},
        {"a.b", "ab", L::Different},
        {"x]", "X]", L::Twins},
        {"x]", "x]]", L::Different},
        {"o'k", "O'K", L::Twins},
        {"q\"", "Q\"", L::Twins},
        {"%1", "%1", L::Same},
        {"%1", "%2", L::Different},
        {QString::fromUtf8("販売"), QString::fromUtf8("販売"), L::Same},
        {QString::fromUtf8("販売"), QString::fromUtf8("販賣"), L::Different},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LikenessName(NameRule::Compare(c.a, c.b)), LikenessName(c.likeness))
            << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_STREQ(LikenessName(NameRule::Compare(c.b, c.a)), LikenessName(c.likeness))
            << c.b.toStdString() << " / " << c.a.toStdString();
        // Only twins are asked; until answered they are two names.
        NameRule rule;
        EXPECT_EQ(rule.Same(c.a, c.b), c.likeness == L::Same) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(rule.TakeAsked().size(), c.likeness == L::Twins ? 1 : 0) << c.a.toStdString() << " / " << c.b.toStdString();
    }
}

// A twin is asked once, in either order, within its scope; the answer then decides, and an answer
// in one scope (the server's) is none in another (a database's).
TEST(NameRule, ATwinIsAskedOnceInItsScopeAndTheAnswerDecides)
{
    NameRule rule("SalesDemo");
    EXPECT_FALSE(rule.Same("Bob", "bob"));
    EXPECT_FALSE(rule.Same("bob", "Bob "));
    EXPECT_FALSE(rule.SameOnServer("Bob", "bob"));
    const QList<NamePair> asked = rule.TakeAsked();
    ASSERT_EQ(asked, (QList<NamePair>{{"SalesDemo", "Bob", "bob"}, {"", "Bob", "bob"}}));
    EXPECT_TRUE(rule.TakeAsked().isEmpty());
    rule.Answer(asked.at(0), true);
    rule.Answer(asked.at(1), false);
    EXPECT_TRUE(rule.Same("bob", "Bob"));
    EXPECT_TRUE(rule.SameIn("SalesDemo", "Bob", "bob"));
    EXPECT_FALSE(rule.SameOnServer("bob", "Bob"));
    EXPECT_FALSE(rule.SameIn("Archive", "Bob", "bob"));
    EXPECT_EQ(rule.TakeAsked(), (QList<NamePair>{{"Archive", "Bob", "bob"}}));
}

// The question of a pair in the server's scope is master's, in a database's scope that database's;
// on Azure SQL Database, whose connection is in one database, the connection's own.
TEST(NameRule, TheQuestionOfAScopeIsAskedWhereItsNamesCompare)
{
    const QString inner =
        ".dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', :A, :B";
    EXPECT_EQ(NameQuestion("", false), "exec [master]" + inner);
    EXPECT_EQ(NameQuestion("", true), "select case when :A = :B then 1 else 0 end");
    EXPECT_EQ(NameQuestion(QString::fromUtf8(" 販売.%1"), false), QString::fromUtf8("exec [ 販売.%1]") + inner);
    EXPECT_EQ(NameQuestion(QString::fromUtf8(" 販売.%1"), true), "select case when :A = :B then 1 else 0 end");
}

// The login's re-create keeps its SID for the login the server takes for it: a case-only twin is
// another login where the server tells case apart (no SID for it, its CREATE USER left as
// written), the same login where it does not; a width twin is the same login on a collation that
// ignores width. The twins are asked in the server's scope.
TEST(NameRule, ALoginRecreateKeepsItsSidAndUsersForTheLoginTheServerTakesForIt)
{
    login::RecreateKeep keep;
    keep.name = "Tanaka";
    keep.sqlAuth = true;
    keep.sid = "0x6A1E";
    keep.startDatabase = "master";
    keep.users = {login::MappingRow{"SalesDemo", true, "Tanaka", "Reports", true, "Tanaka", "Reports"}};
    const auto script = [](const QString& twin) {
        return QStringList{"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'p'", "go",
                           "CREATE LOGIN [" + twin + "] WITH PASSWORD = N'q'", "go", "use [SalesDemo]", "go",
                           "CREATE USER [Tanaka] FOR LOGIN [" + twin + "]", "go"};
    };
    const auto kept = [](const QString& twin, bool same) {
        QStringList out{"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'p'", "    ,SID = 0x6A1E", "go",
                        "CREATE LOGIN [" + twin + "] WITH PASSWORD = N'q'"};
        if (same)
            out << "    ,SID = 0x6A1E";
        out << "go" << "use [SalesDemo]" << "go"
            << (same ? QString("ALTER USER [Tanaka] WITH LOGIN = [Tanaka]") : "CREATE USER [Tanaka] FOR LOGIN [" + twin + "]") << "go";
        return out;
    };
    struct Case {
        const char* what;
        QString twin;
        test::Collation collation;
        bool same;
    };
    const Case cases[] = {
        {"case-only twin, case told apart", "TANAKA", test::TellsTwinsApart, false},
        {"case-only twin, case ignored", "TANAKA", test::IgnoresCase, true},
        {"width twin, width told apart", QString::fromUtf8("Ｔａｎａｋａ"), test::TellsTwinsApart, false},
        {"width twin, width ignored", QString::fromUtf8("Ｔａｎａｋａ"), test::TakesTwinsAsOne, true},
    };
    for (const Case& c : cases) {
        NameRule names;
        QList<NamePair> asked;
        const QStringList run =
            test::Answered(names, c.collation, [&] { return login::KeepUsersMapped(script(c.twin), keep, names); }, &asked);
        EXPECT_EQ(run, kept(c.twin, c.same)) << c.what;
        EXPECT_EQ(asked, (QList<NamePair>{NameRule::Pair("", c.twin, "Tanaka")})) << c.what;
    }
}

// The source page of user Tanaka: a CREATE USER of a twin of the user (or of its login) changes the
// user in place only where the server takes the twin for it; elsewhere it is another user (a drop
// and create under the twin's name). The user's name is asked in its database, the login's on the
// server.
TEST(NameRule, AUserScriptIsAChangeInPlaceOnlyWhereTheServerTakesItsNamesForTheUsers)
{
    user::Loaded loaded;
    loaded.user = "Tanaka";
    loaded.login = "Tanaka";
    loaded.defaultSchema = "Reports";
    struct Case {
        const char* what;
        QString statement;
        test::Collation collation;
        bool inPlace;
        NamePair asked;
        bool otherMapping; // read as a drop and create: mapped to another login
    };
    const QString schema = " WITH DEFAULT_SCHEMA = [Reports]";
    const Case cases[] = {
        {"the user's case-only twin, case told apart", "CREATE USER [tanaka] FOR LOGIN [Tanaka]" + schema, test::TellsTwinsApart,
         false, {"SalesDemo", "Tanaka", "tanaka"}, false},
        {"the user's case-only twin, case ignored", "CREATE USER [tanaka] FOR LOGIN [Tanaka]" + schema, test::IgnoresCase, true,
         {"SalesDemo", "Tanaka", "tanaka"}, false},
        {"the login's case-only twin, case told apart", "CREATE USER [Tanaka] FOR LOGIN [TANAKA]" + schema, test::TellsTwinsApart,
         false, {"", "TANAKA", "Tanaka"}, true},
        {"the login's case-only twin, case ignored", "CREATE USER [Tanaka] FOR LOGIN [TANAKA]" + schema, test::IgnoresCase, true,
         {"", "TANAKA", "Tanaka"}, false},
        {"the user's width twin, width ignored", QString::fromUtf8("CREATE USER [Ｔａｎａｋａ] FOR LOGIN [Tanaka]") + schema,
         test::TakesTwinsAsOne, true, NameRule::Pair("SalesDemo", QString::fromUtf8("Ｔａｎａｋａ"), "Tanaka"), false},
    };
    for (const Case& c : cases) {
        NameRule names("SalesDemo");
        QList<NamePair> asked;
        const user::SourceRead read =
            test::Answered(names, c.collation, [&] { return user::ReadSource({c.statement, "go"}, loaded, names); }, &asked);
        EXPECT_EQ(read.inPlace, c.inPlace) << c.what;
        EXPECT_EQ(asked.value(0), c.asked) << c.what;
        // What the check before COMMIT takes as the change: a user mapped to another login.
        NameRule again("SalesDemo");
        const user::Stated stated =
            test::Answered(again, c.collation, [&] { return user::ReadStated({c.statement, "go"}, loaded, again); });
        EXPECT_EQ(stated.otherMapping, c.otherMapping) << c.what;
    }
}

// The role's owner is stated by a CREATE ROLE … AUTHORIZATION of the name the server takes for the
// role: not of a case-only twin where case is told apart; of a kana twin where kana is ignored.
TEST(NameRule, ARolesOwnerIsStatedForTheNameTheServerTakesForTheRole)
{
    struct Case {
        const char* what;
        QString role;
        QString statement;
        test::Collation collation;
        bool states;
    };
    const Case cases[] = {
        {"case-only twin, case told apart", "Readers", "CREATE ROLE [readers] AUTHORIZATION [dbo]", test::TellsTwinsApart, false},
        {"case-only twin, case ignored", "Readers", "CREATE ROLE [readers] AUTHORIZATION [dbo]", test::IgnoresCase, true},
        {"kana twin, kana told apart", QString::fromUtf8("レポート"), QString::fromUtf8("EXEC sp_addrole [れぽーと], [dbo]"),
         test::TellsTwinsApart, false},
        {"kana twin, kana ignored", QString::fromUtf8("レポート"), QString::fromUtf8("ALTER AUTHORIZATION ON ROLE::[れぽーと] TO [dbo]"),
         test::TakesTwinsAsOne, true},
        {"the role itself", "Readers", "CREATE ROLE [Readers  ] AUTHORIZATION [dbo]", test::TellsTwinsApart, true},
        {"another role", "Readers", "CREATE ROLE [ Readers] AUTHORIZATION [dbo]", test::TakesTwinsAsOne, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::Answered(c.collation, [&](const NameRule& n) { return role::StatesOwner({c.statement}, c.role, n); }), c.states)
            << c.what;
}

namespace {
struct NameQuestions : qvtest::DefineSession {
    // The question for the pair as the session receives it: "?" for each parameter.
    void Answers(const QString& scope, const QString& a, const QString& b, const QVariant& answer)
    {
        db::FixtureRule& r = session->fixture().exact(NameQuestion(scope, false).replace(":A", "?").replace(":B", "?"));
        r.params = QVariantList{a, b};
        r.returns({db::column("", "int")}, {{answer}});
    }
    // The questions received, each as "statement | a | b".
    QStringList Questions() const
    {
        QStringList out;
        for (const db::RecordedStatement& r : session->recorded())
            if (r.sql.contains("case when"))
                out << r.sql + " | " + r.values.value(0).toString() + " | " + r.values.value(1).toString();
        return out;
    }
};
} // namespace

// The server answers each twin once, in its scope (the login's through master, the user's in its
// database), with both names as parameters; the reading runs again with the answers and then ends.
TEST_F(NameQuestions, EachTwinIsAskedOnceAndTheReadingGoesOnWithTheAnswers)
{
    Connect();
    Answers("", "TANAKA", "Tanaka", 0);
    Answers("Sales]'DB", "Tanaka", "tanaka", 1);
    session->clearRecord();
    NameRule names("Sales]'DB");
    int reads = 0;
    bool login = true, user = false;
    ReadWithAnswers(*conn->session(), false, names, [&] {
        ++reads;
        login = names.SameOnServer("Tanaka", "TANAKA") || names.SameOnServer("TANAKA", "Tanaka");
        user = names.Same("tanaka", "Tanaka");
    });
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(login);
    EXPECT_TRUE(user);
    const QString inner =
        ".dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', ?, ?";
    EXPECT_EQ(Questions(), (QStringList{"exec [master]" + inner + " | TANAKA | Tanaka", "exec [Sales]]'DB]" + inner + " | Tanaka | tanaka"}));
}

// A question the server refuses stops the reading with the server's message: nothing is read on.
TEST_F(NameQuestions, ARefusedQuestionStopsWithTheServersMessage)
{
    Connect();
    session->fixture().exact(NameQuestion("", false).replace(":A", "?").replace(":B", "?")).fails("Communication link failure", "08S01");
    NameRule names;
    int reads = 0;
    try {
        ReadWithAnswers(*conn->session(), false, names, [&] {
            ++reads;
            names.SameOnServer("Bob", "bob");
        });
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("Communication link failure")) << e.message().toStdString();
    }
    EXPECT_EQ(reads, 1);
}

// A question answered with no row, two rows, NULL or anything but 1 or 0 is no answer: the reading
// stops and names the pair, and the rule is given nothing (the names are neither one nor two).
TEST_F(NameQuestions, AnAnswerThatIsNeitherOneNorZeroStopsAndNamesThePair)
{
    struct Case {
        const char* what;
        QString a, b; // a pair of its own for each case, in the order the rule asks it
        std::vector<QVariantList> rows;
    };
    const QList<Case> cases = {
        {"no row", QStringLiteral(" %1'B\"o.b]"), QStringLiteral(" %1'b\"o.b]"), {}},
        {"two rows", QStringLiteral("たなか"), QStringLiteral("タナカ"), {{1}, {1}}},
        {"NULL", QStringLiteral("a"), QStringLiteral("Ａ"), {{QVariant()}}},
        {"a text", QStringLiteral("B"), QStringLiteral("b"), {{QStringLiteral("yes")}}},
    };
    Connect();
    for (const Case& c : cases) {
        db::FixtureRule& r = session->fixture().exact(NameQuestion("", false).replace(":A", "?").replace(":B", "?"));
        r.params = QVariantList{c.a, c.b};
        r.returns({db::column("", "nvarchar(10)")}, c.rows);
        NameRule names;
        int reads = 0;
        try {
            ReadWithAnswers(*conn->session(), false, names, [&] {
                ++reads;
                names.SameOnServer(c.a, c.b);
            });
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("サーバーは「%1」と「%2」が同じ名前かどうかに答えませんでした。").arg(c.a, c.b)) << c.what;
        }
        EXPECT_EQ(reads, 1) << c.what;
    }
}
