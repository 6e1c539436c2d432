// Report definition documents without a window: writing and reading back, the version rule,
// the item sets of the definition types and where the template workbook is taken from.
#include "tables/report_definition.h"

#include "services/qvdoc.h"
#include "support/result_print.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::report;

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

ReportDefinition Sample()
{
    ReportDefinition d;
    d.xlsFile = "/forms/table.xls";
    d.bodyTop = 5;
    d.bodyCount = 10;
    d.outputType = 1;
    d.type = rtTable;
    d.header = {{rtTableName, 1, 2}, {rtTableSpace, 2, 2}};
    d.body = {{rtSeq, 1, 1}, {rtColumnName, 1, 2}, {rtDataType, 2, 2}};
    d.body2 = {{rtConstName, 1, 2}};
    return d;
}

} // namespace

TEST(ReportDefinitionDocument, WrittenAndReadBackInOrder)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/xlsdef/"; // created by the writer
    WriteReportDefinition(dir, "T1", Sample());
    EXPECT_EQ(ReadReportDefinition(dir + "T1.def", NumberRule::Lenient), Sample());

    QFile f(dir + "T1.def");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument dom;
    ASSERT_TRUE(bool(dom.setContent(f.readAll())));
    const QDomElement root = dom.documentElement();
    EXPECT_EQ(root.tagName(), "QVDOC");
    EXPECT_EQ(root.attribute("QVDOC-VERSION"), "2");
    const QDomElement x = root.firstChildElement();
    EXPECT_EQ(x.tagName(), "XLSDEF");
    EXPECT_EQ(x.attribute("TYPE"), "TABLE");
    EXPECT_EQ(x.attribute("BODYTOP"), "5");
    EXPECT_EQ(x.attribute("BODYCOUNT"), "10");
    EXPECT_EQ(x.attribute("OUTPUTTYPE"), "1");
    QStringList items;
    for (QDomElement c = x.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        items << c.tagName() + ":" + c.attribute("NAME") + ":" + c.attribute("ROW") + ":" + c.attribute("COL");
    EXPECT_EQ(items, QStringList({"HEADER:TABLENAME:1:2", "HEADER:STORAGE:2:2", "BODY:SEQ:1:1", "BODY:COLUMNNAME:1:2",
                                  "BODY:DTYPE:2:2", "BODY2:CONSTNAME:1:2"}));
}

TEST(ReportDefinitionDocument, VersionAndRootRule)
{
    QTemporaryDir tmp;
    struct Case {
        const char* root;
        const char* version; // nullptr: no attribute
        bool accepted;
    };
    const Case cases[] = {{"QVDOC", "2", true},     {"QVDOC", "1.5", true}, {"QVDOC", "2.1", false},
                          {"QVDOC", "abc", false},  {"QVDOC", nullptr, false}, {"QvDoc", "2", false}};
    for (const Case& c : cases) {
        const QString v = c.version ? QString(" QVDOC-VERSION=\"%1\"").arg(c.version) : QString();
        const QString path = tmp.path() + "/v.def";
        WriteFile(path, QString("<%1%2><XLSDEF TYPE=\"VIEW\" BODYTOP=\"3\"/></%1>").arg(c.root, v).toUtf8());
        SCOPED_TRACE(QString("%1 %2").arg(c.root, c.version ? c.version : "-").toStdString());
        if (c.accepted) {
            const ReportDefinition d = ReadReportDefinition(path, NumberRule::Lenient);
            EXPECT_EQ(d.type, rtView);
            EXPECT_EQ(d.bodyTop, 3);
            EXPECT_EQ(d.bodyCount, 0); // missing reads as 0
        } else {
            EXPECT_THROW(ReadReportDefinition(path, NumberRule::Lenient), EQvDocVersion);
        }
    }
    WriteFile(tmp.path() + "/bad.def", "<QVDOC QVDOC-VERSION=\"2\"><XLSDEF");
    EXPECT_THROW(ReadReportDefinition(tmp.path() + "/bad.def", NumberRule::Lenient), EQvDocFormat);
}

