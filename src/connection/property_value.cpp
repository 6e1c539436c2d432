#include "connection/property_value.h"
#include "services/qvstrings.h"
#include "platform/db/dataset.h"
#include "platform/db/result_table.h"

#include <QRegularExpression>

#include <charconv>
#include <functional>

namespace qv::source {

QString TypedValueColumns(const QString& value)
{
    const QString baseType = QStringLiteral("convert(nvarchar(128), sql_variant_property(%1, 'BaseType'))").arg(value);
    return QStringLiteral(", %2, convert(int, sql_variant_property(%1, 'Precision')), convert(int, sql_variant_property(%1, "
                          "'Scale')), convert(int, sql_variant_property(%1, 'MaxLength')), case when %2 in (N'float', "
                          "N'real', N'nvarchar') then NULL else convert(varbinary(8000), %1) end, case when %2 in "
                          "(N'float', N'real') then convert(float, %1) end")
        .arg(value, baseType);
}

QString FloatConstant(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
    const QString text = QString::fromLatin1(buf, r.ptr - buf);
    const qsizetype e = text.indexOf(u'e');
    QString mantissa = text.left(e);
    while (mantissa.endsWith(u'0') && !mantissa.endsWith(QLatin1String(".0")))
        mantissa.chop(1);
    return mantissa + u'E' + QString::number(text.mid(e + 1).toInt());
}

std::optional<QString> ExactText(const db::Field* field)
{
    if (field->IsNull())
        return std::nullopt;
    if (field->DataType() == db::FieldType::Float || field->DataType() == db::FieldType::Single)
        return FloatConstant(field->AsFloat());
    return field->AsString();
}

QList<std::optional<QString>> ExactTexts(const db::DataSet& row)
{
    QList<std::optional<QString>> cells;
    for (const db::Field* f : row.Fields())
        cells << ExactText(f);
    return cells;
}

namespace {
using Cell = std::function<std::optional<QString>(int)>;

PropertyValue ValueFromCells(int count, const Cell& cell, int textAt, int typedAt)
{
    PropertyValue v(textAt < count ? cell(textAt) : std::nullopt);
    if (typedAt + kTypedValueColumns > count || !v.text)
        return v;
    v.baseType = cell(typedAt).value_or(QString()).trimmed().toLower();
    v.precision = cell(typedAt + 1).value_or(QString()).trimmed().toInt();
    v.scale = cell(typedAt + 2).value_or(QString()).trimmed().toInt();
    v.maxLength = cell(typedAt + 3).value_or(QString()).trimmed().toInt();
    v.bytes = cell(typedAt + 4).value_or(QString()).trimmed();
    const QString number = cell(typedAt + 5).value_or(QString()).trimmed();
    bool ok = false;
    const double d = number.toDouble(&ok);
    if (ok)
        v.number = FloatConstant(d);
    return v;
}
} // namespace

PropertyValue PropertyValueAt(const QList<std::optional<QString>>& cells, int textAt, int typedAt)
{
    return ValueFromCells(static_cast<int>(cells.size()), [&cells](int i) { return cells.at(i); }, textAt, typedAt);
}

PropertyValue PropertyValueAt(const QVariantList& cells, int textAt, int typedAt)
{
    return ValueFromCells(
        static_cast<int>(cells.size()),
        [&cells](int i) -> std::optional<QString> {
            const QVariant& c = cells.at(i);
            if (!c.isValid() || c.isNull())
                return std::nullopt;
            if (c.typeId() == QMetaType::QByteArray)
                return db::binaryText(c.toByteArray());
            if (c.typeId() == QMetaType::Double || c.typeId() == QMetaType::Float)
                return FloatConstant(c.toDouble());
            return c.toString();
        },
        textAt, typedAt);
}

QString ValueTypeSpec(const PropertyValue& value)
{
    const QString& t = value.baseType;
    if (!value.text || t.isEmpty())
        return {};
    if (t == u"decimal" || t == u"numeric")
        return t + QStringLiteral("(%1,%2)").arg(value.precision).arg(value.scale);
    if (t == u"datetime2" || t == u"time" || t == u"datetimeoffset")
        return t + QStringLiteral("(%1)").arg(value.scale);
    if (t == u"char" || t == u"varchar" || t == u"binary" || t == u"varbinary")
        return t + QStringLiteral("(%1)").arg(qMax(1, value.maxLength));
    if (t == u"nchar")
        return t + QStringLiteral("(%1)").arg(qMax(1, value.maxLength / 2));
    static const QStringList bare{"int",   "bigint",     "smallint",      "tinyint", "bit",  "money",           "smallmoney",
                                  "float", "real",       "datetime",      "smalldatetime",   "date", "uniqueidentifier"};
    // nvarchar (and sysname, its alias) is the text itself.
    return bare.contains(t) ? t : QString();
}

namespace {
// EXEC of a text, as N'…' pieces of at most 4000 characters joined by "+" (a longer Unicode
// constant is not an nvarchar before 2005).
QString ExecText(const QString& inner)
{
    QStringList pieces;
    for (qsizetype i = 0; i < inner.size();) {
        qsizetype n = qMin<qsizetype>(4000, inner.size() - i);
        if (i + n < inner.size() && inner.at(i + n - 1).isHighSurrogate())
            --n;
        pieces << QuoteNLiteral(inner.mid(i, n));
        i += n;
    }
    return QStringLiteral("EXEC (") + pieces.join(QStringLiteral(" + ")) + u')';
}
} // namespace

QString PropertyCall(const QString& before, const PropertyValue& value, const QString& after)
{
    const QString spec = ValueTypeSpec(value);
    QString expression;
    if (value.baseType == u"float" || value.baseType == u"real") {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?E-?[0-9]+$"));
        if (number.match(value.number).hasMatch())
            expression = QStringLiteral("CONVERT(%1, %2)").arg(spec, value.number);
    } else if (!spec.isEmpty()) {
        static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9A-Fa-f]{2})*$"));
        if (hex.match(value.bytes).hasMatch())
            expression = QStringLiteral("CONVERT(%1, %2)").arg(spec, value.bytes);
    }
    if (expression.isEmpty()) // text, NULL, or a type that was not read: as nvarchar
        return before + (value.text ? QuoteNLiteral(*value.text) : QStringLiteral("NULL")) + after;
    return ExecText(QStringLiteral("DECLARE @v sql_variant SET @v = ") + expression + u' ' + before + QStringLiteral("@v") + after);
}

} // namespace qv::source
