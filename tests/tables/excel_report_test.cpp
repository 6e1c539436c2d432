/*
 * Checks the way from an XLSDEF definition to a finished workbook. A report test writes a
 * definition to disk, reads it with ReadReportDefinition, gives it with hand-built DefinitionFacts
 * to WriteDefinitionReport, and reads the saved workbook back cell by cell or through LibreOffice
 * Calc. Other tests cover refused definitions and the choice of template path. The tests share the
 * definition folder and one output folder, and writing a definition replaces the file of that
 * name, so a new test needs names of its own.
 */
#include <gtest/gtest.h>

#include "services/qvdoc.h"
#include "platform/xlsx/xlsx.h"
#include "support/test_env.h"
#include "tables/excel_report.h"
#include "support/result_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::report;

namespace {

// The path ends in a slash, so callers append a bare file name.
QString outDir()
{
    const QString d = qvtest::testHome() + "/excel-report/";
    QDir().mkpath(d);
    return d;
}

// Writes xlsdef/<name>.def with the given XLSDEF attributes and item elements.
QString writeDefinition(const QString& name, const QString& attrs, const QString& items, const QString& version = "2")
{
    QDir().mkpath(ReportDefinitionDir());
    const QString path = ReportDefinitionFile(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // function returns a QString.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The arg overload with several strings fills all three places in one pass, so a percent sign
    // inside attrs or items is not taken for a place marker.
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><QVDOC QVDOC-VERSION=\"%1\"><XLSDEF %2>%3</XLSDEF></QVDOC>")
                .arg(version, attrs, items)
                .toUtf8());
    // f closes as it goes out of scope, so the caller finds the complete text on disk.
    return path;
}

// A template made by the layer: a title, a body record on row 5 with a styled cell under
// column E (a date style stands in for a template's border) and a fixed text in column F.
QString makeTemplate(const QString& name)
{
    // Cells E5 and F5 are what the twelve-column test follows: E5 shows where the body block
    // repeats, and F5 lies in the column of the PK item, so an overwritten cell can be told from
    // one left alone.
    QDir().mkpath(ReportDefinitionDir());
    const QString path = ReportDefinitionDir() + name;
    auto wb = xlsx::Workbook::create();
    xlsx::SheetWriter& s = wb->sheet("定義");
    s.beginRow(1);
    s.addText(1, QStringLiteral("テーブル定義書"));
    s.endRow();
    s.beginRow(5);
    s.addDate(5, 1, xlsx::DateStyle::Date);
    s.addText(6, QStringLiteral("固定"));
    s.endRow();
    wb->save(path);
    return path;
}

// length is the text between the type's parentheses, such as "10,2", which the report splits into
// length and scale. key is the 1-based position in the primary key, 0 for a column outside it.
ReportColumn col(const QString& name, const QString& type, const QString& length, bool notNull = false, int key = 0,
                 const QString& comment = {})
{
    ReportColumn c;
    c.name = name;
    c.type = type;
    c.length = length;
    c.notNull = notNull;
    c.keyPosition = key;
    c.comment = comment;
    return c;
}

// A table of 12 columns with a two-column key, two constraints and one index.
DefinitionFacts twelveColumns()
{
    DefinitionFacts f;
    f.isTable = true;
    f.database = "SalesDemo";
    f.schema = "dbo";
    f.name = "Orders";
    f.comment = QStringLiteral("受注");
    f.storage = QStringLiteral("標準");
    // The order matters: column n becomes record n, so with BODYTOP 5 the note with the "=SUM(A1)"
    // comment is record 4 on row 8. The lengths cover none, one number, precision with scale, and
    // "max".
    f.columns = {col("OrderId", "int", "", true, 1),
                 col("LineNo", "smallint", "", true, 2),
                 col("Amount", "decimal", "10,2", true),
                 col("Note", "varchar", "50", false, 0, "=SUM(A1)"),
                 col("Qty", "int", ""),
                 col("Price", "numeric", "18,4"),
                 col("Code", "nchar", "8"),
                 col("Memo", "nvarchar", "max"),
                 col("At", "datetime2", "7"),
                 col("Flag", "bit", ""),
                 col("Rate", "float", "53"),
                 col("Guid", "uniqueidentifier", "")};
    // The change of kind between CK_Qty and IX_Code is what produces the blank record before the
    // index.
    f.constraints = {{kConstraintKind, "PK_Orders", "PRIMARY KEY CLUSTERED (OrderId, LineNo)"},
                     {kConstraintKind, "CK_Qty", "([Qty]>(0))"},
                     {kIndexKind, "IX_Code", "Code"}};
    return f;
}

