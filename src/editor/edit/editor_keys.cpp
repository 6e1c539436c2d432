// Keyboard input of TEditor: the key map (navigation, Delete, F6), typing (Tab, Enter,
// Backspace and characters) and the code-assist request to the owner.
#include "editor/charclass.h"
#include "editor/editor_fountain.h"
#include "editor/view/editor.h"
#include "editor/wrap.h"
#include "platform/messages.h"
#include "services/bound_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {
// Turns Qt key events into caret moves and edits. keyPressEvent splits them: the edit keys go to
// EditKeyDown, and keys that type go through typedText and then, character by character, to
// EditKeyChar, which leads to NewLine, BackSpace or PutStringToLine. Selection handling frames a
// move: it is started or cleared before the caret moves and updated after the caret hold has
// ended. The deleting methods edit inside the row where they can and rebuild whole rows otherwise.
// Code assist goes as a message to an owner object, after a cancellable wait when a dot was typed.
constexpr unsigned kCnKeyDown = 0xBD00, kCnChar = 0xBD02;
// These equal the Windows virtual-key codes. EditKeyDown tests for navigation keys by the range
// from VK_PRIOR to VK_DOWN, 33 to 40, so the values must stay as they are.
enum : int {
    VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
    VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
    VK_DELETE = 46, VK_F1 = 0x70, VK_F6 = 0x75, VK_F24 = 0x87,
};

// The keys the editor takes whatever the modifiers: the caret's moves, Delete and F6.
constexpr Qt::Key kEditKeys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,    Qt::Key_Home,   Qt::Key_Left,
                                 Qt::Key_Up,     Qt::Key_Right,    Qt::Key_Down,   Qt::Key_Delete, Qt::Key_F6};

// What a key types into the text (`eventText` is the text the key event carries); empty for a
// key the editor leaves to others.
QString typedText(int key, Qt::KeyboardModifiers mods, const QString& eventText)
{
    // Ctrl+Tab is left to others, but Backtab types a tab whatever the modifiers; keyPressEvent
    // adds Shift to it.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return key == Qt::Key_Tab && (mods & Qt::ControlModifier) ? QString() : QStringLiteral("\t");
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (key == Qt::Key_Backspace)
        return QStringLiteral("\b");
    // Ctrl+Space has to pass as a space, since EditKeyChar recognises the code-assist request by
    // that character together with Ctrl.
    if (key == Qt::Key_Space && (mods & Qt::ControlModifier))
        return QStringLiteral(" ");
    // With Ctrl or Alt held, the remaining keys type nothing, so shortcuts stay available to the
    // rest of the program.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier)))
        return eventText;
    return QString();
}

// The editor's own keys for the registry of bound keys: the edit keys with every modifier, and
// every key that types (the printable keys by their character).
QList<QKeySequence> editorKeys()
{
    QList<QKeySequence> keys;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const Qt::KeyboardModifiers combos[] = {{}, shift, ctrl, alt, shift | ctrl, shift | alt, ctrl | alt, shift | ctrl | alt};
    for (const Qt::KeyboardModifiers m : combos) {
        for (const Qt::Key k : kEditKeys)
            keys.append(QKeySequence(QKeyCombination(m, k)));
        // Asking typedText here keeps the registered keys in step with what keyPressEvent really
        // takes.
        for (const Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backspace})
            if (!typedText(k, m, QString()).isEmpty())
                keys.append(QKeySequence(QKeyCombination(m, k)));
        // The two ranges are the printable Latin-1 characters, where Qt's key codes equal the
        // character codes. For combinations with Ctrl, the space alone passes the test, and for
        // Alt without Ctrl nothing does.
        for (const auto& [from, to] : {std::pair{Qt::Key_Space, Qt::Key_AsciiTilde}, std::pair{Qt::Key_nobreakspace, Qt::Key_ydiaeresis}})
            for (int k = from; k <= to; ++k)
                if (!typedText(k, m, QString(QChar(k))).isEmpty())
                    keys.append(QKeySequence(QKeyCombination(m, Qt::Key(k))));
    }
    return keys;
}
// Constructed during static initialization. It is given the function, not a finished list.
const WindowKeysDeclaration editorKeysDeclared("TEditor", &editorKeys);

