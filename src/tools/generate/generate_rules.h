#pragma once
// The test-data generator's column rules and everything about them that needs no window: the
// rule kinds and the kinds a column offers, the automatic rules, the value of one column in one
// generated row, the INSERT and UPDATE texts, the settings file and the input check.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <random>

namespace qv {
class TextEncoding;
}

namespace qv::datagen {

enum class TSetType : std::uint8_t {
    stNone,
    stSeqNum,
    stSeqDate,
    stRandNum,
    stRandStr,
    stRandDate,
    stIn,
    stVar,
    stTemplate,
    stLink,
    stMaster,
    stIdentity,
    stInvalid,
};

// The caption of a kind ("未指定", "連番", …) and the kind of a caption (stNone for none).
QString SetTypeCaption(TSetType t);
TSetType SetTypeOfCaption(const QString& caption);

// The text kinds of random texts, in StrType order.
const QStringList& StrTypeItems();
// The date kinds of date rules, in DateType order.
const QStringList& DateTypeItems();

// Type groups (upper-case type names).
bool IsInvalidType(const QString& type);   // cannot be generated
bool IsNumericType(const QString& type);   // BIT, INT, … MONEY, SMALLMONEY
bool IsDateType(const QString& type);      // DATETIME, DATE, DATETIME2, SMALLDATETIME, DATETIMEOFFSET
bool IsCharType(const QString& type);      // CHAR, VARCHAR, TEXT, NCHAR, NVARCHAR, NTEXT

struct TColParams {
    QString ColumnName;
    QString DataType;
    int Length = 0;
    bool IsClob = false;
    bool CharUsed = false;
    int Scale = 0;
    bool NotNull = false;
    bool IsIdentity = false;
    int ID_Seed = 0, ID_Inc = 0;
    QString Default;
    // The rule.
    TSetType SetType = TSetType::stNone;
    int NullPar = 0;
    long double NumFrom = 0, NumTo = 0, Marume = 0;
    int StrType = 0;
    bool StrFull = false;
    QString StrDigit;
    QString StrPrefix;
    bool FlgPrefix = false;
    int DateType = 0;
    QDateTime DateFrom, DateTo;
    QStringList Variable;
    QString TemplateName1, TemplateName2;
    QStringList Template1, Template2;
    QString TemplateSep;
    QString LinkDatabase, LinkOwner, LinkTable, LinkColumn;
    int LinkQueryTabPos = 0, LinkQueryColPos = 0;