// A HEADER position is a cell of the sheet, while the ROW of a BODY or BODY2 item counts from the
// top of its record: ROW 1 of record 3 is row 7 when BODYTOP is 5. BODY and BODY2 share columns 1
// to 3, since constraints continue below the columns in the same grid.
const QString kTableItems =
    "<HEADER NAME=\"TABLENAME\" ROW=\"2\" COL=\"2\"/><HEADER NAME=\"COMMENT\" ROW=\"2\" COL=\"4\"/>"
    "<HEADER NAME=\"DDL\" ROW=\"3\" COL=\"2\"/>"
    "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"2\"/>"
    "<BODY NAME=\"DTYPE\" ROW=\"1\" COL=\"3\"/><BODY NAME=\"LENGTH\" ROW=\"1\" COL=\"4\"/>"
    "<BODY NAME=\"SCALE\" ROW=\"1\" COL=\"5\"/><BODY NAME=\"PK\" ROW=\"1\" COL=\"6\"/>"
    "<BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"7\"/><BODY NAME=\"NOTNULL\" ROW=\"1\" COL=\"8\"/>"
    "<BODY2 NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/><BODY2 NAME=\"CONSTNAME\" ROW=\"1\" COL=\"2\"/>"
    "<BODY2 NAME=\"CONSTVALUE\" ROW=\"1\" COL=\"3\"/>";

xlsx::SheetContent firstSheet(const QString& path) { return xlsx::ReadWorkbook(path).at(0); }

// The first sheet as LibreOffice Calc reads it, as CSV lines; empty when soffice is missing.
QStringList calcLines(const QString& xlsxPath)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return {};
    // A profile inside the temporary folder keeps the run apart from the user's own LibreOffice
    // profile. dir is declared before p, so the process object is destroyed before the folder is
    // removed.
    QTemporaryDir dir;
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=file://" + dir.path() + "/profile", "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", dir.path(), xlsxPath});
    // Waits up to five minutes. A run that leaves no CSV gives the empty list below, which then
    // fails the caller's size check instead of skipping the test.
    p.waitForFinished(300000);
    QFile f(dir.path() + "/" + QFileInfo(xlsxPath).completeBaseName() + ".csv");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Calc quotes texts; no value here holds a quote or a comma.
    return QString::fromUtf8(f.readAll()).remove(QLatin1Char('"')).split(QLatin1Char('\n'));
}

} // namespace

