/*
 * Pins down how a result table packs column values and gives them back as text. Dates become tick
 * counts, narrow decimals become scaled integers, and wider decimals stay text. The first tests
 * check these conversions alone. The later ones append one cell per column, close each row with
 * endRow, and read the table and a copy of it back by column and row, at the places where a NULL
 * word, a block or a character width changes. The last test holds the appending text functions to
 * the results of their string-returning counterparts.
 */
#include "platform/db/fixture.h"
#include "platform/db/result_table.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

#include <cstring>
#include <limits>
#include <random>

using namespace qv::db;

TEST(ResultTable, DatesRoundTripThroughTicks)
{
    for (const char* s : {"0001-01-01 00:00:00", "1753-01-01 00:00:00", "1999-12-31 23:59:59", "2000-02-29 12:00:00",
                          "2024-03-01 00:00:01", "9999-12-31 23:59:59"}) {
        // Parsing fills t only through the reference argument, so the ASSERT stops the test before
        // a failed parse could be formatted.
        qint64 t = 0;
        ASSERT_TRUE(parseDateTicks(QString::fromLatin1(s), FieldType::TimeStamp, t)) << s;
        EXPECT_EQ(formatDateTicks(t, FieldType::TimeStamp, 0), QString::fromLatin1(s));
    }
    // Day zero is 0001-01-01, so a tick count is the time elapsed since that midnight, and a date
    // without a time lands on a whole multiple of kTicksPerDay.
    qint64 t = 0;
    ASSERT_TRUE(parseDateTicks(u"0001-01-01", FieldType::Date, t));
    EXPECT_EQ(t, 0);
    // The T separator is accepted on input, but output uses a space. One tick is the seventh
    // decimal of a second, so .1234567 is kept whole, and asking for three digits yields .123.
    ASSERT_TRUE(parseDateTicks(u"2024-01-02T03:04:05.1234567", FieldType::TimeStamp, t));
    EXPECT_EQ(formatDateTicks(t, FieldType::TimeStamp, 7), "2024-01-02 03:04:05.1234567");
    EXPECT_EQ(formatDateTicks(t, FieldType::TimeStamp, 3), "2024-01-02 03:04:05.123");
    // A Time value has no day part: its ticks count from midnight.
    ASSERT_TRUE(parseDateTicks(u"23:59:59.5", FieldType::Time, t));
    EXPECT_EQ(formatDateTicks(t, FieldType::Time, 1), "23:59:59.5");
    // 2000 is a leap year because it divides by 400; 2100 in the next list divides by 100 but not
    // by 400, so its 29 February must fail.
    for (const char* good : {"2024-02-29", "2000-02-29", "2023-12-31", "2023-04-30"})
        EXPECT_TRUE(parseDateTicks(QString::fromLatin1(good), FieldType::Date, t)) << good;
    // A text with a hyphen is parsed as a TimeStamp and the rest as a Time, so "24:00:00" fails on
    // its hour and not for lack of a date. A single trailing character after a valid value is
    // enough to reject it.
    for (const char* bad : {"2023-02-29", "2100-02-29", "2024-02-30", "2023-04-31", "2024-13-01", "2024-00-10", "2024-01-00",
                            "24:00:00", "abc", "2024-01-01 10:00:00x", "２０２４-01-01"})
        EXPECT_FALSE(parseDateTicks(QString::fromLatin1(bad), QString::fromLatin1(bad).contains('-') ? FieldType::TimeStamp : FieldType::Time, t)) << bad;
}

