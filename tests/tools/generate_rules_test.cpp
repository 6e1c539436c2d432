// The generator's rules without a window: values, offered kinds, automatic rules, statement
// texts, settings file and input check.
#include "tools/generate/generate_rules.h"

#include "services/globals.h"
#include "services/qvstrings.h"
#include "platform/textcodec.h"
#include "platform/system_error.h"
#include "support/file_refusal.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using namespace qv::datagen;

namespace {

TColParams Col(const QString& name, const QString& type, int length = 0, int scale = 0, bool notNull = false)
{
    TColParams c;
    c.ColumnName = name;
    c.DataType = type;
    c.Length = length;
    c.Scale = scale;
    c.NotNull = notNull;
    return c;
}

QStringList Draw(const TColParams& c, int rows, std::uint64_t seed = 7)
{
    TGenRandom rnd(seed);
    rnd.fixedSeed = true;
    QStringList out;
    for (int i = 0; i < rows; ++i)
        out << ColumnValue(c, i, rnd).toString();
    return out;
}

TEST(GenerateValues, SequencesFillPrefixAndDates)
{
    TColParams key = Col("code", "CHAR", 5);
    key.SetType = TSetType::stSeqNum;
    key.NumFrom = 1;
    key.Marume = 1;
    key.StrFull = true;
    EXPECT_EQ(Draw(key, 3), QStringList({"00001", "00002", "00003"}));
    key.FlgPrefix = true;
    key.StrPrefix = "A";
    EXPECT_EQ(Draw(key, 2), QStringList({"A0001", "A0002"}));
    key.StrFull = false;
    EXPECT_EQ(Draw(key, 1), QStringList({"A1"}));

    TColParams day = Col("d", "DATE");
    day.SetType = TSetType::stSeqDate;
    day.DateType = 1;
    day.DateFrom = QDateTime(QDate(2024, 1, 31), QTime(0, 0));
    EXPECT_EQ(Draw(day, 3), QStringList({"2024/01/31", "2024/02/01", "2024/02/02"}));
}

TEST(GenerateValues, RandomNumbersKeepTheirRangeAndUnit)
{
    TColParams shifted = Col("n", "SMALLINT");
    shifted.SetType = TSetType::stRandNum;
    shifted.NumFrom = 10; // no end value: the type range shifted by 10
    TColParams fives = Col("n", "INT");
    fives.SetType = TSetType::stRandNum;
    fives.NumTo = 100;
    fives.Marume = 5;
    TColParams dec = Col("n", "DECIMAL", 5, 2);
    dec.SetType = TSetType::stRandNum;
    bool sawFraction = false;
    for (const QString& v : Draw(shifted, 300)) {
        EXPECT_GE(v.toInt(), 10);
        EXPECT_LE(v.toInt(), 32767);
    }
    QSet<int> seen;
    for (const QString& v : Draw(fives, 400)) {
        EXPECT_EQ(v.toInt() % 5, 0) << v.toStdString();
        EXPECT_GE(v.toInt(), 0);
        EXPECT_LE(v.toInt(), 95);
        seen.insert(v.toInt());
    }
    EXPECT_TRUE(seen.contains(0) && seen.contains(95));
    for (const QString& v : Draw(dec, 300)) {
        const double d = v.toDouble();
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 999.99);
        const qsizetype dot = v.indexOf('.');
        EXPECT_TRUE(dot < 0 || v.size() - dot - 1 <= 2) << v.toStdString();
        sawFraction = sawFraction || dot >= 0;
    }
    EXPECT_TRUE(sawFraction);
}

TEST(GenerateValues, RandomTexts)
{
    TColParams wide = Col("t", "VARCHAR", 10);
    wide.SetType = TSetType::stRandStr;
    wide.StrType = 3;
    for (const QString& v : Draw(wide, 200)) {
        EXPECT_GE(v.size(), 1);
        EXPECT_LE(v.size(), 5);
    }
    TColParams mail = Col("m", "VARCHAR", 30);
    mail.SetType = TSetType::stRandStr;
    mail.StrType = 5;
    mail.StrFull = true; // n = 30, minus 10: 20 letters
    const QRegularExpression domain("(\\.com|\\.co\\.jp|\\.ne\\.jp|\\.ac\\.jp|\\.jp|\\.net)$");
    for (const QString& v : Draw(mail, 50)) {
        QString local = v;
        local.remove(domain);
        ASSERT_EQ(local.count('@'), 1) << v.toStdString();
        EXPECT_EQ(local.size() - 1, 21) << v.toStdString(); // n + 1 letters and the "@"
        EXPECT_EQ(local, local.toLower());
    }
    TColParams phone = Col("p", "VARCHAR", 20);
    phone.SetType = TSetType::stRandStr;
    phone.StrType = 6;
    for (const QString& v : Draw(phone, 50))
        EXPECT_TRUE(QRegularExpression("^0\\d{1,3}-\\d{2,4}-\\d{4}$").match(v).hasMatch()) << v.toStdString();
    TColParams zip = phone;
    zip.StrType = 7;
    for (const QString& v : Draw(zip, 20))
        EXPECT_TRUE(QRegularExpression("^\\d{3}-\\d{4}$").match(v).hasMatch()) << v.toStdString();
}

