// The comment check from the connection window's action over its selected objects on the
// scripted session: the script read per object, the rows, Esc, a failing script and opening
// the source at the line.
#include "tools/comment/comment_window.h"

#include "admin/session_window_helper.h"
#include "tables/view_text.h"

#include <QAction>
#include <QTableWidget>

using namespace qv;
using namespace qv::db;

namespace {

const QString SourceSql = "select definition from sys.sql_modules where object_id = object_id(?)";

struct CommentWindow : qvtest::SessionWindowTest {
    void SetUp() override
    {
        SessionWindowTest::SetUp();
        Connect();
        session->fixture().exact("use [Sales]").ignoreCase = true; // the source windows write "USE"
    }
    void TearDown() override
    {
        TfrmComment::Escape() = nullptr;
        SessionWindowTest::TearDown();
    }
    void Source(const QString& qualified, const QString& text)
    {
        FixtureRule& r = session->fixture().exact(SourceSql).returns({column("definition", "nvarchar(max)")}, {{text}});
        r.params = QVariantList{qualified};
        // Created under the session's own QUOTED_IDENTIFIER and ANSI_NULLS: nothing around its CREATE.
        session->fixture().pattern("select m\\.uses_quoted_identifier, .*").returns({column("", "int")}, {});
        // No procedure numbered beside it.
        session->fixture()
            .pattern("select procedure_number, definition from sys\\.numbered_procedures .*")
            .returns({column("", "smallint"), column("", "nvarchar(max)")}, {});
    }
    // What the view window reads of a view besides its source: not shipped, no comment, one column.
    void ViewReads(const QString& name)
    {
        auto params = [](QString sql) { return sql.replace(":OWNER", "?").replace(":NAME", "?"); };
        session->fixture().exact(view::ShippedQuery("Sales", "dbo", name)).returns({column("", "int")}, {{0}});
        session->fixture()
            .exact(params(view::CommentQuery(15, QString())))
            .returns({column("comment", "nvarchar(max)"), column("seed", "numeric(38,0)"), column("inc", "numeric(38,0)")},
                     {{QVariant(), QVariant(), QVariant()}})
            .params = QVariantList{"dbo", name};
        std::vector<ColumnDesc> cols;
        for (const char* c : {"name", "type_name", "CHARACTER_OCTET_LENGTH", "precision", "scale", "char_length",
                              "is_nullable", "COLUMN_DEFAULT", "comment", "isIdentity", "scale"})
            cols.push_back(column(c, "nvarchar(128)"));
        session->fixture()
            .exact(params(view::ColumnQuery(15, QString())))
            .returns(cols, {{"a", "int", QVariant(), 10, 0, 4, "false", QVariant(), QVariant(), 0, 0}})
            .params = QVariantList{"dbo", name, "dbo"};
    }
    void SourceObject(const QString& name, int type, const QString& typeName)
    {
        QTreeWidgetItem* item = Row(name, type, "Sales", "dbo");
        item->setText(3, typeName);
    }
    TfrmComment* Open()
    {
        QAction* a = conn->actions()->action("actComment");
        EXPECT_TRUE(a);
        if (!a)
            return nullptr;
        a->setEnabled(true);
        a->trigger();
        for (QWidget* w : main->MDIChildren())
            if (auto* c = qobject_cast<TfrmComment*>(w))
                return c;
        return nullptr;
    }
    static QStringList Rows(TfrmComment* w)
    {
        QStringList out;
        for (const QStringList& r : w->Cells())
            out << r.join("|");
        return out;
    }
};

// Lines are numbered as the source window shows them: "use", "go", then the header rewritten to
// "CREATE PROCEDURE [dbo].[P1]" with "as" on a line of its own.
TEST_F(CommentWindow, ListsTheCommentLinesOfEverySelectedObject)
{
    Source("[dbo].[P1]", "create procedure P1 as\r\n-- read all\r\nselect 1 /* one */\r\nselect '--'\r\n");
    Source("[dbo].[V1]", "create view V1 as select 1 a\r\n");
    ViewReads("V1");
    SourceObject("P1", 51, "PROCEDURE");
    SourceObject("V1", 47, "VIEW");
    TfrmComment* w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("コメントチェック - sa @ srv.Sales"));
    EXPECT_EQ(Rows(w), (QStringList{QString::fromUtf8("プログラム名|タイプ|行番号|コメント"),
                                    "P1|PROCEDURE|5|-- read all", "||6|select 1 /* one */",
                                    QString::fromUtf8("V1|VIEW|-|（コメントはありません）"), "|||"}));
    EXPECT_EQ(w->grdComment->rowCount(), 4); // the data rows and one blank row
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    SavePng(w, "comment");

    // Esc before the second object keeps the rows of the first.
    int polls = 0;
    TfrmComment::Escape() = [&polls] { return polls++ >= 1; };
    w->actRefresh->trigger();
    EXPECT_EQ(Rows(w).size(), 4);
    EXPECT_TRUE(Rows(w).contains("P1|PROCEDURE|5|-- read all"));
}

// An object whose script cannot be read is skipped: the objects after it are still scanned, and
// the error box names it with the server's message at the end.
TEST_F(CommentWindow, AFailingScriptIsNamedAndTheScanGoesOn)
{
    Source("[dbo].[P1]", "-- a\r\n");
    Source("[dbo].[P2]", "-- b\r\n");
    SourceObject("Gone", 51, "PROCEDURE");
    SourceObject("P1", 51, "PROCEDURE");
    SourceObject("P2", 51, "PROCEDURE");
    FixtureRule& gone = session->fixture().exact(SourceSql).fails("Invalid object name 'Gone'.");
    gone.params = QVariantList{"[dbo].[Gone]"};
    TfrmComment* w = Open();
    ASSERT_TRUE(w);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QString::fromUtf8("次のオブジェクトのスクリプトを読み込めませんでした。\r\ndbo.Gone: ")))
        << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains("Invalid object name 'Gone'.")) << errors.first().toStdString();
    EXPECT_EQ(Rows(w), (QStringList{QString::fromUtf8("プログラム名|タイプ|行番号|コメント"), "P1|PROCEDURE|3|-- a",
                                    "P2|PROCEDURE|3|-- b", "|||"}));
}

} // namespace
