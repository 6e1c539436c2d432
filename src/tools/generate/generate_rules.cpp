/*
 * Turns per-column generation rules into test data for SQL Server tables: the SQL statements, the
 * values bound to them, and the settings document that stores the rules. A column starts as a
 * catalog row, gets its rule from the defaults or from a saved document, and passes the input
 * check before rows are produced. The statement builders number their placeholders by column
 * position, while the row builder emits values in the same column order, so both sides must skip
 * the same columns. Template files have to be loaded and link queries planned before values are
 * drawn, because the value code reads what those steps leave in the column parameters. Random
 * draws share one engine, so the order of draws decides what a fixed seed produces.
 */
#include "tools/generate/generate_rules.h"

#include "services/globals.h"
#include "services/qvdoc.h"
#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "platform/file_write.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace qv::datagen {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The comparison is exact and case-sensitive, so callers pass type names in upper case;
// ColumnFromCatalog stores DataType that way.
bool In(const QString& type, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (type == QLatin1String(n))
            return true;
    return false;
}

// The position in this list is the numeric value of TSetType: SetTypeCaption indexes by it and
// SetTypeOfCaption casts the index back. The same numbers are written as SETTYPE in settings
// documents, so reordering entries would change the meaning of documents already saved.
const QStringList& Captions()
{
    static const QStringList c = {
        QStringLiteral("未指定"),       QStringLiteral("連番"),          QStringLiteral("連番(日付)"),
        QStringLiteral("乱数値(数値)"), QStringLiteral("乱数値(文字)"), QStringLiteral("乱数値(日時)"),
        QStringLiteral("選択値"),       QStringLiteral("固定値"),        QStringLiteral("テンプレート"),
        QStringLiteral("リンクテーブル値"), QStringLiteral("親テーブル値"), QStringLiteral("IDENTITY"),
        QStringLiteral("指定不可"),
    };
    return c;
}

// RandomText draws indexes into these lists with their sizes written as plain numbers: 26, 36, 71
// and 6. Adding or removing an entry means changing the matching number there, or the draw misses
// entries or runs past the end.
const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString LettersDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString FullWidth = QStringLiteral("０１２３４５６７８９あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                                         "アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ\u3000");
const QStringList Domains = {QStringLiteral(".com"), QStringLiteral(".co.jp"), QStringLiteral(".ne.jp"),
                             QStringLiteral(".ac.jp"), QStringLiteral(".jp"), QStringLiteral(".net")};

// 10^18 is the largest power of ten a long long holds, so callers cap lengths and scales with
// std::min before passing them. Zero or a negative exponent skips the loop and gives 1.
long long Pow10(int c)
{
    long long r = 1;
    for (int i = 0; i < c; ++i)
        r *= 10;
    return r;
}

// Pads with zeros on the left up to the width, so 7 with width 4 becomes 0007; a longer number is
// not cut.
QString Digits(long long v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

QString Num(long long v) { return QString::number(v); }

// Text that is not a number counts as 0, which the rule fields also use for "not set". Parsing
// uses the C locale with a decimal point, matching what NumberText writes.
long double ToNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? static_cast<long double>(v) : 0;
}

// Reads back dates that SettingsDocument wrote with the current display format. The long time
// format is tried first, then shorter fixed forms, then ISO; text that fits none gives an invalid
// QDateTime, which the callers test with isValid.
QDateTime ToDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QString date = ToQtDateTimeFormat(FormatSettings.ShortDateFormat);
    // The date-only form comes last. QDateTime::fromString must match the whole text, so a value
    // with a time is not taken for a bare date.
    for (const QString& f : {date + QStringLiteral(" ") + ToQtDateTimeFormat(FormatSettings.LongTimeFormat),
                             date + QStringLiteral(" H:mm:ss"), date + QStringLiteral(" H:mm"), date}) {
        QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid())
            return d;
    }
    QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    return iso.isValid() ? iso : QDateTime();
}

// Inverse of writing each line followed by CRLF: "a", "b" stored with a break after each comes
// back as two lines. One empty piece at the end is dropped for that reason, while blank lines in
// the middle survive. Plain LF breaks are accepted as well.
QStringList SplitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(CRLF, QStringLiteral("\n"));
    QStringList lines = t.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString SetTypeCaption(TSetType t) { return Captions().value(static_cast<int>(t)); }

// An unknown caption falls back to stNone instead of casting -1 to the enum.
TSetType SetTypeOfCaption(const QString& caption)
{
    const int i = Captions().indexOf(caption);
    return i < 0 ? TSetType::stNone : static_cast<TSetType>(i);
}

// The index in this list is the StrType value that RandomText switches on, and it is saved as
// STRTYPE: 0 letters, 1 digits, 2 both, 3 full-width, 4 URL, 5 mail address, 6 phone, 7 postal
// code. Keep the order.
const QStringList& StrTypeItems()
{
    static const QStringList items = {QStringLiteral("英字のみ"), QStringLiteral("数字のみ"), QStringLiteral("英数字"),
                                      QStringLiteral("全角文字"), QStringLiteral("URL"),      QStringLiteral("メールアドレス"),
                                      QStringLiteral("電話番号"), QStringLiteral("郵便番号")};
    return items;
}

// The index is the DateType value: 1 means the date alone, and other values add a random time.
const QStringList& DateTypeItems()
{
    static const QStringList items = {QStringLiteral("日時 ( 時刻はランダムにセット )"),
                                      QStringLiteral("日付のみ ( 時刻は 0 時固定 )")};
    return items;
}

// Types for which no value is generated. OfferedKinds gives them stInvalid alone unless the column
// is an identity, and the statement builders, RowValues and TakesParameter leave such columns out,
// so all of them must go on asking this one function.
bool IsInvalidType(const QString& type)
{
    return In(type, {"BINARY", "VARBINARY", "IMAGE", "CURSOR", "TIMESTAMP", "HIERARCHYID", "UNIQUEIDENTIFIER",
                     "SQL_VARIANT", "XML", "TABLE", "GEOGRAPHY", "GEOMETRY"});
}

bool IsNumericType(const QString& type)
{
    return In(type, {"BIT", "TINYINT", "SMALLINT", "INT", "BIGINT", "NUMERIC", "DECIMAL", "FLOAT", "REAL", "SMALLMONEY",
                     "MONEY"});
}

// TIME is not in this list although it holds a time; callers that want it included test for it
// separately, since date arithmetic does not apply to it.
bool IsDateType(const QString& type)
{
    return In(type, {"DATETIME", "DATE", "DATETIME2", "SMALLDATETIME", "DATETIMEOFFSET"});
}

bool IsCharType(const QString& type) { return In(type, {"CHAR", "VARCHAR", "TEXT", "NCHAR", "NVARCHAR", "NTEXT"}); }

// Resets the rule while leaving what came from the catalog (name, type, length, scale,
// nullability, identity, default) untouched. A new rule field has to be added here, or it leaks
// from the old rule into the next one.
void TColParams::ClearRule()
{
    const TColParams blank;
    SetType = blank.SetType;
    NullPar = 0;
    NumFrom = NumTo = Marume = 0;
    StrType = 0;
    StrFull = false;
    StrDigit.clear();
    StrPrefix.clear();
    FlgPrefix = false;
    DateType = 0;
    DateFrom = DateTo = QDateTime();
    Variable.clear();
    TemplateName1.clear();
    TemplateName2.clear();
    Template1.clear();
    Template2.clear();
    TemplateSep.clear();
    LinkDatabase.clear();
    LinkOwner.clear();
    LinkTable.clear();
    LinkColumn.clear();
    LinkQueryTabPos = LinkQueryColPos = 0;
}

