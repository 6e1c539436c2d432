/*
 * Turns SQL lines into string-building statements of a programming language and back, following a
 * rule that is either built in or held in one of the user slots. A combo index reaches its rule
 * through RuleOfItem, and ToSource or ToSql then runs every line through the same pair replacement
 * and joining code. RuleNames and RuleOfItem must count used slots alike, or an index would pick
 * another rule than its name shows. The settings functions only carry the slots and the chosen
 * index to and from the registry object.
 */
#include "sql/source_convert.h"

#include "platform/registry.h"

#include <algorithm>
#include <functional>

namespace qv::convert {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString editorKey() { return SettingsRootKey + QStringLiteral("\\EDITOR"); }
QString slotKey(int i) { return editorKey() + QStringLiteral("\\USER_RULE") + QString::number(i); }

// The letter picks the escape pairs: J for backslash escapes, V for doubled double quotes, S for
// doubled single quotes. Pairs that are not set stay empty and change nothing.
TRuleDetails rule(const char* name, const char* rowSt, const char* rowEd, const char* strChar, bool blank, char escapes)
{
    TRuleDetails r;
    r.sRuleNm = QString::fromUtf8(name);
    r.sRowSt = QString::fromUtf8(rowSt);
    r.sRowEd = QString::fromUtf8(rowEd);
    r.sStrChar = QString::fromUtf8(strChar);
    r.bHdSpaceOn = blank;
    switch (escapes) {
    case 'J':
        // The backslash pair must come first. Otherwise the backslash put before a quote would
        // itself be doubled, turning a"b into a\\"b instead of a\"b.
        r.sBefore1 = QStringLiteral("\\");
        r.sAfter1 = QStringLiteral("\\\\");
        r.sBefore2 = QStringLiteral("\"");
        r.sAfter2 = QStringLiteral("\\\"");
        break;
    case 'V':
        r.sBefore1 = QStringLiteral("\"");
        r.sAfter1 = QStringLiteral("\"\"");
        break;
    case 'S':
        r.sBefore1 = QStringLiteral("'");
        r.sAfter1 = QStringLiteral("''");
        break;
    }
    return r;
}

// Holds references into a TRuleDetails, so a Pair must not outlive the rule it was made from.
struct Pair {
    const QString& before;
    const QString& after;
};

std::array<Pair, 3> pairs(const TRuleDetails& r)
{
    return {Pair{r.sBefore1, r.sAfter1}, Pair{r.sBefore2, r.sAfter2}, Pair{r.sBefore3, r.sAfter3}};
}

// Every occurrence of from replaced by to, left to right; an empty from changes nothing.
void replaceAll(QString& s, const QString& from, const QString& to)
{
    // Qt finds an empty search text at every position, so without this test the new text would be
    // inserted throughout the line.
    if (!from.isEmpty())
        s.replace(from, to);
}

// The rule's replacement pairs on one line, in their order: each "before" by its "after" on the
// way to the source, each "after" by its "before" on the way back.
void replacePairs(QString& line, const TRuleDetails& rule, bool toSource)
{
    // Each pair works on the result of the one before. A pair with one empty side acts in one
    // direction only, where it deletes the text of its other side.
    for (const Pair& p : pairs(rule))
        if (!p.before.isEmpty() || !p.after.isEmpty()) {
            if (toSource)
                replaceAll(line, p.before, p.after);
            else
                replaceAll(line, p.after, p.before);
        }
}

// Each line converted, the lines joined by CR LF, and one more after the last when asked.
QString convertLines(const QStringList& lines, bool finalLineBreak, const std::function<QString(QString)>& convert)
{
    QString out;
    bool first = true;
    for (const QString& line : lines) {
        // A flag is needed because the first line may convert to nothing, so an empty result does
        // not mean that no line has been handled yet.
        if (!first)
            out += kCrLf;
        first = false;
        out += convert(line);
    }
    if (finalLineBreak && !lines.isEmpty())
        out += kCrLf;
    return out;
}

} // namespace

