#include "editor/sqlmemo/qvmemo.h"
#include "platform/file_write.h"
#include "platform/system_error.h"
#include "platform/textcodec.h"
#include "platform/tsql_tokens.h"

#include "editor/edit/edit_messages.h"
#include "editor/search/search_dialogs.h"
#include "editor/search/text_search.h"
#include "editor/undo.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/memo_settings.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "platform/dropped_errors.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>
#include <optional>
#include <QStringDecoder>

namespace qv {

std::function<void(QWidget*, const QString&)> TqvMemo::MessageHook;
std::function<bool(const QKeySequence&, bool)> TqvMemo::ShortcutCommand;

namespace {
QKeySequence keySequenceOf(int qtKey, Qt::KeyboardModifiers mods)
{
    return QKeySequence(QKeyCombination(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
                                        Qt::Key(qtKey)));
}
} // namespace

bool IsMemoDelimiter(QChar c)
{
    static const QString set = QStringLiteral(" (){}[]<>%;.,+-\"'\r\n\t");
    return set.contains(c);
}

QString TqvMemo::NotFoundMessage(const QString& value)
{
    return QStringLiteral("検索文字列  「") + value + QStringLiteral("」\r\nは見つかりませんでした。");
}

TqvMemo::TqvMemo(QWidget* parent) : TEditor(parent)
{
    // SQL names in brackets are names, whatever quote or comment mark they hold.
    View().SetBracketedNames(true);
}

TqvMemo::~TqvMemo()
{
    if (m_macroList) {
        if (m_macroList->Status() == msRecording)
            EndMacroRec();
        if (m_macroList->Status() == msRunning)
            CancelMacroExec();
    }
    if (CodeAssist)
        delete CodeAssist.data();
}

void TqvMemo::ScrollToCaret()
{
    if (!LockScrollCaret)
        TEditor::ScrollToCaret();
}

// ---- messages and events ---------------------------------------------------------------------

void TqvMemo::WmUndo(quintptr wParam)
{
    if (ReadOnly())
        return;
    if (wParam == 1)
        Redo();
    else
        Undo();
}

void TqvMemo::prepareInChildWindow(bool)
{
    // One its window prepared itself keeps its settings.
    if (MemoSettingsApplied(*this))
        return;
    IMainWindow* main = MainWindow();
    ApplyMemoSettings(*this, main ? main->popEditor() : nullptr);
}

bool TqvMemo::handleEditCommand(EditCommand cmd)
{
    switch (cmd) {
    case EditCommand::Undo:
        WmUndo(0);
        return true;
    case EditCommand::Redo:
        WmUndo(1);
        return true;
    case EditCommand::Cut:
        EditMessage(editmsg::WM_CUT, 0, 0);
        return true;
    case EditCommand::Copy:
        EditMessage(editmsg::WM_COPY, 0, 0);
        return true;
    case EditCommand::Paste:
        EditMessage(editmsg::WM_PASTE, 0, 0);
        return true;
    case EditCommand::Clear:
        EditMessage(editmsg::WM_CLEAR, 0, 0);
        return true;
    case EditCommand::SelectAll:
        EditMessage(editmsg::EM_SETSEL, 0, -1);
        return true;
    }
    return false;
}

void TqvMemo::RecordKey(unsigned msg, int code, int keyData, Qt::KeyboardModifiers mods)
{
    if (!m_macroList || m_macroList->Status() != msRecording)
        return;
    m_macroList->Add(msg, uint16_t(code), keyData, (mods & Qt::ShiftModifier) ? 0x80 : 0,
                     (mods & Qt::ControlModifier) ? 0x80 : 0, (mods & Qt::AltModifier) ? 0x80 : 0);
}

bool TqvMemo::event(QEvent* e)
{
    // A command's shortcut is taken by the command before the editor sees the key: recorded
    // here, on its way there.
    if (e->type() == QEvent::ShortcutOverride && m_macroList && m_macroList->Status() == msRecording && ShortcutCommand) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const int vk = QtKeyToVk(k->key());
        if (vk != 0 && !k->isAutoRepeat() && ShortcutCommand(keySequenceOf(k->key(), k->modifiers()), false))
            RecordKey(0xBD00, vk, 1 | int((k->nativeScanCode() & 0xFF) << 16), k->modifiers());
    }
    return TEditor::event(e);
}

