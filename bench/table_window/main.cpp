// Table window benchmark: a table of N columns (1,000 by default) is opened through the connection
// window on the scripted session, as the object list opens it, until the window is ready: built,
// loaded (table, columns, default names, key), shown and painted once.
//
// The headline figure is the first opening in a fresh process (what a user feels first), beside
// the best of further openings in that process. The anchor, measured the same way in the same
// run: the same column rows read through the same session into a plain QTableWidget, shown and
// painted.
//
//   bench_table_window [columns]
//
// The scripted session builds its answers from the fixture rows: that stands for the server and
// the driver, not for the program.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/catalog_queries.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "controls/grid/string_grid.h"
#include "tables/define_frame.h"
#include "tables/table_queries.h"

#include "../common/bench_util.h"

#include <QApplication>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qv;
using namespace qv::db;

namespace {

// Scripts what is asked while the connection comes up: the server facts, the database list and the
// change to sales. Texts given to exact stand for one statement, those given to pattern are
// regular expressions.
void Facts(Fixture& f)
{
    // Registers a one-row, one-column answer; the column has no name, as for a select of a bare
    // expression.
    auto one = [&](const QString& sql, const QString& value) {
        f.exact(sql).returns({column("", "nvarchar(128)")}, {{value}});
    };
    using namespace catalog;
    one(QStringLiteral("select SERVERPROPERTY('productversion')"), QStringLiteral("15.0.2000.5"));
    one(facts::ProductVersion, QStringLiteral("15.0.2000.5"));
    one(facts::Edition, QStringLiteral("Developer Edition (64-bit)"));
    one(facts::LoginName, QStringLiteral("sa"));
    one(facts::CurrentDatabase, QStringLiteral("master"));
    one(facts::UserName, QStringLiteral("dbo"));
    one(facts::DefaultSchema, QStringLiteral("dbo"));
    one(facts::Spid, QStringLiteral("55"));
    f.pattern(QStringLiteral("set showplan.*")).affects(0);
    // sales must be in this list and its use statement must be answered, since openWindow opens
    // the table in that database.
    f.exact(DatabaseListSql(false)).returns({column("name", "sysname")}, {{"master"}, {"sales"}});
    f.exact(QStringLiteral("use [sales]"));
}

// dbo.Wide with `n` columns of mixed types, a key, defaults and comments.
void WideTable(Fixture& f, int n)
{
    f.pattern(QStringLiteral("select a\\.id, cast\\(b\\.value as nvarchar\\(Max\\)\\).*"))
        .returns({column("id", "int"), column("comment", "nvarchar(max)"), column("seed", "int"), column("inc", "int")},
                 {{4242, QStringLiteral("幅の広い表"), 1, 1}});
    f.pattern(QStringLiteral("select dsidx\\.type .*")).returns({column("type", "nvarchar(2)")}, {{"FG"}});
    f.pattern(QStringLiteral("select filegroup_name.*")).returns({column("", "sysname")}, {{"PRIMARY"}});
    // Not a temporal table: its versioning read answers no row.
    f.pattern(QStringLiteral("(?s)(use \\[sales\\]\\n)?select tbl\\.temporal_type, .*"))
        .returns({column("temporal_type", "tinyint"), column("schema_name", "sysname"), column("history_table_Name", "sysname"),
                  column("start_time", "sysname"), column("start_time_desc", "nvarchar(60)"), column("start_time_hidden", "bit"),
                  column("end_time", "sysname"), column("end_time_desc", "nvarchar(60)"), column("end_time_hidden", "bit")},
                 {});
    // Both lists are filled in one loop, so that a column with a default value also gets a named
    // constraint.
    std::vector<QVariantList> rows;
    std::vector<QVariantList> defaults;
    const char* types[] = {"int", "nvarchar", "decimal", "datetime2", "varchar", "bit"};
    for (int i = 0; i < n; ++i) {
        // Padded to four digits: 7 gives column_0007. The key answer further down names
        // column_0000 literally, so the two must stay in step.
        const QString name = QStringLiteral("column_%1").arg(i, 4, 10, QLatin1Char('0'));
        const char* type = types[i % 6];
        // Remainders 1 and 4 are the nvarchar and varchar places of types; these columns get a
        // length and a collation.
        const bool chars = i % 6 == 1 || i % 6 == 4;
        // The 15 values follow the column list of the answer below, position by position; a value
        // added here needs its column there. Column 10, for example: 10 % 6 = 4 makes it varchar,
        // 10 % 12 = 10 gives length 50, 10 % 5 = 0 gives the default ((0)), and 10 % 3 = 1 leaves
        // the comment null. Column 4 has 4 % 12 = 4 and so gets length -1.
        rows.push_back({name, type, QVariant(), i % 6 == 2 ? QVariant(18) : QVariant(), i % 6 == 2 ? QVariant(2) : QVariant(),
                        chars ? QVariant(i % 12 == 4 ? -1 : 50) : QVariant(), i == 0 ? "N" : "Y",
                        i % 5 == 0 && i > 0 ? QVariant(QStringLiteral("((0))")) : QVariant(),
                        i % 3 == 0 ? QVariant(QStringLiteral("列 %1 の説明").arg(i)) : QVariant(), i == 0 ? 1 : 0,
                        i == 0 ? "Y" : "N", i % 6 == 3 ? 7 : 0, chars ? QVariant(QStringLiteral("Japanese_CI_AS")) : QVariant(),
                        QVariant(), QVariant()});
        // The same test as for the default value above; if one changes, the other must too, or
        // values and constraint names no longer pair up. With 1,000 columns it holds for 5, 10 up
        // to 995, which makes 199 defaults.
        if (i % 5 == 0 && i > 0)
            defaults.push_back({name, QStringLiteral("DF_Wide_%1").arg(i)});
    }
    f.pattern(QStringLiteral("select cols\\.COLUMN_NAME.*"))
        .returns({column("COLUMN_NAME", "sysname"), column("DATA_TYPE", "nvarchar(128)"), column("CHARACTER_OCTET_LENGTH", "int"),
                  column("NUMERIC_PRECISION", "int"), column("NUMERIC_SCALE", "int"), column("CHARACTER_MAXIMUM_LENGTH", "int"),
                  column("IS_NULLABLE", "nvarchar(1)"), column("COLUMN_DEFAULT", "nvarchar(4000)"),
                  column("comment", "nvarchar(max)"), column("isIdentity", "int"), column("isPrimary", "nvarchar(1)"),
                  column("scale", "int"), column("collation", "sysname"), column("masking_function", "nvarchar(4000)"),
                  column("computed_definition", "nvarchar(max)")},
                 rows);
    f.pattern(QStringLiteral("select a\\.name colname.*"))
        .returns({column("colname", "sysname"), column("constdefname", "sysname")}, defaults);
    // The key agrees with row 0 above, the one row marked as primary, identity and not nullable.
    f.pattern(QStringLiteral("EXEC sp_pkeys.*"))
        .returns({column("TABLE_QUALIFIER", "sysname"), column("TABLE_OWNER", "sysname"), column("TABLE_NAME", "sysname"),
                  column("COLUMN_NAME", "sysname"), column("KEY_SEQ", "smallint"), column("PK_NAME", "sysname")},
                 {{"sales", "dbo", "Wide", "column_0000", 1, "PK_Wide"}});
    f.pattern(QStringLiteral("select name, type from sys\\.indexes.*"))
        .returns({column("name", "sysname"), column("type", "int")}, {{"PK_Wide", 1}});
    // The constraint, index and trigger tree: none.
    f.pattern(QStringLiteral("select schema_name\\((b\\.)?uid\\), (b\\.|a\\.)?name, .*"))
        .returns({column("s", "sysname"), column("name", "sysname")}, {});
}

// Measures one case in a process of its own. The application, the session and the windows around
// the case are set up first, then the case is handed to MeasureColdWarm, and the figures go out
// through bench::Report under the keys that main looks up.
int Child(int argc, char** argv, int columns, const QString& which)
{
    TqvApplication app(argc, argv);
    auto session = std::make_shared<ScriptedSession>();
    // The answers are registered before the connection window receives the session, so they are
    // there for its first statement.
    Facts(session->fixture());
    WideTable(session->fixture(), columns);
    auto main = std::make_unique<TfrmMain>();
    auto* conn = new TfrmObject(nullptr, QStringLiteral("master"), QStringLiteral("sa"), QStringLiteral("pw"),
                                QStringLiteral("srv"), session);
    main->AddChildWindow(conn);
    main->resize(1200, 800);
    main->show();
    // Lets the main window finish showing itself first, so that this work does not fall into the
    // cold figure.
    QApplication::processEvents();

    // Shared by both cases: each run overwrites it, and the last value is reported as rows.
    double rowsRead = 0;
    // One complete opening. Closing and deleting the window belong to the measured function too,
    // so that the next run starts without the previous window.
    const auto openWindow = [&] {
        QWidget* w = conn->OpenObject(45, QStringLiteral("sales"), QStringLiteral("dbo"), QStringLiteral("Wide"), omDefine,
                                      false, 0, QString());
        if (!w) {
            // std::exit leaves without destroying the locals and before the reports below, so a
            // failed opening yields no figures.
            std::fprintf(stderr, "the table window did not open\n");
            std::exit(1);
        }
        // Two grid rows are taken off, so 1,002 rows in the grid count as 1,000 columns. Without a
        // grdColumn grid the count keeps its former value, 0 on the first run.
        if (auto* g = w->findChild<TqvStringGrid*>(QStringLiteral("grdColumn")))
            rowsRead = g->RowCount() - 2;
        main->AddChildWindow(w);
        w->show();
        // repaint draws at once instead of waiting for the event loop; processEvents then handles
        // what showing the window has posted.
        w->repaint();
        QApplication::processEvents();
        w->grab(); // painted once, grid included
        // When the window sits in a frame, the frame has to close with it. The main window is
        // excepted, as closing it would end the setting for the further runs.
        if (QWidget* f = w->parentWidget(); f && f != main.get())
            f->close();
        else
            w->close();
        // processEvents does not carry out deleteLater requests here, where no event loop runs, so
        // they are sent explicitly; otherwise closed windows would pile up from run to run.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto anchor = [&] {
        // The same column rows through the same session into a plain table widget.
        qv::db::Query q;
        q.SetConnection(conn->session()->dmSQLServer->Connection);
        q.SQL().SetText(table::ColumnQuery(table::QueryTarget{15, false, QStringLiteral("sales")}));
        q.SetParamCreate(true);
        q.SQL().SetText(table::ColumnQuery(table::QueryTarget{15, false, QStringLiteral("sales")}));
        // The table's id as text, the same 4242 that WideTable answers for dbo.Wide.
        q.Params()[0].SetAsWideString(QStringLiteral("4242"));
        q.Open();
        // Nine columns take the first nine fields of the answer, from COLUMN_NAME to comment.
        QTableWidget t(0, 9);
        int r = 0;
        for (; !q.Eof(); q.Next(), ++r) {
            // The row must exist before setItem can place anything in it; the table widget then
            // owns the items.
            t.insertRow(r);
            for (int c = 0; c < 9; ++c)
                t.setItem(r, c, new QTableWidgetItem(q.Fields().at(c)->AsString()));
        }
        q.Close();
        rowsRead = r;
        t.resize(1000, 600);
        t.show();
        t.repaint();
        QApplication::processEvents();
        t.grab();
    };
    // The two lambdas have different types, so one is wrapped in std::function to give the
    // conditional a common type. The 3 is repeated in the text that main prints.
    const bench::ColdWarm cw = bench::MeasureColdWarm(which == u"anchor" ? std::function<void()>(anchor) : openWindow, 3);
    bench::Report("cold_ms", cw.coldMs);
    bench::Report("warm_ms", cw.warmBestMs);
    bench::Report("peak_mb", bench::PeakMb());
    bench::Report("rows", rowsRead);
    // The windows go while the application object still exists, which Qt requires of widgets.
    main.reset();
    return 0;
}

} // namespace