// Every rule that makes texts or numbers, 20,000 values each, into VARCHAR(10), CHAR(5) and INT:
// each value fits its column (a text within the length, a number within the type's range).
TEST(GenerateValues, TwentyThousandValuesPerRuleFitTheirColumn)
{
    using enum TSetType;
    auto rule = [](const QString& type, int length, TSetType kind, auto&& set) {
        TColParams c = Col("c", type, length);
        c.SetType = kind;
        set(c);
        return c;
    };
    auto none = [](TColParams&) {};
    struct Case {
        const char* what;
        TColParams col;
    };
    std::vector<Case> cases;
    for (const char* type : {"VARCHAR", "CHAR", "NVARCHAR"}) {
        const int len = QByteArray(type) == "CHAR" ? 5 : 10;
        for (int kind = 0; kind < StrTypeItems().size(); ++kind)
            for (bool full : {false, true})
                cases.push_back({"random text", rule(type, len, stRandStr, [&](TColParams& c) {
                                     c.StrType = kind;
                                     c.StrFull = full;
                                 })});
        cases.push_back({"list value", rule(type, len, stIn, [](TColParams& c) {
                             c.Variable = {"short", "a much longer value than the column", "全角の長い選択値です"};
                         })});
        cases.push_back({"template", rule(type, len, stTemplate, [](TColParams& c) {
                             c.Template1 = {"東京都千代田区", "Osaka"};
                             c.Template2 = {"丸の内一丁目", "Kita-ku"};
                             c.TemplateSep = " ";
                         })});
        cases.push_back({"link value", rule(type, len, stLink, none)});
        cases.push_back({"parent value", rule(type, len, stMaster, [](TColParams& c) { c.LinkColumn = "p"; })});
    }
    // A zero-filled sequence up to 99,999: CHAR(5) holds it to the last row.
    cases.push_back({"zero-filled sequence", rule("CHAR", 5, stSeqNum, [](TColParams& c) {
                         c.NumFrom = 80000;
                         c.Marume = 1;
                         c.StrFull = true;
                     })});
    for (const char* type : {"INT", "SMALLINT", "TINYINT", "DECIMAL"}) {
        const int len = QByteArray(type) == "DECIMAL" ? 5 : 0;
        cases.push_back({"random number from a start", rule(type, len, stRandNum, [](TColParams& c) { c.NumFrom = 100; })});
        cases.push_back({"random number in steps", rule(type, len, stRandNum, [](TColParams& c) {
                             c.NumFrom = 3;
                             c.Marume = 7;
                         })});
    }
    ValueSources sources;
    sources.link = [](int, int) { return QVariant("https://www.example.co.jp/a/long/path"); };
    sources.master = [](const QString&) { return QVariant("親テーブルの長い値です"); };
    for (Case& k : cases) {
        TColParams& c = k.col;
        if (c.DataType == "DECIMAL")
            c.Scale = 2;
        TGenRandom rnd(k.col.StrType * 31 + 5);
        rnd.fixedSeed = true;
        const long double limit = NumericLimit(c);
        int misfits = 0;
        QString first;
        for (long long row = 0; row < 20000; ++row) {
            const QString v = ColumnValue(c, row, rnd, sources).toString();
            bool fits = true;
            if (IsCharType(c.DataType))
                fits = TextWidth(c, v) <= c.Length;
            else {
                bool ok = false;
                const double d = v.toDouble(&ok);
                fits = ok && d <= static_cast<double>(limit) && d >= (c.DataType == "TINYINT" ? 0 : -static_cast<double>(limit));
            }
            if (!fits && misfits++ == 0)
                first = v;
        }
        EXPECT_EQ(misfits, 0) << k.what << " " << c.DataType.toStdString() << "(" << c.Length << ") kind " << c.StrType
                              << " full " << c.StrFull << ": " << first.toStdString();
    }
    // Widths: a character beyond ASCII takes two bytes of CHAR and VARCHAR, one of NCHAR.
    EXPECT_EQ(TextWidth(Col("c", "VARCHAR", 10), "aあ"), 3);
    EXPECT_EQ(TextWidth(Col("c", "NVARCHAR", 10), "aあ"), 2);
    EXPECT_EQ(FitToColumn(Col("c", "VARCHAR", 4), "aあいう"), "aあ");
    EXPECT_EQ(FitToColumn(Col("c", "VARCHAR", 0), "abc"), "abc");
}