void TqvMemo::resizeEvent(QResizeEvent* e)
{
    CloseCodeAssist();
    TEditor::resizeEvent(e);
}

void TqvMemo::scrollContentsBy(int dx, int dy)
{
    CloseCodeAssist();
    TEditor::scrollContentsBy(dx, dy);
}

void TqvMemo::mousePressEvent(QMouseEvent* e)
{
    CloseCodeAssist();
    TEditor::mousePressEvent(e);
}

void TqvMemo::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        CloseCodeAssist();
    TEditor::mouseReleaseEvent(e);
}

void TqvMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    SelectWordFromCaret();
    TEditor::mouseDoubleClickEvent(e);
}

void TqvMemo::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (dy != 0)
        SetTopRow(TopRow() + (dy < 0 ? 1 : -1));
    TEditor::wheelEvent(e);
}

void TqvMemo::focusInEvent(QFocusEvent* e)
{
    TEditor::focusInEvent(e);
    // A menu that opened over the editor keeps the editor's state (its box-mode entry sets it).
    if (e->reason() == Qt::PopupFocusReason)
        return;
    SetSelectionMode(DefaultSelectMode);
    Caret().FreeCaret = DefaultCaretFreeCaret;
    KeyDownAltKey = false;
}

void TqvMemo::focusOutEvent(QFocusEvent* e)
{
    if (CodeAssist && !CodeAssist->hasFocus())
        CloseCodeAssist();
    if (e->reason() != Qt::PopupFocusReason) {
        SetSelectionMode(DefaultSelectMode);
        Caret().FreeCaret = DefaultCaretFreeCaret;
        KeyDownAltKey = false;
    }
    TEditor::focusOutEvent(e);
}

void TqvMemo::SelectTokenAtPos(QPoint pos, const TFountain*, bool)
{
    TEditorStrInfo info;
    if (!PosToStrInfo(pos, info) || ListCount() == 0)
        return;
    const QString t = GetRowString(info.Line);
    const int b = info.CharIndex;
    if (t.isEmpty() || b < 1 || b > t.size())
        return;
    if (IsMemoDelimiter(t[b - 1]))
        return;
    int s = b - 1;
    while (s > 0 && !IsMemoDelimiter(t[s - 1]))
        --s;
    int e = s;
    while (e < t.size() && !IsMemoDelimiter(t[e]))
        ++e;
    SetSelIndex(info.Line, s);
    SetSelLength(e - s);
}

// ---- positions -------------------------------------------------------------------------------

void TqvMemo::SetSelIndex(int startRow, int selIndex)
{
    CleanSelection();
    const int n = ListCount();
    BeginCaretUpdate();
    SetCaretByOffset(std::max(0, std::min(startRow, n)), selIndex);
    EndCaretUpdate();
}

void TqvMemo::MultiLineSelect(int sp, int ep)
{
    CleanSelection();
    StartRowSelection(sp);
    UpdateRowSelection(ep);
}

void TqvMemo::Jump(int line)
{
    setFocus();
    int r = Leftbar().ZeroBase() ? line : line - 1;
    const int count = GetLineNumberCount();
    r = std::max(0, std::min(r, count - 1));
    // Line numbers count logical lines; rows are screen rows.
    auto rowOf = [&](int l) {
        const int n = Lines().Count();
        if (l >= n)
            return ListCount() + (l - n);
        return Lines().LineToRow(l);
    };
    try {
        SetSelIndex(rowOf(std::min(r + 10, count - 1)), 0);
        ScrollToCaret();
        SetSelIndex(rowOf(std::max(0, r - 10)), 0);
        ScrollToCaret();
    } catch (const std::exception& e) {
        // The margin of rows around the line is a nicety: the line itself is selected below.
        DropError("memo go to line margin", e);
    }
    SetSelIndex(rowOf(r), 0);
    StartSelection();
}

// ---- search ----------------------------------------------------------------------------------

