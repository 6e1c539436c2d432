#include <gtest/gtest.h>

#include "controls/export/csv_export.h"
#include "support/test_env.h"
#include "controls/export/export_data_helper.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

using namespace qv;
using namespace qv::exporting;
using qvtest::ExportData;

namespace {

QString writeCsv(ExportData& ds, const QString& name, CsvOptions o, const QStringList& headings,
                 const StopCheck& stop = {}, ExportOutcome* outcome = nullptr)
{
    const QString path = qvtest::exportFile(name);
    const ExportOutcome r = ExportCsv(ds, path, o, headings, stop);
    if (outcome)
        *outcome = r;
    return path;
}

} // namespace

TEST(CsvExport, EncodingsMarksAndBytes)
{
    ExportData ds({"a nvarchar(10)"});
    ds.Add({QStringLiteral("表")});
    ds.Open();
    struct Case {
        int encoding;
        QByteArray bytes;
    };
    const Case cases[] = {
        {0, QByteArray("\"a\"\r\n\"\x95\x5C\"\r\n")},                          // CP932, no mark
        {2, QByteArray("\"a\"\r\n\"\xE8\xA1\xA8\"\r\n")},                       // UTF-8, no mark
        {3, QByteArray("\xFF\xFE\"\0a\0\"\0\r\0\n\0\"\0\x68\x88\"\0\r\0\n\0", 22)}, // UTF-16 LE
        {4, QByteArray("\xFE\xFF\0\"\0a\0\"\0\r\0\n\0\"\x88\x68\0\"\0\r\0\n", 22)}, // UTF-16 BE
    };
    for (const Case& c : cases) {
        CsvOptions o;
        o.encoding = c.encoding;
        const QString path = writeCsv(ds, QStringLiteral("enc%1.csv").arg(c.encoding), o, {"a"});
        EXPECT_EQ(qvtest::fileBytes(path).toHex(' '), c.bytes.toHex(' ')) << c.encoding;
    }
    // UTF-7: no mark, and the bytes read back as the same text.
    CsvOptions o;
    o.encoding = 1;
    const QByteArray utf7 = qvtest::fileBytes(writeCsv(ds, "enc1.csv", o, {"a"}));
    EXPECT_TRUE(utf7.startsWith('"') || utf7.startsWith('+'));
    EXPECT_EQ(TextEncoding::get(TextEncoding::Utf7).decode(utf7), QStringLiteral("\"a\"\r\n\"表\"\r\n"));
}

TEST(CsvExport, QuotingModesAndLineEnds)
{
    ExportData ds({"s nvarchar(20)", "n int", "g uniqueidentifier", "b varbinary(10)"});
    ds.Add({QStringLiteral("a\u3000b"), 5, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QByteArray("\x01\x02")});
    ds.Add({QStringLiteral("x,y"), 6, QVariant(), QVariant()});
    ds.Add({QStringLiteral("a\"b"), QVariant(), QVariant(), QVariant()});
    ds.Add({QStringLiteral("l1\r\nl2"), 7, QVariant(), QVariant()});
    ds.Add({QStringLiteral("plain9"), 8, QVariant(), QVariant()});
    ds.Add({QStringLiteral("tab\there"), 9, QVariant(), QVariant()});
    ds.Open();
    struct Case {
        int quotation;
        int lineBreak;
        const char* text;
    };
    const Case cases[] = {
        {2, 1,
         "\"s\",\"n\",\"g\",\"b\"\n"
         "\"a\xE3\x80\x80" "b\",5,6F9619FF-8B86-D011-B42D-00C04FC964FF,\n"
         "\"x,y\",6,,\n"
         "\"a\"\"b\",,,\n"
         "\"l1\r\nl2\",7,,\n"
         "plain9,8,,\n"
         "\"tab\there\",9,,\n"},
        {1, 0,
         "\"s\",\"n\",\"g\",\"b\"\r\n"
         "\"a\xE3\x80\x80" "b\",5,\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\r\n"
         "\"x,y\",6,\"\",\r\n"
         "\"a\"\"b\",,\"\",\r\n"
         "\"l1\r\nl2\",7,\"\",\r\n"
         "\"plain9\",8,\"\",\r\n"
         "\"tab\there\",9,\"\",\r\n"},
        {0, 0,
         "\"a\xE3\x80\x80" "b\",\"5\",\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"\"\r\n"
         "\"x,y\",\"6\",\"\",\"\"\r\n"
         "\"a\"\"b\",\"\",\"\",\"\"\r\n"
         "\"l1\r\nl2\",\"7\",\"\",\"\"\r\n"
         "\"plain9\",\"8\",\"\",\"\"\r\n"
         "\"tab\there\",\"9\",\"\",\"\"\r\n"},
    };
    for (const Case& c : cases) {
        CsvOptions o;
        o.quotation = c.quotation;
        o.lineBreak = c.lineBreak;
        const QStringList headings = c.quotation == 0 ? QStringList() : QStringList({"s", "n", "g", "b"});
        const QString path = writeCsv(ds, QStringLiteral("q%1.csv").arg(c.quotation), o, headings);
        EXPECT_EQ(QString::fromUtf8(qvtest::fileBytes(path)), QString::fromUtf8(c.text)) << c.quotation;
    }
}