TEST(GenerateValues, RandomDateOfOneDayAndNullRatio)
{
    for (const char* type : {"SMALLDATETIME", "DATETIME", "DATE", "DATETIME2"}) {
        TColParams c = Col("d", type);
        c.SetType = TSetType::stRandDate;
        c.DateType = 1;
        c.DateFrom = c.DateTo = QDateTime(QDate(2025, 3, 4), QTime(0, 0));
        TGenRandom rnd(3);
        for (int i = 0; i < 5; ++i) {
            const QVariant v = ColumnValue(c, i, rnd);
            EXPECT_TRUE(v.toString().startsWith("2025/03/04") || v.toDate() == QDate(2025, 3, 4)) << type;
        }
    }
    TColParams c = Col("n", "INT");
    c.SetType = TSetType::stSeqNum;
    c.NumFrom = 1;
    c.Marume = 1;
    TGenRandom rnd(5);
    c.NullPar = 100;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(RowValues({c}, {}, false, i, rnd).at(0).isValid());
    c.NullPar = 0;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(RowValues({c}, {}, false, i, rnd).at(0).toString(), QString::number(i + 1));
}

TEST(GenerateValues, LinkColumnsOfOneTableShareAQueryAndItsRow)
{
    TColParams a = Col("a", "INT"), b = Col("b", "VARCHAR", 10), c = Col("c", "INT");
    for (TColParams* p : {&a, &b, &c}) {
        p->SetType = TSetType::stLink;
        p->LinkDatabase = "Sales";
        p->LinkOwner = "dbo";
        p->LinkTable = "Src";
    }
    a.LinkColumn = "x";
    b.LinkColumn = "y";
    c.LinkTable = "Other Table";
    c.LinkColumn = "z";
    QList<TColParams> cols{a, b, c};
    const QList<LinkQuery> q = PlanLinkQueries(cols);
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q[0].key, "[Sales].[dbo].[Src]");
    EXPECT_EQ(q[0].select, "SELECT [x], [y]");
    EXPECT_EQ(q[1].key, "[Sales].[dbo].[Other Table]");
    EXPECT_EQ(cols[1].LinkQueryTabPos, 0);
    EXPECT_EQ(cols[1].LinkQueryColPos, 1);
    EXPECT_EQ(cols[2].LinkQueryTabPos, 1);
    const QList<QVariantList> rows = {{"1", "one"}, {"2", "two"}};
    int current = 1;
    ValueSources src;
    src.link = [&](int tab, int col) { return tab == 0 ? rows[current][col] : QVariant(); };
    TGenRandom rnd(1);
    const QVariantList v = RowValues(cols, {}, false, 0, rnd, src);
    EXPECT_EQ(v, QVariantList({"2", "two", ""}));
}

TEST(GenerateKinds, OfferedKindsByColumn)
{
    TColParams key = Col("id", "INT", 0, 0, true);
    EXPECT_EQ(OfferedKinds(key, true, false, false),
              QList<TSetType>({TSetType::stSeqNum, TSetType::stVar, TSetType::stLink}));
    EXPECT_EQ(OfferedKinds(key, true, false, true),
              QList<TSetType>({TSetType::stSeqNum, TSetType::stVar, TSetType::stLink, TSetType::stMaster}));
    TColParams time = Col("t", "TIME");
    EXPECT_EQ(OfferedKinds(time, false, false, false),
              QList<TSetType>({TSetType::stNone, TSetType::stVar, TSetType::stRandDate, TSetType::stIn, TSetType::stTemplate,
                               TSetType::stLink}));
    EXPECT_EQ(OfferedKinds(Col("x", "XML"), false, false, false), QList<TSetType>({TSetType::stInvalid}));
    TColParams ident = Col("n", "INT", 0, 0, true);
    ident.IsIdentity = true;
    EXPECT_EQ(OfferedKinds(ident, false, false, false), QList<TSetType>({TSetType::stIdentity}));
}

TEST(GenerateKinds, AutomaticRules)
{
    const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9));
    struct Case {
        TColParams col;
        bool key;
        TSetType kind;
    };
    TColParams withDefault = Col("d", "INT", 0, 0, true);
    withDefault.Default = "((0))";
    const std::vector<Case> cases = {
        {Col("a", "INT", 0, 0, true), false, TSetType::stRandNum},
        {Col("b", "DATETIME", 0, 0, true), false, TSetType::stRandDate},
        {Col("c", "UNIQUEIDENTIFIER", 0, 0, true), false, TSetType::stRandStr},
        {Col("e", "XML"), false, TSetType::stInvalid},
        {Col("f", "NVARCHAR", 10), false, TSetType::stRandStr},
        {Col("g", "INT"), false, TSetType::stNone},
        {Col("h", "DATE", 0, 0, true), true, TSetType::stSeqDate},
        {Col("i", "TIME", 0, 0, true), true, TSetType::stRandDate},
        {Col("j", "CHAR", 5, 0, true), true, TSetType::stSeqNum},
        {withDefault, true, TSetType::stVar},
    };
    for (Case c : cases) {
        SetDefaultRule(c.col, c.key, false, {}, {}, now);
        EXPECT_EQ(c.col.SetType, c.kind) << c.col.ColumnName.toStdString();
    }
    TColParams day = Col("h", "DATE", 0, 0, true);
    SetDefaultRule(day, true, false, {}, {}, now);
    EXPECT_EQ(day.DateFrom, QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
    EXPECT_EQ(day.DateType, 1);
    TColParams code = Col("j", "CHAR", 5, 0, true);
    SetDefaultRule(code, true, false, {}, {}, now);
    EXPECT_TRUE(code.StrFull);
    EXPECT_EQ(static_cast<double>(code.Marume), 1.0);
    TColParams fk = Col("cust", "INT", 0, 0, true);
    SetDefaultRule(fk, false, true, "CUSTID", {}, now);
    EXPECT_EQ(fk.SetType, TSetType::stMaster);
    EXPECT_EQ(fk.LinkColumn, "CUSTID");
}