// Pairs the caret update calls by scope, so that the many early returns in the methods below still
// end the update.
struct KeyCaretHold {
    TEditor* e;
    explicit KeyCaretHold(TEditor* ed) : e(ed) { e->BeginCaretUpdate(); }
    ~KeyCaretHold() { e->EndCaretUpdate(); }
};
} // namespace

// Several keys share a code: Backtab gives VK_TAB and the keypad's Enter gives VK_RETURN. A key
// without a code gives 0, which keyPressEvent takes as a sign not to record the key press.
int TEditor::QtKeyToVk(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    default: return 0;
    }
}

// Reverses QtKeyToVk as far as it can: VK_TAB comes back as Key_Tab and VK_RETURN as Key_Return,
// not as Backtab or Enter. Unknown codes give 0.
int TEditor::VkToQtKey(int vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return Qt::Key_A + (vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39)
        return Qt::Key_0 + (vk - 0x30);
    if (vk >= VK_F1 && vk <= VK_F24)
        return Qt::Key_F1 + (vk - VK_F1);
    static const std::pair<int, int> table[] = {
        {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},     {VK_RETURN, Qt::Key_Return},
        {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space}, {VK_PRIOR, Qt::Key_PageUp},
        {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},     {VK_HOME, Qt::Key_Home},
        {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},       {VK_RIGHT, Qt::Key_Right},
        {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert}, {VK_DELETE, Qt::Key_Delete},
        {0x10, Qt::Key_Shift},        {0x11, Qt::Key_Control},   {0x12, Qt::Key_Alt},
    };
    for (auto [v, k] : table)
        if (v == vk)
            return k;
    return 0;
}

void TEditor::RecordKey(unsigned, int, int, Qt::KeyboardModifiers) {}

