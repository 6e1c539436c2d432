#pragma once
// An extended property's value as a re-create reads it and writes it back: its text, and what it
// takes to give it back its own type. The value is a sql_variant; read as nvarchar alone, an int,
// a datetime, a decimal or a binary value would come back as text (a datetime without its
// seconds, a float without its last digits, bytes as stray characters). So every catalog read of
// property values selects, after the text, the columns of TypedValueColumns, and every statement
// that writes a value back is built by PropertyCall.
#include <QString>
#include <QVariantList>

#include <optional>

namespace qv::db {
class DataSet;
class Field;
} // namespace qv::db

namespace qv::source {

// The columns after a property value's text column, for the sql_variant expression `value`:
// ", <base type>, <precision>, <scale>, <max length>, <bytes>, <float>": the base type as
// sql_variant_property names it; its precision, scale and length in bytes; the value converted to
// varbinary(8000) (exact for every base type but float and real; NULL for those and for nvarchar,
// which is written as text); the value as float for a float or real (NULL for the rest).
QString TypedValueColumns(const QString& value);
constexpr int kTypedValueColumns = 6;

struct PropertyValue {
    PropertyValue() = default;
    // A text value: written as N'…', as nvarchar.
    PropertyValue(const QString& t) : text(t) {}
    PropertyValue(const char* t) : text(QString::fromUtf8(t)) {}
    PropertyValue(const std::optional<QString>& t) : text(t) {}
    PropertyValue(std::nullopt_t) {}

    std::optional<QString> text; // the value as nvarchar; no value for a NULL
    QString baseType;            // lower case; empty where the type was not read (written as text)
    int precision = 0;
    int scale = 0;
    int maxLength = 0;
    QString bytes;  // "0x" and hexadecimal digits
    QString number; // a float or real: the double read, in a form that reads back exactly
};

// A property value from a row's cells as texts (a NULL as no value): the text at `textAt`, the
// typed columns from `typedAt` on; cells that are not there leave the value a text.
PropertyValue PropertyValueAt(const QList<std::optional<QString>>& cells, int textAt, int typedAt);
// The same from cells as read values or texts: bytes (QByteArray) as "0x…", a double exactly.
PropertyValue PropertyValueAt(const QVariantList& cells, int textAt, int typedAt);

// The text of a field that a property statement can use as it is: a float or real field's double
// with 17 significant digits ("1.2345678901234567E-5"), any other field's AsString ("0x…" for
// binary); no value for NULL.
std::optional<QString> ExactText(const db::Field* field);
// Every cell of the row as ExactText.
QList<std::optional<QString>> ExactTexts(const db::DataSet& row);
// A double with 17 significant digits, as a float constant ("1.5E0", "-2.5E-7").
QString FloatConstant(double value);

// The type a value is converted to: "int", "decimal(9,3)", "datetime2(7)", "varchar(20)",
// "nchar(4)", "varbinary(16)", "float" …; empty for a value written as text (nvarchar, NULL or a
// type that was not read).
QString ValueTypeSpec(const PropertyValue& value);

// A call of sp_addextendedproperty with the value: `before` + value + `after`, where `before` ends
// with the value's place ("… @value = " or "…, N'name', ") and `after` goes on from there. A text
// or NULL value is written in place (N'…', NULL). Any other value needs a variable of its own
// type (the procedure takes only constants and variables), so the call runs in a scope of its
// own: EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(<type>, 0x…) <call with @v>'), quotes
// doubled; float and real as CONVERT(float, 1.2345678901234567E0).
QString PropertyCall(const QString& before, const PropertyValue& value, const QString& after);

} // namespace qv::source
