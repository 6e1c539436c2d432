// A schema, sequence or synonym renamed on the source page of its window, end to end: logged on to
// the TDS test server through the FreeTDS ODBC driver, SalesDemo's schema Reports, sequence
// dbo.OrderNumbers or synonym dbo.Kokyaku opened in the main window, the name in its CREATE
// replaced, 作成 clicked and the real boxes answered by an event; what the server received read in
// its statement log. The fixture answers the reads of the new name as those of the old one, and
// the re-create check's read of the old name finds nothing once the CREATE of the new one has run.
#include "shell/main_window.h"
#include "connection/ddl_preview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "sql/memo_frame.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"
#include "boxed_recreate_e2e_helper.h"
#include "source_page_e2e_helper.h"

#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// An object of SalesDemo and the schema and name its source page's CREATE gives it.
struct Renamed {
    const char* what;
    int type;
    QString schema, name;       // as the catalog gives them ("" schema: a schema itself)
    QString newSchema, newName; // after the rename
    QString keyword;            // of the DROP and the CREATE
    QStringList kept;           // what the drop took, put back on the new name, in order
};

// "[s].[n]", or "[n]" for a schema.
QString Qualified(const QString& schema, const QString& name)
{
    return (schema.isEmpty() ? QString() : QuoteIdentifier(schema, true) + ".") + QuoteIdentifier(name, true);
}

struct ObjectRenamedE2E : HistoryRecreateE2E {
    // The demo's schema, sequence and synonym carry extended properties (kept_properties).
    explicit ObjectRenamedE2E(const QString& folder = QStringLiteral("e2e/fixtures/object_renamed"))
        : HistoryRecreateE2E(QStringList{folder, QStringLiteral("e2e/fixtures/kept_properties")})
    {
    }
    // The object opened on its source page.
    TfrmDefine* OpenOnSource(const Renamed& c)
    {
        return OpenOnSourcePage(c.type == ObjType::Schema ? ObjType::OwnSchema : c.type, c.schema.isEmpty() ? "dbo" : c.schema,
                                c.name);
    }
    // The object `c` opened on its source page, its CREATE given the new schema and name, applied
    // twice (the second time as the window shows it after the first).
    void RenameAndApplyTwice(const Renamed& c);
};

