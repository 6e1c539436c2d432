/*
 * Translates between object type codes, their upper-case keyword names and the short type codes
 * the catalog gives. Catalog codes go through UpperCode first, which normalises them in a two-unit
 * stack buffer; text it refuses is upper-cased and trimmed as a string, and both routes end in the
 * same lookup. No function reports an error: an unmatched input gives ObjType::None, an empty
 * string or an empty list. The only state kept between calls is two constant hash tables, each
 * built on the first call of its function.
 */
#include "services/object_types.h"

#include <QHash>

namespace qv {

// Several codes share one name, for example Schema, OwnSchema and OtherSchema all give "SCHEMA",
// so the name alone cannot tell the variants apart again.
QString GetObjectTypeName(TObjectTypeCode code)
{
    switch (code) {
    case ObjType::Database:
    case ObjType::OwnDatabase:
    case ObjType::OfflineDatabase: return QStringLiteral("DATABASE");
    case ObjType::User:
    case ObjType::OwnUser: return QStringLiteral("USER");
    case ObjType::Schema:
    case ObjType::OwnSchema:
    case ObjType::OtherSchema: return QStringLiteral("SCHEMA");
    case ObjType::Table: return QStringLiteral("TABLE");
    case ObjType::Index: return QStringLiteral("INDEX");
    case ObjType::View: return QStringLiteral("VIEW");
    case ObjType::Procedure: return QStringLiteral("PROCEDURE");
    case ObjType::Function: return QStringLiteral("FUNCTION");
    case ObjType::Trigger: return QStringLiteral("TRIGGER");
    case ObjType::Sequence: return QStringLiteral("SEQUENCE");
    case ObjType::Synonym: return QStringLiteral("SYNONYM");
    case ObjType::Constraint: return QStringLiteral("CONSTRAINT");
    case ObjType::Role: return QStringLiteral("ROLE");
    case ObjType::FileGroup: return QStringLiteral("FILEGROUP");
    case ObjType::File: return QStringLiteral("FILE");
    case ObjType::TablePartition: return QStringLiteral("TABLE PARTITION");
    case ObjType::IndexPartition: return QStringLiteral("INDEX PARTITION");
    case ObjType::Job: return QStringLiteral("JOB");
    case ObjType::Schedule: return QStringLiteral("SCHEDULE");
    case ObjType::OwnLogin:
    case ObjType::Login: return QStringLiteral("LOGIN");
    default: return {};
    }
}

namespace {
// A type code as the catalog gives it ("U ", "pk") trimmed and upper-cased into `units`, for a
// code of one or two ASCII letters (the catalog's codes are): a listing reads one per row, and
// this makes no string for it. False for any other text (the caller trims and upper-cases it
// as a string).
bool UpperCode(const QString& xtype, char16_t (&units)[2], qsizetype& size)
{
    // The view points into xtype and copies nothing. Trimming comes before the length test, so "U
    // " counts as one unit.
    const QStringView x = QStringView(xtype).trimmed();
    // The limit of two also keeps the writes to units[i] below inside the array.
    if (x.isEmpty() || x.size() > 2)
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const char16_t c = x.at(i).unicode();
        // Only a to z is shifted: 'p' (0x70) - 0x61 + 0x41 gives 0x50, 'P'.
        if (c >= u'a' && c <= u'z')
            units[i] = static_cast<char16_t>(c - u'a' + u'A');
        else if (c >= u'A' && c <= u'Z')
            units[i] = c;
        else
            return false;
    }
    // Set only on success; after a false return units may be partly filled and must not be read.
    size = x.size();
    return true;
}
} // namespace

// Case is ignored but spaces are not trimmed: "table" gives Table, " table" gives None.
TObjectTypeCode GetObjectTypeCode(const QString& keyword)
{
    static const QHash<QString, TObjectTypeCode> codes = {
        {QStringLiteral("DATABASE"), ObjType::Database},
        {QStringLiteral("USER"), ObjType::User},
        {QStringLiteral("SCHEMA"), ObjType::Schema},
        {QStringLiteral("TABLE"), ObjType::Table},
        {QStringLiteral("INDEX"), ObjType::Index},
        {QStringLiteral("VIEW"), ObjType::View},
        {QStringLiteral("PROCEDURE"), ObjType::Procedure},
        {QStringLiteral("FUNCTION"), ObjType::Function},
        {QStringLiteral("TRIGGER"), ObjType::Trigger},
        {QStringLiteral("SEQUENCE"), ObjType::Sequence},
        {QStringLiteral("SYNONYM"), ObjType::Synonym},
        {QStringLiteral("CONSTRAINT"), ObjType::Constraint},
        {QStringLiteral("ROLE"), ObjType::Role},
        {QStringLiteral("TABLESPACE"), ObjType::FileGroup},
        {QStringLiteral("TABLE PARTITION"), ObjType::TablePartition},
        {QStringLiteral("INDEX PARTITION"), ObjType::IndexPartition},
        {QStringLiteral("JOB"), ObjType::Job},
        {QStringLiteral("SCHEDULE"), ObjType::Schedule},
        {QStringLiteral("LOGIN"), ObjType::Login},
    };
    return codes.value(keyword.toUpper(), ObjType::None);
}