TEST(GenerateKinds, CatalogColumnsAndTypeTexts)
{
    const CatalogColumn vmax{"v", "varchar", {}, {}, -1, "Y", {}, "0", {}};
    const CatalogColumn bmax{"b", "varbinary", {}, {}, -1, "Y", {}, "0", {}};
    const CatalogColumn dec{"d", "decimal", 5, 2, {}, "N", {}, "0", {}};
    const CatalogColumn t2{"t", "datetime2", {}, {}, {}, "Y", {}, "0", 3};
    EXPECT_EQ(TypeText(vmax, 15), "varchar(max)");
    EXPECT_EQ(TypeText(vmax, 8), "varchar(-1)");
    EXPECT_EQ(TypeText(dec, 15), "decimal(5,2)");
    EXPECT_EQ(TypeText(t2, 15), "datetime2(3)");
    const TColParams v = ColumnFromCatalog(vmax, 0, 0), b = ColumnFromCatalog(bmax, 0, 0), d = ColumnFromCatalog(dec, 0, 0);
    EXPECT_EQ(v.Length, 8000);
    EXPECT_TRUE(v.IsClob);
    EXPECT_EQ(b.Length, 8000);
    EXPECT_FALSE(b.IsClob);
    EXPECT_EQ(d.Length, 5);
    EXPECT_EQ(d.Scale, 2);
    EXPECT_TRUE(d.NotNull);
}

TEST(GenerateStatements, InsertAndUpdateTextsQuoteNames)
{
    TColParams id = Col("id", "INT", 0, 0, true), name = Col("first name", "VARCHAR", 10), memo = Col("memo]x", "NVARCHAR", 5),
               ident = Col("n", "INT"), blob = Col("pic", "VARBINARY", 10), qty = Col("qty", "INT");
    id.SetType = TSetType::stSeqNum;
    name.SetType = TSetType::stVar;
    name.Variable = {"'X'"};
    name.NullPar = 30;
    memo.SetType = TSetType::stRandStr;
    ident.SetType = TSetType::stIdentity;
    blob.SetType = TSetType::stInvalid;
    qty.SetType = TSetType::stNone;
    const QList<TColParams> cols{id, name, memo, ident, blob, qty};
    EXPECT_EQ(BuildInsertSQL(cols, "sales", "Order Lines"),
              "insert into [sales].[Order Lines]([id], [first name], [memo]]x], [qty]) values (:COL0, "
              "(case when rand() * 100 > 30 then 'X' else null end), :COL2, default)");
    EXPECT_EQ(BuildInsertSQL(cols, "dbo", "T", "[datagen_T]"),
              "insert into [dbo].[datagen_T]([id], [first name], [memo]]x], [qty]) values (:COL0, "
              "(case when rand() * 100 > 30 then 'X' else null end), :COL2, default)");
    // The scratch table's name is quoted once.
    EXPECT_EQ(BuildUpdateSQL(cols, {"id"}, "dbo", "datagen_Order Lines"),
              "UPDATE [dbo].[datagen_Order Lines] SET [first name] = (case when rand() * 100 > 30 then 'X' else null end), "
              "[memo]]x] = :COL2");
    EXPECT_EQ(KeyWhereLine({"id", "[k 2]"}, {"1", "o'k"}, true), "WHERE id = '1' AND [k 2] = 'o''k'");
    EXPECT_EQ(KeyWhereLine({"id"}, {"1"}, false), "where id = '1'");
    EXPECT_EQ(ProgressLine(120, 1250), "120 件のデータを確定 (実行時間：00:00:01.250)");
}

// The awkward column names of the tests below: case-only twins among them.
const QStringList AwkwardNames = {"ID", "id", " lead", "a.b", "x]y", "o'k", "q\"t", "%1", "名前", "Name"};