bool TEditor::focusNextPrevChild(bool next)
{
    // Tab is a character of the text while the editor wants tabs.
    if (WantTabs && !m_readOnly)
        return false;
    // Qt asks this before it delivers Tab as a key press. When the editor is read-only or does not
    // want tabs, focus moves on; EditKeyChar tests the same two conditions.
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TEditor::keyReleaseEvent(QKeyEvent* e)
{
    // A held key produces release events between its repeats, and those do not count as letting go
    // of it.
    if (!e->isAutoRepeat())
        EditKeyUp();
    QAbstractScrollArea::keyReleaseEvent(e);
}

void TEditor::keyPressEvent(QKeyEvent* e)
{
    // While the mouse button is down or a selection is being dragged, keys must not change the
    // text under the drag. During a real drag, Escape cancels it and Ctrl shows the copy cursor;
    // other keys are swallowed.
    if (m_leftButtonDown || m_selDragState != sdNone) {
        if (m_selDragState == sdDragging && e->key() == Qt::Key_Escape)
            CancelSelDrag();
        else if (m_selDragState == sdDragging && e->key() == Qt::Key_Control)
            SetCursorState(mcDraggingCopy);
        e->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    const int key = e->key();
    const int vk = QtKeyToVk(key);
    // Laid out like the lParam of a Windows key message: repeat count 1 in the low bits, scan code
    // in bits 16 to 23, and bit 30 set for a repeat. A repeated key with scan code 0x1E gives
    // 0x401E0001.
    const int keyData = 1 | int((e->nativeScanCode() & 0xFF) << 16) | (e->isAutoRepeat() ? (1 << 30) : 0);
    if (vk != 0)
        RecordKey(kCnKeyDown, vk, keyData, mods);
    if (std::ranges::find(kEditKeys, key) != std::end(kEditKeys)) {
        EditKeyDown(vk, mods, e->isAutoRepeat());
        e->accept();
        return;
    }
    const QString text = typedText(key, mods, e->text());
    if (text.isEmpty()) {
        // An ignored key event travels on to the parent widget.
        e->ignore();
        return;
    }
    Qt::KeyboardModifiers m = mods;
    // Qt reports Shift+Tab as a key of its own. Shift is set here so that EditKeyChar un-indents
    // whether or not the event carried the modifier.
    if (key == Qt::Key_Backtab)
        m |= Qt::ShiftModifier;
    for (QChar c : text) {
        RecordKey(kCnChar, c.unicode(), keyData, m);
        EditKeyChar(c, m);
    }
    e->accept();
}

void TEditor::EditKeyDown(int vk, Qt::KeyboardModifiers mods, bool autoRepeat)
{
    // A held key uses the accelerated page and row steps below.
    m_keyRepeat = autoRepeat;
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool nav = vk >= VK_PRIOR && vk <= VK_DOWN;
    if (nav) {
        // Must run before the caret moves, so that a new selection is anchored where the caret
        // stood. Without Shift, a move drops the selection.
        if (shift && !SelectedData())
            StartOrKeepSelection();
        else if (!shift && m_selectionState != sstNone)
            CleanSelection();
        else if (HitSelected())
            CleanSelection();
    }
    const int n = m_list->Count();
    {
        KeyCaretHold hold(this);
        switch (vk) {
        case VK_PRIOR:
        case VK_NEXT: {
            const int range = m_keyRepeat ? m_speed->PageVerticalRangeAc : m_speed->PageVerticalRange;
            // One page step is half the visible rows times the speed setting, which counts as at
            // least 1: with 41 rows and a setting of 2 it is 20 * 2 = 40 rows.
            const int step = ((m_rowCount - 1) / 2) * std::max(1, range);
            PageMove(vk == VK_PRIOR ? -step : step);
            break;
        }
        case VK_END:
            if (ctrl)
                SetRow(n);
            // Row n, after the last line break, has no text to measure, so its end is column 0.
            SetCol(m_row >= n ? 0 : GetRowWidth(m_row));
            break;
        case VK_HOME:
            if (ctrl)
                SetRowCol(0, 0);
            else
                SetCol(0);
            break;
        case VK_LEFT:
            if (ctrl) {
                int r = m_row, c = m_col;
                if (NextTokenPos(false, r, c))
                    SetRowCol(r, c);
            } else if (m_col > 0) {
                SetCol(m_col - 1);
            } else if (m_row > 0 && (m_caret->NextLine || GetRowAttribute(m_row - 1) == raWrapped)) {
                SetRowCol(m_row - 1, GetRowWidth(m_row - 1));
            }
            break;
        case VK_RIGHT:
            if (ctrl) {
                int r = m_row, c = m_col;
                if (NextTokenPos(true, r, c))
                    SetRowCol(r, c);
            } else {
                const int old = m_col;
                SetCol(m_col + 1);
                // A column that did not change means that SetCol would go no further in this row,
                // and the caret then moves to the next one under the same rule as for Left.
                if (m_col == old && m_row < n - 1 && (m_caret->NextLine || GetRowAttribute(m_row) == raWrapped))
                    SetRowCol(m_row + 1, 0);
            }
            break;
        case VK_UP: {
            // The faster step applies when the key is held and the caret is already at the top
            // edge, that is, when the view has to scroll.
            const int step = (m_keyRepeat && m_row == m_topRow) ? std::max<int>(1, m_speed->CaretVerticalAc) : 1;
            if (ctrl) {
                if (m_row > 0) {
                    SetTopRow(m_topRow - step);
                    // Ctrl+Up scrolls the view and moves the caret only if it would drop out
                    // below. With 20 visible rows and the top going from 10 to 9, a caret on row
                    // 29 moves to 28.
                    if (m_row >= m_topRow + m_rowCount)
                        SetRow(m_row - step);
                }
            } else if (m_row > 0) {
                SetRow(std::max(0, m_row - step));
            }
            break;
        }
        case VK_DOWN: {
            const int step = (m_keyRepeat && m_row >= m_topRow + m_rowCount - 1)
                                 ? std::max<int>(1, m_speed->CaretVerticalAc) : 1;
            if (ctrl) {
                SetTopRow(m_topRow + step);
                if (m_row < m_topRow)
                    SetRow(m_row + step);
            } else if (m_row < n && GetRowAttribute(m_row) != raEof) {
                SetRow(m_row + step);
            }
            break;
        }
        case VK_DELETE:
            if (!m_readOnly)
                DeleteForward();
            break;
        case VK_F6:
            break;
        default:
            break;
        }
    }
    // Runs after the block above has closed its caret hold, so the selection is extended to the
    // caret's final position.
    if (nav && shift)
        UpdateSelection();
    // The request waits until the caret hold has ended, because it sends the caret's pixel
    // position. It is made in a read-only editor too.
    if (vk == VK_F6)
        SendCodeAssist(GetCaretPixelPos());
}

void TEditor::PageMove(int n)
{
    const int count = m_list->Count();
    // With the view already at the top there is nothing to scroll, so the caret itself goes to the
    // first row.
    if (m_topRow == 0 && n < 0) {
        SetRow(0);
        return;
    }
    // The last row that can be on top: the raEof row itself, or the empty row that follows a final
    // line break.
    const int finalRow = count > 0 && GetRowAttribute(count - 1) == raEof ? count - 1 : count;
    if (m_topRow >= finalRow && n > 0)
        return;
    const int t = m_topRow;
    SetTopRow(std::max(0, std::min(m_topRow + n, count)));
    // The caret moves by the rows really scrolled, so it keeps its place in the window. From top
    // row 10, a step of -20 scrolls 10 rows and takes a caret on row 15 to row 5.
    SetRow(m_row + (m_topRow - t));
}

void TEditor::EditKeyChar(QChar ch, Qt::KeyboardModifiers mods)
{
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const char16_t c = ch.unicode();
    if (c == u'\t') {
        if (ctrl || m_readOnly || !WantTabs)
            return;
        const int tsc = m_caret->TabSpaceCount();
        // Columns to the next tab stop: at column 5 with a tab size of 4 that is 3. Under word
        // wrap the tab also ends at the wrap width, so at column 9 with a width of 10 it is 1.
        int w = tsc - m_col % tsc;
        if (m_list->WordWrap()) {
            const int wb = m_list->WrapOption().WrapByte();
            w = std::min(w, wb - m_col % wb);
        }
        if (m_overWrite) {
            // In overwrite mode Tab moves the caret and leaves the text alone.
            SetCol(m_col + w);
        } else if (Selected() && m_selStr.Sr != m_selStr.Er) {
            if (shift)
                SelTabUnIndent();
            else
                SelTabIndent();
        } else if (m_caret->SoftTab) {
            PutStringToLine(QString(w, u' '));
        } else {
            PutStringToLine(QStringLiteral("\t"));
        }
        return;
    }
    if (c == u'\r') {
        if (!m_readOnly)
            NewLine(shift);
        return;
    }
    if (c == u'\b') {
        if (!m_readOnly)
            BackSpace();
        return;
    }
    // Enter and Backspace made this test for themselves. From here on it covers the rest, so a
    // read-only editor ignores the dot and Ctrl+Space as well.
    if (m_readOnly)
        return;
    if (c == u'.' && CodeAssistCallOfDot) {
        PutStringToLine(QStringLiteral("."));
        // The position is taken before the wait, right after the dot went in. The wait runs an
        // event loop in which the editor can be destroyed, hence the guarded pointer tested before
        // members are used again.
        const QPoint pos = GetCaretPixelPos();
        QPointer<TEditor> self(this);
        const bool cancelled = WaitCodeAssistDelay();
        if (self && !cancelled)
            SendCodeAssist(pos);
        return;
    }
    if (c == u' ' && ctrl) {
        SendCodeAssist(GetCaretPixelPos());
        return;
    }
    // Control characters do not go into the text. Tab, CR and backspace were handled above.
    if ((c >= 1 && c <= 8) || c == 11 || c == 12 || (c >= 14 && c <= 31) || c == 0x7F)
        return;
    PutStringToLine(QString(ch));
}

// The owner set for this purpose comes first; without one the request goes to the parent widget.
// SendCodeAssist sends nothing if there is neither.
QObject* TEditor::CodeAssistOwner() const
{
    if (m_codeAssistOwner)
        return m_codeAssistOwner.data();
    return parentWidget();
}

void TEditor::SendCodeAssist(QPoint pos)
{
    if (QObject* owner = CodeAssistOwner())
        SendProgramMessage(owner, WM_CODEASSIST, pos.x(), pos.y());
}

// Returns true if the request should be dropped: the caret moved or the editor was destroyed
// during the wait. If no delay is to be shown, or the time is negative, it returns false at once
// and the request goes out.
bool TEditor::WaitCodeAssistDelay()
{
    if (!CodeAssistDelayShow)
        return false;
    const int delay = CodeAssistDelayTime;
    if (delay < 0)
        return false;
    // Events keep flowing while we wait: the user may type on (which cancels the request) or
    // close the window (the guarded pointer then ends the wait without touching the editor).
    QPointer<TEditor> self(this);
    const int row = m_row, col = m_col;
    // Declared before the loop, so it outlives the connections below, which write to it by
    // reference and end with the loop.
    bool cancelled = false;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!self) {
            cancelled = true;
            loop.quit();
            return;
        }
        // A change in the caret's row or column stands for the user having gone on, by typing or
        // by moving.
        if (self->m_row != row || self->m_col != col) {
            cancelled = true;
            loop.quit();
            return;
        }
        // The wait ends after the set delay, but after 10 seconds at the latest: a delay of 20000
        // ms ends at 10000.
        if (clock.elapsed() > delay || clock.elapsed() >= 10000)
            loop.quit();
    });
    QObject::connect(this, &QObject::destroyed, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    check.start();
    loop.exec();
    return cancelled || !self;
}