void TqvMemo::NotFound()
{
    if (!m_notFindMsg)
        return;
    if (MessageHook)
        MessageHook(this, NotFoundMessage(m_searchValue));
    else
        ShowMessageBox(NotFoundMessage(m_searchValue), MB_OK | MB_ICONINFORMATION);
}

void TqvMemo::ClearSearch(bool clearValue)
{
    SetHitText(QString());
    SetHitSelLength(0);
    CleanSelection();
    if (clearValue)
        m_searchValue.clear();
}

void TqvMemo::MoveToSearchStart(bool down)
{
    CleanSelection();
    BeginCaretUpdate();
    const int n = ListCount();
    if (down || n == 0)
        SetRowCol(0, 0);
    else if (GetRowAttribute(n - 1) == raCrlf)
        SetRowCol(n, 0);
    else
        SetRowCol(n - 1, UnitCol(n - 1, RowUnits(n - 1)));
    EndCaretUpdate();
}

bool TqvMemo::SearchFromStart(bool down)
{
    TSearchOptions o = m_searchOptions;
    o = down ? TSearchOptions(o | sfrDown) : TSearchOptions(o & ~sfrDown);
    return FoundFromTextStart(m_searchValue, o);
}

bool TqvMemo::FoundElsewhere(bool down)
{
    try {
        return SearchFromStart(down);
    } catch (const std::exception& e) {
        // Only the question whether to search again from the start hangs on this: it is not asked.
        DropError("memo search from start", e);
        return false;
    }
}

// Searches in the stored direction; on a miss with wrap-around on, restarts once from the top
// (down) or the true end of the text (up).
bool TqvMemo::SearchWithWrap(bool down, bool* wrapped)
{
    if (wrapped)
        *wrapped = false;
    if (Search(m_searchValue, m_searchOptions))
        return true;
    if (!m_research || !FoundElsewhere(down))
        return false;
    MoveToSearchStart(down);
    m_searchOptions = down ? TSearchOptions(m_searchOptions | sfrDown) : TSearchOptions(m_searchOptions & ~sfrDown);
    if (wrapped)
        *wrapped = true;
    return Search(m_searchValue, m_searchOptions);
}

void TqvMemo::ShowSearchDialog()
{
    const QString before = m_searchValue;
    if (Selected())
        m_searchValue = SelText();
    TSearchOptions o = m_searchOptions;
    QString value = m_searchValue;
    if (!TfrmEditSearch::Execute(value, o, m_research, m_notFindMsg, this)) {
        m_searchValue = before;
        return;
    }
    m_searchValue = value;
    ClearSearch(false);
    if (!(o & (sfrWholeWord | sfrMatchCase)))
        SetHitText(m_searchValue);
    m_searchOptions = o;
    if (!SearchWithWrap(o & sfrDown))
        NotFound();
}

int TqvMemo::NextSearch()
{
    m_searchOptions |= sfrDown;
    if (m_searchValue.isEmpty())
        return 7;
    if (SearchWithWrap(true))
        return 6;
    NotFound();
    return 7;
}

int TqvMemo::PrevSearch()
{
    m_searchOptions &= ~sfrDown;
    if (m_searchValue.isEmpty())
        return 7;
    if (SearchWithWrap(false))
        return 6;
    NotFound();
    return 7;
}

void TqvMemo::ReplaceOne()
{
    if (HitStyle() != hsSelect)
        HitToSelected();
    SetSelText(m_replaceValue);
    SetSelStart(SelStart() - int(m_replaceValue.size()));
    if (SelLength() == 0)
        SetSelLength(int(m_replaceValue.size()));
}

TReplaceAllResult ReplaceAllInText(QStringView text, const QString& value, const QString& replacement,
                                   TSearchOptions options)
{
    if (value.isEmpty())
        return TReplaceAllResult();
    return ReplaceAllInText(text, TTextSearcher(value, TSearchOptions(options | sfrDown)), replacement);
}