// Translates a catalog row into column parameters. Length means different things by type:
// characters or bytes for text, fractional-second digits for TIME and the newer date types, and
// precision for NUMERIC and DECIMAL. A null catalog length becomes 0, which later checks read as
// "no length to test against".
TColParams ColumnFromCatalog(const CatalogColumn& c, int idSeed, int idInc)
{
    TColParams p;
    p.ColumnName = c.name;
    p.DataType = c.type.toUpper();
    const QString& t = p.DataType;
    const int maxLen = c.maxLength.isNull() ? 0 : c.maxLength.toInt();
    if (In(t, {"CHAR", "NCHAR", "BINARY"}))
        p.Length = maxLen;
    else if (In(t, {"VARCHAR", "NVARCHAR", "VARBINARY"}))
        p.Length = maxLen < 0 ? 8000 : maxLen;
    else if (In(t, {"TIME", "DATETIME2", "DATETIMEOFFSET"}))
        p.Length = c.timeScale.isNull() ? 0 : c.timeScale.toInt();
    else if (In(t, {"NUMERIC", "DECIMAL"})) {
        p.Length = c.precision.toInt();
        p.Scale = c.scale.toInt();
    } else
        p.Length = maxLen;
    p.IsClob = In(t, {"TEXT", "NTEXT"}) || (In(t, {"VARCHAR", "NVARCHAR"}) && maxLen < 0);
    // Anything other than an exact "Y" counts as NOT NULL, including an empty value.
    p.NotNull = c.nullable != QLatin1String("Y");
    p.Default = c.defaultText;
    p.IsIdentity = c.identity.trimmed() == QLatin1String("1");
    if (p.IsIdentity) {
        p.ID_Seed = idSeed;
        p.ID_Inc = idInc;
    }
    return p;
}

// Builds the display form of a type, such as decimal(10,2) from precision 10 and scale 2. The name
// keeps the letter case of the catalog; the upper-case copy serves comparison only. Types without
// a length part come back bare.
QString TypeText(const CatalogColumn& c, int serverVersion)
{
    const QString t = c.type.toUpper();
    QString len;
    if (In(t, {"CHAR", "NCHAR", "BINARY"}))
        len = c.maxLength.toString();
    else if (In(t, {"VARCHAR", "NVARCHAR", "VARBINARY"}))
        len = serverVersion > 8 && c.maxLength.toString() == QLatin1String("-1") ? QStringLiteral("max")
                                                                                : c.maxLength.toString();
    else if (In(t, {"NUMERIC", "DECIMAL"}))
        len = c.precision.toString() + u',' + c.scale.toString();
    else if (In(t, {"FLOAT", "REAL"}))
        len = c.precision.toString();
    else if (In(t, {"TIME", "DATETIME2", "DATETIMEOFFSET"}))
        len = c.timeScale.toString();
    return len.isEmpty() ? c.type : c.type + u'(' + len + u')';
}

// Lists the rules a user may pick for a column. Identity and unsupported types have exactly one
// choice each and return early; the rest build up a list whose order is the order of offering.
QList<TSetType> OfferedKinds(const TColParams& c, bool isPrimary, bool isUnique, bool parentMode)
{
    using enum TSetType;
    if (c.IsIdentity)
        return {stIdentity};
    const QString& t = c.DataType;
    if (IsInvalidType(t))
        return {stInvalid};
    QList<TSetType> k;
    // Leaving a column unset is offered only where null is allowed.
    if (!c.NotNull)
        k << stNone;
    if (IsDateType(t))
        k << stSeqDate;
    else if (t != QLatin1String("TIME"))
        k << stSeqNum;
    k << stVar;
    // Random, pick-list and template rules can repeat a value, so key and unique columns do not
    // get them.
    if (!isPrimary && !isUnique) {
        if (IsNumericType(t))
            k << stRandNum;
        if (!IsNumericType(t) && !IsDateType(t) && t != QLatin1String("TIME") && !t.startsWith(QLatin1String("TIMESTAMP")))
            k << stRandStr;
        if (IsDateType(t) || t == QLatin1String("TIME"))
            k << stRandDate;
        k << stIn << stTemplate;
    }
    k << stLink;
    if (parentMode)
        k << stMaster;
    return k;
}

// Picks a starting rule by the first condition that matches: a link to the parent table, a parent
// column of the same name, a database default, identity, and then the column's type. The order
// matters, because a column can satisfy several; one linked to the parent takes the parent's value
// even when it also has a default.
void SetDefaultRule(TColParams& c, bool isPrimaryOrUnique, bool parentMode, const QString& parentLink,
                    const QStringList& parentColumns, const QDateTime& now)
{
    using enum TSetType;
    c.ClearRule();
    const QString& t = c.DataType;
    if (parentMode && !parentLink.isEmpty()) {
        c.SetType = stMaster;
        c.LinkColumn = parentLink;
        return;
    }
    if (parentMode && parentColumns.contains(c.ColumnName)) {
        c.SetType = stMaster;
        c.LinkColumn = c.ColumnName;
        return;
    }
    // The column's own default text becomes a fixed value, which goes into the statement as SQL
    // and not as a bound parameter.
    if (!TrimWhiteSpace(c.Default).isEmpty()) {
        c.SetType = stVar;
        c.Variable = QStringList{c.Default};
        return;
    }
    if (c.IsIdentity) {
        c.SetType = stIdentity;
        return;
    }
    if (!isPrimaryOrUnique) {
        if (c.NotNull) {
            if (IsNumericType(t))
                c.SetType = stRandNum;
            else if (IsDateType(t) || t == QLatin1String("TIME"))
                c.SetType = stRandDate;
            else
                c.SetType = stRandStr;
        } else if (IsInvalidType(t))
            c.SetType = stInvalid;
        else if (IsCharType(t))
            c.SetType = stRandStr;
        else
            c.SetType = stNone;
        return;
    }
    // Key and unique columns need values that differ from row to row, hence sequences. TIME has no
    // sequence rule and gets random times instead.
    if (IsDateType(t)) {
        c.SetType = stSeqDate;
        c.DateType = 1;
        // A DATE column has no time part, so its start is set to midnight.
        c.DateFrom = t == QLatin1String("DATE") ? QDateTime(now.date(), QTime(0, 0)) : now;
    } else if (t == QLatin1String("TIME")) {
        c.SetType = stRandDate;
    } else {
        c.SetType = stSeqNum;
        c.NumFrom = 1;
        c.Marume = 1;
        // Text keys are padded with zeros to the column length, so a CHAR(5) key runs 00001, 00002
        // and so on.
        c.StrFull = !IsNumericType(t);
    }
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. The result uses
// a decimal point whatever the locale, which ToNumber relies on when settings are read back.
QString NumberText(long double v)
{
    // Negative zero also compares equal to 0 here, so it prints without a sign.
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(static_cast<double>(v), 'g', 15);
}

QString DateText(const QDate& d) { return DateToStr(d); }

// Largest value the column can hold, or 0 when there is no fixed limit to apply, as for FLOAT,
// REAL and text. Callers must test for a result above 0 before comparing.
long double NumericLimit(const TColParams& c)
{
    const QString& t = c.DataType;
    if (t == QLatin1String("BIT"))
        return 1;
    if (t == QLatin1String("TINYINT"))
        return 255;
    if (t == QLatin1String("SMALLINT"))
        return 32767;
    if (t == QLatin1String("INT"))
        return 2147483647.0L;
    if (t == QLatin1String("BIGINT"))
        return static_cast<long double>(LLONG_MAX);
    if (t == QLatin1String("SMALLMONEY"))
        return 214748.3647L;
    if (t == QLatin1String("MONEY"))
        return 922337203685477.5807L;
    // DECIMAL(5,2) gives 10^3 - 10^-2 = 999.99.
    if (In(t, {"NUMERIC", "DECIMAL"}) && c.Length > 0)
        return std::pow(10.0L, c.Length - c.Scale) - std::pow(10.0L, -std::min(c.Scale, 18));
    return 0;
}

// Width in the unit the column length uses. Types starting with N count UTF-16 units; other types
// count one byte for ASCII and two for everything else, so "日本A" is 3 wide in NVARCHAR and 5 in
// VARCHAR.
int TextWidth(const TColParams& c, const QString& text)
{
    if (c.DataType.startsWith(u'N'))
        return static_cast<int>(text.size());
    int w = 0;
    for (const QChar ch : text)
        w += ch.unicode() < 0x80 ? 1 : 2;
    return w;
}

// Cuts text at a character boundary so that its width stays within the column. "日本語" in VARCHAR(5)
// becomes "日本": the third character would bring the width from 4 to 6. Types other than text,
// large text and columns with length 0 pass through unchanged.
QString FitToColumn(const TColParams& c, const QString& text)
{
    if (!IsCharType(c.DataType) || c.IsClob || c.Length <= 0)
        return text;
    int w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        w += TextWidth(c, text.mid(i, 1));
        if (w > c.Length)
            return text.left(i);
    }
    return text;
}