// A column is found by its exact name; a name in another letter case finds its column only
// when no other column differs from it in case alone.
TEST(GenerateNames, ColumnPositionIsExactFirst)
{
    const std::vector<std::pair<QString, qsizetype>> cases = {
        {"ID", 0},     {"id", 1},    {"Id", -1},   {"iD", -1},  {" lead", 2}, {"lead", -1}, {" LEAD", 2},
        {"a.b", 3},    {"A.B", 3},   {"x]y", 4},   {"X]Y", 4},  {"o'k", 5},   {"q\"t", 6},  {"%1", 7},
        {"名前", 8},   {"Name", 9},  {"NAME", 9},  {"name", 9}, {"", -1},     {"none", -1},
    };
    for (const auto& [name, at] : cases)
        EXPECT_EQ(ColumnPosition(AwkwardNames, name), at) << name.toStdString();
}

// With the key "ID" beside a column "id", only "ID" is the key: "id" is written by the update,
// takes its value, is checked, and is no key for its automatic rule or the parent's columns.
TEST(GenerateNames, KeyColumnsAreTheirExactNames)
{
    QList<TColParams> cols;
    for (const QString& n : AwkwardNames) {
        TColParams c = Col(n, "INT", 0, 0, true);
        c.SetType = TSetType::stSeqNum;
        cols << c;
    }
    QStringList sets;
    for (int i = 1; i < AwkwardNames.size(); ++i)
        sets << qv::QuoteIdentifier(AwkwardNames.at(i)) + " = :COL" + QString::number(i);
    EXPECT_EQ(BuildUpdateSQL(cols, {"ID"}, "dbo", "t"), "UPDATE [dbo].[t] SET " + sets.join(", "));
    EXPECT_EQ(BuildUpdateSQL(cols, {"id", "NAME"}, "dbo", "t").count(":COL"), AwkwardNames.size() - 1);
    TGenRandom rnd(3);
    EXPECT_EQ(RowValues(cols, {"ID"}, true, 0, rnd).size(), AwkwardNames.size() - 1);
    EXPECT_EQ(RowValues(cols, {"Id"}, true, 0, rnd).size(), AwkwardNames.size());

    // The update's check goes over every column that is not the key: "id"'s fault is found.
    cols[1].SetType = TSetType::stRandDate;
    cols[1].DateFrom = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
    cols[1].DateTo = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    CheckInput in;
    in.mode = 2;
    in.primary = {"ID"};
    const CheckFault f = InputCheck(in, cols, [](const QString&) { return true; });
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.column, 1);

    // A parent's column takes a child's column of its exact name only.
    const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9));
    for (const QString& n : AwkwardNames) {
        TColParams child = Col(n, "INT", 0, 0, true);
        SetDefaultRule(child, false, true, {}, {"ID", " lead", "A.B", "x]y", "名前", "name"}, now);
        const bool parent = QStringList({"ID", " lead", "x]y", "名前"}).contains(n);
        EXPECT_EQ(child.SetType, parent ? TSetType::stMaster : TSetType::stRandNum) << n.toStdString();
        EXPECT_EQ(child.LinkColumn, parent ? n : QString()) << n.toStdString();
    }
}

// A settings file names each column's rule: a name kept in another letter case (an older file,
// or one from a database that ignores case) still finds its one column, but never a column the
// file names exactly, and never one of twins that differ in case alone.
TEST(GenerateNames, StoredRulesFindTheirColumns)
{
    const QByteArray xml = "<QVDOC QVDOC-VERSION=\"2\"><DATAGEN MODE=\"0\" COUNT=\"5\">"
                           "<COL0 NAME=\"ID\" SETTYPE=\"1\"/>"
                           "<COL1 NAME=\"id\" SETTYPE=\"7\" VARIABLE=\"'x'\"/>"
                           "<COL2 NAME=\"Id\" SETTYPE=\"6\"/>"
                           "<COL3 NAME=\"NAME\" SETTYPE=\"4\"/>"
                           "<COL4 NAME=\"X]Y\" SETTYPE=\"3\"/>"
                           "<COL5 NAME=\"O'K\" SETTYPE=\"3\"/>"
                           "<COL6 NAME=\"o'k\" SETTYPE=\"1\"/>"
                           "<COL7 NAME=\"名前\" SETTYPE=\"4\"/>"
                           "<COL8 NAME=\"%1\" SETTYPE=\"1\"/>"
                           "<COL9 NAME=\"lead\" SETTYPE=\"1\"/>"
                           "</DATAGEN></QVDOC>";
    QList<TColParams> cols;
    for (const QString& n : AwkwardNames)
        cols << Col(n, "INT");
    GeneratorSettings s;
    bool has = false;
    ASSERT_EQ(ReadSettings(xml, s, cols, has), LoadResult::Loaded);
    using enum TSetType;
    const std::vector<TSetType> kinds = {stSeqNum, stVar,   stNone,    stNone,    stRandNum,
                                         stSeqNum, stNone,  stSeqNum,  stRandStr, stRandStr};
    for (int i = 0; i < AwkwardNames.size(); ++i)
        EXPECT_EQ(cols[i].SetType, kinds.at(static_cast<size_t>(i))) << AwkwardNames.at(i).toStdString();
}