// ---- typing rules ----------------------------------------------------------------------------

void TEditor::NewLine(bool shift)
{
    if (SelectedData()) {
        // Shift+Enter opens a line above the caret's line, so it does not replace a selection;
        // with real text selected it does nothing.
        if (Selected() && shift)
            return;
        if (Selected())
            DeleteSelection();
        else
            CleanSelection();
    }
    KeyCaretHold hold(this);
    BeginUnderlineUpdate();
    const int n = m_list->Count();
    if (m_row >= n) {
        // On the empty row after the text, Enter adds one more empty row and moves below it.
        m_list->ReplaceRows(n, 0, QStringLiteral("\r\n"));
        SetRowCol(m_list->Count(), 0);
        EndUnderlineUpdate();
        return;
    }
    // In overwrite mode Enter goes to the start of the next row without breaking the line.
    if (m_overWrite) {
        SetRowCol(m_row + 1, 0);
        EndUnderlineUpdate();
        return;
    }
    const int r = m_row;
    // The indent is read from the first row of the line, as a continuation row has none of its
    // own.
    const int f = m_list->LineStartRow(r);
    const QString first = GetRowString(f);
    const int t = GetIndentWidth(first);
    int g = 0;
    if (m_caret->AutoIndent) {
        // Covers an empty line (-1) and one without indent (0). Just the empty one may borrow the
        // indent of the line above, if that setting is on.
        if (t < 1)
            g = (m_caret->PrevSpaceIndent && r == f && first.isEmpty()) ? PrevLineIndent() : 0;
        else
            g = (r == f && m_col < t) ? m_col : t;
    }
    const int tsc = m_caret->TabSpaceCount();
    // With tabs, an indent of 10 at a tab size of 4 becomes two tabs and two spaces.
    const QString ind = m_caret->TabIndent ? QString(g / tsc, u'\t') + QString(g % tsc, u' ') : QString(g, u' ');
    if (shift) {
        // Replacing zero rows at the line's start inserts the new line above it, and the caret
        // goes to the end of its indent.
        m_list->ReplaceRows(f, 0, ind + QStringLiteral("\r\n"));
        SetCaretByOffset(f, int(ind.size()));
    } else {
        const QString text = GetRowString(r);
        const int ci = ColUnit(r, m_col);
        const int a = std::max(f, r - 1);
        // The 2 counts the inserted CRLF. Splitting "  abc" at its end, with that row as anchor,
        // gives 0 + 5 + 2 + 2 = 9, the end of the new indent.
        const int off = RowColToOffset(a, r, 0) + ci + 2 + int(ind.size());
        m_list->ReplaceRows(r, 1, text.left(ci) + QStringLiteral("\r\n") + ind + text.mid(ci) + RowBreak(r));
        SetCaretByOffset(a, off);
    }
    EndUnderlineUpdate();
}

