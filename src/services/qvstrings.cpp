#include "services/qvstrings.h"

#include <algorithm>

#include "services/options.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace qv {

namespace {

bool useLowerNameOption() { return qvOption.UseLowerName; }
bool nullLineOption() { return ScriptOption.NullLine; }

// An inner quote is doubled, so a"b becomes "a""b".
QString doubleQuoted(const QString& name)
{
    QString out = name;
    out.replace(u'"', QLatin1String("\"\""));
    return u'"' + out + u'"';
}

} // namespace

bool IsRegularIdentifier(const QString& name)
{
    // The server's reserved keywords, and GO, which alone on a line would end a batch.
    static const QStringList reserved = [] {
        QStringList l = QStringLiteral(
            "ADD ALL ALTER AND ANY AS ASC AUTHORIZATION BACKUP BEGIN BETWEEN BREAK BROWSE BULK BY "
            "CASCADE CASE CHECK CHECKPOINT CLOSE CLUSTERED COALESCE COLLATE COLUMN COMMIT COMPUTE "
            "CONSTRAINT CONTAINS CONTAINSTABLE CONTINUE CONVERT CREATE CROSS CURRENT CURRENT_DATE "
            "CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER CURSOR DATABASE DBCC DEALLOCATE DECLARE "
            "DEFAULT DELETE DENY DESC DISK DISTINCT DISTRIBUTED DOUBLE DROP DUMP ELSE END ERRLVL "
            "ESCAPE EXCEPT EXEC EXECUTE EXISTS EXIT EXTERNAL FETCH FILE FILLFACTOR FOR FOREIGN "
            "FREETEXT FREETEXTTABLE FROM FULL FUNCTION GO GOTO GRANT GROUP HAVING HOLDLOCK IDENTITY "
            "IDENTITY_INSERT IDENTITYCOL IF IN INDEX INNER INSERT INTERSECT INTO IS JOIN KEY KILL "
            "LEFT LIKE LINENO LOAD MERGE NATIONAL NOCHECK NONCLUSTERED NOT NULL NULLIF OF OFF "
            "OFFSETS ON OPEN OPENDATASOURCE OPENQUERY OPENROWSET OPENXML OPTION OR ORDER OUTER OVER "
            "PERCENT PIVOT PLAN PRECISION PRIMARY PRINT PROC PROCEDURE PUBLIC RAISERROR READ "
            "READTEXT RECONFIGURE REFERENCES REPLICATION RESTORE RESTRICT RETURN REVERT REVOKE RIGHT "
            "ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE SCHEMA SECURITYAUDIT SELECT "
            "SEMANTICKEYPHRASETABLE SEMANTICSIMILARITYDETAILSTABLE SEMANTICSIMILARITYTABLE "
            "SESSION_USER SET SETUSER SHUTDOWN SOME STATISTICS SYSTEM_USER TABLE TABLESAMPLE "
            "TEXTSIZE THEN TO TOP TRAN TRANSACTION TRIGGER TRUNCATE TRY_CONVERT TSEQUAL UNION "
            "UNIQUE UNPIVOT UPDATE UPDATETEXT USE USER VALUES VARYING VIEW WAITFOR WHEN WHERE WHILE "
            "WITH WITHIN WRITETEXT").split(u' ');
        // The binary search below needs sorted words; sorting here lets the list above be extended
        // in any order.
        l.sort();
        return l;
    }();
    if (name.isEmpty())
        return false;
    // Letters are judged by Unicode, so a Japanese name can stay bare. A character stored as a
    // surrogate pair is no letter to QChar, so such a name counts as not regular.
    const QChar first = name[0];
    if (!(first.isLetter() || first == u'_'))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    // The list is in capitals, so the name is raised first: "Order" is found as "ORDER" and
    // refused.
    return !std::binary_search(reserved.begin(), reserved.end(), name.toUpper());
}

QString TypedName(const QString& text) {
  qsizetype end = text.size();
  // Only U+0020 is dropped; a tab or a full-width space at the end stays. A name of blanks alone
  // becomes empty.
  while (end > 0 && text.at(end - 1) == u' ')
    --end;
  return text.left(end);
}

QString SameNameQuestion(const QString& database)
{
    if (database.isEmpty())
        return QStringLiteral("select case when :A = :B then 1 else 0 end");
    // The database name is always bracketed, so no character in it can end the identifier early.
    // Both forms use :A and :B once each, so the caller binds the same way for either.
    return QStringLiteral("exec ") + QuoteIdentifier(database, true) +
           QStringLiteral(".dbo.sp_executesql N'select case when @a = @b then 1 else 0 end', N'@a nvarchar(256), @b nvarchar(256)', :A, :B");
}

