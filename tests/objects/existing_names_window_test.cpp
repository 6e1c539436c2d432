// The role, sequence and synonym windows on the scripted session, opened through the connection
// window on objects whose names are awkward: each catalog read goes with the object's name exactly
// as the catalog gave it (the fixture answers that name only), and 削除 › はい sends the DROP of
// that name, never of a namesake (" r" and "r" are two roles). The source page's drop script
// names it the same way.
#include "objects/role_window.h"
#include "objects/sequence_window.h"
#include "objects/synonym_window.h"

#include "services/message_box.h"
#include "services/qvstrings.h"
#include "support/exec_window_closer.h"
#include "tables/define_session_helper.h"

#include <QPointer>
#include <QTabWidget>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

// The awkward names of every table: a blank at the start, a dot, "]", "'", '"', "%1", Japanese,
// and a case-only twin of a name beside it.
const QStringList kAwkward{QStringLiteral(" r"),  QStringLiteral("r.x"), QStringLiteral("r]x"),
                           QStringLiteral("r'x"), QStringLiteral("r\"x"), QStringLiteral("r%1"),
                           QString::fromUtf8("売上ロール"), QStringLiteral("R")};

// The name bracketed as every statement of these windows writes it.
QString Bracketed(const QString& name) { return QuoteIdentifier(name, true); }

struct ExistingNames : DefineSession {
    ExecWindowCloser closer;
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        for (const char* db : {"use [sales]", "use [master]"})
            session->fixture().exact(db);
    }
    // The role `role` exists in sales with no member, no owned schema and no permission; its
    // namesake "r" exists too, so a read sent with the namesake's name would find an object.
    void Role(const QString& role)
    {
        for (const QString& name : {role, QStringLiteral("r")}) {
            FixtureRule& exists = session->fixture().exact("EXEC sp_helprole ?");
            exists.params = QVariantList{name};
            exists.returns({column("RoleName", "sysname"), column("RoleId", "int"), column("IsAppRole", "int")},
                           {{name, name == role ? 6 : 5, 0}});
            FixtureRule& members =
                session->fixture().pattern("select a\\.name , issqluser.*from sysusers a left outer join sysmembers.*");
            members.params = QVariantList{name, name, name};
            members.returns({column("name", "sysname"), column("issqluser", "int"), column("issqlrole", "int"),
                             column("isntuser", "int"), column("isntgroup", "int"), column("", "varchar(1)")},
                            {});
            FixtureRule& resources = session->fixture().pattern("select distinct (cast\\()?o\\.name.*");
            resources.params = QVariantList{name, name};
            resources.returns({column("ResName", "nvarchar(4000)"), column("ResType", "varchar(1)"),
                               column("HasPerms", "varchar(1)")},
                              {{"guest", "0", "0"}});
        }
        session->fixture()
            .pattern("use \\[sales\\]\\nSELECT sc\\.name, ow\\.name from sys\\.schemas sc.*")
            .returns({column("name", "sysname"), column("name", "sysname")}, {{"dbo", "dbo"}});
        session->fixture().pattern("use \\[sales\\]\\nselect name from sysusers order by name")
            .returns({column("name", "sysname")}, {{"dbo"}});
    }
    // The statements 削除 › はい sent, the window closed.
    QStringList Delete(TfrmDefine* w)
    {
        QPointer<TfrmDefine> open(w);
        const qsizetype mark = Mark();
        answers = {IDYES, IDOK};
        w->actDeleteExecute();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(open) << "the window closes once the object is dropped";
        return StatementsFrom(mark);
    }
    // No value bound to a read since `mark` is `name` without its outer blanks, where that is
    // another name: the reads went to the object itself, not to a namesake.
    void ExpectNoValueNames(qsizetype mark, const QString& name) const
    {
        const QString other = name.trimmed();
        if (other == name)
            return;
        const auto& recorded = session->recorded();
        for (std::size_t i = std::size_t(mark); i < recorded.size(); ++i)
            for (const QVariant& v : recorded[i].values)
                EXPECT_NE(v.toString(), other) << "a read went to the namesake: " << recorded[i].sql.toStdString();
    }
    std::string Problems() const
    {
        QString last;
        const auto& recorded = session->recorded();
        for (std::size_t i = recorded.size() > 3 ? recorded.size() - 3 : 0; i < recorded.size(); ++i) {
            QStringList values;
            for (const QVariant& v : recorded[i].values)
                values << "<" + v.toString() + ">";
            last += recorded[i].sql + " " + values.join(",") + "\n";
        }
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\nlast sent:\n" + last).toStdString();
    }
};

} // namespace