namespace {

// Text of one sequence value: start plus row number times step, with row numbers counted from 0.
// With length 8, prefix AB, start 1, step 1 and filling on, row 9 gives 10, so 8 - 2 - 2 = 4 zeros
// go between prefix and number: AB000010.
QString SequenceText(const TColParams& c, long long rowNumber)
{
    const QString s = NumberText(c.NumFrom + static_cast<long double>(rowNumber) * c.Marume);
    const qsizetype q = IsCharType(c.DataType) ? c.StrPrefix.size() : 0;
    if (c.StrFull) {
        if (c.FlgPrefix)
            return c.StrPrefix + QString(std::max<qsizetype>(c.Length - s.size() - q, 0), u'0') + s;
        return QString(std::max<qsizetype>(c.Length - s.size(), 0), u'0') + s;
    }
    return c.FlgPrefix ? c.StrPrefix + s : s;
}

} // namespace

// Tests the first and the last row instead of each one, as a sequence moves in one direction by
// equal steps and its numeric extremes are at the two ends. Zero or negative row counts pass,
// since no value would be produced.
bool SequenceFits(const TColParams& c, long long rows)
{
    if (rows <= 0)
        return true;
    for (const long long row : {0LL, rows - 1}) {
        if (IsCharType(c.DataType)) {
            if (!c.IsClob && c.Length > 0 && TextWidth(c, SequenceText(c, row)) > c.Length)
                return false;
        } else if (const long double limit = NumericLimit(c); limit > 0) {
            const long double v = c.NumFrom + static_cast<long double>(row) * c.Marume;
            // BIT and TINYINT start at 0. Signed integer types reach one further below zero than
            // above, so SMALLINT with limit 32767 allows -32768.
            const long double low = c.DataType == QLatin1String("TINYINT") || c.DataType == QLatin1String("BIT") ? 0 : -limit - 1;
            if (v > limit || v < low)
                return false;
        }
    }
    return true;
}

// Returns a value from 0 up to but excluding n. A negative n mirrors the range: -5 gives -4 to 0.
// Zero is handled apart because the distribution requires its lower bound not to exceed its upper
// bound, and callers pass 0 for empty ranges.
long long TGenRandom::Random(long long n)
{
    if (n == 0)
        return 0;
    if (n > 0)
        return std::uniform_int_distribution<long long>(0, n - 1)(m_engine);
    return -std::uniform_int_distribution<long long>(0, -n - 1)(m_engine);
}

double TGenRandom::Fraction() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }

// With fixedSeed set this does nothing, so that runs with the same seed stay repeatable even for
// the date types that ask for a reseed.
void TGenRandom::ReseedFromClock()
{
    if (!fixedSeed)
        m_engine.seed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

namespace {

// Draws an integer offset r, optionally rounds it down to a multiple of the step, and adds the
// start value at the end. For columns with a scale, r counts units of the last decimal place,
// capped at ten places, so that the drawing stays in whole numbers.
QString RandomNumber(const TColParams& c, TGenRandom& rnd)
{
    const long double F = c.NumFrom, T = c.NumTo, M = c.Marume;
    const int S = c.Scale, L = c.Length;
    long long r = 0;
    // The end value is exclusive: 1 to 10 without decimals draws r from 0 to 8 and yields 1 to 9.
    // With scale 2, 0 to 5 gives a range of 500 and yields 0 to 4.99. An end value of 0 means none
    // was given.
    if (T != 0) {
        const int cc = std::min(S, 10);
        long long R = static_cast<long long>(std::trunc(T - F));
        if (S >= 1)
            R *= Pow10(cc);
        r = rnd.Random(R);
    } else if (const long double limit = NumericLimit(c); limit > 0) {
        // No end value: from the start value up to the largest value the column holds.
        const long double span = (limit - F) * static_cast<long double>(Pow10(std::min(S, 10)));
        // The + 1 makes the column's limit itself reachable: INT from 1 draws 0 to 2147483646 and
        // so ends at 2147483647. Spans beyond long long are clamped before the cast, which would
        // otherwise be undefined, and a start above the limit yields the start itself.
        r = span < 0 ? 0 : rnd.Random(span >= static_cast<long double>(LLONG_MAX) ? LLONG_MAX
                                                                                   : static_cast<long long>(std::trunc(span)) + 1);
    } else if (L >= 1) {
        // A text column without an end value draws at most as many digits as its length, capped at
        // 18 so that the power fits.
        r = rnd.Random(Pow10(std::min(L, 18)));
    } else {
        const QString& t = c.DataType;
        r = rnd.Random(t == QLatin1String("SMALLINT")     ? 32767
                       : t == QLatin1String("SMALLMONEY") ? 214748
                       : t == QLatin1String("TINYINT")    ? 255
                                                          : 2147483647LL);
    }
    // Rounds to the step in whole units. With scale 2 and step 0.25, cc is 2 and u is 25, so r =
    // 137 becomes 125 and then 1.25. Steps count from the start value, not from zero: start 1,
    // step 10 and r = 37 give 31.
    if (M != 0) {
        const QString m = NumberText(M);
        const qsizetype dot = m.indexOf(u'.');
        int cc = std::min(S, 10);
        if (dot >= 0)
            cc = std::max(cc, static_cast<int>(m.size() - (dot + 1)));
        const long long u = cc != 0 ? static_cast<long long>(std::trunc(static_cast<long double>(Pow10(cc)) * M))
                                    : static_cast<long long>(std::trunc(M));
        // A step too small for the chosen number of places truncates to u = 0; the test keeps that
        // from becoming a division by zero.
        if (u != 0)
            r = (r / u) * u;
        const long double v = cc > 0 ? static_cast<long double>(r) / static_cast<long double>(Pow10(cc))
                                     : static_cast<long double>(r);
        return NumberText(v + F);
    }
    if (S < 1)
        return NumberText(static_cast<long double>(r) + F);
    return NumberText(static_cast<long double>(r) / static_cast<long double>(Pow10(std::min(S, 10))) + F);
}

// Produces text by StrType: phone and postal code have fixed shapes, and the others draw
// characters up to a chosen length. The result may still be wider than the column, so ColumnValue
// passes it through FitToColumn.
QString RandomText(const TColParams& c, TGenRandom& rnd)
{
    const QString& t = c.DataType;
    const bool clobText = In(t, {"TEXT", "NTEXT"});
    QString s;
    if (c.StrType == 6) {
        // Five equally likely draws choose the shape; three of them give a two-digit area code
        // with 4-4 digits, and the others 3-3-4 and 4-2-4. Each shape has ten digits. Adding 1 to
        // each draw keeps a group from being all zeros.
        const long long k = rnd.Random(5);
        if (k <= 2) {
            s = (k == 0 ? QStringLiteral("03-") : k == 1 ? QStringLiteral("04-") : QStringLiteral("06-"));
            s += Digits(rnd.Random(9999) + 1, 4);
            s += u'-' + Digits(rnd.Random(9999) + 1, 4);
        } else if (k == 3) {
            s = u'0' + Digits(rnd.Random(99) + 1, 2);
            s += u'-' + Digits(rnd.Random(999) + 1, 3);
            s += u'-' + Digits(rnd.Random(9999) + 1, 4);
        } else {
            s = u'0' + Digits(rnd.Random(999) + 1, 3);
            s += u'-' + Digits(rnd.Random(99) + 1, 2);
            s += u'-' + Digits(rnd.Random(9999) + 1, 4);
        }
    } else if (c.StrType == 7) {
        s = Digits(rnd.Random(999) + 1, 3);
        s += u'-' + Digits(rnd.Random(9999) + 1, 4);
    } else {
        long long n = 0;
        bool digitOk = false;
        const int digit = c.StrDigit.trimmed().toInt(&digitOk);
        // Length comes from one of three sources: the full column, a random length up to the
        // user's figure, or a random length up to the column's (up to 1000 for TEXT and NTEXT).
        // The user's figure is ignored for URL and mail address.
        if (c.StrFull)
            n = c.Length;
        else if (digitOk && digit > 0 && c.StrType < 4 && !clobText)
            n = rnd.Random(digit) + 1;
        else
            n = clobText ? rnd.Random(1000) + 1 : rnd.Random(c.Length) + 1;
        if (c.StrType == 3)
            n = std::max<long long>(n / 2, 1);
        else if (c.StrType == 4)
            n = std::max<long long>(n - 10, 3);
        else if (c.StrType == 5)
            n = std::max<long long>(n - 10, 4);
        s.reserve(static_cast<qsizetype>(std::min<long long>(n, 4096)));
        // Generation stops at 1024 characters however long the column is.
        for (long long i = 0; i < n && i < 1024; ++i) {
            switch (c.StrType) {
            case 1: s += QString::number(rnd.Random(10)); break;
            case 2: s += LettersDigits.at(rnd.Random(36)); break;
            case 3: s += FullWidth.at(rnd.Random(71)); break;
            default: s += Letters.at(rnd.Random(26)); break;
            }
        }
        if (c.StrType == 4) {
            s = QStringLiteral("www.") + s.toLower() + Domains.at(rnd.Random(6));
        } else if (c.StrType == 5) {
            // Places the @ after at least two characters. p can equal the text size, so the right
            // part starts at p - 1 to leave at least one character for the host: "ABCD" with p = 4
            // becomes abcd@d plus an ending.
            const qsizetype p = static_cast<qsizetype>(rnd.Random(s.size() - 1) + 2);
            s = (s.left(p) + u'@' + s.mid(p - 1)).toLower() + Domains.at(rnd.Random(6));
        }
    }
    if (s.size() > 1024)
        s.truncate(1024);
    return s;
}

// The three draws are separate statements because C++ does not fix the evaluation order within one
// + expression; a fixed seed would otherwise not guarantee the same time. The parts are not
// padded, so 5:3:9 is a possible result.
QString ClockTime(TGenRandom& rnd)
{
    const long long h = rnd.Random(24);
    const long long m = rnd.Random(60);
    const long long s = rnd.Random(60);
    return Num(h) + u':' + Num(m) + u':' + Num(s);
}

// Picks a day in the range and, unless the rule asks for dates alone, a time of day in the form
// the type needs. InputCheck refuses a start after the end, which keeps the span from being
// negative.
QVariant RandomDate(const TColParams& c, TGenRandom& rnd)
{
    const QString& t = c.DataType;
    const QDate wf = c.DateFrom.date(), wt = c.DateTo.date();
    const long long span = wf.isValid() && wt.isValid() ? wf.daysTo(wt) : 0;
    // Adding 1 to the span includes the end day: the 1st to the 10th has span 9 and offsets 0 to
    // 9. For SMALLDATETIME the end day is left out, so offsets stop at 8. If either date is
    // invalid the span is 0 and the start date is used as it is.
    const QDate day = wf.addDays(t == QLatin1String("SMALLDATETIME") ? rnd.Random(span) : rnd.Random(span + 1));
    const bool wide = In(t, {"DATE", "DATETIME2", "DATETIMEOFFSET"});
    if (c.DateType == 1)
        return wide ? QVariant(day) : QVariant(DateText(day));
    if (wide) {
        rnd.ReseedFromClock();
        QString s = DateText(day) + u' ' + ClockTime(rnd);
        s += u'.' + NumberText(static_cast<long double>(rnd.Random(10000000)));
        return s.trimmed();
    }
    // A TIME column's Length is its number of fractional digits, so the draw is bounded by that
    // power of ten.
    if (t == QLatin1String("TIME")) {
        rnd.ReseedFromClock();
        QString s = ClockTime(rnd);
        s += u'.' + NumberText(static_cast<long double>(rnd.Random(Pow10(std::min(c.Length, 18)))));
        return s;
    }
    // The fraction is below 1, so the result stays within the day; QTime::addMSecs would wrap
    // round at midnight.
    const int ms = static_cast<int>(rnd.Fraction() * 86400000.0);
    return DateTimeToStr(QDateTime(day, QTime(0, 0).addMSecs(ms)));
}

} // namespace

// Dispatches on the column's rule to produce one value for one row, with rows numbered from 0.
// Link and parent values come through the callbacks in sources, and a callback that is not set
// behaves like a null result. Null percentages are not applied here but in RowValues.
QVariant ColumnValue(const TColParams& c, long long rowNumber, TGenRandom& rnd, const ValueSources& sources)
{
    using enum TSetType;
    const QString& t = c.DataType;
    switch (c.SetType) {
    // A sequence is never cut (cut values would repeat): the input check refuses one that
    // outgrows its column.
    case stSeqNum: return SequenceText(c, rowNumber);
    case stSeqDate: {
        const QDate day = c.DateFrom.date().addDays(rowNumber);
        if (c.DateType == 1)
            return DateText(day);
        QString s = DateText(day) + u' ' + ClockTime(rnd);
        if (In(t, {"DATETIME2", "DATETIMEOFFSET"}))
            s += u'.' + Num(rnd.Random(10000000));
        return s;
    }
    case stRandNum: return RandomNumber(c, rnd);
    case stRandStr: return FitToColumn(c, RandomText(c, rnd));
    case stRandDate: return RandomDate(c, rnd);
    case stIn: return c.Variable.isEmpty() ? QString() : FitToColumn(c, c.Variable.at(rnd.Random(c.Variable.size())));
    // Joins a random line from each template file. The separator goes in only when the first part
    // is not empty, so a rule with just the second file gets no leading separator. The lists must
    // have been filled by LoadTemplates.
    case stTemplate: {
        QString s = c.Template1.isEmpty() ? QString() : c.Template1.at(rnd.Random(c.Template1.size()));
        if (!c.Template2.isEmpty()) {
            if (!s.isEmpty())
                s += c.TemplateSep;
            s += c.Template2.at(rnd.Random(c.Template2.size()));
        }
        if (s.size() > c.Length && c.Length > 0)
            s.truncate(c.Length);
        return FitToColumn(c, s);
    }
    // A null from the link source turns into an empty string, whereas a null from the parent below
    // stays null.
    case stLink: {
        const QVariant v = sources.link ? sources.link(c.LinkQueryTabPos, c.LinkQueryColPos) : QVariant();
        return v.isNull() ? QString() : FitToColumn(c, v.toString());
    }
    case stMaster: {
        const QVariant v = sources.master ? sources.master(c.LinkColumn) : QVariant();
        return v.isNull() ? QVariant() : QVariant(FitToColumn(c, v.toString()));
    }
    default: return QString();
    }
}

// Produces the values for one row in column order, skipping exactly the columns for which
// TakesParameter says no. The two must change together: one extra or missing value would shift
// those after it onto the wrong placeholders.
QVariantList RowValues(const QList<TColParams>& cols, const QStringList& primary, bool updateMode, long long rowNumber,
                       TGenRandom& rnd, const ValueSources& sources)
{
    QVariantList values;
    for (const TColParams& c : cols) {
        if (updateMode && primary.contains(c.ColumnName))
            continue;
        if (c.SetType == TSetType::stNone || IsInvalidType(c.DataType))
            continue;
        // Drawn from 0 to 99, so a NullPar of 30 gives null in about 30 of 100 rows, 0 gives none
        // and 100 gives nothing but nulls. The draw comes before the next test and so uses up a
        // random number for fixed-value and identity columns too; moving it would change the
        // output of a fixed seed.
        const bool null = rnd.Random(100) < c.NullPar;
        if (c.SetType == TSetType::stVar || c.SetType == TSetType::stIdentity || c.SetType == TSetType::stInvalid)
            continue;
        values << (null ? QVariant() : ColumnValue(c, rowNumber, rnd, sources));
    }
    return values;
}

// Tells whether a column has a bound value. Fixed values are part of the SQL text, and unset,
// identity and unsupported columns have nothing to bind.
bool TakesParameter(const TColParams& c, bool updateMode, bool isPrimary)
{
    using enum TSetType;
    if (updateMode && isPrimary)
        return false;
    if (c.SetType == stNone || c.SetType == stVar || c.SetType == stIdentity || c.SetType == stInvalid)
        return false;
    return !IsInvalidType(c.DataType);
}

// Builds a SELECT that tries out a fixed value. Each NEXT VALUE FOR is replaced by a lookup of the
// sequence's current value, so that the trial does not advance the sequence. For example, NEXT
// VALUE FOR dbo.Seq1 becomes a subquery on sys.sequences for dbo.Seq1.
QString FixedValueCheckSql(const QString& value)
{
    // Matches a name of one or more dotted parts, each either bracketed, with ]] standing for a
    // closing bracket, or made of word characters and @ # $. The Unicode option lets \w match
    // non-Latin names.
    static const QRegularExpression next(
        QStringLiteral("\\bNEXT\\s+VALUE\\s+FOR\\s+((?:\\[(?:[^\\]]|\\]\\])*\\]|[\\w@#$]+)(?:\\s*\\.\\s*(?:\\[(?:[^\\]]|\\]\\])*\\]|[\\w@#$]+))*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString text = value;
    QString out;
    qsizetype from = 0;
    // Copies the text between matches unchanged; from marks the end of the previous match, and the
    // remainder is added after the loop.
    for (auto it = next.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        QString name = m.captured(1);
        name.remove(QRegularExpression(QStringLiteral("\\s+")));
        out += QStringLiteral("(select current_value from sys.sequences where object_id = object_id(N") +
               QuoteLiteral(name) + QStringLiteral("))");
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return QStringLiteral("SELECT ") + out;
}

// Returns the fixed value as a single line of SQL. Because no parameter is bound for it, the null
// percentage has to be expressed in SQL: with NullPar 30, rand() * 100 exceeds 30 about 70 percent
// of the time and the value is used.
QString FixedValueExpression(const TColParams& c)
{
    QString text = c.Variable.join(CRLF);
    text.replace(CRLF, QStringLiteral(" "));
    text = TrimWhiteSpace(text);
    if (c.NullPar >= 1)
        return QStringLiteral("(case when rand() * 100 > ") + QString::number(c.NullPar) + QStringLiteral(" then ") + text +
               QStringLiteral(" else null end)");
    return text;
}

// Placeholders carry the column's index in cols, so the numbers may have gaps: with an identity
// column at index 0, the first one is :COL1. Unset columns stay in the list with the keyword
// default, which leaves the value to the server. A non-empty quotedName is inserted as it stands.
QString BuildInsertSQL(const QList<TColParams>& cols, const QString& schema, const QString& objectName,
                       const QString& quotedName)
{
    QStringList names, values;
    for (int i = 0; i < cols.size(); ++i) {
        const TColParams& c = cols.at(i);
        if (IsInvalidType(c.DataType) || c.SetType == TSetType::stIdentity)
            continue;
        names << QuoteIdentifier(c.ColumnName);
        if (c.SetType == TSetType::stVar)
            values << FixedValueExpression(c);
        else if (c.SetType == TSetType::stNone)
            values << QStringLiteral("default");
        else
            values << QStringLiteral(":COL") + QString::number(i);
    }
    return QStringLiteral("insert into ") + QuoteIdentifier(schema) + u'.' +
           (quotedName.isEmpty() ? QuoteIdentifier(objectName) : quotedName) + u'(' + names.join(QStringLiteral(", ")) +
           QStringLiteral(") values (") + values.join(QStringLiteral(", ")) + u')';
}

// Returns the statement without a WHERE clause, so run as it stands it would change every row in
// the table. Key columns are left out of the SET list, in line with RowValues in update mode.
QString BuildUpdateSQL(const QList<TColParams>& cols, const QStringList& primary, const QString& schema,
                       const QString& name)
{
    QStringList sets;
    for (int i = 0; i < cols.size(); ++i) {
        const TColParams& c = cols.at(i);
        if (primary.contains(c.ColumnName) || IsInvalidType(c.DataType) ||
            c.SetType == TSetType::stNone || c.SetType == TSetType::stIdentity)
            continue;
        sets << QuoteIdentifier(c.ColumnName) + QStringLiteral(" = ") +
                    (c.SetType == TSetType::stVar ? FixedValueExpression(c) : QStringLiteral(":COL") + QString::number(i));
    }
    return QStringLiteral("UPDATE ") + QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name) + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", "));
}

// Keys are inserted as passed, so they must arrive already quoted where needed, while values are
// quoted here. Keys a, b with values 1, 2 give where a = '1' and b = '2'. A key without a matching
// value is compared with an empty string.
QString KeyWhereLine(const QStringList& keys, const QStringList& values, bool upper)
{
    QStringList parts;
    for (int i = 0; i < keys.size(); ++i)
        parts << keys.at(i) + QStringLiteral(" = ") + QuoteLiteral(values.value(i));
    return (upper ? QStringLiteral("WHERE ") : QStringLiteral("where ")) +
           parts.join(upper ? QStringLiteral(" AND ") : QStringLiteral(" and "));
}

// Fills Template1 and Template2 of each template column from text files in the folder, and returns
// the files in which some line could not be decoded. Such files are still used; the list lets the
// caller report them.
QList<UndecodableValueFile> LoadTemplates(QList<TColParams>& cols, const QString& folder)
{
    QList<UndecodableValueFile> undecodable;
    for (TColParams& c : cols) {
        if (c.SetType != TSetType::stTemplate)
            continue;
        c.Template1.clear();
        c.Template2.clear();
        // A file that cannot be read ends the loading of this column's files.
        auto load = [&](const QString& name, QStringList& into) {
            // An unused name counts as success, so that a rule with just the second file still
            // loads it.
            if (name.isEmpty())
                return true;
            const QString path = QDir(folder).filePath(name + QStringLiteral(".txt"));
            QString found = path;
            if (!QFileInfo::exists(path)) {
                // Value-file names are held in upper case: find the file without regard to case.
                const QStringList files = QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files);
                for (const QString& f : files)
                    if (QFileInfo(f).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
                        found = QDir(folder).filePath(f);
            }
            // Opened merely to find out whether it can be read; the reading itself, with encoding
            // detection or the default encoding, is left to ReadTextFileText.
            QFile file(found);
            if (!file.exists() || !file.open(QIODevice::ReadOnly))
                return false;
            file.close();
            const TextFileText read = ReadTextFileText(found, GetFileEncoding());
            into = SplitTextLines(read.text);
            // Several columns can use the same file, so it is reported once, identified by its
            // path.
            if (read.undecodableLine > 0 &&
                std::none_of(undecodable.cbegin(), undecodable.cend(),
                             [&](const UndecodableValueFile& u) { return u.fileName == found; }))
                undecodable.append({found, read.undecodableLine, read.encoding});
            return true;
        };
        if (load(c.TemplateName1, c.Template1))
            load(c.TemplateName2, c.Template2);
    }
    return undecodable;
}

// Finds a name exactly, or failing that by ignoring case when just one entry matches. Returns -1
// for no match as well as for an ambiguous one, so callers need a single test.
qsizetype ColumnPosition(const QStringList& names, const QString& name)
{
    if (const qsizetype exact = names.indexOf(name); exact >= 0)
        return exact;
    qsizetype found = -1;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            if (found >= 0)
                return -1; // twins that differ in case only: the name says neither
            found = i;
        }
    return found;
}