// The value files are read as their bytes say: a file whose bytes do not decode is named once,
// with its first such line and the encoding it was read in.
TEST(GenerateNames, ValueFilesWithBytesThatDoNotDecodeAreNamed)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("bad 名'.txt", "\xEF\xBB\xBF" "one\r\ntwo\r\nth\xFFree\r\n");
    write("GOOD.txt", "\xEF\xBB\xBF" "ok\r\n");
    QList<TColParams> cols{Col("a", "NVARCHAR", 20), Col("b", "NVARCHAR", 20), Col("c", "NVARCHAR", 20)};
    for (TColParams& c : cols)
        c.SetType = TSetType::stTemplate;
    cols[0].TemplateName1 = "BAD 名'";
    cols[1].TemplateName1 = "GOOD";
    cols[1].TemplateName2 = "bad 名'";
    cols[2].TemplateName1 = "GOOD";
    const QList<UndecodableValueFile> found = LoadTemplates(cols, dir.path());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].fileName, dir.filePath("bad 名'.txt"));
    EXPECT_EQ(found[0].line, 3);
    ASSERT_TRUE(found[0].encoding);
    EXPECT_EQ(found[0].encoding->kind(), qv::TextEncoding::Utf8);
    EXPECT_EQ(cols[0].Template1, QStringList({"one", "two", QString::fromUtf8("th\xEF\xBF\xBDree")}));
    EXPECT_EQ(cols[1].Template2, cols[0].Template1);
    EXPECT_EQ(cols[2].Template1, QStringList({"ok"}));
    cols.removeAt(0);
    cols.removeAt(0);
    EXPECT_TRUE(LoadTemplates(cols, dir.path()).isEmpty());
}

TEST(GenerateSettings, FileNameAndRoundTrip)
{
    EXPECT_EQ(QFileInfo(SettingsFileName("/d", "srv\\inst", "Sales", "dbo", "a/b")).fileName(), "srvinst.Sales.dbo.ab.prm");
    EXPECT_TRUE(SettingsFileName("/d", "s", "d", "o", "t").startsWith("/d/DATAGEN/"));

    TColParams a = Col("id", "INT"), b = Col("note", "VARCHAR", 10);
    a.SetType = TSetType::stSeqNum;
    a.NumFrom = 1.5L;
    a.Marume = 2;
    a.FlgPrefix = true;
    a.StrPrefix = "A";
    a.StrFull = true;
    b.SetType = TSetType::stVar;
    b.Variable = {"'x'", "+ 'y'"};
    b.NullPar = 20;
    GeneratorSettings s{2, 300, "Sales", "dbo", "Parent", 1, 3, "id > 0\r\nand id < 9"};
    QTemporaryDir dir;
    const QString file = dir.filePath("DATAGEN/x.prm");
    ASSERT_EQ(SaveSettings(file, s, {a, b}), QString()); // creates the missing folder
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("QVDOC-VERSION=\"2\""));
    EXPECT_TRUE(xml.contains("<COL0 NAME=\"id\""));

    QList<TColParams> cols{Col("note", "VARCHAR", 10), Col("id", "INT"), Col("added", "INT")};
    GeneratorSettings r;
    bool has = false;
    ASSERT_EQ(ReadSettings(xml, r, cols, has), LoadResult::Loaded);
    EXPECT_TRUE(has);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.count, 300);
    EXPECT_EQ(r.masterTable, "Parent");
    EXPECT_EQ(r.countTo, 3);
    EXPECT_EQ(r.where, "id > 0\r\nand id < 9");
    EXPECT_EQ(cols[1].SetType, TSetType::stSeqNum);
    EXPECT_EQ(static_cast<double>(cols[1].NumFrom), 1.5);
    EXPECT_TRUE(cols[1].FlgPrefix && cols[1].StrFull);
    EXPECT_EQ(cols[1].StrPrefix, "A");
    EXPECT_EQ(cols[0].SetType, TSetType::stVar);
    EXPECT_EQ(cols[0].Variable, QStringList({"'x'", "+ 'y'"}));
    EXPECT_EQ(cols[0].NullPar, 0); // fixed values read back without NULL ratio
    EXPECT_EQ(cols[2].SetType, TSetType::stNone);
}