void TEditor::BackSpace()
{
    if (Selected()) {
        DeleteSelection();
        return;
    }
    const int n = m_list->Count();
    if (n == 0) {
        // Without rows there is nothing to delete, but the caret may stand to the right of column
        // 0 and steps back.
        SetCol(m_col - 1);
        return;
    }
    if (HitSelected())
        CleanSelection();
    KeyCaretHold hold(this);
    const int r = m_row;
    if (r >= n) {
        // The row after the last line break: the last row loses its break.
        const int p = n - 1;
        const int a = std::max(m_list->LineStartRow(p), p - 1);
        const int off = RowColToOffset(a, p, 0) + RowUnits(p);
        // Handing the row back without RowBreak is what removes the break.
        m_list->ReplaceRows(p, 1, GetRowString(p));
        SetCaretByOffset(a, off);
        return;
    }
    // Without word wrap a row is its line and is edited where it stands: the columns up to the
    // caret are all that is read of it.
    const bool inRow = !m_list->WordWrap();
    QString text = inRow ? GetRowHead(r) : GetRowString(r);
    // True when the head holds just part of the row. Decisions about the row's end or about blank
    // text then need the row itself.
    const bool cut = m_list->RowLength(r) > text.size();
    const std::vector<int> cols = CharStartCols(text);
    const int w = cols.back();
    int i = 0;
    while (i < text.size() && cols[i] < m_col)
        ++i;
    const int a = std::max(m_list->LineStartRow(r), r - 1);
    // Reads the whole row only if the head is blank and the row goes on, which keeps the usual
    // case cheap on long rows.
    const auto blank = [&] { return text.trimmed().isEmpty() && (!cut || GetRowString(r).trimmed().isEmpty()); };
    if (cut && m_col > w) {
        // Past what the head holds (the row goes on past the drawn limit): the unit before the
        // caret goes.
        int k = ColUnit(r, m_col) - 1;
        int len = 1;
        // A surrogate pair goes as one character; removing one unit would leave half of it in the
        // text.
        if (SplitsPairAt(r, k)) {
            --k;
            len = 2;
        }
        const int off = RowColToOffset(a, r, 0) + k;
        if (!m_list->EditInRow(r, k, len, QStringView())) {
            const QStringView row = m_list->RowView(r);
            m_list->ReplaceRows(r, 1, row.left(k).toString() + row.mid(k + len).toString() + RowBreak(r));
        }
        SetCaretByOffset(a, off);
        return;
    }
    // Applies where the caret has only blanks before it, either in a blank row or right at the end
    // of the indent.
    if (i > 0 && m_caret->BackSpaceUnIndent && (text.isEmpty() || blank() || m_col == GetIndentWidth(text))) {
        const int F = m_list->LineStartRow(r);
        int f = 0;
        // Looks upward for the nearest row indented less than the caret. With the caret at 8 and
        // rows above indented 8 and then 4, it goes back to 4; if there is none, to 0. Empty rows
        // and unindented continuation rows of the same line do not count.
        for (int rr = r - 1; rr >= 0; --rr) {
            const int ind = GetIndentWidth(GetRowString(rr));
            if (ind < 0)
                continue;
            if (rr > F && ind == 0)
                continue;
            if (ind < m_col) {
                f = ind;
                break;
            }
        }
        if (f < w) {
            int k = 0;
            while (k < text.size() && cols[k + 1] <= f)
                ++k;
            // The target can fall inside a tab. With a tab 8 columns wide and a target of 4, k
            // stays before the tab, and 4 spaces take its place.
            QString fill(std::max(0, f - cols[k]), u' ');
            // A caret inside a tab removes the whole tab, so the columns to its right are given
            // back as spaces. The text behind it then moves left just as far as the caret does.
            if (i > 0 && i <= text.size() && cols[i] > m_col && text[i - 1] == u'\t')
                fill += QString(cols[i] - m_col, u' ');
            if (!inRow || !m_list->EditInRow(r, k, i - k, fill))
                m_list->ReplaceRows(r, 1, text.left(k) + fill + text.mid(i) + RowBreak(r));
            SetRowCol(r, f);
        } else {
            SetCol(f);
        }
        return;
    }
    if (i > 0) {
        // To the right of the row's end there is no character to delete, so only the caret moves.
        if (m_col > w) {
            SetCol(m_col - 1);
            return;
        }
        int k = i - 1;
        int len = 1;
        if (k > 0 && text[k].isLowSurrogate() && text[k - 1].isHighSurrogate()) {
            --k;
            len = 2;
        }
        const int off = RowColToOffset(a, r, 0) + k;
        if (!inRow || !m_list->EditInRow(r, k, len, QStringView())) {
            const QString whole = cut ? GetRowString(r) : text;
            m_list->ReplaceRows(r, 1, whole.left(k) + whole.mid(k + len) + RowBreak(r));
        }
        SetCaretByOffset(a, off);
        return;
    }
    // No character stands before the caret in this row, so the row above is involved; the first
    // row has none.
    if (r == 0)
        return;
    const int p = r - 1;
    const QString pt = GetRowString(p);
    if (cut)
        text = GetRowString(r);
    const int pa = std::max(m_list->LineStartRow(p), p - 1);
    if (GetRowAttribute(p) == raWrapped) {
        // Backspace at the start of a continuation row deletes across the wrap.
        const int off = RowColToOffset(pa, p, 0) + int(pt.size()) - 1;
        // A wrap holds no break that could be deleted, so the last character of the row above
        // goes. Both rows are replaced together, and the break of the second is kept.
        m_list->ReplaceRows(p, 2, pt.left(pt.size() - 1) + text + RowBreak(r));
        SetCaretByOffset(pa, off);
        return;
    }
    // The caret ends up at the seam, behind the last character of the upper row, whose break is
    // dropped by leaving it out of the new text.
    const int off = RowColToOffset(pa, p, 0) + int(pt.size());
    m_list->ReplaceRows(p, 2, pt + text + RowBreak(r));
    SetCaretByOffset(pa, off);
}