// The clock starts over after 24 hours: 90000000 ms, which is 25 hours, shows as 01:00:00.000. The
// remainder also keeps the value within int for addMSecs.
QString ProgressLine(long long rowsDone, long long elapsedMs)
{
    const QTime t = QTime(0, 0).addMSecs(static_cast<int>(elapsedMs % 86400000));
    return QString::number(rowsDone) + QStringLiteral(" 件のデータを確定") + QStringLiteral(" (実行時間：") +
           t.toString(QStringLiteral("HH:mm:ss.zzz")) + u')';
}

// Groups link columns by table so that one query serves each table, and values from the same
// fetched row belong together. Columns x of A, y of B and z of A give two queries, with z at table
// 0, column 1. ColumnValue later passes these positions to the link callback, so planning must be
// repeated when the link columns change.
QList<LinkQuery> PlanLinkQueries(QList<TColParams>& cols)
{
    QList<LinkQuery> queries;
    QList<int> counts;
    for (TColParams& c : cols) {
        if (c.SetType != TSetType::stLink)
            continue;
        // The quoted table name serves as the grouping key and is compared exactly, so names
        // differing in letter case get separate queries. A database name counts only together with
        // an owner.
        QString key;
        if (!c.LinkDatabase.trimmed().isEmpty() && !c.LinkOwner.trimmed().isEmpty())
            key = QuoteIdentifier(c.LinkDatabase) + u'.' + QuoteIdentifier(c.LinkOwner) + u'.' + QuoteIdentifier(c.LinkTable);
        else if (!c.LinkOwner.trimmed().isEmpty())
            key = QuoteIdentifier(c.LinkOwner) + u'.' + QuoteIdentifier(c.LinkTable);
        else
            key = QuoteIdentifier(c.LinkTable);
        int tab = -1;
        for (int i = 0; i < queries.size(); ++i)
            if (queries.at(i).key == key)
                tab = i;
        if (tab < 0) {
            // The select text has no FROM part; the table name is in key.
            queries.append({key, QStringLiteral("SELECT ") + QuoteIdentifier(c.LinkColumn)});
            counts.append(1);
            tab = static_cast<int>(queries.size() - 1);
            c.LinkQueryColPos = 0;
        } else {
            queries[tab].select += QStringLiteral(", ") + QuoteIdentifier(c.LinkColumn);
            // The count before the increment is the zero-based position of the column just
            // appended.
            c.LinkQueryColPos = counts[tab]++;
        }
        c.LinkQueryTabPos = tab;
    }
    return queries;
}