    // Every rule field back to "no rule" (the column's type facts stay).
    void ClearRule();
};

// The catalog's row of one column (fields of the column query by position).
struct CatalogColumn {
    QString name, type;
    QVariant precision, scale, maxLength;
    QString nullable; // "Y" / "N"
    QString defaultText;
    QString identity; // "1" for an identity column
    QVariant timeScale;
};
// A column's rule element as loading makes it (no rule yet).
TColParams ColumnFromCatalog(const CatalogColumn& c, int idSeed, int idInc);
// "varchar(20)", "decimal(5,2)", "nvarchar(max)", "int" as the column list shows the type.
QString TypeText(const CatalogColumn& c, int serverVersion);

// The kinds the rule editor offers for a column, in order.
QList<TSetType> OfferedKinds(const TColParams& c, bool isPrimary, bool isUnique, bool parentMode);

// The automatic rule of a column (kind and the fields that go with it). parentLink: the parent
// column a foreign-key column refers to (empty: none); parentColumns: the parent table's
// column names (parent mode only).
void SetDefaultRule(TColParams& c, bool isPrimaryOrUnique, bool parentMode, const QString& parentLink,
                    const QStringList& parentColumns, const QDateTime& now);

// The number and date texts of the generator (general number format; the short date format).
QString NumberText(long double v);
QString DateText(const QDate& d);

// The largest value a numeric column holds (0: none known, as for FLOAT and REAL).
long double NumericLimit(const TColParams& c);
// The width of a text in the units of the column's length: characters for the national types
// and bytes for CHAR and VARCHAR, where a character beyond ASCII takes two.
int TextWidth(const TColParams& c, const QString& text);
// The text cut to the column's length (a column of unlimited length keeps it whole).
QString FitToColumn(const TColParams& c, const QString& text);
// Whether the last of `rows` sequence values (row numbers 0 … rows - 1) fits the column.
bool SequenceFits(const TColParams& c, long long rows);

// The program's uniform random numbers: Random(n) gives 0 <= r < n (0 for n = 0, n < r <= 0
// for a negative n). Seeded once; tests pass a fixed seed.
class TGenRandom {
public:
    explicit TGenRandom(std::uint64_t seed = std::random_device{}()) : m_engine(seed) {}
    long long Random(long long n);
    double Fraction(); // [0, 1)
    void Reseed(std::uint64_t seed) { m_engine.seed(seed); }
    // Reseeds from the clock, unless the generator is held to a fixed seed (tests).
    void ReseedFromClock();
    bool fixedSeed = false;

private:
    std::mt19937_64 m_engine;
};

// Values the link and parent rules take from open queries.
struct ValueSources {
    // Field LinkQueryColPos of link query LinkQueryTabPos; a null variant when that query is empty.
    std::function<QVariant(int tab, int col)> link;
    // The field of the current parent row named by the parent column.
    std::function<QVariant(const QString& column)> master;
};

// The value of one column in one generated row (rowNumber: the sequence counter, from 0). An
// invalid QVariant is NULL; a QDate the date parameter of
// date-only DATE, DATETIME2 and DATETIMEOFFSET values; every other value is a QString.
// Call only for a column that takes a parameter (see TakesParameter).
QVariant ColumnValue(const TColParams& c, long long rowNumber, TGenRandom& rnd, const ValueSources& sources = {});
// The parameter values of one generated row, in parameter order: for every column that is not
// skipped (update mode: primary keys; kinds stNone; types that cannot be generated) Random(100)
// is drawn for the NULL ratio; stVar and stIdentity columns take no parameter.
QVariantList RowValues(const QList<TColParams>& cols, const QStringList& primary, bool updateMode, long long rowNumber,
                       TGenRandom& rnd, const ValueSources& sources = {});
// Whether the column is in the statement with a ":COL" parameter (update: primary keys out).
bool TakesParameter(const TColParams& c, bool updateMode, bool isPrimary);
// The statement that checks a fixed value: "SELECT " + the value, where each NEXT VALUE FOR of
// a sequence reads the sequence's current value instead (a check must not spend a number).
QString FixedValueCheckSql(const QString& value);
// The fixed-value expression of a stVar column (NULL ratio wrapped with rand()).
QString FixedValueExpression(const TColParams& c);

// "insert into [schema].name(cols) values (…)" (name already quoted; empty: the object name).
QString BuildInsertSQL(const QList<TColParams>& cols, const QString& schema, const QString& objectName,
                       const QString& quotedName = {});
// "UPDATE [schema].[name] SET …" without primary-key columns.
QString BuildUpdateSQL(const QList<TColParams>& cols, const QStringList& primary, const QString& schema,
                       const QString& name);
// "WHERE [k1] = 'v1' AND [k2] = 'v2'" (upper: the update run; lower case: the test run).
QString KeyWhereLine(const QStringList& keys, const QStringList& values, bool upper);
// A value file with bytes that do not decode: its path, the first line that holds them and the
// encoding it was read in (those bytes read as U+FFFD).
struct UndecodableValueFile {
    QString fileName;
    qsizetype line = 0;
    const TextEncoding* encoding = nullptr;
};
// Loads the value files of the template rules (folder: the generator's DATAGEN folder); returns
// the files among them with bytes that do not decode, each once, in the order they were read.
QList<UndecodableValueFile> LoadTemplates(QList<TColParams>& cols, const QString& folder);
// The position in `names` of the column `name`: its exact name; else the one name that differs
// from it in letter case only (a name an older settings file holds in upper case, or one stored
// on a database whose names ignore case); -1 when there is none or more than one.
qsizetype ColumnPosition(const QStringList& names, const QString& name);
// "120 件のデータを確定 (実行時間：00:00:01.250)".
QString ProgressLine(long long rowsDone, long long elapsedMs);

// The link-source queries of a run: one select per link table.
struct LinkQuery {
    QString key;    // "[db].[schema].[table]"
    QString select; // "SELECT [c1], [c2]"
};
// Numbers the link tables of the stLink columns and sets their LinkQueryTabPos / LinkQueryColPos.
QList<LinkQuery> PlanLinkQueries(QList<TColParams>& cols);

// The scratch copy of a table on Azure (no SELECT INTO there): CREATE TABLE from the column rows
// (name, type, max_length, precision, scale, is_nullable, is_identity, seed, increment,
// default definition) and the clustered index from the index rows (column name,
// is_included_column), batches ended by "go". Empty when the table has no clustered index.
QStringList ScratchTableScript(const QString& schema, const QString& name, const QList<QVariantList>& columns,
                               const QList<QVariantList>& indexColumns);
// The catalog reads of that script for schema.object.
QString ScratchColumnsSql(const QString& schema, const QString& object);
QString ScratchIndexSql(const QString& schema, const QString& object);

// ---- settings file ----
struct GeneratorSettings {
    int mode = 0; // 0 normal, 1 parent table, 2 update
    int count = 0;
    QString masterDatabase, masterSchema, masterTable;
    int countFrom = 0, countTo = 0;
    QString where;
};
// data folder + "DATAGEN/" + the file name of server.database.schema.object + ".prm".
QString SettingsFileName(const QString& dataFolder, const QString& server, const QString& database,
                         const QString& schema, const QString& objectName);
// The document text.
QByteArray SettingsDocument(const GeneratorSettings& s, const QList<TColParams>& cols);
// Writes the file (creating the folder) through a temporary file renamed over it; empty, or the
// message of the failure (the previous file then stays as it was).
QString SaveSettings(const QString& path, const GeneratorSettings& s, const QList<TColParams>& cols);
enum class LoadResult { Loaded, Unreadable, VersionRefused };
// Reads a document into the settings and the rules of the columns it names.
LoadResult ReadSettings(const QByteArray& xml, GeneratorSettings& s, QList<TColParams>& cols, bool& hasSettings);

// ---- input check ----
enum class CheckFocus { None, Count, MasterDatabase, MasterSchema, MasterTable, CountFrom, CountTo, Column, StrDigit };
struct CheckFault {
    QString message;
    CheckFocus focus = CheckFocus::None;
    int column = -1;
    bool ok() const { return message.isEmpty(); }
};
struct CheckInput {
    int mode = 0;
    int count = 0, countFrom = 0, countTo = 0;
    QString masterDatabase, masterSchema, masterTable;
    QStringList primary;
};
// The first fault; fixedValueValid tells whether "SELECT " + a fixed value runs. The sequences
// must hold count values in normal mode and countTo values (one parent's children) in parent mode.
CheckFault InputCheck(const CheckInput& in, const QList<TColParams>& cols,
                      const std::function<bool(const QString& text)>& fixedValueValid);

} // namespace qv::datagen