TEST(ReportDefinitionDocument, UnknownKeywordsReadAsTheObjectList)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/u.def";
    WriteFile(path, "<QVDOC QVDOC-VERSION=\"2\"><XLSDEF TYPE=\"INDEX\"><HEADER NAME=\"NOSUCH\" ROW=\"1\" COL=\"x\"/>"
                    "<OTHER NAME=\"SEQ\"/><BODY NAME=\"table\" ROW=\"2\" COL=\"3\"/></XLSDEF></QVDOC>");
    const ReportDefinition d = ReadReportDefinition(path, NumberRule::Lenient);
    EXPECT_EQ(d.type, rtIndex);
    EXPECT_EQ(d.header, QList<ReportItem>({{rtObject, 1, 0}}));
    EXPECT_EQ(d.body, QList<ReportItem>({{rtObject, 2, 3}})); // keywords are case-sensitive
    EXPECT_TRUE(d.body2.isEmpty());
    EXPECT_EQ(IndexOfReportTag("STORAGE", 1), 14);
    EXPECT_EQ(IndexOfReportTag("STORAGETYPE", 1), 13);
}

TEST(ReportDefinitionDocument, ItemSetsOfTheOfferedTypes)
{
    EXPECT_EQ(OfferedReportTypes(), QList<int>({rtObject, rtTable, rtView}));
    EXPECT_EQ(ReportItemSet(rtObject, ReportSection::Header), QList<int>({4, 7, 8}));
    EXPECT_EQ(ReportItemSet(rtObject, ReportSection::Body), QList<int>({5, 6, 7, 9, 10, 11}));
    EXPECT_TRUE(ReportItemSet(rtObject, ReportSection::Body2).isEmpty());
    EXPECT_EQ(ReportItemSet(rtTable, ReportSection::Header), QList<int>({7, 8, 11, 12, 14, 30, 31}));
    EXPECT_EQ(ReportItemSet(rtTable, ReportSection::Body), QList<int>({5, 11, 36, 37, 38, 39, 40, 41, 42, 45}));
    EXPECT_EQ(ReportItemSet(rtTable, ReportSection::Body2), QList<int>({5, 43, 44}));
    EXPECT_EQ(ReportItemSet(rtView, ReportSection::Header), QList<int>({7, 8, 11, 30, 31, 32, 33}));
    EXPECT_EQ(ReportItemSet(rtView, ReportSection::Body), ReportItemSet(rtTable, ReportSection::Body));
    EXPECT_TRUE(ReportItemSet(rtView, ReportSection::Body2).isEmpty());
    EXPECT_TRUE(ReportItemSet(rtIndex, ReportSection::Header).isEmpty());
}

TEST(ReportDefinitionDocument, TemplateFollowsTheExcelExtension)
{
    const QString dir = ReportDefinitionDir();
    QDir().mkpath(dir);
    QFile::remove(dir + "form.xls");
    EXPECT_EQ(ResolveReportTemplate("form.xlsx", ".xls"), dir + "form.xlsx");
    WriteFile(dir + "form.xls", "x");
    EXPECT_EQ(ResolveReportTemplate("form.xlsx", ".xls"), dir + "form.xls");
    EXPECT_EQ(ResolveReportTemplate("form.xlsx", ".XLS"), dir + "form.xls");
    EXPECT_EQ(ResolveReportTemplate("form.xls", ".xls"), dir + "form.xls");
    EXPECT_EQ(ResolveReportTemplate("C:\\forms\\a.xls", ".xlsx"), "C:\\forms\\a.xls");
    EXPECT_EQ(ResolveReportTemplate("/nowhere/a.xls", ".xlsx"), "/nowhere/a.xls");
    QFile::remove(dir + "form.xls");
}
