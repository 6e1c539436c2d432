/*
 * Translates SQL Server Agent schedules both ways between the display texts and the numeric codes
 * and digit strings of msdb. Writing goes through ScheduleParamLines, which turns a ScheduleValues
 * into the parameter lines of a statement whose head the caller supplies. Reading goes through
 * MsdbScheduleFromCells, which picks a row out of text cells, and DecodeSchedule, which turns it
 * into texts. Both directions share the same lists, where a text and its code are paired by
 * position, so an entry added to one list needs its partner at the same index. The functions keep
 * no state and touch no database.
 */
#include "admin/jobs/jobs_schedule_text.h"

#include "services/qvstrings.h"

#include <QRegularExpression>

namespace qv::jobs {

namespace {
// Index-parallel to UnitTexts(): position 2 is 週ごと and 8. UnitOfFreqType indexes this array by the
// length of that list, so the array must not be the shorter one.
const int kFreqTypes[] = {1, 4, 8, 16, 32, 64, 128};
// Index-parallel to WeekTexts(); the last entry, 16, belongs to 最終週.
const int kWeekCodes[] = {1, 2, 4, 8, 16};

QString Daily() { return QStringLiteral("日ごと"); }
QString Weekly() { return QStringLiteral("週ごと"); }
QString MonthlyDate() { return QStringLiteral("月ごと(日付指定)"); }
QString MonthlyRelative() { return QStringLiteral("月ごと(相対指定)"); }
QString AgentStart() { return QStringLiteral("SQLServerAgent起動時"); }
QString CpuIdle() { return QStringLiteral("CPUアイドル時"); }

// Removes the trailing character of the last line.
void CutLastChar(QStringList& lines)
{
    // Takes whatever character is there, not only a comma, so each parameter line has to end in
    // one that can be lost.
    if (!lines.isEmpty() && !lines.last().isEmpty())
        lines.last().chop(1);
}
} // namespace

QStringList UnitTexts()
{
    return {QStringLiteral("1回のみ"), Daily(), Weekly(), MonthlyDate(), MonthlyRelative(), AgentStart(), CpuIdle()};
}

// A text outside the list counts as 1, the one-time schedule.
int FreqTypeOfUnit(const QString& unit)
{
    const int i = UnitTexts().indexOf(unit);
    return i < 0 ? 1 : kFreqTypes[i];
}

// Unlike the opposite direction, an unknown code has no fallback unit: the result is empty.
QString UnitOfFreqType(int freqType)
{
    const QStringList texts = UnitTexts();
    for (int i = 0; i < texts.size(); ++i)
        if (kFreqTypes[i] == freqType)
            return texts[i];
    return {};
}

// These units carry an interval and a time pattern within the day; ScheduleParamLines writes the
// subday parameters for them alone.
bool IsRecurringUnit(const QString& unit)
{
    return unit == Daily() || unit == Weekly() || unit == MonthlyDate() || unit == MonthlyRelative();
}

// These units start on an event instead of a clock, so no start date or time is written for them.
bool IsStartlessUnit(const QString& unit) { return unit == AgentStart() || unit == CpuIdle(); }

// 0 means "no code" and is what ScheduleParamLines leaves out; it also results when codes is
// shorter than texts.
int CodedTexts::code(const QString& text) const
{
    const qsizetype i = texts.indexOf(text);
    return i < 0 ? 0 : codes.value(i);
}

// An unknown code gives indexOf -1, for which value() returns an empty string instead of failing.
QString CodedTexts::text(int code) const { return texts.value(codes.indexOf(code)); }

QStringList WeekTexts()
{
    return {QStringLiteral("第1週"), QStringLiteral("第2週"), QStringLiteral("第3週"), QStringLiteral("第4週"),
            QStringLiteral("最終週")};
}

int WeekCode(const QString& text)
{
    const int i = WeekTexts().indexOf(text);
    return i < 0 ? 0 : kWeekCodes[i];
}

// Only the first four codes are searched: 16 and every unknown code end at 最終週.
QString WeekTextOfCode(int code)
{
    for (int i = 0; i < 4; ++i)
        if (kWeekCodes[i] == code)
            return WeekTexts()[i];
    return WeekTexts().last();
}

QStringList RelativeDayTexts()
{
    return WeekDayNames() + QStringList{QStringLiteral("毎日"), QStringLiteral("平日"), QStringLiteral("土日")};
}

// Codes count from 1: 日曜日 is 1, 土曜日 7, 毎日 8, 平日 9, 土日 10. An unknown text gives -1 + 1 = 0, which
// means no code.
int RelativeDayCode(const QString& text) { return RelativeDayTexts().indexOf(text) + 1; }

QString RelativeDayTextOfCode(int code)
{
    const QStringList texts = RelativeDayTexts();
    // 10 and anything out of range share the last text, 土日.
    return code >= 1 && code <= 9 ? texts[code - 1] : texts.last();
}

QStringList SubdayTexts() { return {QStringLiteral("1回のみ"), QStringLiteral("時間指定"), QStringLiteral("分指定")}; }

// The codes follow the order of the texts, hours before minutes, hence 8 before 4.
static CodedTexts Subdays() { return {SubdayTexts(), {1, 8, 4}}; }

int SubdayCode(const QString& text) { return Subdays().code(text); }

QString SubdayTextOfCode(int code) { return Subdays().text(code); }

// The order is fixed by its users: the index is the bit number in the weekly mask and, plus 1, the
// relative day code.
QStringList WeekDayNames()
{
    return {QStringLiteral("日曜日"), QStringLiteral("月曜日"), QStringLiteral("火曜日"), QStringLiteral("水曜日"),
            QStringLiteral("木曜日"), QStringLiteral("金曜日"), QStringLiteral("土曜日")};
}

int WeekDayBit(int index) { return 1 << index; }

// Bit 0 is Sunday. Example: 42 = 2 + 8 + 32 gives "月, 水, 金"; 0 gives an empty text.
QString DaysText(int mask)
{
    static const QString shortNames = QStringLiteral("日月火水木金土");
    QStringList parts;
    for (int i = 0; i < 7; ++i)
        if (mask & WeekDayBit(i))
            parts << shortNames.mid(i, 1);
    return parts.join(QStringLiteral(", "));
}

QString DateText(const QString& yyyymmdd)
{
    return yyyymmdd.mid(0, 4) + QLatin1Char('/') + yyyymmdd.mid(4, 2) + QLatin1Char('/') + yyyymmdd.mid(6, 2);
}

QString TimeText(const QString& hhmmss)
{
    // msdb keeps times as integers, so leading zeros are missing: 90000 becomes "090000" and then
    // "09:00:00", and 0 becomes "00:00:00".
    const QString t = hhmmss.rightJustified(6, QLatin1Char('0'));
    return t.mid(0, 2) + QLatin1Char(':') + t.mid(2, 2) + QLatin1Char(':') + t.mid(4, 2);
}

// Whole numbers go into the statement bare; other text goes through QuoteLiteral, so it cannot run
// on into the SQL around it.
QString NumberArg(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    return integer.match(text).hasMatch() ? text : QuoteLiteral(text);
}

QStringList ScheduleParamLines(const QString& head, const ScheduleValues& v, ScheduleForm form, bool newIdOutput)
{
    QStringList lines;
    const int freqType = FreqTypeOfUnit(v.unit);
    QString first = head + (v.enabled ? QStringLiteral("@enabled = 1, ") : QStringLiteral("@enabled = 0, "));
    // In the grid form nothing follows this line for type 128. Its trailing space takes the place
    // of the comma and is what CutLastChar removes.
    if (freqType == 128 && form == ScheduleForm::Grid)
        first += QStringLiteral("@freq_type = 128 ");
    else
        first += QStringLiteral("@freq_type = %1,").arg(freqType);
    lines << first;

    // An empty value omits the parameter. Names are padded to 23 characters, the length of
    // @freq_recurrence_factor, so the equal signs line up.
    auto add = [&lines](const char* param, const QString& value) {
        if (!value.isEmpty())
            lines << QStringLiteral("    %1 = %2,").arg(QString::fromLatin1(param).leftJustified(23), NumberArg(value));
    };
    // A code of 0 comes from an unknown text or an empty day mask and omits the parameter.
    auto addCode = [&lines](const char* param, int code) {
        if (code > 0)
            lines << QStringLiteral("    %1 = %2,").arg(QString::fromLatin1(param).leftJustified(23)).arg(code);
    };
    // The meaning of @freq_interval depends on the unit: a number of days, a weekday mask, a day
    // of the month or a relative day code. Except for daily schedules, v.interval therefore goes
    // to @freq_recurrence_factor. Weekly with mask 42 and interval 1 writes @freq_interval = 42
    // and @freq_recurrence_factor = 1.
    if (v.unit == Daily()) {
        add("@freq_interval", v.interval);
    } else if (v.unit == Weekly()) {
        addCode("@freq_interval", v.dayMask);
        add("@freq_recurrence_factor", v.interval);
    } else if (v.unit == MonthlyDate()) {
        add("@freq_interval", v.dayOfMonth);
        add("@freq_recurrence_factor", v.interval);
    } else if (v.unit == MonthlyRelative()) {
        addCode("@freq_interval", RelativeDayCode(v.relativeDay));
        addCode("@freq_relative_interval", WeekCode(v.week));
        add("@freq_recurrence_factor", v.interval);
    }
    const bool recurring = IsRecurringUnit(v.unit);
    if (recurring) {
        addCode("@freq_subday_type", SubdayCode(v.subdayType));
        add("@freq_subday_interval", v.subdayInterval);
    }
    if (!IsStartlessUnit(v.unit)) {
        add("@active_start_date", v.startDate);
        add("@active_start_time", v.startTime);
    }
    // An end is written only for schedules that repeat within the day; for others the end values
    // are ignored.
    if (recurring && (v.subdayType == QStringLiteral("分指定") || v.subdayType == QStringLiteral("時間指定"))) {
        add("@active_end_date", v.endDate);
        add("@active_end_time", v.endTime);
    }
    // The batch around these lines has to declare @NewId. The grid form ignores newIdOutput.
    if (form == ScheduleForm::Window && newIdOutput)
        lines << QStringLiteral("    @schedule_id            = @NewId output,");
    // Must come before "go" is appended, or the cut would hit that word and leave the last
    // parameter with its comma.
    CutLastChar(lines);
    if (form == ScheduleForm::Grid)
        lines << QStringLiteral("go");
    return lines;
}

// Reads eleven cells from index first on, by position, so the column order of the query must match
// the field order of MsdbSchedule. Missing cells read as empty text or 0.
MsdbSchedule MsdbScheduleFromCells(const QStringList& cells, int first)
{
    const auto text = [&cells, first](int i) { return cells.value(first + i); };
    return {text(0),         text(1).toInt(), text(2).toInt(), text(3).toInt(), text(4).toInt(), text(5).toInt(),
            text(6).toInt(), text(7),         text(8),         text(9),         text(10)};
}

DecodedSchedule DecodeSchedule(const MsdbSchedule& row)
{
    DecodedSchedule d;
    d.unit = UnitOfFreqType(row.freqType);
    // The reverse of the unit branches in ScheduleParamLines: freqInterval is read according to
    // the type. Types without a case leave the interval and day fields at their defaults.
    switch (row.freqType) {
    case 4: d.interval = QString::number(row.freqInterval); break;
    case 8:
        d.interval = QString::number(row.freqRecurrenceFactor);
        d.dayMask = row.freqInterval;
        d.daysText = DaysText(row.freqInterval);
        break;
    case 16:
        d.interval = QString::number(row.freqRecurrenceFactor);
        d.dayOfMonth = QString::number(row.freqInterval);
        break;
    case 32:
        d.interval = QString::number(row.freqRecurrenceFactor);
        d.week = WeekTextOfCode(row.freqRelativeInterval);
        d.relativeDay = RelativeDayTextOfCode(row.freqInterval);
        d.daysText = d.relativeDay;
        break;
    default: break;
    }
    d.enabled = row.enabled == QStringLiteral("1");
    d.startDate = DateText(row.activeStartDate);
    d.endDate = DateText(row.activeEndDate);
    d.subdayType = SubdayTextOfCode(row.freqSubdayType);
    // Only the minute (4) and hour (8) patterns have an interval; for other codes the field stays
    // empty instead of showing a number without meaning.
    if (row.freqSubdayType == 4 || row.freqSubdayType == 8)
        d.subdayInterval = QString::number(row.freqSubdayInterval);
    d.startTime = TimeText(row.activeStartTime);
    d.endTime = TimeText(row.activeEndTime);
    return d;
}

} // namespace qv::jobs
