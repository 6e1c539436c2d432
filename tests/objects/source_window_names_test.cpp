// The procedure window on the scripted session, opened on procedures whose names are awkward: a
// blank at the start (" p" beside "p"), a dot, "]", "'", '"', "%1", Japanese, a case-only twin.
// The load reads the procedure by its own name, the caption shows it, 作成 drops and creates it
// and 削除 drops it, each statement naming it exactly as the catalog does.
#include "connection/source_text.h"
#include "objects/source_window.h"

#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "tables/define_session_helper.h"

#include <QPointer>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

const QString NamesModuleSelect = QStringLiteral("select definition from sys.sql_modules where object_id = object_id(?)");
const QString NamesProcPropSelect =
    QStringLiteral("select name, convert(nvarchar(4000), value)") + qv::source::TypedValueColumns("value") +
    QStringLiteral(" from sys.fn_listextendedproperty(NULL, N'SCHEMA', ?, N'PROCEDURE', ?, NULL, NULL) order by name");

struct SourceWindowNames : DefineSession {
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        for (const char* s : {"use [sales]", "USE [sales]"})
            session->fixture().exact(s);
    }
    // The procedure dbo.<name> (its name bracketed as `quoted`), with no permission and no
    // property to keep.
    void Procedure(const QString& name, const QString& quoted)
    {
        FixtureRule& module = session->fixture().exact(NamesModuleSelect);
        module.params = QVariantList{"[dbo]." + quoted};
        module.returns({column("definition", "nvarchar(max)")}, {{"CREATE PROCEDURE [dbo]." + quoted + "\r\nAS\r\nselect 1"}});
        FixtureRule& grants = session->fixture().pattern("select d\\.name, .* ORDER BY 1, 2, 3");
        grants.params = QVariantList{"dbo", name};
        grants.returns({column("", "sysname"), column("", "nvarchar(60)"), column("", "nvarchar(10)"), column("", "sysname")}, {});
        FixtureRule& props = session->fixture().exact(NamesProcPropSelect);
        props.params = QVariantList{"dbo", name};
        props.returns({column("name", "sysname"), column("", "nvarchar(4000)")}, {});
        session->fixture().exact("use [sales]\ndrop procedure [dbo]." + quoted);
        session->fixture().exact("CREATE PROCEDURE [dbo]." + quoted + "\nAS\nselect 1");
    }
    // The bound values of the statements sent from `from` on.
    QStringList ValuesFrom(qsizetype from) const
    {
        QStringList out;
        const auto& rec = session->recorded();
        for (size_t i = static_cast<size_t>(from); i < rec.size(); ++i)
            for (const QVariant& v : rec[i].values)
                out << v.toString();
        return out;
    }
};

struct AwkwardProcedureName {
    const char* name;
    const char* quoted;
};

} // namespace

TEST_F(SourceWindowNames, EveryStatementNamesTheProcedureExactly)
{
    const AwkwardProcedureName cases[] = {
        {" p", "[ p]"},   {"d.ot", "[d.ot]"}, {"b]r", "[b]]r]"}, {"x'y", "[x'y]"}, {"q\"r", "[q\"r]"},
        {"%1", "[%1]"},   {"手続き", "[手続き]"}, {"P", "[P]"},
    };
    // The namesake " p" and "P" might be taken for, answered as well: a read of it would open it
    // without a failure.
    Procedure("p", "[p]");
    for (const AwkwardProcedureName& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString quoted = QString::fromUtf8(c.quoted);
        SCOPED_TRACE(c.name);
        Procedure(name, quoted);
        qsizetype mark = Mark();
        auto* w = qobject_cast<TfrmSource*>(Open(ObjType::Procedure, "sales", "dbo", name, omSource));
        ASSERT_TRUE(w) << errors.join("\n").toStdString();
        EXPECT_EQ(w->windowTitle(), "PROCEDURE - sales.dbo." + name + " @ srv.master");
        EXPECT_EQ(w->fraMemo->txtSQL->Lines().ToStringList(),
                  QStringList({"use [sales]", "go", "CREATE PROCEDURE [dbo]." + quoted, "AS", "select 1", "go"}));
        EXPECT_EQ(ValuesFrom(mark), QStringList{"[dbo]." + quoted});

        mark = Mark();
        w->Compile();
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        const QStringList sent = StatementsFrom(mark);
        EXPECT_TRUE(sent.contains("use [sales]\ndrop procedure [dbo]." + quoted)) << sent.join("\n").toStdString();
        EXPECT_TRUE(sent.contains("CREATE PROCEDURE [dbo]." + quoted + "\nAS\nselect 1")) << sent.join("\n").toStdString();
        // Nothing read names the namesake p.
        const QStringList values = ValuesFrom(mark);
        EXPECT_TRUE(values.contains("[dbo]." + quoted)) << values.join(" | ").toStdString();
        EXPECT_FALSE(values.contains("p") || values.contains("[dbo].[p]")) << values.join(" | ").toStdString();

        QPointer<TfrmSource> open = w;
        mark = Mark();
        w->actDelete->trigger();
        EXPECT_EQ(StatementsFrom(mark), QStringList{"use [sales]\ndrop procedure [dbo]." + quoted});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(open);
        boxes.clear();
    }
}
