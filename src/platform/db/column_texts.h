#pragma once
// The walk over a statement's answer that the windows and look-ups share: every row handed to the
// caller in order (ForEachRow), or one column of it as a list of texts (ColumnTexts) for a
// drop-down list, a list of names to check against, or the keys of a report. Either way the
// query is closed afterwards, also when a read or the caller's code throws.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <type_traits>

namespace qv::db {

class DataSet;

// Hands every row of an open data set, from its first row on, to each (the data set stands on
// that row while each runs); the data set is closed afterwards, also when a read or each throws
// (the exception goes on to the caller unchanged).
void ForEachRow(DataSet* data, const std::function<void(const DataSet& row)>& each);
// The same walk that ends early when stop answers true before a row (Esc pressed, a listing
// given up): the rows before it are handed over, and the data set is closed either way.
void ForEachRowUntil(DataSet* data, const std::function<bool()>& stop,
                     const std::function<void(const DataSet& row)>& each);

// The cells of the data set's current row as texts (Field::AsString), a NULL cell as an invalid
// QVariant: the row shape of the catalog readers that tell NULL from an empty text.
QVariantList RowTexts(const DataSet& row);
// The cells of the data set's current row as texts (Field::AsString, "" for NULL).
QStringList RowStrings(const DataSet& row);
// The cells of the data set's current row as their values (Field::Value).
QVariantList RowValues(const DataSet& row);
// The cells of the data set's current row as texts by field name, a NULL cell as an invalid
// QVariant (RowTexts by name).
QVariantMap RowTextsByName(const DataSet& row);
// The cell called name of a row read by RowTextsByName, letter case ignored as DataSet::FieldByName
// ignores it; a name the row does not have raises FieldByName's error rather than reading as "".
QVariant CellByName(const QVariantMap& row, const QString& name);

// Hands the first row of an open data set, if it has one, to each and closes the data set, also
// when a read or each throws; the data set is never moved past that row.
void ForFirstRow(DataSet* data, const std::function<void(const DataSet& row)>& each);

// Runs a statement on a session (anything with the two OpenSQL routines of the connection's
// session) and hands each row of its answer to each, as above. The statement's :name parameters
// take params in order; with no params the text is sent as written.
template <class Session>
void ForEachRow(Session* session, const QString& sql, const QStringList& params,
                const std::function<void(const DataSet& row)>& each)
{
    ForEachRow(params.isEmpty() ? session->OpenSQL(sql) : session->OpenSQL(sql, params), each);
}

// The first row of a statement's answer as decode reads it (RowValues, RowStrings,
// RowTextsByName …); nothing when there is no row. The session's query is closed again, also
// when a read throws.
template <class Session, class Decode>
auto FirstRow(Session* session, const QString& sql, const QStringList& params, Decode decode)
    -> std::optional<std::invoke_result_t<Decode, const DataSet&>>
{
    std::optional<std::invoke_result_t<Decode, const DataSet&>> first;
    ForFirstRow(params.isEmpty() ? session->OpenSQL(sql) : session->OpenSQL(sql, params),
                [&](const DataSet& row) { first = decode(row); });
    return first;
}

// The texts of one column (0-based) of every row of an open data set, from its first row on;
// the data set is closed afterwards, also when a read throws (the error goes on to the caller).
QStringList ColumnTexts(DataSet* data, int column = 0);

// A flag cell read as text (Field::AsString: "True"/"False" for a bit, digits for a number, ""
// for NULL): set when it reads "true" (letter case ignored) or a whole number other than 0.
bool FlagText(const QString& cell);

// Runs a statement on a session (anything with the two OpenSQL routines of the connection's
// session) and returns one column of its answer; the session's query is closed again, also when
// a read throws. The statement's :name parameters take params in order; with no params the text
// is sent as written.
template <class Session>
QStringList ColumnTexts(Session* session, const QString& sql, const QStringList& params, int column = 0)
{
    return ColumnTexts(params.isEmpty() ? session->OpenSQL(sql) : session->OpenSQL(sql, params), column);
}

} // namespace qv::db
