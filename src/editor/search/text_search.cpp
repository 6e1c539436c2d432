#include "editor/search/text_search.h"

#include "editor/charclass.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

const QString& GreekCyrillic()
{
    static const QString s = QStringLiteral("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψω"
                                            "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                                            "･ﾞﾟｰ｡､｢｣");
    return s;
}

char16_t Narrow(char16_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return char16_t(c - 0xFEE0);
    if (c == 0x3000)
        return u' ';
    return c;
}

bool IsSkippable(char16_t c, TSearchOptions o)
{
    if ((o & sfrIncludeCRLF) && (c == u'\r' || c == u'\n'))
        return true;
    if ((o & sfrIncludeSpace) && (c == u'\t' || c == u' ' || c == 0x3000))
        return true;
    return false;
}

} // namespace

bool IsCaseFoldable(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x20 && u <= 0x7E)
        return true; // letters, digits, symbols and the blank
    if ((u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A))
        return true;
    return GreekCyrillic().contains(c);
}

bool IsSearchDelimiter(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x2F || (u >= 0x3A && u <= 0x3E) || u == 0x40 || (u >= 0x5B && u <= 0x60);
}

namespace {

std::atomic<long> g_unitsExamined{0};
std::atomic<long> g_patternsFolded{0};

// The compared form of every UTF-16 unit for one set of the fold options (full-width forms to
// half-width, letter case): one table per set, built on first use.
const char16_t* FoldTable(bool narrow, bool caseless)
{
    auto build = [](bool n, bool c) {
        auto* t = new char16_t[0x10000];
        for (uint32_t u = 0; u < 0x10000; ++u) {
            char16_t ch = char16_t(u);
            if (n)
                ch = Narrow(ch);
            if (c && IsCaseFoldable(QChar(ch)))
                ch = QChar(ch).toUpper().unicode();
            t[u] = ch;
        }
        return static_cast<const char16_t*>(t);
    };
    if (narrow) {
        if (caseless) {
            static const char16_t* const t = build(true, true);
            return t;
        }
        static const char16_t* const t = build(true, false);
        return t;
    }
    if (caseless) {
        static const char16_t* const t = build(false, true);
        return t;
    }
    static const char16_t* const t = build(false, false);
    return t;
}

} // namespace

TTextSearcher::TTextSearcher(const QString& search, TSearchOptions o) : m_pattern(search), m_options(o)
{
    ++g_patternsFolded;
    // Letter case is folded one character at a time (simple mapping), so the pattern keeps its
    // length: "ß" stays "ß" instead of becoming "SS".
    if (!(o & sfrMatchCase))
        for (QChar& c : m_pattern)
            c = c.toUpper();
    const bool narrow = o & sfrNoMatchZenkaku;
    if (narrow)
        for (QChar& c : m_pattern)
            c = QChar(Narrow(c.unicode()));
    m_fold = FoldTable(narrow, !(o & sfrMatchCase));
    if (!m_pattern.isEmpty()) {
        const char16_t first = m_pattern.front().unicode();
        int count = 0;
        for (uint32_t u = 0; u < 0x10000 && count <= 4; ++u)
            if (m_fold[u] == first) {
                if (count < 4)
                    m_first[count] = char16_t(u);
                ++count;
            }
        m_firstCount = count <= 4 ? count : 0;
    }
}

long TTextSearcher::PatternsFolded() { return g_patternsFolded.load(); }

long TTextSearcher::UnitsExamined() { return g_unitsExamined.load(); }

int TTextSearcher::NextFirst(const char16_t* text, int n, int p, int end, long& examined) const
{
#if defined(__SSE2__)
    if (m_firstCount > 0) {
        __m128i keys[4];
        for (int i = 0; i < m_firstCount; ++i)
            keys[i] = _mm_set1_epi16(short(m_first[i]));
        while (p < end && p + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
            __m128i hit = _mm_cmpeq_epi16(v, keys[0]);
            for (int i = 1; i < m_firstCount; ++i)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, keys[i]));
            if (const int mask = _mm_movemask_epi8(hit)) {
                ++examined;
                const int q = p + __builtin_ctz(unsigned(mask)) / 2;
                return q < end ? q : end;
            }
            p += 8;
        }
    }
#endif
    const char16_t first = m_pattern.front().unicode();
    for (; p < end; ++p) {
        ++examined;
        if (m_fold[text[p]] == first)
            return p;
    }
    return end;
}

int TTextSearcher::Find(QStringView buf, int selStart, int& selLength, QChar before, QChar after) const
{
    const int n = int(buf.size());
    const int L = int(m_pattern.size());
    const TSearchOptions o = m_options;
    if (selStart < 0 || selStart > n || selLength < 0 || L == 0)
        return -1;
    const char16_t* const fold = m_fold;
    const char16_t* const text = reinterpret_cast<const char16_t*>(buf.utf16());
    const char16_t* const pat = reinterpret_cast<const char16_t*>(m_pattern.utf16());
    const char16_t first = pat[0];
    const bool wholeWord = o & sfrWholeWord;
    const bool skips = o & (sfrIncludeCRLF | sfrIncludeSpace);
    // A hit is whole characters: it neither starts nor ends between the units of a pair.
    const QStringView units(text, n);
    auto matchAt = [&](int p) -> int {
        if (SplitsPair(units, p) || (wholeWord && !IsSearchDelimiter(p > 0 ? QChar(text[p - 1]) : before)))
            return -1;
        int i = 1, j = 1; // the first character is known to match
        while (i < L) {
            if (p + j >= n)
                return -1;
            const char16_t t = text[p + j];
            if (fold[t] == pat[i]) {
                ++i;
                ++j;
            } else if (skips && IsSkippable(t, o)) {
                ++j;
            } else {
                return -1;
            }
        }
        if (SplitsPair(units, p + j) || (wholeWord && !IsSearchDelimiter(p + j < n ? QChar(text[p + j]) : after)))
            return -1;
        return j;
    };
    // Down: from the selection's end to the last start the pattern fits at; up: from the pattern's
    // length before the selection back to the text's start.
    const int step = (o & sfrDown) ? 1 : -1;
    const int end = step > 0 ? n - L + 1 : -1;
    if (step > 0) {
        long examined = 0;
        int found = -1;
        for (int p = NextFirst(text, n, selStart + selLength, end, examined); p < end;
             p = NextFirst(text, n, p + 1, end, examined)) {
            const int len = matchAt(p);
            if (len >= 0) {
                selLength = len;
                found = p;
                break;
            }
        }
        g_unitsExamined += examined;
        return found;
    }
    for (int p = selStart - L; p > end; p += step) {
        if (fold[text[p]] != first)
            continue;
        const int len = matchAt(p);
        if (len >= 0) {
            selLength = len;
            return p;
        }
    }
    return -1;
}

int FindInBuffer(QStringView buf, int selStart, int& selLength, const QString& search, TSearchOptions o, QChar before,
                 QChar after)
{
    if (search.isEmpty())
        return -1;
    return TTextSearcher(search, o).Find(buf, selStart, selLength, before, after);
}

bool FindInText(QStringView buf, int& selStart, int& selLength, const QString& search, TSearchOptions options,
                QChar before, QChar after)
{
    if (search.isEmpty() || buf.isEmpty())
        return false;
    int len = selLength;
    const int p = FindInBuffer(buf, selStart, len, search, options, before, after);
    if (p < 0)
        return false;
    selStart = p;
    selLength = len;
    return true;
}

} // namespace qv