TEST(CsvExport, HeadingsByCommentAreLookedUpByFieldName)
{
    ExportData ds({"a int", "b int"});
    ds.Open();
    ds.Fields()[0]->SetVisible(false);
    const QStringList h = FieldHeadings(VisibleFields(ds), tmComment, {{"b", QStringLiteral("列B")}, {"a", "A!"}});
    EXPECT_EQ(h, QStringList({QStringLiteral("列B")}));
    EXPECT_EQ(FieldHeadings(VisibleFields(ds), tmComment, {}), QStringList({"b"}));
    EXPECT_TRUE(FieldHeadings(VisibleFields(ds), tmNone).isEmpty());
}

TEST(CsvExport, PythonCsvReaderReadsTheSameValues)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    ExportData ds({"s nvarchar(40)", "n decimal(10,2)", "d datetime2(7)"});
    const QList<QVariantList> rows = {
        {QStringLiteral("a\"b"), QStringLiteral("1.50"), QStringLiteral("2024-01-02 03:04:05.1234567")},
        {QStringLiteral("line1\r\nline2\nline3"), QVariant(), QVariant()},
        {QStringLiteral(" lead, comma \u3000全角"), QStringLiteral("-3.00"), QStringLiteral("1999-12-31 23:59:59.0000000")},
        {QString(""), QStringLiteral("0.00"), QVariant()},
    };
    for (const QVariantList& r : rows)
        ds.Add(r);
    ds.Open();
    for (int quotation : {0, 1, 2}) {
        for (int lineBreak : {0, 1}) {
            CsvOptions o;
            o.quotation = quotation;
            o.lineBreak = lineBreak;
            const QString path = writeCsv(ds, QStringLiteral("py%1%2.csv").arg(quotation).arg(lineBreak), o, {"s", "n", "d"});
            QProcess p;
            p.start(python, {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n",
                             path});
            ASSERT_TRUE(p.waitForFinished(qvtest::kHangCapMs));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            const QJsonArray got = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
            ASSERT_EQ(got.size(), rows.size() + 1);
            EXPECT_EQ(got[0].toArray().toVariantList(), QVariantList({"s", "n", "d"}));
            ds.First();
            for (int r = 0; r < rows.size(); ++r, ds.Next()) {
                const QJsonArray line = got[r + 1].toArray();
                ASSERT_EQ(line.size(), 3);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(line[c].toString(), ds.Fields()[c]->AsString()) << quotation << lineBreak << r << c;
            }
        }
    }
}

