#pragma once
// Report definitions (xlsdef/<name>.def): the "QVDOC" document that names a template workbook
// and places report items in its cells. Read by the report runs and the report menu, written
// only by the report definition editor. The report-tag table itself lives with the QVDOC layer
// (services/qvdoc.h: ReportTagCaption, ReportTagKeyword, IndexOfReportTag).
#include <QByteArray>
#include <QList>
#include <QString>

namespace qv::report {

// Positions in the report-tag table.
enum ReportTag {
    rtObject = 0, rtTable = 1, rtView = 2, rtIndex = 3, rtObjectType = 4, rtSeq = 5, rtObjectName = 6,
    rtSchema = 7, rtDatabase = 8, rtCreateDate = 9, rtUpdateDate = 10, rtComment = 11, rtTableName = 12,
    rtTableSpace = 14, rtCross = 30, rtCoverCross = 31, rtViewName = 32, rtDDL = 33, rtColumnName = 36,
    rtDataType = 37, rtDataLength = 38, rtDataScale = 39, rtNotNull = 40, rtDefaultValue = 41,
    rtIsPrimaryKey = 42, rtConstName = 43, rtConstValue = 44, rtDataMask = 45
};

struct ReportItem {
    int tag = 0;
    int row = 0;
    int col = 0;
    bool operator==(const ReportItem&) const = default;
};

struct ReportDefinition {
    QString xlsFile;
    int bodyTop = 1;
    int bodyCount = 1;
    int outputType = 0;
    int type = 0; // report tag of TYPE
    QList<ReportItem> header, body, body2;
    bool operator==(const ReportDefinition&) const = default;
};

// How BODYTOP and BODYCOUNT are read: the definition windows refuse a missing or non-numeric
// value (and a BODYCOUNT below 1); the object-list run and the editor read them as 0.
enum class NumberRule { Strict, Lenient };

// The file of a report: data folder + "xlsdef/" + name + ".def".
QString ReportDefinitionFile(const QString& repName);
// Reads a definition. Raises EQvDocFormat (not well-formed), EQvDocVersion (root or version
// refused) and, with NumberRule::Strict, qv::Exception for a bad BODYTOP or BODYCOUNT.
// Unknown NAME or TYPE keywords read as rtObject.
ReportDefinition ReadReportDefinition(const QString& path, NumberRule rule = NumberRule::Strict);

// Writes the definition as dir + name + ".def" (the folder is created), replacing the file:
// root "QVDOC" version 2, one "XLSDEF" with XLSFILE, BODYTOP, BODYCOUNT, OUTPUTTYPE and TYPE,
// then the HEADER, BODY and BODY2 items in order.
// Raises qv::Exception on failure.
void WriteReportDefinition(const QString& dir, const QString& name, const ReportDefinition& def);

// The definition types the editor offers, in table order: rtObject, rtTable, rtView.
QList<int> OfferedReportTypes();
enum class ReportSection { Header, Body, Body2 };
// The items a section of a definition type may hold, in table order; none for a type that is
// not offered.
QList<int> ReportItemSet(int type, ReportSection section);

// The template workbook of XLSFILE as the editor and the object report run take it: a bare
// name lies in "xlsdef/" of the data folder; a file of the same path with the Excel extension
// (excelExt, e.g. ".xls") wins when its own extension differs and that file exists.
QString ResolveReportTemplate(const QString& xlsFile, const QString& excelExt);

} // namespace qv::report