void TEditor::DeleteForward()
{
    if (Selected()) {
        DeleteSelection();
        return;
    }
    if (HitSelected())
        CleanSelection();
    const int n = m_list->Count();
    const int r = m_row;
    if (r >= n)
        return;
    KeyCaretHold hold(this);
    // Without word wrap a row is its line and is edited where it stands: the columns up to the
    // caret are all that is read of it.
    const bool inRow = !m_list->WordWrap();
    QString text = inRow ? GetRowHead(r) : GetRowString(r);
    const bool cut = m_list->RowLength(r) > text.size();
    const std::vector<int> cols = CharStartCols(text);
    const int w = cols.back();
    const int a = std::max(m_list->LineStartRow(r), r - 1);
    // A row cut to its head goes on past it: the caret stands before one of its units unless it
    // stands at the row's very end.
    const int p = cut && m_col >= w ? ColUnit(r, m_col) : -1;
    // True while a character stands at or after the caret in this row; otherwise the row's end is
    // what gets deleted.
    if (m_col < w || (cut && p < m_list->RowLength(r))) {
        int q = p;
        if (q < 0) {
            q = 0;
            // Finds the character that covers the caret's column: with start columns 0, 4, 5 and
            // the caret at 2, inside a tab, q stays 0 and the tab goes.
            while (q + 1 < int(cols.size()) - 1 && cols[q + 1] <= m_col)
                ++q;
        }
        // A pair at the caret goes whole (the row is not read whole for it).
        const int len = SplitsPairAt(r, q + 1) ? 2 : 1;
        const int off = RowColToOffset(a, r, 0) + q;
        if (!inRow || !m_list->EditInRow(r, q, len, QStringView())) {
            const QStringView row = m_list->RowView(r);
            m_list->ReplaceRows(r, 1, row.left(q).toString() + row.mid(q + len).toString() + RowBreak(r));
        }
        SetCaretByOffset(a, off);
        return;
    }
    const TRowAttribute at = GetRowAttribute(r);
    // The raEof row has no break and no row after it.
    if (at == raEof)
        return;
    // If the caret stands past the end, the gap is filled before the lines are joined, so the next
    // line starts at the caret: "abc" with the caret at column 5 gets two spaces.
    const QString pad(cut ? 0 : std::max(0, m_col - w), u' ');
    if (cut)
        text = GetRowString(r);
    const int off = RowColToOffset(a, r, 0) + int(text.size() + pad.size());
    if (r + 1 < n) {
        const QString next = GetRowString(r + 1);
        if (at == raWrapped) {
            // The wrap itself is no character, so the first character of the next row is deleted.
            m_list->ReplaceRows(r, 2, text + next.mid(1) + RowBreak(r + 1));
        } else {
            m_list->ReplaceRows(r, 2, text + pad + next + RowBreak(r + 1));
        }
    } else {
        // The last row loses its break, and with it the empty row after the text goes.
        m_list->ReplaceRows(r, 1, text + pad);
    }
    SetCaretByOffset(a, off);
}