TEST(ResultTable, DateTextsAtTheEdgesOfTheirRanges)
{
    // digits is the number of decimals requested for the seconds. A Date ignores it, as the second
    // case shows with 3, and a request for 9 is cut to the 7 that a tick can express.
    struct Case { qint64 ticks; FieldType type; int digits; const char* text; };
    const qint64 hour = 3600 * kTicksPerSecond;
    // Hours and years widen when they need to and are not wrapped: 100 hours print as 100:00:05,
    // and the day after 9999-12-31 prints with a five-digit year.
    const Case cases[] = {
        {0, FieldType::TimeStamp, 0, "0001-01-01 00:00:00"},
        {0, FieldType::Date, 3, "0001-01-01"},
        {1, FieldType::TimeStamp, 9, "0001-01-01 00:00:00.0000001"}, // at most seven digits
        {kTicksPerDay - 1, FieldType::Time, 7, "23:59:59.9999999"},
        {99 * hour, FieldType::Time, 0, "99:00:00"},
        {100 * hour + 5 * kTicksPerSecond, FieldType::Time, 0, "100:00:05"},  // past two hour digits
        {daysFromCivil(9999, 12, 31) * kTicksPerDay, FieldType::Date, 0, "9999-12-31"},
        {daysFromCivil(10000, 1, 1) * kTicksPerDay + hour, FieldType::TimeStamp, 0, "10000-01-01 01:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDateTicks(c.ticks, c.type, c.digits), QString::fromLatin1(c.text)) << c.ticks;
}

TEST(ResultTable, ScaledDecimals)
{
    // value is the number times ten to the power of scale, so 12.5 at scale 2 is 1250. back is the
    // text with trailing zeros trimmed; where ok is false, neither value nor back is looked at.
    struct Case { const char* text; int scale; bool ok; qint64 value; const char* back; };
    // Digits beyond the scale are rounded: 1.235 at scale 2 becomes 124. At scale 4 the largest
    // 64-bit integer is 922337203685477.5807, so one more in the last place must be refused, while
    // the negative side reaches ...5808. Exponents and empty text are refused too.
    const Case cases[] = {
        {"12.5", 2, true, 1250, "12.5"},
        {"-0.05", 2, true, -5, "-0.05"},
        {"100", 4, true, 1000000, "100"},
        {"1.235", 2, true, 124, "1.24"},
        {"922337203685477.5807", 4, true, INT64_MAX, "922337203685477.5807"},
        {"-922337203685477.5808", 4, true, INT64_MIN, "-922337203685477.5808"},
        {"922337203685477.5808", 4, false, 0, ""},
        {"1e5", 2, false, 0, ""},
        {"", 2, false, 0, ""},
    };
    for (const auto& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(parseScaled(QString::fromLatin1(c.text), c.scale, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(formatScaled(v, c.scale, true), QString::fromLatin1(c.back)) << c.text;
        }
    }
    // Without trimming, the text keeps as many decimals as the scale: 12.50, where the loop above
    // expects 12.5.
    EXPECT_EQ(formatScaled(1250, 2, false), "12.50");
}

TEST(ResultTable, StoresEachKindCompactlyWithNulls)
{
    // Two decimals are declared on purpose: decimal(10,2) fits a scaled 64-bit integer, while
    // decimal(30,5) can hold more digits than that and is kept as text.
    ResultTable t({column("i", "int"), column("d", "decimal(10,2)"), column("f", "float"), column("s", "nvarchar(20)"),
                   column("b", "varbinary(10)"), column("ts", "datetime"), column("w", "decimal(30,5)"), column("x", "bit")});
    EXPECT_EQ(t.kind(0), StorageKind::Int64);
    EXPECT_EQ(t.kind(1), StorageKind::Int64);
    EXPECT_EQ(t.kind(2), StorageKind::Double);
    EXPECT_EQ(t.kind(3), StorageKind::Text);
    EXPECT_EQ(t.kind(4), StorageKind::Bytes);
    EXPECT_EQ(t.kind(5), StorageKind::Int64);
    EXPECT_EQ(t.kind(6), StorageKind::Text);
    const auto& cols = t.columns();
    for (int r = 0; r < 130; ++r) { // crosses a word of the NULL bitmap
        // Column 0 is exempt from the NULLs so that its value still names the row. Row 129 divides
        // by three and is NULL elsewhere; rows 127 and 128 do not, which is why the checks below
        // read those.
        const bool null = r % 3 == 0;
        const QVariantList values{r, "12.34", 1.5, QStringLiteral("日本%1").arg(r), QByteArray("\x01\x02\x03", 3),
                                  "2024-05-06 07:08:09.123", "12345678901234567890.12345", r % 2 == 0};
        // Each column gets exactly one cell, NULL or not, before endRow closes the row.
        for (int c = 0; c < t.columnCount(); ++c)
            t.appendCell(c, null && c != 0 ? QVariant() : toCell(cols[static_cast<size_t>(c)], values.at(c)));
        t.endRow();
    }
    ASSERT_EQ(t.rowCount(), 130);
    EXPECT_EQ(t.text(0, 129), "129");
    EXPECT_TRUE(t.isNull(3, 129));
    EXPECT_FALSE(t.isNull(0, 129));
    EXPECT_EQ(t.text(1, 128), "12.34");
    EXPECT_EQ(t.text(3, 128), QStringLiteral("日本128"));
    EXPECT_EQ(t.bytesAt(4, 128), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(t.text(5, 128), "2024-05-06 07:08:09.123");
    EXPECT_EQ(t.text(6, 128), "12345678901234567890.12345");
    EXPECT_EQ(t.text(7, 128), "True");
    EXPECT_EQ(t.text(7, 127), "False");
    // The stored form is an integer, so cellToValue needs the column description to know whether
    // it means ticks or a scaled decimal: 1234 at scale 2 comes back as 12.34.
    EXPECT_EQ(cellToValue(cols[5], t.cell(5, 128)).toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123)));
    EXPECT_DOUBLE_EQ(cellToValue(cols[1], t.cell(1, 128)).toDouble(), 12.34);
    // a binary value's text is its hexadecimal form, and that form reads back
    EXPECT_EQ(t.text(4, 128), "0x010203");
    // Hexadecimal digits are read in either letter case, and a bare 0x is an empty value. The
    // prefix is required, as is an even number of digits, since two make one byte.
    EXPECT_EQ(toCell(cols[4], "0xA0ff").toByteArray(), QByteArray("\xA0\xFF", 2));
    EXPECT_EQ(toCell(cols[4], "0x").toByteArray(), QByteArray());
    for (const char* wrong : {"A0FF", "0xA0F", "0xZZ", "x"})
        EXPECT_THROW(toCell(cols[4], wrong), qv::Exception) << wrong;
    // The second argument limits the bytes shown, not the characters: two of the three bytes give
    // four digits after the prefix.
    EXPECT_EQ(binaryText(QByteArray("\x01\x02\x03", 3), 2), "0x0102");
    // Text that does not fit the column's type throws instead of being stored as NULL or zero.
    EXPECT_THROW(toCell(cols[0], "abc"), qv::Exception);
    EXPECT_THROW(toCell(cols[5], "2024-02-30"), qv::Exception);
    EXPECT_THROW(toCell(cols[1], "12,5x"), qv::Exception);
}

TEST(ResultTable, LongResultsCrossChunkBordersAndCopyWhole)
{
    // More rows than one 2 MB chunk of integers holds, and text beyond one 2 MB pool chunk: values
    // on both sides of every border, NULLs among them, survive storing and copying.
    ResultTable t({column("i", "bigint"), column("s", "nvarchar(40)"), column("b", "varbinary(8)")});
    // 2 MB holds 262144 integers of 8 bytes, so 600000 rows spread over three chunks with borders
    // at rows 262144 and 524288.
    const qint64 rows = 600000;
    auto text = [](qint64 r) { return QStringLiteral("値%1").arg(r); };
    for (qint64 r = 0; r < rows; ++r) {
        t.appendInt(0, r * 3);
        if (r % 7 == 0) {
            t.appendNull(1);
            t.appendNull(2);
        } else {
            t.appendText(1, text(r));
            const QByteArray b = QByteArray::number(r);
            t.appendBytes(2, b.constData(), b.size());
        }
        t.endRow();
    }
    const ResultTable copy(t);
    // The cast gives both list elements the same pointer type; without it the list's element type
    // could not be deduced.
    for (const ResultTable* table : {static_cast<const ResultTable*>(&t), &copy}) {
        ASSERT_EQ(table->rowCount(), rows);
        // Each border is tested from both sides. Row 262143, the last of the first integer chunk,
        // divides by seven, so it also puts a NULL right next to a border.
        for (qint64 r : {qint64(0), qint64(1), qint64(262143), qint64(262144), qint64(262145), qint64(524287), qint64(524288),
                         rows - 2, rows - 1}) {
            EXPECT_EQ(table->intAt(0, r), r * 3) << r;
            // NULL is checked by itself because a null QString compares equal to an empty one, so
            // the text comparison below could not tell them apart.
            EXPECT_EQ(table->isNull(1, r), r % 7 == 0) << r;
            EXPECT_EQ(table->text(1, r), r % 7 == 0 ? QString() : text(r)) << r;
            EXPECT_EQ(table->bytesAt(2, r), r % 7 == 0 ? QByteArray() : QByteArray::number(r)) << r;
        }
        // The full sweep counts mismatches and asserts once, so a broken border gives one number
        // and not up to 600000 messages.
        qint64 wrong = 0;
        for (qint64 r = 0; r < rows; ++r)
            wrong += table->intAt(0, r) != r * 3 || (r % 7 != 0 && table->textAt(1, r) != text(r));
        EXPECT_EQ(wrong, 0);
    }
}

// A small answer (the session's state after a batch, a catalog read of a few names) takes from
// the allocator in proportion to what it holds, not a 2 MB block a column: counted in the bytes
// asked for, every resize of a growing first block included. Rows that fill the first block part
// way are stored, copied and read back whole.
TEST(ResultTable, ASmallAnswerAllocatesInProportionToItsSize)
{
    // For one row, four first blocks of 256 bytes and three NULL words of 8 come to 1048 bytes,
    // just under 1100. At 40 rows an integer column needs 320 bytes, so its first block has to
    // grow. The factor of 4 on the 28 bytes per row leaves room for the smaller blocks given up
    // while growing, which are counted as well.
    struct Case {
        int rows;
        qint64 maxBlocks; // at most, while its columns' first blocks grow
        qint64 maxBytes;
    };
    // Per row: two integers (16 bytes), a text of 8 characters kept as bytes, and its start (4);
    // a first block of 256 bytes for each of the four buffers, and the NULL flags (8 bytes for 64
    // rows a column).
    const Case cases[] = {{1, 4, 1100}, {2, 4, 1100}, {40, 12, 4 * 40 * 28 + 1100}, {3000, 40, 4 * 3000 * 28 + 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // The counters are running totals, so only the difference between two readings belongs to
        // this table.
        const ResultTable::Allocations before = ResultTable::allocationsSoFar();
        {
            ResultTable t({column("", "int"), column("", "int"), column("name", "sysname")});
            for (int r = 0; r < c.rows; ++r) {
                t.appendInt(0, r);
                t.appendInt(1, r & 2);
                // Padding to four digits keeps each name at 8 characters, the length the byte
                // budget is based on.
                t.appendText(2, QStringLiteral("name%1").arg(r % 10000, 4, 10, QLatin1Char('0')));
                t.endRow();
            }
            // Read before the copy is made, so that the copy's own allocations do not count
            // against the limits.
            const ResultTable::Allocations after = ResultTable::allocationsSoFar();
            EXPECT_LE(after.blocks - before.blocks, c.maxBlocks);
            EXPECT_LE(after.bytes - before.bytes, c.maxBytes);
            EXPECT_LE(t.memoryUsed(), c.maxBytes);
            const ResultTable copy(t);
            for (const ResultTable* table : {static_cast<const ResultTable*>(&t), &copy}) {
                ASSERT_EQ(table->rowCount(), c.rows);
                int wrong = 0;
                for (int r = 0; r < c.rows; ++r)
                    wrong += table->intAt(0, r) != r || table->intAt(1, r) != (r & 2)
                             || table->text(2, r) != QStringLiteral("name%1").arg(r % 10000, 4, 10, QLatin1Char('0'));
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(ResultTable, TextsBelowU0100TakeOneByteEachAndReadBackWhole)
{
    ResultTable narrow({column("s", "nvarchar(40)")});
    ResultTable wide({column("s", "nvarchar(40)")});
    // The samples sit on both sides of the limit: ÿ is U+00FF, the last character that fits one
    // byte, and Ā is U+0100, the first that does not, here after a plain letter. The null and the
    // empty string must stay distinct.
    const QStringList mixed{QString(), QStringLiteral("abc"), QStringLiteral("café ÿ"), QStringLiteral("日本語"),
                            QStringLiteral("aĀ"), QStringLiteral("")};
    for (int r = 0; r < 3000; ++r) {
        const QString& s = mixed.at(r % mixed.size());
        if (s.isNull())
            narrow.appendNull(0);
        else
            narrow.appendText(0, s);
        narrow.endRow();
        // The second table holds 12 two-byte characters in every row, for comparison with the rows
        // of mixed width.
        wide.appendText(0, QStringLiteral("日本語日本語日本語日本語"));
        wide.endRow();
    }
    for (int r = 0; r < 3000; ++r) {
        const QString& s = mixed.at(r % mixed.size());
        EXPECT_EQ(narrow.isNull(0, r), s.isNull()) << r;
        if (!s.isNull()) {
            EXPECT_EQ(narrow.text(0, r), s) << r;
        }
    }
    EXPECT_EQ(wide.text(0, 2999), QStringLiteral("日本語日本語日本語日本語"));
}

TEST(ResultTable, ValuesLongerThanAChunkAndEmptiesAroundThemKeepTheirPlaces)
{
    // Empty values before any storage exists, a value longer than a whole pool chunk, and empty
    // and short values after it: each row still finds its own chunk and length, also in a copy.
    ResultTable t({column("s", "nvarchar(max)"), column("b", "varbinary(max)")});
    // One such text fits a 2 MB chunk but two do not, so its second appearance in row 8 cannot
    // share a chunk with the first.
    const QString big(1700000, QLatin1Char('x'));    // 1.7 M characters, kept as one byte each
    const QString bigWide(1200000, QChar(0x65E5)); // 2.4 MB as UTF-16
    const QByteArray bigBytes(3 << 20, '\x7f');
    const QList<QString> texts{QString(), QStringLiteral(""), big, QStringLiteral(""), QStringLiteral("a"), bigWide,
                               QString(), QStringLiteral("日本"), big, QStringLiteral("z")};
    for (int r = 0; r < texts.size(); ++r) {
        if (texts[r].isNull()) {
            t.appendNull(0);
            t.appendNull(1);
        } else {
            t.appendText(0, texts[r]);
            // Rows 2, 5 and 8 carry the 3 MB value, which exceeds a chunk, with short or empty
            // values between them. Text and bytes thus cross their borders in the same rows.
            const QByteArray b = r % 3 == 2 ? bigBytes : texts[r].toUtf8();
            t.appendBytes(1, b.constData(), b.size());
        }
        t.endRow();
    }
    const ResultTable copy(t);
    for (const ResultTable* table : {static_cast<const ResultTable*>(&t), &copy})
        for (int r = 0; r < texts.size(); ++r) {
            EXPECT_EQ(table->isNull(0, r), texts[r].isNull()) << r;
            EXPECT_EQ(table->text(0, r), texts[r]) << r;
            if (!texts[r].isNull()) {
                EXPECT_EQ(table->bytesAt(1, r), r % 3 == 2 ? bigBytes : texts[r].toUtf8()) << r;
            }
        }
}

TEST(ResultTable, AppendedCellTextsAreTheCellTexts)
{
    // The append forms (exports) give exactly the texts the string forms give, after what the
    // string already holds.
    std::mt19937_64 rnd(70);
    // The leading x shows that the function appended and did not overwrite. A failing ASSERT
    // leaves only this lambda, so the loops go on to the next value.
    auto check = [](const QString& appended, const QString& expected, const char* what) {
        ASSERT_EQ(appended, QStringLiteral("x") + expected) << what;
    };
    // Doubles: special values and random bit patterns, in both precisions.
    std::vector<double> doubles = {0.0, -0.0, 0.1, 1.0 / 3, -2.5, 1e15, 1e16, 123456789012345.6, 1e-5, 1e-4,
                                   5e-324, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), 100000.0, 1e6, 999999.95, 0.000123456789};
    // Each round adds a random bit pattern, which can be a NaN, an infinity or a denormal, and a
    // quotient of ordinary size, since raw patterns are mostly extremely large or small.
    for (int i = 0; i < 20000; ++i) {
        const quint64 bits = rnd();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        doubles.push_back(d);
        doubles.push_back(double(qint64(rnd() % 2000001) - 1000000) / double(1 + rnd() % 1000));
    }
    for (const double d : doubles) {
        for (const FieldType t : {FieldType::Float, FieldType::Single}) {
            QString s = QStringLiteral("x");
            appendDoubleCellText(s, t, d);
            // The reference is the general format with 7 significant digits for Single and 15 for
            // Float: one third gives 0.3333333 and 0.333333333333333. The list above includes
            // values around the switch to exponent form, such as 1e-4 and 1e-5.
            check(s, QString::number(d, 'g', t == FieldType::Single ? 7 : 15), "double");
        }
    }
    // Integers, decimals, money, bit and dates.
    ColumnDesc dec;
    parseTypeSpec(QStringLiteral("decimal(18,4)"), dec);
    ColumnDesc whole;
    parseTypeSpec(QStringLiteral("bigint"), whole);
    ColumnDesc money;
    parseTypeSpec(QStringLiteral("money"), money);
    ColumnDesc bit;
    parseTypeSpec(QStringLiteral("bit"), bit);
    ColumnDesc dt2;
    parseTypeSpec(QStringLiteral("datetime2(7)"), dt2);
    ColumnDesc dt;
    parseTypeSpec(QStringLiteral("datetime"), dt);
    ColumnDesc day;
    parseTypeSpec(QStringLiteral("date"), day);
    ColumnDesc tm;
    parseTypeSpec(QStringLiteral("time(3)"), tm);
    // INT64_MIN matters because its magnitude has no positive 64-bit counterpart, so simple
    // negation would overflow. Powers of ten and 123450000 exercise the trimming of zeros.
    std::vector<qint64> ints = {0, 1, -1, 9, 10, -10, 10000, -10000, 123450000, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    for (int i = 0; i < 5000; ++i) {
        ints.push_back(qint64(rnd()));
        ints.push_back(qint64(rnd() % 100000000) - 50000000);
    }
    for (const ColumnDesc* d : {&dec, &whole, &money, &bit, &dt2, &dt, &day, &tm}) {
        const FieldType t = d->fieldType();
        for (qint64 v : ints) {
            // Non-negative dates and times are folded to below the start of year 10001, which
            // still includes five-digit years. Negative values pass unchanged, and both forms must
            // agree on them as well. v is the loop's own copy, so the next column type sees the
            // original number.
            if (isDateTimeType(t))
                v = v < 0 ? v : v % (daysFromCivil(10001, 1, 1) * kTicksPerDay);
            QString s = QStringLiteral("x");
            appendIntCellText(s, *d, t, v);
            check(s, intCellText(*d, t, v), d->typeName.toLatin1().constData());
            s = QStringLiteral("x");
            // The same value goes through the general entry point, which picks the format from the
            // storage kind and a QVariant.
            appendCellText(s, *d, t, StorageKind::Int64, QVariant(v));
            check(s, cellText(*d, t, StorageKind::Int64, QVariant(v)), "cell");
        }
    }
    // Scaled decimals at every scale a column may have, against the text built digit string first.
    auto reference = [](qint64 value, int scale, bool trim) {
        const bool neg = value < 0;
        // Subtracting in unsigned arithmetic gives the magnitude even of INT64_MIN,
        // 9223372036854775808.
        QString digits = QString::number(neg ? 0ULL - quint64(value) : quint64(value));
        if (scale > 0) {
            // Zeros are added until one digit stands before the point. For -5 at scale 2, "5"
            // becomes "005", then "0.05", and the sign goes on last.
            if (digits.size() <= scale)
                digits = QString(scale - digits.size() + 1, QLatin1Char('0')) + digits;
            digits.insert(digits.size() - scale, QLatin1Char('.'));
            // Trimming happens only when there is a point, which also stops it: "100.0000" shrinks
            // to "100." and then "100", while an integer 10 at scale 0 keeps its zero.
            while (trim && digits.endsWith(QLatin1Char('0')))
                digits.chop(1);
            if (digits.endsWith(QLatin1Char('.')))
                digits.chop(1);
        }
        return neg ? QLatin1Char('-') + digits : digits;
    };
    // A 64-bit value has at most 19 digits, so scale 20 forces leading zeros for every value.
    for (int scale = 0; scale <= 20; ++scale)
        for (const qint64 v : ints)
            for (const bool trim : {true, false})
                ASSERT_EQ(formatScaled(v, scale, trim), reference(v, scale, trim)) << v << " " << scale;
    // Stored texts, one byte and two bytes a unit.
    ResultTable table({column("s", "nvarchar(20)")});
    // The é still fits one byte a character, while 表 in the next row needs two, so appendTextAt
    // has to read both stored forms; the third row is appended from a null string.
    table.appendText(0, QStringLiteral("abc é"));
    table.endRow();
    table.appendText(0, QStringLiteral("表 \"x\""));
    table.endRow();
    table.appendText(0, QString());
    table.endRow();
    for (qint64 r = 0; r < 3; ++r) {
        QString s = QStringLiteral("x");
        table.appendTextAt(0, r, s);
        check(s, table.textAt(0, r), "text");
    }
}