QString LoosestNameFold(const QString& name)
{
    // The order matters. NFKC first joins half-width kana with their sound marks and narrows
    // full-width letters, case is folded next, and NFD last splits the marks off so that the loop
    // can drop them. A half-width ｶﾞ goes to ガ, then カ and U+3099, then か.
    const QString folded = name.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const char16_t u = c.unicode();
        // Katakana lies 0x60 above hiragana: 0x30A1 (ァ) becomes 0x3041 (ぁ). The two iteration
        // marks, 0x30FD and 0x30FE, have the same distance but lie outside the main range.
        out += (u >= 0x30A1 && u <= 0x30F6) || u == 0x30FD || u == 0x30FE ? QChar(char16_t(u - 0x60)) : c;
    }
    // Trimming comes last because NFKC has turned full-width spaces into plain ones, so those are
    // dropped at the end too.
    return TypedName(out);
}

QString QuoteIdentifier(const QString& name, bool force)
{
    // Bare only where the option allows it and the server reads the name bare; an empty name
    // stays empty then (there is nothing to bracket).
    if (!useLowerNameOption() && !force && (name.isEmpty() || IsRegularIdentifier(name)))
        return name;
    // An empty name arrives here when forced or when the option is on, and gives "[]".
    QString inner = name;
    inner.replace(u']', QLatin1String("]]"));
    return u'[' + inner + u']';
}

bool IsBracketQuoted(const QString& name)
{
    const QString t = TrimWhiteSpace(name);
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    // Every "]" inside must be one of a doubled pair.
    for (qsizetype i = 1; i < t.size() - 1; ++i) {
        if (t[i] != u']')
            continue;
        // The closing bracket may not serve as half of a pair. "[a]]b]" passes, "[a]b]" fails
        // because "b" follows the bracket, and "[a]]" fails because only the closing bracket is
        // left to pair with.
        if (i + 1 >= t.size() - 1 || t[i + 1] != u']')
            return false;
        // Steps over the second half of the pair, which would otherwise be taken for the start of
        // a new one.
        ++i;
    }
    return true;
}

QString QuoteIdentifierKeepQuoted(const QString& name, bool force)
{
    // A name already quoted keeps its outer blanks, and `force` has no effect on it.
    return IsBracketQuoted(name) ? name : QuoteIdentifier(name, force);
}

QString DoubleQuoteName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.startsWith(u'"')) {
        // True for a name with a lower-case letter and also for one with outer blanks, since only
        // one side is trimmed: "abc" and " ABC" are quoted, "ABC" goes on to the next test.
        if (trimmed != name.toUpper())
            return doubleQuoted(name);
        if (name.contains(u'-') || useLowerNameOption())
            return doubleQuoted(name);
    }
    // The last two codes are the full-width parentheses.
    if (name.contains(u'(') || name.contains(u')') || name.contains(QChar(0xFF08))
        || name.contains(QChar(0xFF09)))
        return doubleQuoted(name);
    return name;
}

QString QuoteLiteral(const QString& text)
{
    QString out = text;
    out.replace(u'\'', QLatin1String("''"));
    return u'\'' + out + u'\'';
}

QString AddUnicodePrefix(const QString& text)
{
    if (!text.isEmpty() && text.front() == u'\'' && text.back() == u'\'')
        return u'N' + text;
    return text;
}

bool IsUnicodeLiteral(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^N'.*'$"));
    return re.match(text).hasMatch();
}

bool StrInArray(QStringView text, const QStringList& values, bool partial)
{
    for (const QString& v : values) {
        if (text == v)
            return true;
        // An empty value would be found inside every text, so it can match only by equality, that
        // is, an empty text.
        if (partial && !v.isEmpty() && text.contains(v))
            return true;
    }
    return false;
}

QString CopyFromTo(const QString& text, qsizetype from, qsizetype to)
{
    if (to < from)
        return {};
    // The usual 1-based copy: a start before 1 counts from 1, a count past the end stops there.
    qsizetype start = std::max<qsizetype>(from, 1);
    const qsizetype end = std::min<qsizetype>(to, text.size());
    if (start > end)
        return {};
    // Both ends are included, hence the + 1: from 2 to 4 in "abcdef" takes 3 characters at index
    // 1, "bcd".
    return text.mid(start - 1, end - start + 1);
}