// ---- scratch table on Azure ----

QString ScratchColumnsSql(const QString& schema, const QString& object)
{
    return QStringLiteral("select a.name, type_name(a.system_type_id), a.max_length, a.precision, a.scale, a.is_nullable, "
                          "a.is_identity, b.seed_value, b.increment_value, c.definition from sys.columns a left outer join "
                          "sys.identity_columns b on a.object_id = b.object_id and a.column_id = b.column_id left outer join "
                          "sys.default_constraints c on a.object_id = c.parent_object_id and a.column_id = c.parent_column_id "
                          "where a.object_id = object_id(N") +
           QuoteLiteral(QuoteForced(schema) + u'.' + QuoteForced(object)) + QStringLiteral(")order by a.column_id");
}

// Index type 1 in sys.indexes is the clustered index. A table without one yields no rows, and
// ScratchTableScript then returns an empty script.
QString ScratchIndexSql(const QString& schema, const QString& object)
{
    return QStringLiteral("select c.name, b.is_included_column from sys.indexes a inner join sys.index_columns b on "
                          "a.object_id = b.object_id and a.index_id = b.index_id inner join sys.columns c on a.object_id = "
                          "c.object_id and b.column_id = c.column_id where a.type = 1 and a.object_id = object_id(N") +
           QuoteLiteral(QuoteForced(schema) + u'.' + QuoteForced(object)) + QStringLiteral(") order by c.column_id");
}

// Writes the script for an empty copy of a table, with its clustered index, from the rows of the
// two queries above. The "go" lines separate batches for a client tool and are not SQL, so the
// script cannot be sent to the server in one piece.
QStringList ScratchTableScript(const QString& schema, const QString& name, const QList<QVariantList>& columns,
                               const QList<QVariantList>& indexColumns)
{
    if (indexColumns.isEmpty())
        return {};
    const QString table = QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name);
    QStringList lines{QStringLiteral("CREATE TABLE ") + table, QStringLiteral("(")};
    // Gives an empty string for a null field and also for a position beyond the end of a short
    // row.
    auto text = [](const QVariantList& r, int i) { return r.value(i).isNull() ? QString() : r.value(i).toString(); };
    for (int i = 0; i < columns.size(); ++i) {
        const QVariantList& r = columns.at(i);
        const QString col = QuoteIdentifier(text(r, 0));
        const QString type = text(r, 1);
        const QString upper = type.toUpper();
        // Names up to 30 characters are padded to 31, which leaves at least one space before the
        // type; longer ones get a single space.
        QString line = QStringLiteral("    ") + (col.size() <= 30 ? col.leftJustified(31) : col + u' ') + type;
        if (In(upper, {"CHAR", "NCHAR", "BINARY"}))
            line += u'(' + text(r, 2) + u')';
        else if (In(upper, {"VARCHAR", "NVARCHAR", "VARBINARY"}))
            line += text(r, 2) == QLatin1String("-1") ? QStringLiteral("(max)") : u'(' + text(r, 2) + u')';
        else if (In(upper, {"NUMERIC", "DECIMAL"}))
            line += u'(' + text(r, 3) + u',' + text(r, 4) + u')';
        else if (upper == QLatin1String("FLOAT"))
            line += u'(' + text(r, 3) + u')';
        // Depending on how the driver returns a bit, the flag arrives as 0 and 1 or as false and
        // true, so both forms are accepted here and for identity and included columns below.
        const QString nullable = text(r, 5);
        line += nullable == QLatin1String("0") || nullable.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral(" NOT NULL")
                    : QStringLiteral(" NULL");
        const QString ident = text(r, 6);
        if (ident == QLatin1String("1") || ident.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            line += QStringLiteral(" IDENTITY(%1, %2)").arg(text(r, 7).toLongLong()).arg(text(r, 8).toLongLong());
        if (!text(r, 9).isEmpty())
            line += QStringLiteral(" DEFAULT ") + text(r, 9);
        if (i + 1 < columns.size())
            line += u',';
        lines << line;
    }
    lines << QStringLiteral(")") << QStringLiteral("go");
    QStringList keys, includes;
    for (const QVariantList& r : indexColumns) {
        const QString included = text(r, 1);
        const bool key = included.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || included == QLatin1String("0");
        (key ? keys : includes) << QuoteIdentifier(text(r, 0));
    }
    lines << QStringLiteral("CREATE CLUSTERED INDEX ") + QuoteIdentifier(QStringLiteral("IX_") + name) + QStringLiteral(" ON ") +
                 table + u'(' + keys.join(QStringLiteral(", ")) + u')';
    // This line continues the CREATE INDEX statement above it and must therefore come before the
    // closing "go".
    if (!includes.isEmpty())
        lines << QStringLiteral("INCLUDE (") + includes.join(QStringLiteral(", ")) + u')';
    lines << QStringLiteral("go");
    return lines;
}

// ---- settings file ----

QString SettingsFileName(const QString& dataFolder, const QString& server, const QString& database,
                         const QString& schema, const QString& objectName)
{
    const QString name = SafeFileName(RemoveInvalidFileChars(server + u'.' + database + u'.' + schema + u'.' + objectName) +
                                      QStringLiteral(".prm"));
    return QDir(dataFolder).filePath(QStringLiteral("DATAGEN/") + name);
}

