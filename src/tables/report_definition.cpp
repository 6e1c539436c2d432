/*
 * Loads and saves report definitions as QVDOC files, lists the items each section may hold and
 * picks the template workbook to open. Reading walks the XLSDEF elements into a ReportDefinition;
 * writing builds the same attributes and child elements from one, with tags stored as keywords.
 * The number rule matters to reading only, as nothing is range-checked on the way out. The
 * functions share no changing state.
 */
#include "tables/report_definition.h"

#include "services/qvdoc.h"
#include "platform/exceptions.h"

#include <QFileInfo>

namespace qv::report {

namespace {

const QString kXlsDef = QStringLiteral("XLSDEF");

// A missing attribute comes back as an empty string, which toInt rejects, so absent and
// non-numeric values raise the same exception. Surrounding blanks are tolerated: " 5 " reads as 5,
// while the message quotes the text untrimmed.
int StrictInt(const QDomElement& e, const QString& name)
{
    bool ok = false;
    const QString text = e.attribute(name);
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' は有効な整数値ではありません。").arg(text));
    return v;
}

// The list order becomes the document order, which reading relies on to restore the list.
void AddItems(QDomDocument& dom, QDomElement& parent, const QString& kind, const QList<ReportItem>& items)
{
    for (const ReportItem& i : items) {
        QDomElement e = dom.createElement(kind);
        e.setAttribute(QStringLiteral("NAME"), ReportTagKeyword(i.tag));
        e.setAttribute(QStringLiteral("ROW"), QString::number(i.row));
        e.setAttribute(QStringLiteral("COL"), QString::number(i.col));
        parent.appendChild(e);
    }
}

} // namespace

// No separator is added here, so ReportDefinitionDir() has to end with one.
QString ReportDefinitionFile(const QString& repName) { return ReportDefinitionDir() + repName + QStringLiteral(".def"); }

ReportDefinition ReadReportDefinition(const QString& path, NumberRule rule)
{
    const QvDocument doc = QvDocument::load(path);
    ReportDefinition def;
    for (QDomElement x = doc.root().firstChildElement(kXlsDef); !x.isNull(); x = x.nextSiblingElement(kXlsDef)) {
        // Starting afresh makes the last XLSDEF win as a whole; otherwise items of earlier ones
        // would pile up in the lists. A document without XLSDEF returns the defaults, bodyTop 1
        // and bodyCount 1, even under Strict.
        def = ReportDefinition();
        def.xlsFile = x.attribute(QStringLiteral("XLSFILE"));
        if (rule == NumberRule::Strict) {
            def.bodyTop = StrictInt(x, QStringLiteral("BODYTOP"));
            def.bodyCount = StrictInt(x, QStringLiteral("BODYCOUNT"));
            // Both numbers are parsed before either range is tested, so a non-numeric BODYTOP is
            // reported ahead of a BODYCOUNT of 0.
            if (def.bodyCount < 1)
                throw Exception(QStringLiteral("BODYCOUNT には 1 以上の値を指定して下さい。"));
            if (def.bodyTop < 1)
                throw Exception(QStringLiteral("BODYTOP には 1 以上の値を指定して下さい。"));
        } else {
            // No range test follows, so callers using Lenient must cope with zero or negative
            // values.
            def.bodyTop = QvDocInt(x, QStringLiteral("BODYTOP"));
            def.bodyCount = QvDocInt(x, QStringLiteral("BODYCOUNT"));
        }
        def.outputType = QvDocInt(x, QStringLiteral("OUTPUTTYPE"));
        def.type = IndexOfReportTag(x.attribute(QStringLiteral("TYPE")), 1);
        for (QDomElement c = x.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const ReportItem item{IndexOfReportTag(c.attribute(QStringLiteral("NAME")), 1), QvDocInt(c, QStringLiteral("ROW")),
                                  QvDocInt(c, QStringLiteral("COL"))};
            // Children with other tag names are skipped. The three kinds may be interleaved,
            // because each list keeps its own order.
            if (c.tagName() == QLatin1String("HEADER"))
                def.header << item;
            else if (c.tagName() == QLatin1String("BODY"))
                def.body << item;
            else if (c.tagName() == QLatin1String("BODY2"))
                def.body2 << item;
        }
    }
    return def;
}

namespace {

QvDocument BuildDocument(const ReportDefinition& def)
{
    QvDocument doc = QvDocument::create(kXlsDef);
    // This is a handle on the node inside doc, so what is set through x ends up in the returned
    // document.
    QDomElement x = doc.element(kXlsDef);
    x.setAttribute(QStringLiteral("XLSFILE"), def.xlsFile);
    x.setAttribute(QStringLiteral("BODYTOP"), QString::number(def.bodyTop));
    x.setAttribute(QStringLiteral("BODYCOUNT"), QString::number(def.bodyCount));
    x.setAttribute(QStringLiteral("OUTPUTTYPE"), QString::number(def.outputType));
    x.setAttribute(QStringLiteral("TYPE"), ReportTagKeyword(def.type));
    AddItems(doc.dom(), x, QStringLiteral("HEADER"), def.header);
    AddItems(doc.dom(), x, QStringLiteral("BODY"), def.body);
    AddItems(doc.dom(), x, QStringLiteral("BODY2"), def.body2);
    return doc;
}

} // namespace

void WriteReportDefinition(const QString& dir, const QString& name, const ReportDefinition& def)
{
    // The caller's dir must end with a separator, since the name is joined directly to it.
    BuildDocument(def).save(dir + name + QStringLiteral(".def"));
}

QList<int> OfferedReportTypes() { return {rtObject, rtTable, rtView}; }

QList<int> ReportItemSet(int type, ReportSection section)
{
    static const QList<int> detail{rtSeq,      rtComment,     rtColumnName,    rtDataType, rtDataLength,
                                   rtDataScale, rtNotNull,    rtDefaultValue, rtIsPrimaryKey, rtDataMask};
    switch (type) {
    case rtObject:
        if (section == ReportSection::Header)
            return {rtObjectType, rtSchema, rtDatabase};
        if (section == ReportSection::Body)
            return {rtSeq, rtObjectName, rtSchema, rtCreateDate, rtUpdateDate, rtComment};
        return {};
    case rtTable:
        if (section == ReportSection::Header)
            return {rtSchema, rtDatabase, rtComment, rtTableName, rtTableSpace, rtCross, rtCoverCross};
        if (section == ReportSection::Body)
            return detail;
        // Only Body2 is left here, and a table is the one type with items for it.
        return {rtSeq, rtConstName, rtConstValue};
    case rtView:
        if (section == ReportSection::Header)
            return {rtSchema, rtDatabase, rtComment, rtCross, rtCoverCross, rtViewName, rtDDL};
        if (section == ReportSection::Body)
            return detail;
        return {};
    default:
        return {};
    }
}

QString ResolveReportTemplate(const QString& xlsFile, const QString& excelExt)
{
    // Either slash counts as a folder, so "sub/a.xls" is taken as given and not looked up below
    // the definition folder.
    const bool hasFolder = xlsFile.contains(QLatin1Char('/')) || xlsFile.contains(QLatin1Char('\\'));
    const QString path = hasFolder ? xlsFile : ReportDefinitionDir() + xlsFile;
    const QFileInfo fi(path);
    // suffix() leaves out the dot and covers only the part after the last one, so "a.b.xls" gives
    // ".xls".
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QString wanted = excelExt.toLower();
    if (wanted.isEmpty() || ext.toLower() == wanted)
        return path;
    // For "a.xlsx" and ".xls" this drops 5 characters and tries "a.xls". A name without an
    // extension loses nothing, so "a" also becomes "a.xls".
    const qsizetype cut = path.size() - ext.size();
    const QString other = path.left(cut) + wanted;
    return QFileInfo(other).isFile() ? other : path;
}

} // namespace qv::report