// A settings file that cannot be written says why: the Japanese sentence of the cause, then the
// system's text.
TEST(GenerateSettings, WriteFailureSaysWhyInJapanese)
{
    // /sys takes no new files, from root either; the probe finds the refusal this system gives.
    const QString file = QStringLiteral("/sys/qorvel-generate-test.prm");
    const int refusal = qvtest::NewFileRefusal(file);
    if (refusal == 0)
        GTEST_SKIP() << "this system lets new files be created in /sys";
    const QString failure = SaveSettings(file, GeneratorSettings{}, {Col("id", "INT")});
    EXPECT_EQ(failure, QStringLiteral("ファイルを作成できません: ") + file + QStringLiteral("\r\n") + qv::SystemErrorText(refusal));
    EXPECT_FALSE(qv::SystemErrorText(refusal).startsWith(QString::fromLocal8Bit(std::strerror(refusal))));
}

TEST(GenerateSettings, VersionsAndBrokenFiles)
{
    const QByteArray v1 = "<QVDOC QVDOC-VERSION=\"1\"><DATAGEN MODE=\"0\" COUNT=\"5\">"
                          "<id SETTYPE=\"1\" MARUME=\"1\"/></DATAGEN></QVDOC>";
    QList<TColParams> cols{Col("id", "INT")};
    GeneratorSettings s;
    bool has = false;
    EXPECT_EQ(ReadSettings(v1, s, cols, has), LoadResult::Loaded);
    EXPECT_EQ(cols[0].SetType, TSetType::stSeqNum);
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(ReadSettings("<QVDOC><DATAGEN/></QVDOC>", s, cols, has), LoadResult::VersionRefused);
    EXPECT_EQ(ReadSettings("<QVDOC QVDOC-VERSION=\"3\"/>", s, cols, has), LoadResult::VersionRefused);
    EXPECT_EQ(ReadSettings("not xml", s, cols, has), LoadResult::Unreadable);
}

TEST(GenerateCheck, InputFaults)
{
    auto rule = [](TColParams c, TSetType t) {
        c.SetType = t;
        return c;
    };
    TColParams dec = rule(Col("d", "DECIMAL", 5, 2), TSetType::stRandNum);
    dec.NumFrom = 100000;
    TColParams seq = rule(Col("s", "INT"), TSetType::stSeqNum);
    TColParams prefix = rule(Col("p", "VARCHAR", 10), TSetType::stSeqNum);
    prefix.Marume = 1;
    prefix.FlgPrefix = true;
    TColParams digits = rule(Col("t", "VARCHAR", 10), TSetType::stRandStr);
    digits.StrDigit = "11";
    TColParams dates = rule(Col("d", "DATE"), TSetType::stRandDate);
    dates.DateFrom = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
    dates.DateTo = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    TColParams fixed = rule(Col("f", "INT"), TSetType::stVar);
    fixed.Variable = {"nonsense"};
    struct Case {
        CheckInput in;
        QList<TColParams> cols;
        QString message;
        CheckFocus focus;
    };
    const CheckInput normal{0, 10, 0, 0, {}, {}, {}, {}};
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, {}, {}, {}, {}}, {seq}, "作成件数を入力して下さい。", CheckFocus::Count},
        {{1, 0, 1, 1, "Sales", "", "P", {}}, {seq}, "親テーブルを指定して下さい。", CheckFocus::MasterSchema},
        {{1, 0, 0, 1, "Sales", "dbo", "P", {}}, {seq}, "作成件数を入力して下さい。", CheckFocus::CountFrom},
        {{2, 0, 0, 0, {}, {}, {}, {}}, {seq}, "主キーのないテーブルのUPDATEは行えません。", CheckFocus::None},
        {normal, {dec}, "開始値の値が大きすぎます。", CheckFocus::Column},
        {normal, {seq}, "増分値が指定されていません。", CheckFocus::Column},
        {normal, {prefix}, "接頭句が指定されていません。", CheckFocus::Column},
        {normal, {digits}, "指定した長さが列の長さを超えています。", CheckFocus::StrDigit},
        {normal, {dates}, "From ＞ To の指定はできません。", CheckFocus::Column},
        {normal, {rule(Col("i", "INT"), TSetType::stIn)}, "選択値が指定されていません。", CheckFocus::Column},
        {normal, {rule(Col("i", "INT"), TSetType::stVar)}, "固定値が指定されていません。", CheckFocus::Column},
        {normal, {fixed}, "固定値として設定された値が無効です。", CheckFocus::Column},
        {normal, {rule(Col("i", "INT"), TSetType::stTemplate)}, "テンプレートファイルが指定されていません。", CheckFocus::Column},
        {normal, {rule(Col("i", "INT"), TSetType::stLink)}, "リンクテーブルが指定されていません。", CheckFocus::Column},
        {normal, {rule(Col("i", "INT"), TSetType::stMaster)}, "マスターテーブル列が指定されていません。", CheckFocus::Column},
        {normal, {Col("i", "INT")}, "いずれかの項目に設定値を指定して下さい。", CheckFocus::Column},
    };
    for (const Case& c : cases) {
        const CheckFault f = InputCheck(c.in, c.cols, [](const QString& t) { return t.startsWith('\''); });
        EXPECT_EQ(f.message, c.message);
        EXPECT_EQ(f.focus, c.focus) << c.message.toStdString();
    }
    // A sequence that outgrows its column is refused before the run: past 99,999 in CHAR(5), past
    // the top of INT; in parent mode one parent's children count, in update mode nothing is known.
    TColParams zeros = rule(Col("z", "CHAR", 5), TSetType::stSeqNum);
    zeros.NumFrom = 90000;
    zeros.Marume = 1;
    zeros.StrFull = true;
    TColParams top = rule(Col("n", "INT"), TSetType::stSeqNum);
    top.NumFrom = 2147483000;
    top.Marume = 1;
    TColParams big = rule(Col("n", "INT"), TSetType::stRandNum);
    big.NumTo = 3000000000.0L;
    const QString outgrown = "連番の値が列に収まりません。開始値、増分値か作成件数を見直して下さい。";
    struct Sized {
        CheckInput in;
        TColParams col;
        QString message;
    };
    const std::vector<Sized> sized = {
        {{0, 20000, 0, 0, {}, {}, {}, {}}, zeros, outgrown},
        {{0, 10000, 0, 0, {}, {}, {}, {}}, zeros, ""},
        {{1, 0, 1, 20000, "Sales", "dbo", "P", {}}, zeros, outgrown},
        {{1, 0, 1, 5, "Sales", "dbo", "P", {}}, zeros, ""},
        {{2, 0, 0, 0, {}, {}, {}, {"k"}}, zeros, ""},
        {{0, 648, 0, 0, {}, {}, {}, {}}, top, ""},
        {{0, 649, 0, 0, {}, {}, {}, {}}, top, outgrown},
        {normal, big, "終了値の値が大きすぎます。"},
    };
    for (const Sized& c : sized)
        EXPECT_EQ(InputCheck(c.in, {c.col}, {}).message, c.message) << c.in.mode << " " << c.in.count << " " << c.in.countTo;
    TColParams ok = rule(Col("f", "INT"), TSetType::stVar);
    ok.Variable = {"'1'"};
    EXPECT_TRUE(InputCheck(normal, {ok}, [](const QString& t) { return t.startsWith('\''); }).ok());
}

} // namespace

