/*
 * Walks datasets and turns their rows into lists, maps or plain strings. The walking functions all
 * end in ClosedAfter, so the caller's dataset is closed when they return or throw. The row
 * converters read the current row only, and neither move nor close the dataset.
 */
#include "platform/db/column_texts.h"

#include "platform/db/dataset.h"
#include "platform/exceptions.h"

namespace qv::db {

namespace {
// Runs walk over data and closes data afterwards, also when walk throws (the exception goes on).
template <class Walk>
void ClosedAfter(DataSet* data, Walk walk)
{
    try {
        walk();
    } catch (...) {
        data->Close();
        throw;
    }
    data->Close();
}
} // namespace

void ForEachRowUntil(DataSet* data, const std::function<bool()>& stop,
                     const std::function<void(const DataSet& row)>& each)
{
    ClosedAfter(data, [&] {
        // The end is tested before stop, and stop before each row, so the row at which it turns
        // true is not handed on. An empty stop walks to the end.
        for (data->First(); !data->Eof() && !(stop && stop()); data->Next())
            each(*data);
    });
}

void ForEachRow(DataSet* data, const std::function<void(const DataSet& row)>& each)
{
    ForEachRowUntil(data, {}, each);
}

void ForFirstRow(DataSet* data, const std::function<void(const DataSet& row)>& each)
{
    ClosedAfter(data, [&] {
        data->First();
        if (!data->Eof())
            each(*data);
    });
}

QVariantList RowTexts(const DataSet& row)
{
    QVariantList cells;
    // NULL becomes an invalid QVariant, which keeps it apart from an empty text.
    for (const Field* f : row.Fields())
        cells << (f->IsNull() ? QVariant() : QVariant(f->AsString()));
    return cells;
}

QVariantMap RowTextsByName(const DataSet& row)
{
    QVariantMap cells;
    // Of two fields with the same name, the later one replaces the earlier.
    for (const Field* f : row.Fields())
        cells.insert(f->FieldName(), f->IsNull() ? QVariant() : QVariant(f->AsString()));
    return cells;
}

QVariant CellByName(const QVariantMap& row, const QString& name)
{
    // An exact match wins; otherwise the first key in map order that differs only in case is
    // taken.
    if (const auto it = row.constFind(name); it != row.cend())
        return *it;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return *it;
    throw EDatabaseError(QStringLiteral("フィールド '%1' が見つかりません").arg(name));
}

QStringList RowStrings(const DataSet& row)
{
    QStringList cells;
    for (const Field* f : row.Fields())
        cells << f->AsString();
    return cells;
}

QVariantList RowValues(const DataSet& row)
{
    QVariantList cells;
    for (const Field* f : row.Fields())
        cells << f->Value();
    return cells;
}

QStringList ColumnTexts(DataSet* data, int column)
{
    QStringList texts;
    ForEachRow(data, [&texts, column](const DataSet& row) { texts << row.Fields().at(column)->AsString(); });
    return texts;
}

bool FlagText(const QString& cell)
{
    // "1", "-1" and " TRUE " are true; "0", "yes" and an empty cell are false.
    const QString t = cell.trimmed();
    bool number = false;
    const qlonglong n = t.toLongLong(&number);
    return number ? n != 0 : t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace qv::db