TEST(ExcelReport, ReadsDefinitionsAndRefusesBadOnes)
{
    const ReportDefinition d = ReadReportDefinition(
        writeDefinition("ok", "XLSFILE=\"t.xlsx\" BODYTOP=\"5\" BODYCOUNT=\"10\" OUTPUTTYPE=\"1\" TYPE=\"TABLE\"", kTableItems));
    EXPECT_EQ(d.xlsFile, "t.xlsx");
    EXPECT_EQ(d.bodyTop, 5);
    EXPECT_EQ(d.bodyCount, 10);
    EXPECT_EQ(d.outputType, 1);
    EXPECT_EQ(d.type, rtTable);
    ASSERT_EQ(d.header.size(), 3);
    EXPECT_EQ(d.header[0], (ReportItem{rtTableName, 2, 2}));
    EXPECT_EQ(d.body.size(), 8);
    EXPECT_EQ(d.body2[2], (ReportItem{rtConstValue, 1, 3}));

    // In turn: a BODYTOP that is no number, a missing BODYCOUNT, which is reported as an empty
    // text that is no number, a BODYCOUNT below 1, and a document version that is refused.
    struct Case {
        const char* attrs;
        const char* version;
        const char* message; // empty: the version message
    } cases[] = {
        {"BODYTOP=\"x\" BODYCOUNT=\"1\" TYPE=\"TABLE\"", "2", "'x' は有効な整数値ではありません。"},
        {"BODYTOP=\"1\" TYPE=\"TABLE\"", "2", "'' は有効な整数値ではありません。"},
        {"BODYTOP=\"1\" BODYCOUNT=\"0\" TYPE=\"TABLE\"", "2", "BODYCOUNT には 1 以上の値を指定して下さい。"},
        {"BODYTOP=\"1\" BODYCOUNT=\"1\" TYPE=\"TABLE\"", "2.1", ""},
    };
    for (const Case& c : cases) {
        const QString path = writeDefinition("bad", c.attrs, "", c.version);
        try {
            ReadReportDefinition(path);
            // Reached only when the read did not throw, so an accepted bad definition fails the
            // test.
            ADD_FAILURE() << c.attrs;
        } catch (const Exception& e) {
            // *c.message is the first character, which is zero for the empty text and so selects
            // the version message.
            EXPECT_EQ(e.message(), *c.message ? QString::fromUtf8(c.message) : QvDocVersionMessage()) << c.attrs;
        }
    }
    QFile f(ReportDefinitionFile("broken"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<QVDOC");
    // Closed before the read, as the bytes may still sit in the QFile buffer until then.
    f.close();
    EXPECT_THROW(ReadReportDefinition(ReportDefinitionFile("broken")), EQvDocFormat);
}

TEST(ExcelReport, TwelveColumnTableFillsRecordsAndRepeatsTheBodyBlock)
{
    // The file name must equal XLSFILE in the definition below, or the report would not start from
    // this template.
    makeTemplate("def12.xlsx");
    const ReportDefinition def = ReadReportDefinition(
        writeDefinition("def12", "XLSFILE=\"def12.xlsx\" BODYTOP=\"5\" BODYCOUNT=\"10\" OUTPUTTYPE=\"0\" TYPE=\"TABLE\"", kTableItems));
    const QString out = outDir() + "orders.xlsx";
    WriteDefinitionReport(def, twelveColumns(), out);

    const xlsx::SheetContent s = firstSheet(out);
    EXPECT_EQ(s.name, QStringLiteral("定義"));
    EXPECT_EQ(s.value(1, 1), QStringLiteral("テーブル定義書"));
    EXPECT_EQ(s.value(2, 2), "Orders");
    EXPECT_EQ(s.value(2, 4), QStringLiteral("受注"));
    EXPECT_EQ(s.value(3, 2), QString()); // a view's tag writes nothing in a table report
    // Records 1-12 are the columns (rows 5-16), 13 blank, 14-15 the constraints, 16 blank, 17 the index.
    EXPECT_EQ(s.value(5, 1), "1");
    EXPECT_EQ(s.value(16, 1), "12");
    EXPECT_EQ(s.value(16, 2), "Guid");
    EXPECT_EQ(s.value(17, 2), QString());
    EXPECT_EQ(s.value(18, 1), "1");
    EXPECT_EQ(s.value(18, 2), "PK_Orders");
    EXPECT_EQ(s.value(19, 2), "CK_Qty");
    EXPECT_EQ(s.value(19, 3), "([Qty]>(0))");
    EXPECT_EQ(s.value(20, 2), QString());
    // Numbering runs on across kinds and skips the blank record: the index is record 17 on row 21,
    // yet its number is 3.
    EXPECT_EQ(s.value(21, 1), "3");
    EXPECT_EQ(s.value(21, 2), "IX_Code");
    // decimal(10,2) → 10 and 2; varchar(50) → 50 and an empty scale.
    EXPECT_EQ(s.value(7, 4), "10");
    EXPECT_EQ(s.value(7, 5), "2");
    EXPECT_EQ(s.value(8, 4), "50");
    // Looks for the cell itself, since value() is compared with an empty string elsewhere and
    // would not show whether an empty cell was written.
    EXPECT_FALSE(s.cells.count({8, 5}));
    // Key positions; a non-key column leaves the template's cell (and its fixed text) alone.
    EXPECT_EQ(s.value(5, 6), "1");
    EXPECT_EQ(s.value(6, 6), "2");
    // Row 15 is record 11, Rate, and the first row of the second block, so this text is the
    // repeated copy of F5.
    EXPECT_EQ(s.value(15, 6), QStringLiteral("固定"));
    EXPECT_EQ(s.value(7, 8), "Y");
    // A comment starting with "=" is a text, never a formula.
    EXPECT_EQ(s.cells.at({8, 7}).kind, xlsx::CellValue::Text);
    EXPECT_EQ(s.value(8, 7), "=SUM(A1)");
    // Looks at the raw sheet XML as well, where a formula would appear as an f element.
    EXPECT_FALSE(xlsx::ReadPart(out, "xl/worksheets/sheet1.xml").contains("<f"));
    // 17 records need two blocks of ten: the template's styled cell of row 5 repeats at row 15
    // and no further.
    const std::vector<int> formats = xlsx::ReadCellStyleFormats(out);
    for (int row : {5, 15}) {
        ASSERT_TRUE(s.cells.count({row, 5})) << row;
        // 14 is the built-in date format number of xlsx, carried here by the template's cell E5.
        EXPECT_EQ(formats.at(size_t(s.cells.at({row, 5}).style)), 14) << row;
    }
    // Two blocks cover rows 5 to 24, so a third would begin at row 25.
    EXPECT_FALSE(s.cells.count({25, 5}));
}

TEST(ExcelReport, ViewHeaderTextsAndBlankWorkbookWithoutTemplate)
{
    // The PK item on ROW 2 makes each record two rows high even with BODYCOUNT 1: column a takes
    // rows 4 and 5, column b rows 6 and 7.
    const ReportDefinition def = ReadReportDefinition(writeDefinition(
        "viewdef", "XLSFILE=\"none.xlsx\" BODYTOP=\"4\" BODYCOUNT=\"1\" OUTPUTTYPE=\"0\" TYPE=\"VIEW\"",
        "<HEADER NAME=\"VIEWNAME\" ROW=\"1\" COL=\"1\"/><HEADER NAME=\"DDL\" ROW=\"1\" COL=\"2\"/>"
        "<HEADER NAME=\"CROSS\" ROW=\"2\" COL=\"1\"/><HEADER NAME=\"TABLENAME\" ROW=\"2\" COL=\"2\"/>"
        "<BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"PK\" ROW=\"2\" COL=\"1\"/>"
        "<BODY2 NAME=\"CONSTNAME\" ROW=\"1\" COL=\"3\"/>"));
    DefinitionFacts f;
    f.isTable = false;
    f.name = "vOrders";
    f.ddl = "CREATE VIEW dbo.vOrders\r\nAS\r\nSELECT 1 AS a";
    f.cross = {"dbo.Orders", "\tdbo.Customers", "dbo.Lines"};
    // Column a has a key position and the facts hold an index on purpose, so the empty cells
    // checked below come from the view rule and not from missing data.
    f.columns = {col("a", "int", "", false, 1), col("b", "int", "")};
    f.constraints = {{kIndexKind, "IX", "a"}};
    const QString out = outDir() + "view.xlsx";
    WriteDefinitionReport(def, f, out);

    const xlsx::SheetContent s = firstSheet(out);
    // none.xlsx does not exist, so the report starts from a blank workbook with this sheet name.
    EXPECT_EQ(s.name, "Sheet1");
    EXPECT_EQ(s.value(1, 1), "vOrders");
    EXPECT_EQ(s.value(1, 2), "CREATE VIEW dbo.vOrders\r\nAS\r\nSELECT 1 AS a");
    // The entries are joined by line feeds, and the leading tab of the second becomes an
    // ideographic space.
    EXPECT_EQ(s.value(2, 1), QStringLiteral("dbo.Orders\n\u3000dbo.Customers\ndbo.Lines"));
    EXPECT_EQ(s.value(2, 2), QString());
    // Records of two rows; a view has no key positions and no second body.
    EXPECT_EQ(s.value(4, 1), "a");
    EXPECT_EQ(s.value(5, 1), QString());
    EXPECT_EQ(s.value(6, 1), "b");
    EXPECT_EQ(s.value(4, 3), QString());
}

TEST(ExcelReport, TemplatePathRules)
{
    QDir().mkpath(ReportDefinitionDir());
    // The files stay empty, because only their presence matters to the path choice.
    for (const char* f : {"both.xls", "both.xlsx", "onlyold.xls"}) {
        QFile file(ReportDefinitionDir() + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString dir = ReportDefinitionDir();
    const QString other = outDir() + "elsewhere.xlsx";
    // An .xlsx beside the named .xls wins. With no file found, the definition rule still returns
    // the path it looked for, while the list rule returns an empty string.
    struct Case {
        QString xlsFile, definition, list;
    } cases[] = {
        {"both.xls", dir + "both.xlsx", dir + "both.xlsx"},
        {"onlyold.xls", dir + "onlyold.xls", dir + "onlyold.xls"},
        {"missing.xls", dir + "missing.xls", ""},
        {other, other, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefinitionTemplatePath(c.xlsFile, "/out/report.xlsx"), c.definition) << c.xlsFile.toStdString();
        EXPECT_EQ(ListTemplatePath(c.xlsFile, "/out/report.xlsx", ".xlsx"), c.list) << c.xlsFile.toStdString();
    }
}

TEST(ExcelReport, FailedReportLeavesTheExistingWorkbook)
{
    const ReportDefinition def = ReadReportDefinition(writeDefinition(
        "long", "XLSFILE=\"\" BODYTOP=\"1\" BODYCOUNT=\"1\" TYPE=\"TABLE\"", "<BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"1\"/>"));
    const QString out = outDir() + "keep.xlsx";
    DefinitionFacts f = twelveColumns();
    WriteDefinitionReport(def, f, out);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the second open reads what is at the path by then; a handle kept open could
    // still show the old contents if the file had been replaced.
    file.close();

    // One character over the cell limit, in the last of the twelve columns, so eleven acceptable
    // ones come before it.
    f.columns[11].comment = QString(xlsx::kMaxCellChars + 1, 'x');
    EXPECT_THROW(WriteDefinitionReport(def, f, out), xlsx::LimitError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden files are listed because a leftover temporary name would start with a dot. keep.xlsx
    // itself does not match, as it lacks the dot in front.
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files | QDir::Hidden).filter(".keep.xlsx"), QStringList());
}

TEST(ExcelReport, CalcReadsTheTwelveColumnReport)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const ReportDefinition def = ReadReportDefinition(writeDefinition(
        "calc12", "XLSFILE=\"\" BODYTOP=\"3\" BODYCOUNT=\"5\" TYPE=\"TABLE\"",
        "<HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"1\"/>"
        "<BODY NAME=\"DTYPE\" ROW=\"1\" COL=\"2\"/><BODY NAME=\"LENGTH\" ROW=\"1\" COL=\"3\"/>"
        "<BODY NAME=\"SCALE\" ROW=\"1\" COL=\"4\"/><BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"5\"/>"));
    const QString out = outDir() + "calc12.xlsx";
    const DefinitionFacts f = twelveColumns();
    WriteDefinitionReport(def, f, out);
    const QStringList lines = calcLines(out);
    // Records start on row 3, so the twelve columns are lines[2] to lines[13] and at least 14
    // lines are needed.
    ASSERT_GE(lines.size(), 14);
    // Takes the first field only, as the line may carry separators for the empty cells to its
    // right.
    EXPECT_EQ(lines[0].section(',', 0, 0), "Orders");
    for (int i = 0; i < 12; ++i) {
        const ReportColumn& c = f.columns[i];
        // An empty part still leaves its comma: Amount gives "Amount,decimal,10,2," and Note gives
        // "Note,varchar,50,,=SUM(A1)", which also shows that Calc reads the comment as text.
        const QString expected = c.name + "," + c.type + "," + LengthPart(c.length) + "," + ScalePart(c.length) + ","
                                 + (c.comment.isEmpty() ? QString() : c.comment);
        EXPECT_EQ(lines[2 + i], expected) << i;
    }
}