// Writes the run options as attributes of one element and each column as a child element. The
// column name goes into NAME and not into the tag, as it need not be a valid XML name. Template
// lines and link query positions are not stored, so LoadTemplates and PlanLinkQueries have to run
// again after loading.
QByteArray SettingsDocument(const GeneratorSettings& s, const QList<TColParams>& cols)
{
    QvDocument doc = QvDocument::create(QStringLiteral("DATAGEN"));
    QDomElement e = doc.element(QStringLiteral("DATAGEN"));
    e.setAttribute(QStringLiteral("MODE"), QString::number(s.mode));
    e.setAttribute(QStringLiteral("COUNT"), QString::number(s.count));
    e.setAttribute(QStringLiteral("MASTDB"), s.masterDatabase);
    e.setAttribute(QStringLiteral("MASTOWNER"), s.masterSchema);
    e.setAttribute(QStringLiteral("MASTTABLE"), s.masterTable);
    e.setAttribute(QStringLiteral("COUNTF"), QString::number(s.countFrom));
    e.setAttribute(QStringLiteral("COUNTT"), QString::number(s.countTo));
    QString where;
    for (const QString& l : SplitLines(s.where))
        where += l + CRLF;
    e.setAttribute(QStringLiteral("UPDWHERE"), where);
    for (int i = 0; i < cols.size(); ++i) {
        const TColParams& c = cols.at(i);
        QDomElement col = doc.dom().createElement(QStringLiteral("COL") + QString::number(i));
        col.setAttribute(QStringLiteral("NAME"), c.ColumnName);
        col.setAttribute(QStringLiteral("SETTYPE"), QString::number(static_cast<int>(c.SetType)));
        col.setAttribute(QStringLiteral("NULLPAR"), QString::number(c.NullPar));
        col.setAttribute(QStringLiteral("NUMFROM"), NumberText(c.NumFrom));
        col.setAttribute(QStringLiteral("NUMTO"), NumberText(c.NumTo));
        col.setAttribute(QStringLiteral("MARUME"), NumberText(c.Marume));
        col.setAttribute(QStringLiteral("STRTYPE"), QString::number(c.StrType));
        col.setAttribute(QStringLiteral("STRFULL"), c.StrFull ? QStringLiteral("1") : QStringLiteral("0"));
        col.setAttribute(QStringLiteral("FLGPREFIX"), c.FlgPrefix ? QStringLiteral("true") : QStringLiteral("false"));
        col.setAttribute(QStringLiteral("STRPREFIX"), c.StrPrefix);
        col.setAttribute(QStringLiteral("STRDIGIT"), c.StrDigit);
        col.setAttribute(QStringLiteral("DATETYPE"), QString::number(c.DateType));
        col.setAttribute(QStringLiteral("DATEFROM"), c.DateFrom.isValid() ? DateTimeToStr(c.DateFrom) : QString());
        col.setAttribute(QStringLiteral("DATETO"), c.DateTo.isValid() ? DateTimeToStr(c.DateTo) : QString());
        // Each line gets a closing CRLF, which SplitLines removes again on reading; this keeps a
        // last line that is empty from being lost.
        QString variable;
        for (const QString& l : c.Variable)
            variable += l + CRLF;
        col.setAttribute(QStringLiteral("VARIABLE"), variable);
        col.setAttribute(QStringLiteral("TEMP1"), c.TemplateName1);
        col.setAttribute(QStringLiteral("TEMP2"), c.TemplateName2);
        col.setAttribute(QStringLiteral("TEMPSEP"), c.TemplateSep);
        col.setAttribute(QStringLiteral("LINKDB"), c.LinkDatabase);
        col.setAttribute(QStringLiteral("LINKOWNER"), c.LinkOwner);
        col.setAttribute(QStringLiteral("LINKTABLE"), c.LinkTable);
        col.setAttribute(QStringLiteral("LINKCOLUMN"), c.LinkColumn);
        e.appendChild(col);
    }
    return doc.toXml();
}

// Returns an empty string on success and otherwise a message for the user. The target folder is
// created when it does not exist yet.
QString SaveSettings(const QString& path, const GeneratorSettings& s, const QList<TColParams>& cols)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("フォルダを作成できません: ") + folder;
    // A temporary file beside it, renamed over the old one only when written whole: a failed
    // write leaves the previous settings as they were.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("ファイルを作成できません: ") + path + QStringLiteral("\r\n") + SystemErrorText(f.errorString());
    if (const int error = WriteAll(f, SettingsDocument(s, cols))) {
        // The message is built before cancelWriting, while the file object still has the state of
        // the failed write.
        const QString text = WriteErrorText(error, f);
        f.cancelWriting();
        return QStringLiteral("ファイルに書き込めません: ") + path + QStringLiteral("\r\n") + text;
    }
    if (!f.commit())
        return QStringLiteral("ファイルに書き込めません: ") + path + QStringLiteral("\r\n") + SystemErrorText(f.errorString());
    return {};
}

