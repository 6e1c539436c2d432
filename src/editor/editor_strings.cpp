/*
 * Turns logical line indexes into rows of the row store and edits those rows, either for an editor
 * or for a bare store with no editor. The line edits share one path: the selection is dropped, the
 * index becomes a row, and CaretUpdate wraps both the ReplaceRows call and the caret placement
 * that follows it. Replacing the whole text goes through SetTextStr instead, between BeginUpdate
 * and EndUpdate. Reads go straight to the store, and some of them also bump process-wide counters.
 */
#include "editor/editor_strings.h"

#include <algorithm>
#include <atomic>

namespace qv {

TEditorStrings::TEditorStrings(std::shared_ptr<TEditorScreenStrings>* holder, TEditorStoreClient* editor)
    : m_holder(holder), m_editor(editor)
{
}

// The holder points at this object's own m_own, so Store() follows the same double indirection
// with or without an editor. The pointer is good only as long as this object exists.
TEditorStrings::TEditorStrings(std::shared_ptr<TEditorScreenStrings> store)
    : m_own(std::move(store)), m_holder(&m_own), m_editor(nullptr)
{
}

// Begin and end stay paired even when the body throws; the exception then goes on to the caller.
void TEditorStrings::CaretUpdate(const std::function<void()>& body)
{
    if (m_editor)
        m_editor->BeginCaretUpdate();
    try {
        body();
    } catch (...) {
        if (m_editor)
            m_editor->EndCaretUpdate();
        throw;
    }
    if (m_editor)
        m_editor->EndCaretUpdate();
}

int TEditorStrings::Count() const { return Store().LineCount(); }

namespace {
// Plain tallies that order no other memory access, so relaxed operations are enough for them.
std::atomic<long> g_wholeTextReads{0};
std::atomic<long> g_lineReads{0};
}

QString TEditorStrings::Get(int index) const
{
    g_lineReads.fetch_add(1, std::memory_order_relaxed);
    const TEditorScreenStrings& s = Store();
    if (!s.WordWrap())
        return s.Get(index);
    return s.LineText(index);
}

int TEditorStrings::LineToRow(int index) const
{
    const TEditorScreenStrings& s = Store();
    if (!s.WordWrap()) {
        // An index equal to Count() passes, since Insert uses that position to append. Put and
        // Delete need an existing row and reject it themselves.
        if (index < 0 || index > s.Count())
            throw EStringListError(index);
        return index;
    }
    return s.LineToRow(index);
}

long TEditorStrings::WholeTextReads() { return g_wholeTextReads.load(); }
long TEditorStrings::LineReads() { return g_lineReads.load(std::memory_order_relaxed); }

int TEditorStrings::LongestLineLength() const
{
    return int(Store().LongestLineLength());
}

QString TEditorStrings::GetTextStr() const
{
    ++g_wholeTextReads;
    return Store().JoinRows();
}

bool TEditorStrings::HasNonBlankText() const
{
    // Each row is read in pieces copied out of its block, never widened whole: a one-line file
    // of 16 MB is not copied as 32 MB of UTF-16 to find its first character. The pieces start
    // small (this runs on every change of the text) and grow over a run of blanks.
    const TEditorScreenStrings& st = Store();
    const int n = st.Count();
    QString piece;
    qsizetype size = 64;
    for (int i = 0; i < n; ++i) {
        const qsizetype length = st.RowLength(i);
        // The step uses the old size before it doubles: pieces start at 0, 64, 192 and 448 with
        // sizes 64, 128, 256 and 512, up to 4096. The size carries over to the next row.
        for (qsizetype at = 0; at < length; at += size, size = std::min<qsizetype>(2 * size, 4096)) {
            // AppendRowPart adds to the string, so it is emptied first; resize(0) keeps the buffer
            // for reuse.
            piece.resize(0);
            st.AppendRowPart(i, at, std::min(size, length - at), piece);
            for (QChar c : std::as_const(piece))
                if (!c.isSpace())
                    return true;
        }
    }
    return false;
}

void TEditorStrings::SetTextStr(QStringView value)
{
    BeginUpdate();
    try {
        Store().SetText(value);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TEditorStrings::Put(int index, const QString& s)
{
    DropSelection();
    TEditorScreenStrings& st = Store();
    const int a = LineToRow(index);
    if (a >= st.Count())
        throw EStringListError(index);
    const int e = st.LineEndRow(a);
    // The line keeps the ending it had: a last line without a break does not gain one.
    const QString text = st.GetRows(e) == raCrlf ? s + QStringLiteral("\r\n") : s;
    CaretUpdate([&] {
        st.ReplaceRows(a, e - a + 1, text);
        if (m_editor)
            m_editor->SetCaretByOffset(a, int(text.size()));
    });
}

void TEditorStrings::Insert(int index, const QString& s)
{
    TEditorScreenStrings& st = Store();
    const int a = LineToRow(index);
    // Appending is left to Add, which handles a last row that has no line break.
    if (a == st.Count()) {
        Add(s);
        return;
    }
    DropSelection();
    CaretUpdate([&] {
        st.ReplaceRows(a, 0, s + QStringLiteral("\r\n"));
        if (m_editor)
            m_editor->SetCaretByOffset(a, int(s.size()) + 2);
    });
}

int TEditorStrings::Add(const QString& s)
{
    const int result = Count();
    DropSelection();
    TEditorScreenStrings& st = Store();
    CaretUpdate([&] {
        const int n = st.Count();
        // An unterminated last row must get its break first: "abc" plus "de" becomes "abc\r\nde"
        // with the caret at offset 7, and the new line is then the unterminated one.
        if (n > 0 && st.GetRows(n - 1) != raCrlf) {
            const int last = n - 1;
            const QString text = st.Get(last) + QStringLiteral("\r\n") + s;
            st.ReplaceRows(last, 1, text);
            if (m_editor)
                m_editor->SetCaretByOffset(last, int(text.size()));
        } else {
            st.ReplaceRows(n, 0, s + QStringLiteral("\r\n"));
            if (m_editor)
                m_editor->SetCaretByOffset(n, int(s.size()) + 2);
        }
    });
    return result;
}

void TEditorStrings::Delete(int index)
{
    DropSelection();
    TEditorScreenStrings& st = Store();
    const int a = LineToRow(index);
    if (a >= st.Count())
        throw EStringListError(index);
    CaretUpdate([&] {
        // Covers all rows of a wrapped line: rows 4 to 6 give a count of 3.
        st.ReplaceRows(a, st.LineEndRow(a) - st.LineStartRow(a) + 1, QString());
        if (m_editor)
            m_editor->SetCaretByOffset(a, 0);
    });
}

void TEditorStrings::Clear() { Store().Clear(); }

void TEditorStrings::Assign(const QStringList& lines)
{
    QString text;
    // The last string gets a break too: "a", "b" becomes "a\r\nb\r\n".
    for (const QString& l : lines) {
        text.append(l);
        text.append(u"\r\n");
    }
    SetTextStr(text);
    if (m_editor) {
        m_editor->SetRow(Store().Count());
        m_editor->SetCol(0);
    }
}

QStringList TEditorStrings::ToStringList() const
{
    ++g_wholeTextReads;
    QStringList out;
    const TEditorScreenStrings& st = Store();
    const int n = st.LineCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(st.LineText(i));
    return out;
}

void TEditorStrings::ReadStrings(const QStringList& lines)
{
    TEditorScreenStrings& st = Store();
    st.BeginUpdate();
    st.Clear();
    for (const QString& l : lines)
        st.Add(l);
    st.EndUpdate();
}

void TEditorStrings::BeginUpdate()
{
    ++m_updateCount;
    Store().BeginUpdate();
    if (m_editor)
        m_editor->BeginCaretUpdate();
}

// Must match an earlier BeginUpdate. With nested pairs only the outermost call lays out the
// clients again, after the store and the editor have both closed their updates.
void TEditorStrings::EndUpdate()
{
    --m_updateCount;
    TEditorScreenStrings& st = Store();
    st.EndUpdate();
    if (m_editor)
        m_editor->EndCaretUpdate();
    if (m_updateCount == 0)
        st.RelayoutClients();
}

} // namespace qv