TObjectTypeCode XTypeToObjectType(const QString& xtype)
{
    char16_t units[2];
    qsizetype size = 0;
    // Declared outside the branch because x may view its characters; a string local to the else
    // block would leave x dangling.
    QString made;
    QStringView x;
    if (UpperCode(xtype, units, size)) {
        x = QStringView(units, size);
    } else {
        made = xtype.toUpper().trimmed();
        x = made;
    }
    // Each test compares the whole code, so "F" (a constraint) never catches "FN" (a function) and
    // the order of the tests does not matter.
    if (x == u"U" || x == u"S") return ObjType::Table;
    if (x == u"V") return ObjType::View;
    if (x == u"IX") return ObjType::Index;
    if (x == u"PK" || x == u"F" || x == u"C" || x == u"D" || x == u"UQ") return ObjType::Constraint;
    if (x == u"P" || x == u"RF" || x == u"X") return ObjType::Procedure;
    if (x == u"FN" || x == u"IF" || x == u"TF") return ObjType::Function;
    if (x == u"TR") return ObjType::Trigger;
    if (x == u"SO") return ObjType::Sequence;
    if (x == u"SN") return ObjType::Synonym;
    // Some codes that XTypeToTypeName can name, such as "SQ" and "TA", end here as None.
    return ObjType::None;
}

QString XTypeToTypeName(const QString& xtype)
{
    // Keys must be upper case and without spaces, because the lookups below use normalised text.
    static const QHash<QString, QString> names = {
        {"U", "TABLE"},      {"S", "TABLE"},     {"V", "VIEW"},       {"IX", "INDEX"},
        {"PK", "CONSTRAINT"}, {"F", "CONSTRAINT"}, {"C", "CONSTRAINT"}, {"D", "CONSTRAINT"},
        {"UQ", "CONSTRAINT"}, {"P", "PROCEDURE"}, {"RF", "PROCEDURE"}, {"PC", "PROCEDURE"},
        {"X", "PROCEDURE"},  {"FN", "FUNCTION"}, {"IF", "FUNCTION"},  {"TF", "FUNCTION"},
        {"FS", "FUNCTION"},  {"FT", "FUNCTION"}, {"TR", "TRIGGER"},   {"TA", "TRIGGER"},
        {"SO", "SEQUENCE"},  {"SN", "SYNONYM"},  {"SQ", "QUEUE"},     {"IT", "INNER TABLE"},
        {"R", "RULE"},
    };
    char16_t units[2];
    qsizetype size = 0;
    if (!UpperCode(xtype, units, size))
        return names.value(xtype.toUpper().trimmed());
    // fromRawData wraps units without copying, so this key must not outlive the call; the string
    // returned is the table's value, not the key.
    return names.value(QString::fromRawData(reinterpret_cast<const QChar*>(units), size));
}

// One type may stand for several catalog codes: Table gives "U" and "S", and XTypeToObjectType
// turns both back into Table. A type with no case here, such as Database, gives an empty list.
QStringList GetXTypeList(TObjectTypeCode code)
{
    switch (code) {
    case ObjType::Table: return {"U", "S"};
    case ObjType::Index: return {"IX"};
    case ObjType::View: return {"V"};
    case ObjType::Procedure: return {"P", "RF", "X"};
    case ObjType::Function: return {"FN", "IF", "TF"};
    case ObjType::Trigger: return {"TR"};
    case ObjType::Sequence: return {"SO"};
    case ObjType::Synonym: return {"SN"};
    case ObjType::Constraint: return {"K", "PK", "F", "C", "D", "UQ"};
    default: return {};
    }
}

// Replaces what list held before, so an unmatched code leaves it empty.
void GetXTypeList(TObjectTypeCode code, QStringList& list)
{
    list = GetXTypeList(code);
}

} // namespace qv