// Each role is read with its own name and dropped by it; the drop script of its source page says
// the same.
TEST_F(ExistingNames, ARoleIsReadAndDroppedByItsOwnName)
{
    for (const QString& role : kAwkward) {
        SCOPED_TRACE(role.toStdString());
        Role(role);
        const qsizetype mark = Mark();
        auto* w = qobject_cast<TfrmRole*>(Open(ObjType::Role, "sales", "dbo", role, omSource));
        ASSERT_TRUE(w) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        EXPECT_EQ(w->RoleMode, role::rmUser);
        // Every read that names the role sent it exactly.
        ExpectNoValueNames(mark, role);
        EXPECT_EQ(w->GetSourceDrop(), QStringList({"use [sales]", "go", "DROP ROLE " + Bracketed(role), "go"}));
        session->fixture().exact("use [sales]\n DROP ROLE " + Bracketed(role)).affects(0);
        EXPECT_EQ(Delete(w), QStringList({"use [sales]\n DROP ROLE " + Bracketed(role)})) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        boxes.clear();
    }
}

// A role whose name is a fixed role's with a blank in front is the user's own: it can be deleted.
TEST_F(ExistingNames, ABlankInFrontOfAFixedRolesNameIsAUserRole)
{
    EXPECT_EQ(role::DecideMode("sales", " db_owner", false), role::rmUser);
    EXPECT_EQ(role::DecideMode("sales", "db_owner", false), role::rmFixed);
}

// A sequence and a synonym of each awkward name: read with schema and name exactly, and dropped by
// them.
TEST_F(ExistingNames, ASequenceAndASynonymAreReadAndDroppedByTheirOwnNames)
{
    const QString definition = QStringLiteral(
        "select a.current_value, a.minimum_value, a.maximum_value, a.increment, a.is_cached, a.cache_size, b.name, "
        "a.precision, a.is_cycling, a.start_value, a.system_type_id from sys.sequences a left outer join sys.systypes b "
        "on a.user_type_id = b.xusertype where object_id = object_id(quotename(?) + '.' + quotename(?))");
    const QString synonym = QStringLiteral(
        "select schema_name(schema_id), base_object_name from sys.synonyms where object_id = object_id(quotename(?) + "
        "'.' + quotename(?))");
    const QString kind = QStringLiteral(
        "select Xtype from sysobjects where id = object_id(quotename(?) + '.' + quotename(?)) union select N'IX' Xtype "
        "from sysindexes c inner join sysobjects a on a.id = c.id where a.id = object_id(quotename(?) + '.' + "
        "quotename(?))");
    FixtureRule& table = session->fixture().exact(kind);
    table.params = QVariantList{"dbo", "t1", "dbo", "t1"};
    table.returns({column("Xtype", "char(2)")}, {{"U "}});
    for (const QString& name : kAwkward) {
        SCOPED_TRACE(name.toStdString());
        FixtureRule& seq = session->fixture().exact(definition);
        seq.params = QVariantList{"dbo", name};
        seq.returns({column("current_value", "sql_variant"), column("minimum_value", "sql_variant"),
                     column("maximum_value", "sql_variant"), column("increment", "sql_variant"),
                     column("is_cached", "bit"), column("cache_size", "int"), column("name", "sysname"),
                     column("precision", "tinyint"), column("is_cycling", "bit"), column("start_value", "sql_variant"),
                     column("system_type_id", "tinyint")},
                    {{"1", "1", "100", "1", true, QVariant(), "bigint", 19, false, "1", 127}});
        qsizetype mark = Mark();
        auto* s = qobject_cast<TfrmSeq*>(Open(ObjType::Sequence, "sales", "dbo", name));
        ASSERT_TRUE(s) << Problems();
        ExpectNoValueNames(mark, name);
        EXPECT_EQ(s->GetSourceDrop(), QStringList({"use [sales]", "DROP SEQUENCE [dbo]." + Bracketed(name), "go"}));
        session->fixture().exact("use [sales]\nDROP SEQUENCE [dbo]." + Bracketed(name)).affects(0);
        EXPECT_EQ(Delete(s), QStringList({"use [sales]\nDROP SEQUENCE [dbo]." + Bracketed(name)})) << Problems();

        FixtureRule& syn = session->fixture().exact(synonym);
        syn.params = QVariantList{"dbo", name};
        syn.returns({column("", "sysname"), column("base_object_name", "nvarchar(1035)")}, {{"dbo", "[dbo].[t1]"}});
        mark = Mark();
        auto* y = qobject_cast<TfrmSynonym*>(Open(ObjType::Synonym, "sales", "dbo", name));
        ASSERT_TRUE(y) << Problems();
        ExpectNoValueNames(mark, name);
        session->fixture().exact("use [sales]\ndrop synonym [dbo]." + Bracketed(name)).affects(0);
        EXPECT_EQ(Delete(y), QStringList({"use [sales]\ndrop synonym [dbo]." + Bracketed(name)})) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        boxes.clear();
    }
}