TReplaceAllResult ReplaceAllInText(QStringView text, const TTextSearcher& searcher, const QString& replacement)
{
    TReplaceAllResult r;
    const bool wholeWord = searcher.Options() & sfrWholeWord;
    // For whole words the character before the next search start must be the one the new
    // text shows there: a copy of the text gets it written in.
    QString work;
    QStringView buf = text;
    if (wholeWord) {
        work = text.toString();
        buf = work;
    }
    int pos = 0;
    for (;;) {
        int len = 0;
        const int p = searcher.Find(buf, pos, len);
        if (p < 0 || len <= 0)
            break;
        if (r.Count == 0) {
            r.FirstHit = p;
            r.Text.reserve(text.size() + std::max<qsizetype>(0, replacement.size() - len) * 16);
        }
        r.Text.append(text.mid(pos, p - pos));
        r.LastReplaced = int(r.Text.size());
        r.Text.append(replacement);
        pos = p + len;
        r.LastHitEnd = pos;
        ++r.Count;
        if (wholeWord)
            work.data()[pos - 1] = r.Text.isEmpty() ? QChar(u' ') : r.Text.back();
    }
    if (r.Count > 0)
        r.Text.append(text.mid(pos));
    return r;
}

int TqvMemo::ReplaceAll()
{
    BeginCaretUpdate();
    SetRowCol(0, 0);
    CleanSelection();
    EndCaretUpdate();
    // A value that can match across a line break needs the text as one piece.
    if ((m_searchOptions & sfrIncludeCRLF) || m_searchValue.contains(u'\r') || m_searchValue.contains(u'\n'))
        return ReplaceAllAcrossLines();
    // Line by line: only the lines with hits are read into a string and written back, each a
    // step of one undo group.
    TEditorScreenStrings& store = InternalList();
    TEditorUndoObj& undo = store.UndoObj();
    int count = 0, caretRow = -1, caretOffset = 0;
    QString joined;
    if (m_searchValue.isEmpty())
        return 0;
    const TTextSearcher searcher(m_searchValue, TSearchOptions(m_searchOptions | sfrDown));
    // The clients hear of the whole replace-all once, as rows from the first changed one on.
    const int rowsBefore = store.Count();
    int firstChanged = -1;
    struct UpdateScope {
        TEditorScreenStrings& s;
        const int& first;
        int rows;
        explicit UpdateScope(TEditorScreenStrings& st, const int& f, int r) : s(st), first(f), rows(r)
        {
            s.BeginUpdate();
            s.BeginDeferStates(); // the highlighting states of lines close together are re-parsed once
        }
        ~UpdateScope()
        {
            s.EndDeferStates();
            if (first >= 0)
                s.SetDrawInfo(first, rows - first, s.Count() - first, s.Count() - first);
            s.EndUpdate();
        }
    };
    std::optional<UpdateScope> scope; // from the first change on
    // Rows stored together are searched as one text first: the whole-word rule aside (it can
    // only drop hits), a hit in a line is a hit in that text, so a run without one is skipped.
    const TTextSearcher runSearcher(m_searchValue, TSearchOptions((m_searchOptions | sfrDown) & ~sfrWholeWord));
    for (int row = 0; row < store.Count();) {
        int lastRow = row;
        const QStringView run = store.RowsTextFrom(row, lastRow);
        int runLen = 0;
        const int at = runSearcher.Find(run, 0, runLen);
        if (at < 0) {
            // The line that goes on past the run is searched from its start.
            const int next = store.GetRows(lastRow) == raWrapped ? store.LineStartRow(lastRow) : lastRow + 1;
            if (next > row) {
                row = next;
                continue;
            }
        } else {
            // On to the line that holds the first hit of the run.
            int hitRow = row;
            qsizetype off = 0;
            for (qsizetype len; hitRow < lastRow && off + (len = store.RowLength(hitRow)) <= at; ++hitRow)
                off += len;
            const int next = store.LineStartRow(hitRow);
            if (next > row) {
                row = next;
                continue;
            }
        }
        int end = row;
        while (end < store.Count() - 1 && store.GetRows(end) == raWrapped)
            ++end;
        QStringView line = store.RowView(row);
        if (end > row) {
            joined.clear();
            for (int r = row; r <= end; ++r)
                joined += store.RowView(r);
            line = joined;
        }
        const TReplaceAllResult r = ReplaceAllInText(line, searcher, m_replaceValue);
        if (r.Count == 0 || ReadOnly()) {
            count += r.Count;
            row = end + 1;
            continue;
        }
        if (caretRow < 0) {
            scope.emplace(store, firstChanged, rowsBefore);
            undo.BeginGroup();
            firstChanged = row;
        }
        count += r.Count;
        const int rowsThen = store.Count();
        store.ReplaceRows(row, end - row + 1, store.GetRows(end) == raCrlf ? r.Text + QStringLiteral("\r\n") : r.Text);
        caretRow = row;
        caretOffset = r.LastReplaced;
        row = end + 1 + (store.Count() - rowsThen);
    }
    scope.reset();
    if (caretRow < 0)
        return count;
    BeginCaretUpdate();
    SetCaretByOffset(caretRow, caretOffset);
    EndCaretUpdate();
    undo.EndGroup();
    if (!m_replaceValue.isEmpty())
        SetSelLength(int(m_replaceValue.size()));
    return count;
}