// The index is also the combo position. An index outside the built-in range gives a rule with all
// fields empty, which counts as free.
TRuleDetails BuiltInRule(int index)
{
    switch (index) {
    case rtJAVA: return rule("Java、C++", "sql = sql + ", ";", "\"", true, 'J');
    case rtJAVA_BUILDER: return rule("Java（StringBuilder）", "sb.Append(", ");", "\"", false, 'J');
    case rtVB: return rule("VB.net", "sql = sql & ", "", "\"", true, 'V');
    case rtVB_BUILDER: return rule("VB.net（StringBuilder）", "sb.Append(", ")", "\"", false, 'V');
    case rtC: return rule("C#", "sql = sql + ", ";", "\"", true, 'J');
    case rtC_BUILDER: return rule("C#（StringBuilder）", "sb.Append(", ");", "\"", false, 'J');
    case rtSQUOTE: return rule("Delphi、Pascal", "sql := sql + ", ";", "'", true, 'S');
    case rtSQUOTE_BUILDER: return rule("Delphi（TStringList）", "sb.Add(", ");", "'", false, 'S');
    case rtRUBY: return rule("Ruby", "sql = sql + ", "", "\"", true, 'J');
    case rtPERL: return rule("Perl", "$sql = $sql . ", ";", "\"", true, 'J');
    case rtPHP: return rule("PHP", "$sql = $sql . ", ";", "\"", true, 'J');
    default: return {};
    }
}

QStringList RuleNames(const TRuleInf& inf)
{
    QStringList out;
    for (int i = 0; i < kBuiltInRules; ++i)
        out << BuiltInRule(i).sRuleNm;
    // Free slots are left out, so a combo position is not a slot number.
    for (const TRuleDetails& d : inf.wRuleDtl)
        if (!d.IsFree())
            out << d.sRuleNm;
    return out;
}

int FindSlot(const TRuleInf& inf, const QString& name)
{
    const QString key = name.trimmed();
    // Free slots have a blank name too, so a blank key would otherwise match the first of them.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < kUserRules; ++i)
        if (inf.wRuleDtl[size_t(i)].sRuleNm.trimmed() == key)
            return i;
    return -1;
}

int FirstFreeSlot(const TRuleInf& inf)
{
    for (int i = 0; i < kUserRules; ++i)
        if (inf.wRuleDtl[size_t(i)].IsFree())
            return i;
    return -1;
}

QString RefuseNewRule(const TRuleInf& inf, const QString& name, bool nameAsked)
{
    // The limit is tested first, so it is reported even before a name is known. The message spells
    // out the value of kUserRules; change both together.
    if (FirstFreeSlot(inf) < 0)
        return QStringLiteral("ルールの追加は最大30件です。");
    if (!nameAsked)
        return QString();
    if (name.trimmed().isEmpty())
        return QStringLiteral("ルール名の空白は指定できません。");
    if (FindSlot(inf, name) >= 0)
        return QStringLiteral("ルール名【") + name + QStringLiteral("】は既に登録されています。");
    return QString();
}

TRuleDetails RuleOfItem(const TRuleInf& inf, int comboIndex)
{
    // A negative index also ends here and yields the empty rule.
    if (comboIndex < kBuiltInRules)
        return BuiltInRule(comboIndex);
    int k = kBuiltInRules;
    for (const TRuleDetails& d : inf.wRuleDtl) {
        if (d.IsFree())
            continue;
        // k advances on used slots only. With slots 0 and 2 in use, index 11 gives slot 0 and
        // index 12 gives slot 2.
        if (k++ == comboIndex)
            return d;
    }
    return {};
}

TRuleInf LoadRules(TqvRegistry& reg)
{
    const TRegistryBatch batch(reg.rootKey()); // the keys made on the way are written once
    TRuleInf inf;
    if (reg.OpenKey(editorKey(), true)) {
        inf.iItemIndex = reg.GetInteger(QStringLiteral("ItemIndex"), 0);
        reg.CloseKey();
    }
    for (int i = 0; i < kUserRules; ++i) {
        // A slot whose key cannot be opened keeps its defaults and so counts as free.
        if (!reg.OpenKey(slotKey(i), true))
            continue;
        TRuleDetails& d = inf.wRuleDtl[size_t(i)];
        d.sRuleNm = reg.GetString(QStringLiteral("RuleNm"), QString());
        d.sRowSt = reg.GetString(QStringLiteral("RowSt"), QString());
        d.sRowEd = reg.GetString(QStringLiteral("RowEd"), QString());
        d.sStrChar = reg.GetString(QStringLiteral("StrChar"), QString());
        d.bHdSpaceOn = reg.GetBool(QStringLiteral("HdSpaceOn"), false);
        d.sBefore1 = reg.GetString(QStringLiteral("Before1"), QString());
        d.sAfter1 = reg.GetString(QStringLiteral("After1"), QString());
        d.sBefore2 = reg.GetString(QStringLiteral("Before2"), QString());
        d.sAfter2 = reg.GetString(QStringLiteral("After2"), QString());
        d.sBefore3 = reg.GetString(QStringLiteral("Before3"), QString());
        d.sAfter3 = reg.GetString(QStringLiteral("After3"), QString());
        reg.CloseKey();
    }
    return inf;
}