// A schema and a user of each awkward name: the schema's owner and the user's login are read for
// that name, and 削除 drops it.
TEST_F(ExistingNames, ASchemaAndAUserAreReadAndDroppedByTheirOwnNames)
{
    const QString owner = QStringLiteral("SELECT ow.name from sys.schemas sc\n"
                                         "inner join sys.database_principals ow\n"
                                         "on sc.principal_id = ow.principal_id\n"
                                         "where sc.name = ?");
    session->fixture()
        .pattern("use \\[sales\\]\\nSELECT sc\\.name, ow\\.name from sys\\.schemas sc.*")
        .returns({column("name", "sysname"), column("name", "sysname")}, {{"dbo", "dbo"}});
    for (const QString& name : kAwkward) {
        SCOPED_TRACE(name.toStdString());
        FixtureRule& exists = session->fixture().exact(owner);
        exists.params = QVariantList{name};
        exists.returns({column("name", "sysname")}, {{"dbo"}});
        qsizetype mark = Mark();
        auto* s = Open(ObjType::Schema, "sales", QString(), name);
        ASSERT_TRUE(qobject_cast<TfrmDefine*>(s)) << Problems();
        ExpectNoValueNames(mark, name);
        session->fixture().exact("USE [sales] DROP SCHEMA " + Bracketed(name)).affects(0);
        EXPECT_EQ(Delete(qobject_cast<TfrmDefine*>(s)), QStringList({"USE [sales] DROP SCHEMA " + Bracketed(name)})) << Problems();

        FixtureRule& user = session->fixture().pattern("select suser_sname\\(u\\.sid\\), u\\.default_schema_name.*");
        user.params = QVariantList{name};
        user.returns({column("", "nvarchar(128)"), column("default_schema_name", "sysname")}, {{"L1", "dbo"}});
        FixtureRule& resources = session->fixture().pattern("select distinct (cast\\()?o\\.name.*");
        resources.params = QVariantList{name, name};
        resources.returns({column("ResName", "nvarchar(4000)"), column("ResType", "varchar(1)"),
                           column("HasPerms", "varchar(1)")},
                          {{"guest", "0", "0"}});
        mark = Mark();
        auto* u = Open(ObjType::User, "sales", "dbo", name);
        ASSERT_TRUE(qobject_cast<TfrmDefine*>(u)) << Problems();
        ExpectNoValueNames(mark, name);
        session->fixture().exact("use [sales]\n DROP USER " + Bracketed(name)).affects(0);
        EXPECT_EQ(Delete(qobject_cast<TfrmDefine*>(u)), QStringList({"use [sales]\n DROP USER " + Bracketed(name)})) << Problems();
        EXPECT_TRUE(errors.isEmpty()) << Problems();
        boxes.clear();
    }
}
