// An owner given with ALTER AUTHORIZATION to a table, a sequence or a synonym, end to end: logged on
// to the TDS test server through the FreeTDS ODBC driver, SalesDemo's tables Orders and Customers,
// sequence OrderNumbers and synonym Kokyaku belong to Tanaka. Each window applies a change that
// drops and creates the object (the table's definition or source page, the sequence's and the
// synonym's source page) with 作成. The server receives the owner back right after the CREATE,
// before the permissions and the COMMIT; where the catalog read after the re-create finds the
// owner gone, the run is rolled back and a real message box names it; the next apply commits.
#include "shell/main_window.h"
#include "services/options.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "controls/grid/string_grid.h"
#include "define_window_e2e_helper.h"
#include "source_page_e2e_helper.h"
#include "support/modal_helper.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct ObjectOwnerE2E : SourcePageE2E {
    ObjectOwnerE2E() : SourcePageE2E(QStringLiteral("e2e/fixtures/object_owner")) {}
    QStringList shown; // the real boxes, by their text
    BackupDataOn backupData;

    void SetUp() override
    {
        SourcePageE2E::SetUp();
        TfrmDefine::MessageHook = nullptr; // real message boxes
    }
    std::string Problems() const
    {
        return (shown.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }
    // Every real box of the apply noted and answered: はい where it asks, else OK.
    void AnswerEveryBox()
    {
        whenModal([this](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                shown << QString("(closed %1)").arg(w->metaObject()->className());
                w->close();
                return;
            }
            shown << box->text();
            AnswerEveryBox();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->close();
        });
    }
    // 作成 with every box answered; what the server received from then on.
    QString Apply(TfrmDefine* w)
    {
        shown.clear();
        AnswerEveryBox();
        const qsizetype from = server.rawLogText().size();
        ClickCompileButton(w);
        DropPendingModalAnswers();
        return server.rawLogText().mid(from);
    }
};

// The source page's script with a comment line of the user's in front of its CREATE.
void CommentInFrontOfSource(TfrmDefine* w)
{
    ShowSourcePage(w);
    QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    const qsizetype create = lines.indexOf(QRegularExpression("\\s*create\\b.*", QRegularExpression::CaseInsensitiveOption));
    lines.insert(std::max<qsizetype>(create, 0), "-- owned");
    w->fraMemo->txtSQL->Lines().Assign(lines);
    w->SetModified(true);
}

const QString kCheckLoss = QString::fromUtf8("再作成の結果が元のオブジェクトと一致しません。次のプロパティは再作成で失われるため、変更を取り消しました。");

} // namespace

TEST_F(ObjectOwnerE2E, ARecreateGivesTheObjectItsOwnerBackAndTheCheckNamesALostOne)
{
    const auto tableType = [](TfrmDefine* w) {
        auto* t = qobject_cast<TfrmTable*>(w);
        ASSERT_TRUE(t);
        t->grdColumn->SetCells(table::colType, 2, "bigint");
        t->grdColumnSetEditText(table::colType, 2, "bigint");
        ASSERT_TRUE(t->IsRecreate());
    };
    const struct {
        const char* what;
        int type;
        const char* name;
        std::function<void(TfrmDefine*)> change;
        const char* create; // how the CREATE the owner follows begins
    } cases[] = {
        {"a table's definition page", ObjType::Table, "Orders", tableType, "CREATE TABLE [dbo].[Orders]"},
        {"a table's source page", ObjType::Table, "Customers", CommentInFrontOfSource, "CREATE TABLE"},
        {"a sequence's source page", ObjType::Sequence, "OrderNumbers", CommentInFrontOfSource, "CREATE SEQUENCE"},
        {"a synonym's source page", ObjType::Synonym, "Kokyaku", CommentInFrontOfSource, "CREATE SYNONYM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* opened = conn->OpenObject(c.type, "SalesDemo", "dbo", c.name, omDefine, false, 0, QString());
        if (opened)
            main.AddChildWindow(opened);
        auto* w = qobject_cast<TfrmDefine*>(opened);
        ASSERT_TRUE(w) << Problems();
        c.change(w);
        ASSERT_TRUE(w->Modified());
        const QString owner = QStringLiteral("ALTER AUTHORIZATION ON OBJECT::[dbo].[%1] TO [Tanaka]").arg(c.name);

        // The catalog after the re-create finds no owner: rolled back, never committed, named.
        const QString log = Apply(w);
        EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
        EXPECT_EQ(log.count(owner), 1) << log.toStdString();
        EXPECT_TRUE(log.contains("rollback request")) << log.toStdString();
        EXPECT_FALSE(log.contains("commit request")) << log.toStdString();
        const qsizetype box = shown.indexOf(QRegularExpression("^" + QRegularExpression::escape(kCheckLoss) + ".*",
                                                               QRegularExpression::DotMatchesEverythingOption));
        ASSERT_GE(box, 0) << Problems();
        EXPECT_TRUE(shown.at(box).contains(QStringLiteral("・object [%1]: owner_name：Tanaka → （なし）").arg(c.name)))
            << Problems();
        EXPECT_TRUE(w->Modified()) << "the window keeps the change";

        // Again: the owner is there after the re-create, and the run commits, sent once, with
        // the owner written after the CREATE, before the permissions and the COMMIT.
        const QString again = Apply(w);
        EXPECT_EQ(again.count("commit request"), 1) << again.toStdString();
        EXPECT_EQ(again.count(owner), 1) << again.toStdString();
        const qsizetype create = again.indexOf(c.create, 0, Qt::CaseInsensitive);
        const qsizetype at = again.indexOf(owner);
        EXPECT_GE(create, 0) << again.toStdString();
        EXPECT_GT(at, create) << again.toStdString();
        EXPECT_LT(at, again.indexOf("commit request")) << again.toStdString();
        const qsizetype grant = again.indexOf(QRegularExpression("\\b(GRANT|DENY) \\w"), create);
        if (grant >= 0)
            EXPECT_LT(at, grant) << again.toStdString();
        EXPECT_FALSE(shown.join("\n").contains(kCheckLoss)) << Problems();
        EXPECT_FALSE(w->Modified()) << Problems();
        if (w->Modified())
            CloseWithoutApplying(w);
        else
            w->close();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