namespace {

// The check of a fixed value reads a sequence's current value: NEXT VALUE FOR would spend one.
TEST(GenerateCheck, FixedValueCheckSpendsNoSequenceValue)
{
    const QString current = "(select current_value from sys.sequences where object_id = object_id(N'%1'))";
    const std::vector<std::pair<QString, QString>> cases = {
        {"'X'", "SELECT 'X'"},
        {"(next value for [dbo].[OrderNumbers])", "SELECT (" + current.arg("[dbo].[OrderNumbers]") + ")"},
        {"NEXT VALUE FOR dbo . Seq1 + 10", "SELECT " + current.arg("dbo.Seq1") + " + 10"},
        {"Next Value For [a]]b]", "SELECT " + current.arg("[a]]b]")},
    };
    for (const auto& [value, sql] : cases)
        EXPECT_EQ(FixedValueCheckSql(value), sql) << value.toStdString();
}

TEST(GenerateScratch, AzureCopyScript)
{
    const QList<QVariantList> cols = {
        {"id", "int", 4, 10, 0, "0", "1", 1, 1, QVariant()},
        {"name", "nvarchar", 40, 0, 0, "1", "0", QVariant(), QVariant(), "(N'x')"},
        {"a very long column name over thirty", "decimal", 9, 12, 3, "1", "0", QVariant(), QVariant(), QVariant()},
    };
    const QStringList lines = ScratchTableScript("dbo", "datagen_T0102030405", cols, {{"id", "False"}, {"name", "True"}});
    EXPECT_EQ(lines, QStringList({"CREATE TABLE [dbo].[datagen_T0102030405]", "(",
                                  "    [id]                           int NOT NULL IDENTITY(1, 1),",
                                  "    [name]                         nvarchar(40) NULL DEFAULT (N'x'),",
                                  "    [a very long column name over thirty] decimal(12,3) NULL", ")", "go",
                                  "CREATE CLUSTERED INDEX [IX_datagen_T0102030405] ON [dbo].[datagen_T0102030405]([id])",
                                  "INCLUDE ([name])", "go"}));
    EXPECT_TRUE(ScratchTableScript("dbo", "x", cols, {}).isEmpty());
    EXPECT_TRUE(ScratchColumnsSql("dbo", "O'Brien").endsWith("object_id(N'[dbo].[O''Brien]')order by a.column_id"));
    EXPECT_TRUE(ScratchColumnsSql("dbo", "d.ot").endsWith("object_id(N'[dbo].[d.ot]')order by a.column_id"));
    EXPECT_TRUE(ScratchIndexSql("x]y", " t").endsWith("object_id(N'[x]]y].[ t]') order by c.column_id"));
}

} // namespace