int TqvMemo::ReplaceAllAcrossLines()
{
    // Line breaks count two units, wrapped rows none: the offsets of SelStart.
    const QString text = Lines().GetTextStr();
    const TReplaceAllResult r = ReplaceAllInText(text, m_searchValue, m_replaceValue, m_searchOptions);
    if (r.Count == 0 || ReadOnly())
        return r.Count;
    // The logical lines that hold the hits.
    TEditorScreenStrings& store = InternalList();
    const int n = store.Count();
    int first = -1, last = n - 1;
    qsizetype firstOff = 0, lastEnd = text.size();
    qsizetype off = 0, lineOff = 0;
    int lineStart = 0;
    for (int row = 0; row < n; ++row) {
        const TRowAttribute a = store.GetRows(row);
        off += store.RowLength(row) + (a == raCrlf ? 2 : 0);
        if (a == raWrapped && row < n - 1)
            continue;
        if (first < 0 && r.FirstHit < off) {
            first = lineStart;
            firstOff = lineOff;
        }
        if (r.LastHitEnd <= off) {
            last = row;
            lastEnd = off;
            break;
        }
        lineStart = row + 1;
        lineOff = off;
    }
    if (first < 0)
        return 0;
    const qsizetype grow = r.Text.size() - text.size();
    const QString range = r.Text.mid(firstOff, lastEnd - firstOff + grow);
    TEditorUndoObj& undo = store.UndoObj();
    undo.BeginGroup();
    ReplaceRowsAt(first, last - first + 1, range, first, int(r.LastReplaced - firstOff));
    undo.EndGroup();
    if (!m_replaceValue.isEmpty())
        SetSelLength(int(m_replaceValue.size()));
    return r.Count;
}

void TqvMemo::ShowReplaceDialog()
{
    m_searchOptions = sfrDown;
    m_replaceValue.clear();
    bool first = true;
    const QString before = m_searchValue;
    if (Selected())
        m_searchValue = SelText();
    for (;;) {
        const bool ask = !((m_searchOptions & sfrReplaceAll)
                           || ((m_searchOptions & sfrReplace) && !(m_searchOptions & sfrReplaceConfirm)));
        if (ask
            && !TfrmEditReplace::Execute(m_searchValue, m_replaceValue, m_research, m_notFindMsg, m_searchOptions,
                                         this)) {
            if (first)
                m_searchValue = before;
            break;
        }
        SetHitText((m_searchOptions & (sfrMatchCase | sfrWholeWord)) ? QString() : m_searchValue);
        if ((m_searchOptions & (sfrReplaceAll | sfrReplace)) && ReadOnly()) {
            // Nothing can be replaced in a read-only text: said, not skipped in silence.
            const QString text = QStringLiteral("読み取り専用のため置換できません。");
            if (MessageHook)
                MessageHook(this, text);
            else
                ShowMessageBox(text, MB_OK | MB_ICONWARNING);
            break;
        }
        if (m_searchOptions & sfrReplaceAll) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const int count = ReplaceAll();
            QApplication::restoreOverrideCursor();
            if (count == 0)
                NotFound();
            ClearSearch(false);
            break;
        }
        if (m_searchOptions & sfrReplace) {
            if (first) {
                if (!Selected()) {
                    if (NextSearch() == 7)
                        break;
                }
                SetSelLength(int(m_searchValue.size()));
                first = false;
            }
            ReplaceOne();
            const bool down = m_searchOptions & sfrDown;
            if (Search(m_searchValue, m_searchOptions))
                continue;
            if (m_research && FoundElsewhere(down)) {
                MoveToSearchStart(down);
                if (Search(m_searchValue, m_searchOptions))
                    continue;
                break;
            }
            NotFound();
            break;
        }
        const int r = (m_searchOptions & sfrDown) ? NextSearch() : PrevSearch();
        if (r == 6) {
            first = false;
            SetSelLength(int(m_searchValue.size()));
        }
    }
}