// Free slots are written too, so that a removed rule's old values are overwritten. The chosen
// index is not written here but by SaveItemIndex.
void SaveRules(TqvRegistry& reg, const TRuleInf& inf)
{
    const TRegistryBatch batch(reg.rootKey()); // one write of the file for all slots
    for (int i = 0; i < kUserRules; ++i) {
        if (!reg.OpenKey(slotKey(i), true))
            continue;
        const TRuleDetails& d = inf.wRuleDtl[size_t(i)];
        reg.WriteString(QStringLiteral("RuleNm"), d.sRuleNm);
        reg.WriteString(QStringLiteral("RowSt"), d.sRowSt);
        reg.WriteString(QStringLiteral("RowEd"), d.sRowEd);
        reg.WriteString(QStringLiteral("StrChar"), d.sStrChar);
        reg.WriteBool(QStringLiteral("HdSpaceOn"), d.bHdSpaceOn);
        reg.WriteString(QStringLiteral("Before1"), d.sBefore1);
        reg.WriteString(QStringLiteral("After1"), d.sAfter1);
        reg.WriteString(QStringLiteral("Before2"), d.sBefore2);
        reg.WriteString(QStringLiteral("After2"), d.sAfter2);
        reg.WriteString(QStringLiteral("Before3"), d.sBefore3);
        reg.WriteString(QStringLiteral("After3"), d.sAfter3);
        reg.CloseKey();
    }
}

void SaveItemIndex(TqvRegistry& reg, int index)
{
    if (!reg.OpenKey(editorKey(), true))
        return;
    reg.WriteInteger(QStringLiteral("ItemIndex"), index);
    reg.CloseKey();
}

QString ToSource(const QStringList& lines, const TRuleDetails& rule, bool finalLineBreak)
{
    // Decided once for the whole block, so that all lines shift alike and keep their relative
    // indentation. An empty line counts as one that does not begin with a blank.
    bool blank = false;
    for (const QString& line : lines)
        if (!line.startsWith(QLatin1Char(' '))) {
            blank = rule.bHdSpaceOn;
            break;
        }
    return convertLines(lines, finalLineBreak, [&](QString line) {
        // Escaping comes before the delimiters are added, so they stay unescaped. With rtJAVA,
        // SELECT "A" becomes sql = sql + " SELECT \"A\"";
        replacePairs(line, rule, true);
        return rule.sRowSt + rule.sStrChar + (blank ? QStringLiteral(" ") : QString()) + line + rule.sStrChar + rule.sRowEd;
    });
}

QString ToSql(const QStringList& lines, const TRuleDetails& rule, bool finalLineBreak)
{
    return convertLines(lines, finalLineBreak, [&](QString line) {
        // Escapes are undone on the whole line before the cut. Quotes inside the SQL survive
        // because only the outermost delimiters count: sb.Append("SELECT \"A\""); gives SELECT
        // "A".
        replacePairs(line, rule, false);
        const QString& d = rule.sStrChar;
        if (!d.isEmpty()) {
            const qsizetype open = line.indexOf(d);
            if (open >= 0)
                line = line.mid(open + d.size());
            // Searched in the text already cut, so the opening delimiter cannot be taken for the
            // closing one. A line without a delimiter is kept whole.
            const qsizetype close = line.lastIndexOf(d);
            if (close >= 0)
                line.truncate(close);
        }
        return line;
    });
}

LineRange WidenToLines(const QString& text, int selStart, int selLength)
{
    const int size = int(text.size());
    int start = std::clamp(selStart, 0, size);
    // Keeps the end at or after the start, so a negative length becomes an empty selection.
    int end = std::clamp(selStart + selLength, start, size);
    while (start > 0 && text[start - 1] != QLatin1Char('\n'))
        --start;
    LineRange r;
    r.start = start;
    // The end > start test keeps a bare caret at a line start from counting as a selected break.
    // In ab CR LF cd, offset 1 with length 3 gives start 0, length 4 and endsWithBreak, while a
    // caret at offset 4 selects cd.
    if (end > start && text[end - 1] == QLatin1Char('\n')) {
        r.endsWithBreak = true;
    } else {
        // Stops before the CR, so the line break stays outside the range.
        while (end < size && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
    }
    r.length = end - start;
    return r;
}

} // namespace qv::convert