TEST(CsvExport, StopAfterAThousandRecordsLeavesAValidFile)
{
    ExportData ds({"n int", "s varchar(10)"});
    for (int i = 1; i <= 5000; ++i)
        ds.Add({i, QStringLiteral("v%1").arg(i)});
    ds.Open();
    int polled = 0;
    ExportOutcome r;
    CsvOptions o;
    o.quotation = 2;
    const QString path = writeCsv(ds, "stop.csv", o, {"n", "s"}, [&] { return ++polled > 1000; }, &r);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.records, 1000);
    EXPECT_EQ(r.total, 5000);
    const QList<QByteArray> lines = qvtest::fileBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 1002); // heading, 1000 records, nothing after the last line end
    EXPECT_EQ(lines[1000], "1000,v1000\r");
    EXPECT_TRUE(lines[1001].isEmpty());
}

TEST(CsvExport, LargeExportIsWrittenInBlocks)
{
    // More records than one block: every record arrives once, in order.
    ExportData ds({"n int"});
    const int count = 65536 * 2 + 7;
    for (int i = 0; i < count; ++i)
        ds.Add({i});
    ds.Open();
    CsvOptions o;
    o.lineBreak = 1;
    o.quotation = 2;
    const QString path = writeCsv(ds, "big.csv", o, {});
    const QList<QByteArray> lines = qvtest::fileBytes(path).split('\n');
    ASSERT_EQ(lines.size(), count + 1);
    for (int i : {0, 65535, 65536, 65537, count - 1})
        EXPECT_EQ(lines[i].toInt(), i);
}

TEST(CsvExport, UnwritableFileReportsTheSaveFailure)
{
    ExportData ds({"n int"});
    ds.Add({1});
    ds.Open();
    const QString path = qvtest::exportFile("missing-folder/x.csv");
    try {
        ExportCsv(ds, path, CsvOptions(), {});
        FAIL() << "no failure reported";
    } catch (const qv::Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("x.csv の保存に失敗しました。"))) << e.what();
    }
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(CsvExport, QuoteRuleCharacters)
{
    CsvQuoteRule rule;
    for (const QString& s : {QStringLiteral(","), QStringLiteral("\""), QStringLiteral(" "), QStringLiteral("\t"),
                             QStringLiteral("\u3000"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("a\x0B")})
        EXPECT_TRUE(rule.needsQuotes(s)) << s.toStdString();
    for (const QString& s : {QString(), QStringLiteral("abc123"), QStringLiteral("全角"), QStringLiteral("a;b'c")})
        EXPECT_FALSE(rule.needsQuotes(s)) << s.toStdString();
    // Every UTF-16 unit: exactly the class's characters call for quotes, wherever they stand.
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const bool expected = u == 0x2C || u == 0x22 || u == 0x20 || (u >= 0x09 && u <= 0x0D) || u == 0x3000;
        const QChar c{char16_t(u)};
        ASSERT_EQ(rule.needsQuotes(QString(c)), expected) << u;
        ASSERT_EQ(rule.needsQuotes(QStringLiteral("ab") + c + QStringLiteral("cd")), expected) << u;
    }
    // A lone high surrogate does not hide the comma after it.
    EXPECT_TRUE(rule.needsQuotes(QString(QChar(char16_t(0xD800))) + QStringLiteral(",")));
}