// ---- row marks -------------------------------------------------------------------------------

bool TqvMemo::UsingRowMark() const
{
    for (bool b : m_useRowMark)
        if (b)
            return true;
    return false;
}

void TqvMemo::SetRowMark()
{
    const int r = Row();
    const TRowMarks marks = GetListRowMarks(r);
    for (int m = 0; m < 10; ++m)
        if (marks & RowMark(m)) {
            DeleteRowMark(r, m);
            m_useRowMark[size_t(m)] = false;
            return;
        }
    int m = 0;
    while (m < 10 && m_useRowMark[size_t(m)])
        ++m;
    if (m == 10)
        m = 0;
    PutRowMark(r, m);
    m_useRowMark[size_t(m)] = true;
}

void TqvMemo::NextRowMark()
{
    for (int r = Row() + 1; r < ListCount(); ++r)
        if (GetListRowMarks(r) & 0x3FF) {
            SetRowCol(r, 0);
            return;
        }
}

void TqvMemo::PrevRowMark()
{
    for (int r = std::min(Row(), ListCount()) - 1; r >= 0; --r)
        if (GetListRowMarks(r) & 0x3FF) {
            SetRowCol(r, 0);
            return;
        }
}

// ---- completion ------------------------------------------------------------------------------

QString TqvMemo::GetCodeAssistToken() const
{
    if (ListCount() == 0 || Row() >= ListCount())
        return QString();
    const QString t = GetRowString(Row());
    if (t.isEmpty())
        return QString();
    // The boundary just before the caret's character: the last character typed.
    const int b = ColumnToStartChar(Row(), Col()) - 1;
    auto at = [&](int i) -> QChar { return i >= 0 && i < t.size() ? t[i] : QChar(); };
    auto none = [&](int i) { return i < 0 || i >= t.size(); };
    if (b < 0)
        return QString();
    if (!none(b - 1) && QString(at(b - 1)).trimmed().isEmpty() && at(b) == u'.')
        return QStringLiteral(".");
    if (t.contains(QStringLiteral("csv"), Qt::CaseInsensitive) && !none(b - 1)
        && QStringLiteral("'.[").contains(at(b - 1)) && at(b) == u'.')
        return QStringLiteral(".");
    // The dotted name as the server reads it: a blank, a "." or a quote inside a quoted part is
    // the part's.
    const QStringView before = QStringView(t).left(b + 1);
    return before.mid(TsqlTrailingNameStart(before)).toString();
}

void TqvMemo::CloseCodeAssist()
{
    if (!CodeAssist)
        return;
    TqvCodeAssist* list = CodeAssist.data();
    CodeAssist = nullptr;
    CASize.Width = list->width();
    CASize.Height = list->height();
    CASize.ColumnWidth = {list->columnWidth(0), list->columnWidth(1)};
    list->setEnabled(false);
    list->hide();
    // The list may be closing from inside its own event handler.
    list->deleteLater();
    setFocus();
}

// ---- macros ----------------------------------------------------------------------------------

void TqvMemo::BeginMacroRec()
{
    if (!m_macroList || m_macroList->Status() == msRecording || m_macroList->Status() == msRunning)
        return;
    m_macroList->Clear();
    m_macroList->SetStatus(msRecording);
}