// Moves `row` and `col` to the next token start in the given direction. If it returns false they
// are unchanged and the caller leaves the caret where it is.
bool TEditor::NextTokenPos(bool right, int& row, int& col) const
{
    const int n = m_list->Count();
    // Row n is a valid place only if the last row ends in a break, which is when the empty row
    // after the text exists.
    if (row < 0 || row > n || (row == n && (n == 0 || GetRowAttribute(n - 1) != raCrlf)))
        return false;
    // Collects the start columns of a row's tokens by running the active language's parser over
    // the tab-expanded text. Symbols are left out, so the caret does not stop at them.
    auto tokenCols = [&](int r) {
        std::vector<int> starts;
        const QString ex = GetExpandedRow(r);
        TRowAttributeData state;
        state.BracketIndex = -2;
        std::unique_ptr<TFountainParser> parser = ActiveFountain()->CreateParser();
        parser->NewData(ex, state);
        char16_t kind;
        while ((kind = parser->NextToken()) != tok::toEof) {
            if (kind == tok::toSymbol)
                continue;
            starts.push_back(ExpandTabLength(QStringView(ex).left(parser->SourcePos())));
        }
        return starts;
    };
    if (right) {
        int r = row, c = col;
        if (c >= GetRowWidth(r) && r < n - 1) {
            ++r;
            // At a row's end the search goes on in the next row; -1 lets a token at column 0 count
            // as lying to the right.
            c = -1;
        }
        for (int s : tokenCols(r))
            if (s > c) {
                row = r;
                col = s;
                return true;
            }
        // No token is left in the row: a wrapped line continues at the start of its next row, and
        // otherwise the caret stops at the row's end.
        if (r < n && GetRowAttribute(r) == raWrapped) {
            row = r + 1;
            col = 0;
        } else {
            row = r;
            col = GetRowWidth(r);
        }
        return true;
    }
    int r = row, c = col;
    if (c == 0) {
        if (r == 0)
            return false;
        --r;
        c = GetRowWidth(r);
        // Going left from column 0 across a real line break stops at the end of the row above.
        // Across a wrap the search goes on in that row, since it is still the same line.
        if (GetRowAttribute(r) == raCrlf) {
            row = r;
            col = c;
            return true;
        }
    }
    int best = -1;
    // The starts come in ascending order, so the last one below the caret's column is the nearest.
    for (int s : tokenCols(r))
        if (s < c)
            best = s;
    if (best >= 0) {
        row = r;
        col = best;
        return true;
    }
    // With no token to the left, the caret goes to the end of the row above, or in the first row
    // to the start of the text.
    if (r == 0) {
        row = 0;
        col = 0;
    } else {
        row = r - 1;
        col = GetRowWidth(r - 1);
    }
    return true;
}

} // namespace qv