// Without the child mark, this process measures nothing itself: it starts a fresh process for each
// case and round, gathers the figures and prints them.
int main(int argc, char** argv)
{
    bench::DefaultToOffscreen();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The count is taken only from the first argument. The children get it there as well, so
    // parent and child agree on the table's width.
    const int columns = !args.isEmpty() && !args[0].startsWith(QLatin1String("--")) ? args[0].toInt() : 1000;
    QString which;
    // Decided before the QCoreApplication below is created: a process may hold one application
    // object, and Child makes its own.
    if (bench::IsChild(args, &which))
        return Child(argc, argv, columns, which);

    QCoreApplication app(argc, argv);
    std::printf("bench_table_window: table window opened on a table of %d columns (scripted session), "
                "until built, loaded, shown and painted\n",
                columns);
    // With the case's key appended, a child is started as "1000 --child window", for example.
    const QStringList base{QString::number(columns), QStringLiteral("--child")};
    struct Case {
        const char* key;
        const char* label;
        // The huge start values lose against any real time in std::min. A figure that never
        // arrives stays at 1e300, and the goal then reads as not met.
        double cold = 1e300, warm = 1e300, peak = 0, rows = 0;
    } cases[] = {{"window", "table window (load through the catalog queries, column grid)"},
                 {"anchor", "anchor: the same column rows into a plain QTableWidget"}};
    // The order is window, anchor, window, anchor, so a slow spell of the machine is less likely
    // to hit one case alone. The 2 is repeated in the printed text.
    for (int round = 0; round < 2; ++round)
        for (Case& c : cases) {
            const auto r = bench::RunChild(base + QStringList{QString::fromLatin1(c.key)});
            // Times keep the lowest and memory the highest of the rounds: cold times of 812 and
            // 790 ms give 790. The row count is simply the last one.
            c.cold = std::min(c.cold, r.value(QStringLiteral("cold_ms"), 1e300));
            c.warm = std::min(c.warm, r.value(QStringLiteral("warm_ms"), 1e300));
            c.peak = std::max(c.peak, r.value(QStringLiteral("peak_mb")));
            c.rows = r.value(QStringLiteral("rows"));
        }
    for (const Case& c : cases) {
        std::printf("  %s\n", c.label);
        std::printf("    first opening in a fresh process: %.1f ms (best of 2 processes); warm best of 3: %.1f ms; "
                    "peak %.0f MB; %.0f column rows shown\n",
                    c.cold, c.warm, c.peak, c.rows);
    }
    // Judged on cases[0], so the table window must stay first in the array. The limit stays 1000
    // ms whatever the column count.
    std::printf("  goal: window ready for %d columns in a fresh process under 1000 ms: %s\n", columns,
                cases[0].cold < 1000.0 ? "met" : "NOT met");
    return 0;
}