void TqvMemo::EndMacroRec()
{
    if (m_macroList && m_macroList->Status() == msRecording)
        m_macroList->SetStatus(msWaiting);
}

void TqvMemo::CancelMacroRec()
{
    if (!m_macroList || m_macroList->Status() != msRecording)
        return;
    EndMacroRec();
    m_macroList->Clear();
    m_macroList->SetStatus(msNone);
}

void TqvMemo::CancelMacroExec()
{
    if (m_macroList && m_macroList->Status() == msRunning)
        m_macroList->SetStatus(msWaiting);
}

void TqvMemo::ExecMacro()
{
    TqvMacroList* list = m_macroList;
    if (!list || list->Status() != msWaiting || list->Count() == 0)
        return;
    QPointer<TqvMemo> self(this);
    list->SetStatus(msRunning);
    // The whole playback is one undo step.
    struct UndoGroup {
        QPointer<TqvMemo> memo;
        explicit UndoGroup(TqvMemo* m) : memo(m) { m->EditorUndoObj().BeginGroup(); }
        ~UndoGroup()
        {
            if (memo)
                memo->EditorUndoObj().EndGroup();
        }
    } group(this);
    // Only key, character and input-method records are played; each carries its own
    // modifier state, so nothing stays pressed afterwards.
    try {
        for (int i = 0; i < list->Count() && self && list->Status() == msRunning; ++i) {
            const TKeyMacroData d = list->Item(i);
            Qt::KeyboardModifiers mods;
            if (d.Shift & 0x80)
                mods |= Qt::ShiftModifier;
            if (d.Ctrl & 0x80)
                mods |= Qt::ControlModifier;
            if (d.Alt & 0x80)
                mods |= Qt::AltModifier;
            switch (d.Msg) {
            case WM_IME_CHAR:
                if (!ReadOnly())
                    PutStringToLine(QString(QChar(d.CharCode)));
                break;
            case CN_KEYDOWN:
                switch (d.CharCode) {
                case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 46: case 0x75:
                    EditKeyDown(d.CharCode, mods, (d.KeyData & (1 << 30)) != 0);
                    break;
                default:
                    // A command's shortcut runs the command; any other key types through the
                    // character record that follows.
                    if (ShortcutCommand && VkToQtKey(d.CharCode) != 0)
                        ShortcutCommand(keySequenceOf(VkToQtKey(d.CharCode), mods), true);
                    break;
                }
                break;
            case CN_CHAR:
                EditKeyChar(QChar(d.CharCode), mods);
                break;
            default:
                break;
            }
        }
    } catch (...) {
        if (list->Status() == msRunning)
            list->SetStatus(msWaiting);
        throw;
    }
    if (list->Status() == msRunning)
        list->SetStatus(msWaiting);
}

void TqvMemo::SaveMacroFile(const QString& path)
{
    if (!m_macroList || m_macroList->Count() == 0)
        return;
    EndMacroRec();
    // Written whole or not at all: a failed save leaves the earlier file as it was.
    QSaveFile f(path);
    const QByteArray data = m_macroList->ToText().toLatin1(); // numbers and commas only
    int error = -1;
    if (!f.open(QIODevice::WriteOnly) || (error = WriteAll(f, data)) != 0 || !f.commit())
        throw std::runtime_error((QStringLiteral("キーマクロファイルを保存できませんでした。\r\n") + path + QStringLiteral("\r\n")
                                  + WriteErrorText(error, f)).toStdString());
}

bool TqvMemo::LoadMacroFile(const QString& path)
{
    if (!m_macroList)
        return false;
    BeginMacroRec();
    QString text;
    bool ok = false;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // The program writes numbers and commas, which read the same in UTF-8.
        text = DecodeTextFile(f.readAll(), TextEncoding::get(TextEncoding::Utf8)).text;
        ok = true;
    }
    std::vector<TKeyMacroData> records;
    if (ok && TqvMacroList::ParseText(text, records)) {
        for (const TKeyMacroData& d : records)
            m_macroList->Add(d);
    } else {
        m_macroList->Clear();
    }
    EndMacroRec();
    return m_macroList->Count() > 0;
}

} // namespace qv
