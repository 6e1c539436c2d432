// TEditor::Search: feeds the editor's text to the buffer search in blocks of about 8 K
// characters (one row of overlap between blocks) and shows the hit. FindText is the search
// alone: it moves nothing, so a wrap-around can ask whether a hit exists before it moves.
#include "editor/search/text_search.h"
#include "editor/view/editor.h"

namespace qv {

namespace {
constexpr int kBlockChars = 8191;
}

bool TEditor::FindText(const QString& value, TSearchOptions options, int row, int index, int skip,
                       TSearchHit& hit) const
{
    const int n = m_list->Count();
    if (n == 0 || value.isEmpty())
        return false;
    auto rowText = [&](int r) { return GetRowString(r) + RowBreak(r); };
    // A block that starts or ends inside a wrapped line is no word boundary there: the
    // whole-word rule sees the neighbouring character of the line.
    auto charBefore = [&](int first) {
        if (first <= 0 || m_list->GetRows(first - 1) != raWrapped)
            return QChar();
        const QStringView t = m_list->RowView(first - 1);
        return t.isEmpty() ? QChar() : t.back();
    };
    auto charAfter = [&](int last) {
        if (last + 1 >= n || m_list->GetRows(last) != raWrapped)
            return QChar();
        const QStringView t = m_list->RowView(last + 1);
        return t.isEmpty() ? QChar() : t.front();
    };
    auto found = [&](int blockRow, int offset, int length) {
        hit = TSearchHit{blockRow, offset, length};
        return true;
    };
    if (options & sfrDown) {
        int b = row, a = index, len0 = skip;
        if (b >= n)
            return false;
        while (b < n) {
            QString block;
            int r = b;
            while (r < n && block.size() <= kBlockChars)
                block += rowText(r++);
            int start = a, len = len0;
            if (FindInText(block, start, len, value, options, charBefore(b), charAfter(r - 1)))
                return found(b, start, len);
            if (r >= n)
                return false;
            b = (r - b > 1) ? r - 1 : r;
            a = 0;
            len0 = 0;
        }
        return false;
    }
    int a = row, sc = index;
    if (a >= n) {
        a = n - 1;
        sc = int(rowText(a).size());
    }
    while (a >= 0) {
        QString block = rowText(a);
        int first = a;
        int start = sc;
        while (first > 0 && block.size() <= kBlockChars) {
            const QString t = rowText(first - 1);
            block.prepend(t);
            start += int(t.size());
            --first;
        }
        int len = 0;
        if (FindInText(block, start, len, value, options, charBefore(first), charAfter(a)))
            return found(first, start, len);
        if (first == 0)
            return false;
        a = (a - first > 0) ? first : first - 1;
        sc = int(rowText(a).size());
    }
    return false;
}

bool TEditor::FoundFromTextStart(const QString& value, TSearchOptions options) const
{
    const int n = m_list->Count();
    TSearchHit hit;
    if (options & sfrDown)
        return FindText(value, options, 0, 0, 0, hit);
    if (n == 0)
        return false;
    // Upward from the true end of the text: past the last line break, or the end of the last row.
    if (GetRowAttribute(n - 1) == raCrlf)
        return FindText(value, options, n, 0, 0, hit);
    return FindText(value, options, n - 1, int(GetRowString(n - 1).size()), 0, hit);
}

bool TEditor::Search(const QString& value, TSearchOptions options)
{
    const int n = m_list->Count();
    if (n == 0 || value.isEmpty())
        return false;
    auto charIndex = [&](int r) {
        const QString t = GetRowString(r);
        const QString map = GetColumnMap(t);
        return std::max(0, std::min(int(t.size()), m_col - ColumnMapExtra(map, m_col)));
    };
    int row, index, skip = 0;
    if (options & sfrDown) {
        if (SelectedData()) {
            row = m_selStr.Er;
            index = m_selStr.Ec + 1;
        } else {
            row = m_row;
            index = m_row < n ? charIndex(m_row) : 0;
        }
        skip = (m_hitStyle == hsCaret && m_hitSelLength > 0 && !SelectedData()) ? m_hitSelLength : 0;
    } else if (SelectedData()) {
        row = m_selStr.Sr;
        index = m_selStr.Sc;
    } else if (m_row >= n) {
        row = n;
        index = 0;
    } else {
        row = m_row;
        index = charIndex(m_row);
    }
    TSearchHit hit;
    if (!FindText(value, options, row, index, skip, hit))
        return false;
    if (SelectedData())
        CleanSelection();
    BeginCaretUpdate();
    SetCaretByOffset(hit.Row, hit.Offset);
    EndCaretUpdate();
    SetHitSelLength(hit.Length);
    EditMessage(0x00B7, 0, 0); // EM_SCROLLCARET
    return true;
}

} // namespace qv