TEST(CsvExport, ValuesAreWrittenWithoutAStringEachAndReadAsTheirFieldTexts)
{
    // Every kind of column, NULLs among them: the file holds each value's field text (enclosed
    // as the mode says), and the export makes no string per value to get there.
    ExportData ds({"i int", "big bigint", "s nvarchar(20)", "a varchar(20)", "d decimal(10,2)", "m money", "f float",
                   "r real", "t datetime2(7)", "dt datetime", "day date", "tm time(3)", "x bit",
                   "g uniqueidentifier", "b varbinary(4)"});
    const QList<QVariantList> rows = {
        {1, -9000000000LL, QStringLiteral("表 \"q\""), QStringLiteral("a,b"), QStringLiteral("-0.05"), QStringLiteral("12.3400"),
         0.1, 2.5, QStringLiteral("2024-01-02 03:04:05.1234567"), QStringLiteral("1999-12-31 23:59:59.997"),
         QStringLiteral("0001-01-01"), QStringLiteral("12:00:00.5"), true, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
         QByteArray("\x01\xFF", 2)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {-7, 0, QString(""), QStringLiteral("plain"), QStringLiteral("100"), QStringLiteral("-1"), 1e300, -1e-7,
         QStringLiteral("9999-12-31 23:59:59.9999999"), QStringLiteral("2020-02-29 00:00:00"), QStringLiteral("2020-02-29"),
         QStringLiteral("23:59:59.999"), false, QVariant(), QByteArray()},
        {INT_MAX, qlonglong(INT64_MIN), QStringLiteral("\"\""), QStringLiteral(" lead"), QStringLiteral("0.01"), QStringLiteral("922337203685477.5807"),
         -0.0, 3.4e38, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    for (const QVariantList& r : rows)
        ds.Add(r);
    ds.Open();
    // The file of each mode as a reader expects it: 0 encloses every value, 1 the values of the
    // character columns (the uniqueidentifier's too), 2 the values that hold a comma, a quote or
    // a blank. A NULL and a binary value are empty; each value reads as the grid shows it.
    const QString files[] = {
        QString::fromUtf8(
            "\"1\",\"-9000000000\",\"表 \"\"q\"\"\",\"a,b\",\"-0.05\",\"12.34\",\"0.1\",\"2.5\",\"2024-01-02 03:04:05.1234567\","
            "\"1999-12-31 23:59:59.997\",\"0001-01-01\",\"12:00:00.500\",\"True\",\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"\"\n"
            "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
            "\"-7\",\"0\",\"\",\"plain\",\"100\",\"-1\",\"1e+300\",\"-1e-07\",\"9999-12-31 23:59:59.9999999\","
            "\"2020-02-29 00:00:00.000\",\"2020-02-29\",\"23:59:59.999\",\"False\",\"\",\"\"\n"
            "\"2147483647\",\"-9223372036854775808\",\"\"\"\"\"\",\" lead\",\"0.01\",\"922337203685477.5807\",\"0\",\"3.4e+38\","
            "\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"),
        QString::fromUtf8(
            "1,-9000000000,\"表 \"\"q\"\"\",\"a,b\",-0.05,12.34,0.1,2.5,2024-01-02 03:04:05.1234567,1999-12-31 23:59:59.997,"
            "0001-01-01,12:00:00.500,True,\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
            ",,\"\",\"\",,,,,,,,,,\"\",\n"
            "-7,0,\"\",\"plain\",100,-1,1e+300,-1e-07,9999-12-31 23:59:59.9999999,2020-02-29 00:00:00.000,2020-02-29,"
            "23:59:59.999,False,\"\",\n"
            "2147483647,-9223372036854775808,\"\"\"\"\"\",\" lead\",0.01,922337203685477.5807,0,3.4e+38,,,,,,\"\",\n"),
        QString::fromUtf8(
            "1,-9000000000,\"表 \"\"q\"\"\",\"a,b\",-0.05,12.34,0.1,2.5,\"2024-01-02 03:04:05.1234567\",\"1999-12-31 23:59:59.997\","
            "0001-01-01,12:00:00.500,True,6F9619FF-8B86-D011-B42D-00C04FC964FF,\n"
            ",,,,,,,,,,,,,,\n"
            "-7,0,,plain,100,-1,1e+300,-1e-07,\"9999-12-31 23:59:59.9999999\",\"2020-02-29 00:00:00.000\",2020-02-29,"
            "23:59:59.999,False,,\n"
            "2147483647,-9223372036854775808,\"\"\"\"\"\",\" lead\",0.01,922337203685477.5807,0,3.4e+38,,,,,,,\n"),
    };
    const QList<db::Field*> fields = VisibleFields(ds);
    for (int quotation : {0, 1, 2}) {
        CsvOptions o;
        o.quotation = quotation;
        o.lineBreak = 1;
        const qint64 made = ds.FieldTextsMade();
        const QString path = writeCsv(ds, QStringLiteral("kinds%1.csv").arg(quotation), o, {});
        EXPECT_EQ(ds.FieldTextsMade() - made, 0) << "strings made for " << rows.size() * fields.size() << " values";
        EXPECT_EQ(QString::fromUtf8(qvtest::fileBytes(path)), files[quotation]) << quotation;
    }
    // Enclosing in place: quotes doubled, what stands before untouched.
    const struct {
        QString tail, enclosed;
    } tails[] = {
        {QString(), QStringLiteral("x,\"\"")},
        {QStringLiteral("\""), QStringLiteral("x,\"\"\"\"")},
        {QStringLiteral("a\"\"b\""), QStringLiteral("x,\"a\"\"\"\"b\"\"\"")},
        {QStringLiteral("表"), QStringLiteral("x,\"表\"")},
    };
    for (const auto& t : tails) {
        QString s = QStringLiteral("x,");
        s += t.tail;
        EncloseCsvTail(s, 2);
        EXPECT_EQ(s, t.enclosed) << t.tail.toStdString();
    }
}

// A character the code page cannot hold stops the export before the file is made, naming its
// row and column, in the first block or a later one, or in a heading; the data set stays on the
// record the user was on. Answered, the file is written in UTF-8 with its mark, or with "?".
TEST(CsvExport, ACharacterTheCodePageCannotHoldStopsBeforeTheFileIsMade)
{
    ExportData ds({"n int", "name nvarchar(20)"});
    const int count = 65536 + 10;
    const int late = 65536 + 3; // a record of the second block
    for (int i = 0; i < count; ++i)
        ds.Add({i, i == late ? QString::fromUtf8("右😀") : QStringLiteral("ok")});
    ds.Open();
    ds.MoveBy(5);
    struct Case {
        const char* what;
        QStringList headings;
        QString where;
    };
    const Case cases[] = {
        {"a record of the second block", {"n", "name"}, QStringLiteral("%1 行目の name 列").arg(late + 1)},
        {"a heading", {"n", QString::fromUtf8("名前🙂")}, QStringLiteral("見出しの name 列")},
    };
    CsvOptions o;
    o.encoding = 0; // SHIFT-JIS
    o.lineBreak = 1;
    o.quotation = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = qvtest::exportFile("unheld.csv");
        QFile::remove(path);
        try {
            ExportCsv(ds, path, o, c.headings);
            ADD_FAILURE() << "no question";
        } catch (const UnheldText& e) {
            EXPECT_EQ(e.character.where, c.where);
            EXPECT_EQ(e.character.character, c.where.startsWith(QStringLiteral("見出し")) ? QString::fromUtf8("🙂") : QString::fromUtf8("😀"));
            EXPECT_EQ(e.encoding->kind(), TextEncoding::Ansi);
        }
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({"unheld*"}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(ds.RecNo(), 6);
        EXPECT_FALSE(ds.ControlsDisabled());
    }
    o.unheld = UnheldMode::Replace;
    QList<QByteArray> lines = qvtest::fileBytes(writeCsv(ds, "replaced.csv", o, {"n", "name"})).split('\n');
    ASSERT_EQ(lines.size(), count + 2);
    EXPECT_EQ(lines[late + 1], QByteArray::number(late) + ",\x89\x45?");
    o.unheld = UnheldMode::Utf8;
    const QByteArray utf8 = qvtest::fileBytes(writeCsv(ds, "utf8.csv", o, {"n", "name"}));
    EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF\"n\",\"name\"\n0,ok\n")) << utf8.left(40).toStdString();
    lines = utf8.split('\n');
    EXPECT_EQ(lines[late + 1], QByteArray::number(late) + "," + QString::fromUtf8("右😀").toUtf8());
}