void ObjectRenamedE2E::RenameAndApplyTwice(const Renamed& c)
{
    SCOPED_TRACE(c.what);
    TfrmDefine* w = OpenOnSource(c);
    ASSERT_TRUE(w) << Problems();
    const QString was = Qualified(c.schema, c.name), is = Qualified(c.newSchema, c.newName);
    const QString drop = "DROP " + c.keyword + " " + was, create = "CREATE " + c.keyword + " " + is;
    // What the check reads the object by: a schema by its name, any other object by schema.name.
    const QString readOf = c.type == ObjType::Schema ? "schema_id(N'" + QString(c.newName).replace("'", "''") + "')"
                                                     : "object_id(N'" + QString(is).replace("'", "''") + "')";
    ReplaceInSource(w, "CREATE " + c.keyword + " " + was, create);
    QString log = Apply(w);
    ExpectInOrder(log, QStringList{"begin transaction request", drop, create} + c.kept + QStringList{readOf, "commit request"}, {},
                  "first apply");
    EXPECT_TRUE(LossBox().isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    const qsizetype commit = log.indexOf("commit request");
    ASSERT_GE(commit, 0) << Problems();
    EXPECT_FALSE(log.left(commit).contains("rollback request")) << log.toStdString();
    // Once committed the window reads the object under its new name, never the old one again.
    const QString reads = log.mid(commit);
    EXPECT_TRUE(reads.contains("N'" + QString(c.newName).replace("'", "''") + "'")) << reads.toStdString();
    EXPECT_FALSE(reads.contains(c.name)) << reads.toStdString();
    EXPECT_EQ(w->txtName->text(), c.newName);
    if (!c.schema.isEmpty())
        EXPECT_EQ(w->cmbSchema->currentText(), c.newSchema);
    const QString shownName = (c.schema.isEmpty() ? QString() : c.newSchema + ".") + c.newName;
    EXPECT_TRUE(w->windowTitle().contains("SalesDemo." + shownName + " @")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains(create)) << w->fraMemo->txtSQL->Lines().GetTextStr().toStdString();
    // The source history: the script before the change is of the old name, the one after of the new.
    const SourceHistoryPair saved = TakeSourceHistoryPair(history);
    ASSERT_TRUE(saved.ok);
    // (The script names the schema as the script options say: here not.)
    EXPECT_TRUE(saved.before.contains("CREATE " + c.keyword + " " + QuoteIdentifier(c.name, true))) << saved.before.toStdString();
    EXPECT_TRUE(saved.after.contains("CREATE " + c.keyword + " " + QuoteIdentifier(c.newName, true))) << saved.after.toStdString();
    EXPECT_FALSE(saved.after.contains(QuoteIdentifier(c.name, true))) << saved.after.toStdString();
    saveGrab(&main, "object_renamed_" + c.keyword.toLower());

    // A second 作成 as the window shows it now addresses the new name alone.
    w->SetModified(true);
    log = Apply(w);
    ExpectInOrder(log, QStringList{"begin transaction request", "DROP " + c.keyword + " " + is, create} + c.kept + QStringList{"commit request"},
                  {was}, "second apply");
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_TRUE(LossBox().isEmpty()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_EQ(w->txtName->text(), c.newName);
    w->close();
}

const QString kAddProperty = QStringLiteral("EXEC sp_addextendedproperty @name = N'MS_Description', @value = N");

} // namespace

// The schema Reports renamed on its source page (a blank at the start, a bracket and an apostrophe
// in its new name): its DROP is of Reports, what the drop took (the permissions granted, granted
// with grant option and denied on it, its description) goes onto the new name, the check reads the
// schema under its new name, and the window then shows and reads it so.
TEST_F(ObjectRenamedE2E, ASchemaRenamedOnItsSourcePageIsReadAndAppliedUnderItsNewName)
{
    RenameAndApplyTwice({"a schema", ObjType::Schema, "", "Reports", "", " Re]port's", "SCHEMA",
                         {"GRANT SELECT ON SCHEMA::[ Re]]port's] TO [SalesReaders]",
                          "GRANT EXECUTE ON SCHEMA::[ Re]]port's] TO [Tanaka] WITH GRANT OPTION",
                          "DENY DELETE ON SCHEMA::[ Re]]port's] TO [public]",
                          kAddProperty + QString::fromUtf8("'帳票用のスキーマ', @level0type = N'SCHEMA', @level0name = N' Re]port''s'")}});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The sequence OrderNumbers renamed on its source page (a blank at the start, a bracket and an
// apostrophe): its description and its property without a value go onto the new name.
TEST_F(ObjectRenamedE2E, ASequenceRenamedOnItsSourcePageIsReadAndAppliedUnderItsNewName)
{
    const QString onto = QString::fromUtf8(", @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SEQUENCE', "
                                           "@level1name = N' Order]No''s'");
    RenameAndApplyTwice({"a sequence", ObjType::Sequence, "dbo", "OrderNumbers", "dbo", " Order]No's", "SEQUENCE",
                         {"ALTER SEQUENCE [dbo].[ Order]]No's] RESTART WITH 1003", "SELECT @last = NEXT VALUE FOR [dbo].[ Order]]No's]",
                          kAddProperty + QString::fromUtf8("'注文番号の採番'") + onto,
                          "EXEC sp_addextendedproperty @name = N'Owner', @value = NULL" + onto}});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A change of letter case alone is another name: the sequence ORDERNUMBERS is read as such.
TEST_F(ObjectRenamedE2E, ASequenceGivenOtherLetterCaseIsReadUnderItsNewName)
{
    const QString onto = ", @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SEQUENCE', @level1name = N'ORDERNUMBERS'";
    RenameAndApplyTwice({"a case-only twin", ObjType::Sequence, "dbo", "OrderNumbers", "dbo", "ORDERNUMBERS", "SEQUENCE",
                         {"ALTER SEQUENCE [dbo].[ORDERNUMBERS] RESTART WITH 1003", kAddProperty + QString::fromUtf8("'注文番号の採番'") + onto}});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The synonym Kokyaku moved to Reports and renamed on its source page (an apostrophe in its new
// name): public's SELECT and its properties go onto [Reports].[Ko]]kyaku's].
TEST_F(ObjectRenamedE2E, ASynonymMovedAndRenamedOnItsSourcePageIsReadThere)
{
    RenameAndApplyTwice({"a synonym", ObjType::Synonym, "dbo", "Kokyaku", "Reports", "Ko]kyaku's", "SYNONYM",
                         {"GRANT SELECT ON OBJECT::[Reports].[Ko]]kyaku's] TO [public]",
                          kAddProperty + QString::fromUtf8("'顧客の別名', @level0type = N'SCHEMA', @level0name = N'Reports', "
                                                           "@level1type = N'SYNONYM', @level1name = N'Ko]kyaku''s'")}});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// With the preview on, 作成 of a renamed sequence shows the drop of the old name and the CREATE of
// the new; Esc leaves the preview and the server receives nothing that changes anything, the window
// keeps its name and the edit. The next 作成, run from the preview's 実行, renames it once.
TEST_F(ObjectRenamedE2E, EscInThePreviewOfARenameSendsNothing)
{
    const Renamed c{"a sequence", ObjType::Sequence, "dbo", "OrderNumbers", "dbo", " Order]No's", "SEQUENCE", {}};
    TfrmDefine* w = OpenOnSource(c);
    ASSERT_TRUE(w) << Problems();
    ReplaceInSource(w, "CREATE SEQUENCE [dbo].[OrderNumbers]", "CREATE SEQUENCE [dbo].[ Order]]No's]");
    ExpectEscInPreviewSendsNothing(w, {"DROP SEQUENCE [dbo].[OrderNumbers]\ngo\nCREATE SEQUENCE [dbo].[ Order]]No's]"},
                                   {"begin transaction", "DROP", "CREATE", "commit", "rollback", "re-create check"}, "OrderNumbers",
                                   "object_renamed_preview");
    qvOption.ShowDDL = true;

    whenModal([](QWidget* d) {
        if (auto* preview = qobject_cast<TfrmDDLPreview*>(d))
            clickWidget(preview->btnOK, preview->btnOK->rect().center());
        else
            d->close();
    });
    const qsizetype from = server.rawLogText().size();
    ClickCompileButton(w);
    DropPendingModalAnswers();
    const QString log = server.rawLogText().mid(from);
    EXPECT_EQ(log.count("DROP SEQUENCE [dbo].[OrderNumbers]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("CREATE SEQUENCE [dbo].[ Order]]No's]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_EQ(w->txtName->text(), " Order]No's");
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// The demo as it is: Tanaka's default schema is Reports.
struct ObjectRenameRefusedE2E : ObjectRenamedE2E {
    ObjectRenameRefusedE2E() : ObjectRenamedE2E(QStringLiteral("e2e/fixtures/object_renamed_refused")) {}
};

} // namespace

// A rename the window cannot carry is refused before anything is sent, in a box that says why, and
// the window keeps its name and the edit; 作成 again is refused the same way, and nothing is sent
// twice: the schema Reports is Tanaka's default schema (under another name it would name a schema
// that is gone), and a sequence's new name without a schema would land in the user's default schema.
TEST_F(ObjectRenameRefusedE2E, ARenameThatCannotBeCarriedIsRefusedBeforeAnythingIsSent)
{
    const struct {
        Renamed c;
        QString from, to; // in the editor's CREATE
        QString message;
    } cases[] = {
        {{"a schema that is a user's default", ObjType::Schema, "", "Reports", "", "REPORTS", "SCHEMA", {}},
         "CREATE SCHEMA [Reports]", "CREATE SCHEMA [REPORTS]",
         QString::fromUtf8("スキーマ [Reports] は次のユーザーの既定のスキーマのため、名前を変えられません。\r\n・[Tanaka]\r\n"
                           "ユーザーの既定のスキーマを変えてから名前を変えてください。\r\nオブジェクトは変更されていません。")},
        {{"a sequence's new name without a schema", ObjType::Sequence, "dbo", "OrderNumbers", "dbo", "Order'No", "SEQUENCE", {}},
         "CREATE SEQUENCE [dbo].[OrderNumbers]", "CREATE SEQUENCE [Order'No]",
         QString::fromUtf8("スクリプトの CREATE SEQUENCE が新しい名前 [Order'No] にスキーマを付けていないため、"
                           "シーケンスを作成するスキーマが決まりません。\r\n[dbo].[Order'No] のようにスキーマを付けてください。\r\n"
                           "オブジェクトは変更されていません。")},
    };
    for (const auto& [c, from, to, message] : cases) {
        SCOPED_TRACE(c.what);
        TfrmDefine* w = OpenOnSource(c);
        ASSERT_TRUE(w) << Problems();
        ReplaceInSource(w, from, to);
        for (const char* attempt : {"first", "again"}) {
            SCOPED_TRACE(attempt);
            errors.clear();
            const QString log = Apply(w);
            for (const char* absent : {"begin transaction request", "DROP ", "CREATE ", "commit request", "rollback request"})
                EXPECT_FALSE(log.contains(QLatin1String(absent))) << absent << "\n" << log.toStdString();
            ASSERT_EQ(errors.size() + shown.size(), 1) << Problems();
            EXPECT_EQ(errors.isEmpty() ? shown.first() : errors.first(), message);
            EXPECT_EQ(w->txtName->text(), c.name);
            EXPECT_TRUE(w->Modified());
            EXPECT_TRUE(w->fraMemo->txtSQL->Lines().GetTextStr().contains(to));
        }
        CloseWithoutApplying(w);
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