qsizetype AnsiPosFrom(const QByteArray& subStr, const QByteArray& text, qsizetype offset)
{
    if (subStr.isEmpty() || offset < 1 || offset > text.size())
        return 0;
    // The first byte of a two-byte CP932 character. The second byte may look like ASCII: ソ is 0x83
    // 0x5C, and 0x5C alone is a backslash.
    auto isLead = [](uchar b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    qsizetype i = offset - 1;
    // Negative when `subStr` is longer than the text; the loop then does not run and the result is
    // 0.
    const qsizetype last = text.size() - subStr.size();
    while (i <= last) {
        if (memcmp(text.constData() + i, subStr.constData(), size_t(subStr.size())) == 0)
            return i + 1;
        // Moves by whole characters, so a second byte is not compared as a start. This holds only
        // if `offset` itself is at a character boundary. A lead byte at the very end counts as one
        // byte.
        i += (isLead(uchar(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return 0;
}

QString RemoveCR(const QString& text)
{
    QString out = text;
    out.remove(u'\r');
    return out;
}

QString AsciiLower(const QString& text)
{
    QString out = text;
    // Done by code range because toLower would also change full-width and accented letters.
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return out;
}

int DisplayWidth(QStringView text)
{
    int width = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // "Aｱあ" gives 1 + 1 + 2 = 4. A character stored as a surrogate pair counts 4, 2 for each
        // unit.
        width += ((u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
    }
    return width;
}

namespace {

bool usable(const QVariant& value)
{
    // Both tests are needed: a null of a numeric type is still a valid variant and would convert
    // to 0 instead of the default.
    return value.isValid() && !value.isNull();
}

bool isNumericType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::UChar: case QMetaType::SChar: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// The common path for numbers and numeric text. A type that is neither, such as a date, leaves
// `ok` false and gives no value.
std::optional<double> toDouble(const QVariant& value)
{
    if (!usable(value))
        return std::nullopt;
    bool ok = false;
    double d = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        d = value.toString().trimmed().toDouble(&ok);
    else if (isNumericType(value))
        d = value.toDouble(&ok);
    // Text such as "nan" or "inf" parses successfully, so finiteness is checked separately.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

double VarToFloatDef(const QVariant& value, double defaultValue)
{
    return toDouble(value).value_or(defaultValue);
}

int VarToIntDef(const QVariant& value, int defaultValue)
{
    if (!usable(value))
        return defaultValue;
    // Whole-number text is read directly. Other text, such as "12.5", falls through to the
    // floating path and rounds to 12, while "3.5" rounds to 4.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const int i = value.toString().trimmed().toInt(&ok);
        if (ok)
            return i;
    }
    const auto d = toDouble(value);
    if (!d)
        return defaultValue;
    // Rounds half to even, like the variant conversion of a floating value.
    const double r = std::nearbyint(*d);
    // Casting a double outside the range of int is undefined, so the range is checked first:
    // "3000000000" gives the default.
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        return defaultValue;
    return int(r);
}

QDateTime VarToDateTimeDef(const QVariant& value, const QDateTime& defaultValue)
{
    if (!usable(value))
        return defaultValue;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? dt : defaultValue;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // A date without a time becomes midnight of that day.
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : defaultValue;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = value.toString().trimmed();
        static const char* const formats[] = {"yyyy/MM/dd HH:mm:ss.zzz", "yyyy/MM/dd HH:mm:ss",
                                              "yyyy/MM/dd HH:mm", "yyyy/MM/dd",
                                              "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                              "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
        // A format is accepted only when it fits the whole text, so a text with a time is not cut
        // down to its date.
        for (const char* f : formats) {
            const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid())
                return dt;
        }
        // Catches the form with a "T" between date and time, which the formats above do not cover.
        const QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
        return iso.isValid() ? iso : defaultValue;
    }
    default: {
        // A number is a day count from 1899-12-30 with the time as the fraction.
        const auto d = toDouble(value);
        // The limit keeps the milliseconds far inside qint64: 3e6 days are about 2.6e14 ms.
        if (!d || std::fabs(*d) > 3e6)
            return defaultValue;
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        // 86400000 ms make a day: 1.5 gives 129600000 ms, which is 1899-12-31 12:00.
        return base.addMSecs(qint64(std::llround(*d * 86400000.0)));
    }
    }
}

void RemoveBlankLines(QStringList& lines)
{
    if (!nullLineOption())
        return;
    // Runs from the end so that a removal does not shift the lines still to be visited. A line
    // holding only blanks is not empty and stays.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].isEmpty())
            lines.removeAt(i);
}

namespace {

// Half-width katakana U+FF61..U+FF9F and their full-width forms.
constexpr char16_t kHalfKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, // ｡ ｢ ｣ ､ ･
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, // ｦ..ｯ
    0x30FC, // ｰ
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, // ｱ..ｵ
    0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, // ｶ..ｿ
    0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, // ﾀ..ﾄ
    0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, // ﾅ..ﾉ
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, // ﾊ..ﾎ
    0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, // ﾏ..ﾓ
    0x30E4, 0x30E6, 0x30E8, // ﾔ ﾕ ﾖ
    0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, // ﾗ..ﾛ
    0x30EF, 0x30F3, // ﾜ ﾝ
    0x309B, 0x309C, // ﾞ ﾟ
};
// The table is indexed by code minus 0xFF61, so a missing or extra entry would shift the later
// ones; the count must be 63.
static_assert(sizeof(kHalfKana) / sizeof(kHalfKana[0]) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kVoicedMark = 0xFF9E;
constexpr char16_t kSemiVoicedMark = 0xFF9F;

// Signs outside ASCII with a full-width form.
constexpr struct {
    char16_t half;
    char16_t full;
} kSigns[] = {{0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x00AF, 0xFFE3},
              {0x00A6, 0xFFE4}, {0x00A5, 0xFFE5}, {0x20A9, 0xFFE6}};

// `u` must lie in U+FF61..U+FF9F; there is no check, and another code would read outside the
// table.
char16_t fullOfHalfKana(char16_t u) { return kHalfKana[u - 0xFF61]; }

// The full-width katakana a half-width letter and a following sound mark make, or 0.
char16_t voicedFull(char16_t base, char16_t mark)
{
    const char16_t full = fullOfHalfKana(base);
    if (mark == kVoicedMark) {
        // In these rows the voiced letter directly follows the plain one: カ 0x30AB, ガ 0x30AC. ッ
        // lies in the range but has no voiced form, and adding 1 would give ツ. The ハ row goes in
        // threes (ハ, バ, パ), so only every third code is a plain letter.
        if ((full >= 0x30AB && full <= 0x30C8 && full != 0x30C3) // カ..ト without ッ
            || (full >= 0x30CF && full <= 0x30DB && (full - 0x30CF) % 3 == 0)) // ハ..ホ
            return char16_t(full + 1);
        if (full == 0x30A6) return 0x30F4; // ヴ
        if (full == 0x30EF) return 0x30F7; // ヷ
        if (full == 0x30F2) return 0x30FA; // ヺ
    } else if (mark == kSemiVoicedMark) {
        // パ stands two after ハ: 0x30CF gives 0x30D1.
        if (full >= 0x30CF && full <= 0x30DB && (full - 0x30CF) % 3 == 0)
            return char16_t(full + 2);
    }
    return 0;
}

// The reverse table is derived from the forward one, so both directions agree. A value may be two
// characters long: ガ maps to ｶ followed by ﾞ.
const QHash<char16_t, QString>& halfOfFull()
{
    static const QHash<char16_t, QString> table = [] {
        QHash<char16_t, QString> t;
        for (char16_t u = 0xFF61; u <= 0xFF9F; ++u)
            t.insert(fullOfHalfKana(u), QString(QChar(u)));
        // Letters only; the sound marks and punctuation are left out as bases.
        for (char16_t u = 0xFF66; u <= 0xFF9D; ++u)
            for (char16_t mark : {kVoicedMark, kSemiVoicedMark})
                if (char16_t v = voicedFull(u, mark))
                    t.insert(v, QString(QChar(u)) + QChar(mark));
        t.insert(0x3099, QString(QChar(kVoicedMark)));     // combining sound marks
        t.insert(0x309A, QString(QChar(kSemiVoicedMark)));
        for (const auto& s : kSigns)
            t.insert(s.full, QString(QChar(s.half)));
        return t;
    }();
    return table;
}

} // namespace

QString ToFullWidth(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == 0x20) {
            out += QChar(0x3000);
        } else if (u >= 0x21 && u <= 0x7E) {
            out += QChar(char16_t(u - 0x21 + 0xFF01));
        } else if (u >= 0xFF61 && u <= 0xFF9F) {
            if (i + 1 < n) {
                // Looks one character ahead, so ｶﾞ becomes the single ガ and the mark is skipped.
                // Where no joined letter exists, as in ｱﾞ, both are converted separately.
                if (char16_t v = voicedFull(u, text[i + 1].unicode()); v != 0 && u >= 0xFF66) {
                    out += QChar(v);
                    ++i;
                    continue;
                }
            }
            out += QChar(fullOfHalfKana(u));
        } else {
            // A character not among the signs is copied unchanged, surrogate halves included, so
            // pairs stay whole.
            char16_t mapped = u;
            for (const auto& s : kSigns)
                if (s.half == u)
                    mapped = s.full;
            out += QChar(mapped);
        }
    }
    return out;
}

QString ToHalfWidth(QStringView text)
{
    const auto& table = halfOfFull();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x3000) {
            out += u' ';
        } else if (u >= 0xFF01 && u <= 0xFF5E) {
            out += QChar(char16_t(u - 0xFF01 + 0x21));
        } else if (auto it = table.constFind(u); it != table.constEnd()) {
            // One character may become two, so the result can be longer than the space reserved.
            out += *it;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qv