// Applies a stored document to s and to the columns already listed in cols, matching by name.
// Columns the document does not mention keep their present rule, and stored names without a
// matching column are ignored. If parsing fails, s and cols are unchanged. A readable document
// without a DATAGEN element still returns Loaded, with hasSettings false.
LoadResult ReadSettings(const QByteArray& xml, GeneratorSettings& s, QList<TColParams>& cols, bool& hasSettings)
{
    hasSettings = false;
    QvDocument doc;
    try {
        doc = QvDocument::parse(xml);
    } catch (const EQvDocVersion&) {
        return LoadResult::VersionRefused;
    } catch (...) {
        return LoadResult::Unreadable;
    }
    const double version = QvDocument::versionOf(doc.root(), QvDocMissingVersion::Refuse);
    // Accepts any non-zero number or the word true in any letter case, which covers both the 1/0
    // written for STRFULL and the true/false written for FLGPREFIX.
    auto flag = [](const QDomElement& e, const QString& name) {
        const QString v = e.attribute(name).trimmed();
        bool ok = false;
        const double d = v.toDouble(&ok);
        return (ok && d != 0) || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    for (QDomElement g = doc.root().firstChildElement(QStringLiteral("DATAGEN")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("DATAGEN"))) {
        hasSettings = true;
        // The mode already in s is kept when the stored one is missing or outside 0 to 2.
        const int mode = QvDocInt(g, QStringLiteral("MODE"), -1);
        if (mode >= 0 && mode <= 2)
            s.mode = mode;
        s.count = QvDocInt(g, QStringLiteral("COUNT"));
        s.countFrom = QvDocInt(g, QStringLiteral("COUNTF"));
        s.countTo = QvDocInt(g, QStringLiteral("COUNTT"));
        s.masterDatabase = g.attribute(QStringLiteral("MASTDB"));
        s.masterSchema = g.attribute(QStringLiteral("MASTOWNER"));
        s.masterTable = g.attribute(QStringLiteral("MASTTABLE"));
        s.where = SplitLines(g.attribute(QStringLiteral("UPDWHERE"))).join(CRLF);
        // Documents before version 2 used the column name itself as the tag; later ones have it in
        // NAME.
        auto nameOf = [version](const QDomElement& e) {
            return version >= 2 ? e.attribute(QStringLiteral("NAME")) : e.tagName();
        };
        // The stored names are collected in a first pass because the matching below must know of
        // names that come later in the document.
        QStringList columnNames, stored;
        for (const TColParams& c : cols)
            columnNames << c.ColumnName;
        for (QDomElement e = g.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            stored << nameOf(e);
        for (QDomElement e = g.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            // A name stored in another letter case takes its one column unless the file also
            // names that column exactly.
            const qsizetype at = ColumnPosition(columnNames, nameOf(e));
            // If the table has column ID and the document holds both id and ID, the id entry is
            // skipped, so it cannot overwrite the exact one whichever comes first.
            if (at < 0 || (columnNames.at(at) != nameOf(e) && stored.contains(columnNames.at(at))))
                continue;
            TColParams& c = cols[at];
            const int kind = QvDocInt(e, QStringLiteral("SETTYPE"));
            // The range equals the 13 entries of Captions; a number outside it becomes stNone
            // instead of an invalid enum value.
            c.SetType = kind >= 0 && kind <= 12 ? static_cast<TSetType>(kind) : TSetType::stNone;
            // Fixed-value columns are loaded without a null percentage, so FixedValueExpression
            // returns their plain text.
            c.NullPar = c.SetType == TSetType::stVar ? 0 : QvDocInt(e, QStringLiteral("NULLPAR"));
            c.StrType = QvDocInt(e, QStringLiteral("STRTYPE"));
            c.DateType = QvDocInt(e, QStringLiteral("DATETYPE"));
            c.NumFrom = ToNumber(e.attribute(QStringLiteral("NUMFROM")));
            c.NumTo = ToNumber(e.attribute(QStringLiteral("NUMTO")));
            c.Marume = ToNumber(e.attribute(QStringLiteral("MARUME")));
            c.StrFull = flag(e, QStringLiteral("STRFULL"));
            c.FlgPrefix = flag(e, QStringLiteral("FLGPREFIX"));
            c.DateFrom = ToDateTime(e.attribute(QStringLiteral("DATEFROM")));
            c.DateTo = ToDateTime(e.attribute(QStringLiteral("DATETO")));
            c.StrPrefix = e.attribute(QStringLiteral("STRPREFIX"));
            c.StrDigit = e.attribute(QStringLiteral("STRDIGIT"));
            c.TemplateName1 = e.attribute(QStringLiteral("TEMP1"));
            c.TemplateName2 = e.attribute(QStringLiteral("TEMP2"));
            c.TemplateSep = e.attribute(QStringLiteral("TEMPSEP"));
            c.LinkDatabase = e.attribute(QStringLiteral("LINKDB"));
            c.LinkOwner = e.attribute(QStringLiteral("LINKOWNER"));
            c.LinkTable = e.attribute(QStringLiteral("LINKTABLE"));
            c.LinkColumn = e.attribute(QStringLiteral("LINKCOLUMN"));
            c.Variable = SplitLines(e.attribute(QStringLiteral("VARIABLE")));
        }
    }
    return LoadResult::Loaded;
}

// ---- input check ----

CheckFault InputCheck(const CheckInput& in, const QList<TColParams>& cols,
                      const std::function<bool(const QString& text)>& fixedValueValid)
{
    using enum TSetType;
    if (in.mode == 0 && in.count < 1)
        return {QStringLiteral("作成件数を入力して下さい。"), CheckFocus::Count};
    if (in.mode == 1) {
        const QString parent = QStringLiteral("親テーブルを指定して下さい。");
        if (in.masterDatabase.trimmed().isEmpty())
            return {parent, CheckFocus::MasterDatabase};
        if (in.masterSchema.trimmed().isEmpty())
            return {parent, CheckFocus::MasterSchema};
        if (in.masterTable.trimmed().isEmpty())
            return {parent, CheckFocus::MasterTable};
        if (in.countFrom < 1)
            return {QStringLiteral("作成件数を入力して下さい。"), CheckFocus::CountFrom};
        if (in.countTo < 1)
            return {QStringLiteral("作成件数を入力して下さい。"), CheckFocus::CountTo};
    }
    if (in.mode == 2 && in.primary.isEmpty())
        return {QStringLiteral("主キーのないテーブルのUPDATEは行えません。")};
    // Turns true at the first column with a rule that counts; unset and identity columns do not,
    // nor do key columns in update mode.
    bool any = false;
    for (int i = 0; i < cols.size(); ++i) {
        const TColParams& c = cols.at(i);
        if (in.mode == 2 && in.primary.contains(c.ColumnName))
            continue;
        if (c.SetType == stNone || c.SetType == stIdentity)
            continue;
        any = true;
        // Captures the column index, so that the message can be tied to the row of the column at
        // fault.
        auto fault = [i](const QString& text, CheckFocus f = CheckFocus::Column) { return CheckFault{text, f, i}; };
        switch (c.SetType) {
        case stSeqNum:
        case stRandNum: {
            const QString from = QStringLiteral("開始値の値が大きすぎます。"), to = QStringLiteral("終了値の値が大きすぎます。");
            if (In(c.DataType, {"VARCHAR", "NVARCHAR"})) {
                // Just the random rule is tested here, by the length of the number as text; a
                // sequence is checked by SequenceFits below, which also counts prefix and padding.
                if (c.Length > 0 && c.SetType == stRandNum) {
                    if (NumberText(c.NumFrom).size() > c.Length)
                        return fault(from);
                    if (NumberText(c.NumTo).size() > c.Length)
                        return fault(to);
                }
            } else if (const long double top = NumericLimit(c); top > 0 && !In(c.DataType, {"NUMERIC", "DECIMAL"})) {
                if (c.NumFrom > top)
                    return fault(from);
                // TINYINT thus accepts 256 as end value, since the largest number then drawn is
                // 255.
                if (c.NumTo > top + 1 && c.SetType == stRandNum)
                    return fault(to); // the end value itself is never drawn
            } else if (c.Length > 0) {
                // DECIMAL(5,2) has three digits before the point, giving a limit of 1000. Text
                // types that reach this branch have scale 0, so the limit follows from their
                // length alone.
                const long double limit = std::pow(10.0L, c.Length - c.Scale);
                if (c.NumFrom > limit)
                    return fault(from);
                if (c.NumTo > limit && c.SetType == stRandNum)
                    return fault(to);
            }
            if (c.SetType == stSeqNum && c.Marume == 0)
                return fault(QStringLiteral("増分値が指定されていません。"));
            // In mode 0 the longest run is the row count, and in mode 1 it is the upper count.
            // Update mode passes 0, for which SequenceFits reports success without testing.
            if (c.SetType == stSeqNum && !SequenceFits(c, in.mode == 0 ? in.count : in.mode == 1 ? in.countTo : 0))
                return fault(QStringLiteral("連番の値が列に収まりません。開始値、増分値か作成件数を見直して下さい。"));
            if (c.FlgPrefix && c.StrPrefix.isEmpty())
                return fault(QStringLiteral("接頭句が指定されていません。"));
            break;
        }
        case stRandStr: {
            if (c.StrType < 0)
                return fault(QStringLiteral("設定内容が指定されていません。"));
            bool ok = false;
            // Text that is not a number counts as 0 and passes, because RandomText then falls back
            // to the column length.
            int digit = c.StrDigit.trimmed().toInt(&ok);
            if (!ok)
                digit = 0;
            if (digit > c.Length && !c.IsClob)
                return fault(QStringLiteral("指定した長さが列の長さを超えています。"), CheckFocus::StrDigit);
            break;
        }
        case stRandDate:
            if (c.DateFrom.isValid() && c.DateTo.isValid() && c.DateFrom > c.DateTo)
                return fault(QStringLiteral("From ＞ To の指定はできません。"));
            break;
        case stIn:
            if (c.Variable.isEmpty())
                return fault(QStringLiteral("選択値が指定されていません。"));
            break;
        case stVar:
            if (c.Variable.isEmpty())
                return fault(QStringLiteral("固定値が指定されていません。"));
            // The callback gets the lines joined as entered; without a callback the value is
            // accepted unchecked.
            if (fixedValueValid && !fixedValueValid(c.Variable.join(CRLF)))
                return fault(QStringLiteral("固定値として設定された値が無効です。"));
            break;
        case stTemplate:
            if (c.TemplateName1.isEmpty() && c.TemplateName2.isEmpty())
                return fault(QStringLiteral("テンプレートファイルが指定されていません。"));
            break;
        case stLink:
            if (c.LinkTable.isEmpty())
                return fault(QStringLiteral("リンクテーブルが指定されていません。"));
            if (c.LinkColumn.isEmpty())
                return fault(QStringLiteral("リンクテーブル列が指定されていません。"));
            break;
        case stMaster:
            if (c.LinkColumn.isEmpty())
                return fault(QStringLiteral("マスターテーブル列が指定されていません。"));
            break;
        default: break;
        }
    }
    if (!any)
        return {QStringLiteral("いずれかの項目に設定値を指定して下さい。"), CheckFocus::Column};
    return {};
}

} // namespace qv::datagen
