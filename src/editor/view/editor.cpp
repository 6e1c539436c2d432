/*
 * Implements a text editor widget over a row store that several editors can share, keeping its own
 * caret, selection and scroll position. Mouse events are turned into rows and columns by
 * PosToRowCol, go through SetRowCol and AdjustCaretCol, which keep the caret on a permitted
 * column, and end in UpdateCaret, which scrolls and repaints. Changes of the store come back
 * through DoChange. Columns are drawn cells and differ from text units for tabs and double-width
 * characters, so column maps translate between them. Layout waits for the first show and has a
 * fixed order: font metrics, then scroll range, then caret.
 */
#include "editor/view/editor.h"

#include "editor/charclass.h"
#include "editor/editor_fountain.h"
#include "editor/undo.h"
#include "editor/view/editor_layout.h"

#include <QApplication>
#include <QTextCharFormat>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <utility>

namespace qv {

namespace {
// Runs a pair of calls around a body, the closing call also when an exception passes.
template <class Open, class Close>
struct Bracket {
    Close close;
    // The closing call is stored before the opening one runs. If the opening call throws, the
    // object was never built, so its destructor and with it the closing call do not run. The uses
    // below pass an empty opening call and make their Begin calls by hand just before, so the
    // bracket serves as an exit action for each return path.
    Bracket(Open open, Close c) : close(c) { open(); }
    ~Bracket() { close(); }
};
template <class Open, class Close>
Bracket(Open, Close) -> Bracket<Open, Close>;

static_assert(TEditor::RowHeadUnits > TEditor::kMaxCol + 2, "a row's head holds every column the caret reaches");
} // namespace

QFont TEditor::DefaultFont()
{
    QFont f(QStringLiteral("FixedSys"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(10);
    // QFontInfo describes the font that was really matched, not the one asked for. Where the
    // family is not installed and its substitute is proportional, the system's fixed font is
    // taken, because the layout is a grid of equal cells.
    if (!QFontInfo(f).fixedPitch()) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSize(10);
        return fixed;
    }
    return f;
}

// The point size is only a starting value: while this font is in use, UpdateFontMetrics sets its
// pixel size from the height of the main font, so both fit the same row.
QFont TEditor::DefaultMBCSFont()
{
    QFont f(QStringLiteral("Noto Sans Mono CJK JP"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(10);
    return f;
}

// The store is created and this editor added to it before the settings objects exist. Each
// settings object reports to the same handler, SettingsChanged, which tells them apart by their
// type. The widths computed at the end are provisional and are taken again at the first show.
TEditor::TEditor(QWidget* parent) : QAbstractScrollArea(parent)
{
    resize(185, 89);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Qt no longer erases the background of the viewport with this attribute, so the painting code
    // has to cover every pixel of the area it is asked to paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    Delimiters = GetDefaultDelimiters();

    m_list = std::make_shared<TEditorScreenStrings>();
    m_list->AddClient(this);
    // The line list gets the address of the store pointer rather than the store, so it follows
    // along when ExchangeList puts another store into m_list.
    m_lines = std::make_unique<TEditorStrings>(&m_list, this);
    m_view = std::make_unique<TEditorViewInfo>(this);
    m_view->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);

    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    viewport()->setPalette(pal);
    // Setting the font can send a FontChange event at once, while the margin, caret and bars are
    // still null. This is why changeEvent calls just ComputeCharWidths before the first show: that
    // method does without these objects.
    setFont(DefaultFont());
    m_mbcsFont = DefaultMBCSFont();

    m_caret = std::make_unique<TEditorCaret>();
    m_caret->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    m_marks = std::make_unique<TEditorMarks>();
    m_marks->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    m_margin = std::make_unique<TEditorMargin>();
    m_margin->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    m_imagebar = std::make_unique<TEditorImagebar>();
    m_imagebar->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    m_leftbar = std::make_unique<TEditorLeftbar>();
    m_leftbar->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    m_ruler = std::make_unique<TEditorRuler>();
    m_ruler->OnChange = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    m_speed = std::make_unique<TEditorSpeed>();
    // StartSelection switches between these defaults and the box settings depending on the Alt
    // key, so the initial values are kept apart from the current ones.
    DefaultSelectMode = m_selectionMode;
    DefaultCaretFreeCaret = m_caret->FreeCaret;

    ApplyScrollBarPolicy();
    ComputeCharWidths();
    UpdateImagebarWidth();
    m_leftbarColumn = m_leftbar->Column();
    UpdateLeftbarWidth();
    UpdateRulerHeight();
    UpdateDigitStrips();
}

// m_destroying goes up first so that SetFountain(nullptr) only takes this editor's handler off the
// fountain and starts no bracket scan or repaint. The store is shared and may live on, so it has
// to forget this client before the editor is gone.
TEditor::~TEditor()
{
    m_destroying = true;
    SetFountain(nullptr);
    m_list->RemoveClient(this);
}

// ---- settings ------------------------------------------------------------------------------

void TEditor::SetView(TEditorViewInfo& v)
{
    m_view->Assign(v);
    ScrollToCaret();
    PlaceCaret();
}

// A fountain set from outside takes precedence over the one in the view settings. The result is
// never null, since the second return gives the address of an existing object.
const TFountain* TEditor::ActiveFountain() const
{
    if (m_fountain)
        return m_fountain;
    return &m_view->EditorFountain();
}

void TEditor::SetFountain(TFountain* f)
{
    if (f == m_fountain)
        return;
    // The same handler value is used to remove the registration at the old fountain and to add one
    // at the new. The fountain itself is not deleted here or in the destructor; only the
    // registration belongs to the editor.
    const TNotifyEvent ev = TNotifyEvent::Of(this, &TEditor::SettingsChanged);
    if (m_fountain)
        m_fountain->NotifyEventList().Remove(ev);
    m_fountain = f;
    if (m_fountain)
        m_fountain->NotifyEventList().Add(ev);
    if (!m_destroying) {
        m_list->InitBrackets();
        viewport()->update();
    }
}

void TEditor::SetReserveWordList(const QStringList& words)
{
    // The new words are passed through a word set before the comparison, so they are compared in
    // the form in which the set gives them back. A list that comes out equal to the current one
    // costs no bracket scan and no repaint.
    TReservedWordSet probe;
    probe.Assign(words);
    if (probe.Words() == ReserveWordList())
        return;
    m_view->EditorFountain().SetReserveWordList(words);
    m_list->InitBrackets();
    viewport()->update();
}

// Central reaction to any changed settings object. Before the first show only the widths of the
// bars and the ruler height are kept current, as showEvent does the rest. Afterwards the metrics
// come first, since the scroll range uses the row and column counts they give, and the caret comes
// last, since scrolling to it is limited by that range.
void TEditor::SettingsChanged(TPersistent* sender)
{
    // A visible underline needs one pixel of its own below the text of each row. The margin's
    // Underline holds that pixel, and InvalidateRow adds it to the height it repaints.
    if (dynamic_cast<TEditorMarks*>(sender))
        m_margin->Underline = m_marks->Underline().Visible() ? 1 : 0;
    else if (dynamic_cast<TEditorViewInfo*>(sender) || dynamic_cast<TFountain*>(sender))
        m_list->InitBrackets();
    if (dynamic_cast<TEditorLeftbar*>(sender) && !HandleAllocated())
        m_leftbarColumn = m_leftbar->Column();
    if (!HandleAllocated()) {
        UpdateImagebarWidth();
        UpdateLeftbarWidth();
        UpdateRulerHeight();
        return;
    }
    UpdateFontMetrics();
    UpdateScrollRange();
    if (dynamic_cast<TEditorMargin*>(sender) || dynamic_cast<TEditorRuler*>(sender))
        UpdateRuler();
    viewport()->update();
    if (dynamic_cast<TEditorCaret*>(sender)) {
        // A change of the caret settings empties the undo history of the store, which also holds
        // for other editors on the same store. The tab width is one of these settings and enters
        // the column maps through ColumnMapSettings.
        m_list->UndoObj().Clear();
        UpdateCaret();
    } else {
        ScrollToCaret();
        PlaceCaret();
    }
}

TColumnMapSettings TEditor::ColumnMapSettings() const
{
    TColumnMapSettings s;
    // The store may ask for these settings while the constructor is still running and the caret
    // object does not exist; a tab width of 8 stands in until then.
    s.TabSpaceCount = m_caret ? m_caret->TabSpaceCount() : 8;
    s.AmbiguousWide = IsEastAsianFont();
    s.Delimiters = Delimiters;
    return s;
}

void TEditor::SetLines(const QStringList& lines)
{
    m_lines->Assign(lines);
    m_list->RelayoutClients();
}

void TEditor::ExchangeList(TEditor* source)
{
    if (!source)
        return;
    // The selection holds row numbers of the old store, so it has to go before the stores change
    // places.
    CleanSelection();
    TEditorScreenStrings::ExchangeStore(this, m_list, source->m_list);
    Relayout();
}

void TEditor::SetWordWrap(bool v)
{
    m_list->SetWordWrap(v);
    Relayout();
}

void TEditor::SetOverWrite(bool v)
{
    if (m_overWrite != v) {
        m_overWrite = v;
        UpdateCaret();
    }
}

void TEditor::SetReadOnly(bool v)
{
    // Ignored while a selection drag is armed or running. Such a drag passed the read-only test in
    // CanSelDrag when it began and ends in a move or copy of text, so the state must not change in
    // between.
    if (m_selDragState != sdNone || m_readOnly == v)
        return;
    m_readOnly = v;
    if (v && Selected())
        viewport()->setCursor(Qt::IBeamCursor);
}

void TEditor::ApplyScrollBarPolicy()
{
    const bool h = m_scrollBars == ssHorizontal || m_scrollBars == ssBoth;
    const bool v = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TEditor::SetScrollBars(TScrollStyle v)
{
    if (m_scrollBars == v)
        return;
    m_scrollBars = v;
    // Showing or hiding a bar changes the size of the viewport, hence the row and column counts
    // and the scroll range are computed again after the policy is set.
    ApplyScrollBarPolicy();
    UpdateFontMetrics();
    UpdateScrollRange();
}

void TEditor::SetUseMBCSFont(bool v)
{
    if (m_useMBCSFont == v)
        return;
    m_useMBCSFont = v;
    UpdateFontMetrics();
    UpdateScrollRange();
    viewport()->update();
}

void TEditor::SetMBCSFont(const QFont& f)
{
    m_mbcsFont = f;
    UpdateFontMetrics();
    UpdateScrollRange();
    if (m_useMBCSFont)
        viewport()->update();
}

void TEditor::SetImageDigits(const std::vector<QPixmap>& v)
{
    m_imageDigits = v;
    if (m_imagebar->Visible())
        viewport()->update();
}

void TEditor::SetImageMarks(const std::vector<QPixmap>& v)
{
    m_imageMarks = v;
    if (m_imagebar->Visible())
        viewport()->update();
}

void TEditor::SetHitText(const QString& v)
{
    if (m_hitText != v) {
        m_hitText = v;
        viewport()->update();
    }
}

void TEditor::SetHitStyle(TEditorHitStyle v)
{
    if (m_hitStyle != v) {
        CleanSelection();
        m_hitStyle = v;
    }
}

void TEditor::SetHitSelLength(int n)
{
    m_hitSelLength = n;
    if (m_hitStyle == hsSelect || (m_hitStyle == hsCaret && n <= 0)) {
        SetSelLength(n);
        return;
    }
    const int r = m_row, c = m_col;
    // SetSelLength calls UpdateSelection from its exit action, that is, before it returns. The
    // flag must therefore stand around the whole call for the range to be marked as a hit instead
    // of an ordinary selection.
    m_hitSelecting = true;
    SetSelLength(n);
    m_hitSelecting = false;
    // With this style the caret goes back to where it stood before the hit was marked.
    // UpdateSelection is not called after the move, so the marked range stays as it is.
    if (m_hitStyle == hsCaret && n > 0) {
        BeginCaretUpdate();
        SetRowCol(r, c);
        EndCaretUpdate();
    }
}

// ---- geometry ------------------------------------------------------------------------------

int TEditor::LeftMargin() const
{
    int m = m_margin->Left();
    if (m_imagebar->Visible())
        m += m_imagebarWidth;
    if (m_leftbar->Visible())
        m += m_leftbarWidth;
    return m;
}

int TEditor::TopMargin() const
{
    return m_margin->Top() + (m_ruler->Visible() ? m_rulerHeight : 0);
}

void TEditor::UpdateImagebarWidth()
{
    const auto& b = *m_imagebar;
    m_imagebarWidth = b.Visible() ? b.LeftMargin() + b.DigitWidth() + b.MarkWidth() + b.RightMargin() : 0;
}

// Returns whether the number of digits changed, so that DoChange moves the text only when the bar
// really needs another width. Before the first show, or with numbers off, the configured column
// count is used as it stands.
bool TEditor::UpdateLeftbarColumn()
{
    const int old = m_leftbarColumn;
    if (HandleAllocated() && m_leftbar->Visible() && m_leftbar->ShowNumber()) {
        const int n = m_list->Count();
        int last = n - 1;
        // A last row ending in a line break has an empty row after it that can be numbered too,
        // and this is passed on to the digit count.
        bool brk = n > 0 && m_list->GetRows(n - 1) == raCrlf;
        if (n == 0)
            last = 0;
        if (m_leftbar->ShowNumberMode() == nmLine && n > 0)
            last = m_list->RowToLine(n - 1);
        m_leftbarColumn = LeftbarDigitCount(last, brk, m_leftbar->ZeroBase(), m_leftbar->Column());
    } else {
        m_leftbarColumn = m_leftbar->Column();
    }
    return m_leftbarColumn != old;
}

void TEditor::UpdateLeftbarWidth()
{
    const auto& b = *m_leftbar;
    m_leftbarWidth = b.Visible() ? b.LeftMargin() + m_leftbarColumn * m_fontWidth + b.RightMargin() + 2 : 0;
}

void TEditor::UpdateRulerHeight()
{
    m_rulerHeight = m_ruler->Visible() ? (m_ruler->Edge() ? 11 : 10) : 0;
}

void TEditor::UpdateRuler()
{
    UpdateRulerHeight();
    UpdateDigitStrips();
}

int TEditor::GetRulerImageWidth() const
{
    // The strip is made of whole gauge periods and is at least one period wider than the viewport,
    // so it still covers the view when shifted by part of a period. With a period of 80 pixels and
    // a width of 500 this gives 80 * (6 + 2) = 640. The lower bound of 1 keeps the division valid
    // for a gauge range of zero.
    const int p = std::max(1, m_ruler->GaugeRange() * m_fontWidth);
    return p * (viewport()->width() / p + 2);
}

// Measures what the layout needs from the fonts: the advances of the characters 32 to 255, the
// advance of a double-width sample and the ascent. It also decides whether characters of ambiguous
// width take two cells, from the double-byte font when that is in use and otherwise from the main
// font.
void TEditor::ComputeCharWidths()
{
    const QFontMetrics fm(font());
    for (int c = 32; c < 256; ++c)
        m_charWidths[c] = fm.horizontalAdvance(QChar(c));
    m_wideAdvance = QFontMetricsF(m_useMBCSFont ? m_mbcsFont : font()).horizontalAdvance(QChar(0x3042));
    m_ascent = fm.ascent();
    m_rawFontsValid = false;
    const bool eastAsian = EastAsianFontFor(m_useMBCSFont ? m_mbcsFont : font(), UserLCID());
    if (eastAsian != m_eastAsianFont) {
        m_eastAsianFont = eastAsian;
        // Ambiguous-width characters change their cell count: wrapped rows are cut again.
        if (m_list && m_list->WordWrap())
            m_list->WrapAll();
    }
}

int TEditor::FontCharset(const QFont& f)
{
    // The family the user named, not the one the font matcher substitutes for it: a name the
    // font database does not know stands for the default character set.
    const QList<QFontDatabase::WritingSystem> ws = QFontDatabase::writingSystems(f.family());
    if (ws.isEmpty())
        return 1;
    // The first match decides, so the order of the tests matters: a font that covers Japanese as
    // well as Korean and Chinese gives 128. A known family with none of the four gives 0.
    if (ws.contains(QFontDatabase::Japanese))
        return 128;
    if (ws.contains(QFontDatabase::Korean))
        return 129;
    if (ws.contains(QFontDatabase::SimplifiedChinese))
        return 134;
    if (ws.contains(QFontDatabase::TraditionalChinese))
        return 136;
    return 0;
}

bool TEditor::EastAsianFontFor(const QFont& f, int userLcid)
{
    const int charset = FontCharset(f);
    // A family unknown to the font database says nothing about its characters, so the user's
    // locale decides in that case.
    if (charset == 1)
        return IsEastAsianLocale(userLcid);
    return IsDBCSCharset(static_cast<unsigned char>(charset));
}

// Recomputes the cell size and everything derived from it: the rows and columns that fit, the bar
// widths and the ruler height. It does not touch the scroll position or repaint, so callers go on
// with UpdateScrollRange and an update of their own.
void TEditor::UpdateFontMetrics()
{
    const QFontMetrics fm(font());
    m_fontHeight = fm.height() + std::max(0, fm.leading());
    if (m_useMBCSFont) {
        // The double-byte font takes the same cell height.
        m_mbcsFont.setPixelSize(std::max(1, fm.height()));
    }
    // The cell width is the mean of a wide, a very wide and a narrow letter plus the configured
    // character spacing. Advances of 12, 11 and 4 with a spacing of 1 give 27 / 3 + 1 = 10. It is
    // at least 1, because other methods divide by it.
    m_fontWidth = std::max(1, (fm.horizontalAdvance(u'W') + fm.horizontalAdvance(u'M') + fm.horizontalAdvance(u'i')) / 3
                                  + m_margin->Character());
    ComputeCharWidths();
    // ASCII runs can be drawn in one call when every glyph is exactly one cell wide.
    m_asciiOnGrid = QFontInfo(font()).fixedPitch() && m_margin->Character() == 0;
    // A font reported as fixed is still checked glyph by glyph: a single printable ASCII character
    // whose advance differs from the cell turns the fast path off, as a run drawn in one call
    // would drift away from the columns.
    if (m_asciiOnGrid) {
        for (int c = 32; c < 127; ++c)
            if (m_charWidths[c] != m_fontWidth) {
                m_asciiOnGrid = false;
                break;
            }
    }
    // Counts whole rows only. A row cut off by the lower edge is not included, which is why the
    // visibility tests elsewhere also accept the row m_topRow + m_rowCount.
    m_rowCount = std::max(1, (viewport()->height() - TopMargin() - 5) / std::max(1, RowHeight()));
    UpdateColCount();
    UpdateRulerHeight();
    UpdateLeftbarColumn();
    UpdateLeftbarWidth();
    UpdateImagebarWidth();
    // The bar widths computed just above are part of LeftMargin, so the column count is taken once
    // more with their new values.
    UpdateColCount();
}

void TEditor::UpdateColCount()
{
    // Half a cell at the right edge is left out of the count. With a viewport of 640 pixels, a
    // left margin of 20 and cells of 8 this gives (640 - 20 - 4) / 8 = 77.
    m_colCount = std::max(1, (viewport()->width() - LeftMargin() - m_fontWidth / 2) / m_fontWidth);
}

void TEditor::RecalcLayout()
{
    UpdateFontMetrics();
    UpdateScrollRange();
    UpdateDigitStrips();
    viewport()->update();
}

void TEditor::Relayout()
{
    if (!HandleAllocated())
        return;
    RecalcLayout();
    ScrollToCaret();
    PlaceCaret();
}

void TEditor::UpdateScrollRange()
{
    const int n = m_list->Count();
    m_vScrollMax = std::max(0, n + m_rowCount - 1);
    m_topRow = std::min(m_topRow, m_vScrollMax);
    // With word wrap no row is wider than the wrap width, so scrolling ends there; otherwise the
    // limit is the last drawn column. The next line lets the left column go on until half a screen
    // of columns is left.
    m_hScrollMax = m_list->WordWrap() ? m_list->WrapOption().WrapByte() : kMaxCol;
    m_topCol = std::max(0, std::min(m_topCol, m_hScrollMax - m_colCount / 2));
    // The same scroll position in pixels. It must stay equal to m_topCol times the cell width;
    // ScrollEditor keeps it so when it moves the view.
    m_leftScrollWidth = m_topCol * m_fontWidth;
    SyncScrollBars();
}

void TEditor::SyncScrollBars()
{
    // Setting a range or a value makes the scroll area call scrollContentsBy, which would scroll
    // the text a second time. The flag makes that method return at once.
    m_settingScrollBars = true;
    QScrollBar* v = verticalScrollBar();
    // The range ends at the row behind the last one. With 100 rows in the text and 20 on the
    // screen m_vScrollMax is 119, and 119 - 20 + 1 = 100 is the highest position, the same limit
    // that SetTopRow applies.
    v->setRange(0, std::max(0, std::max(m_rowCount, m_vScrollMax) - m_rowCount + 1));
    v->setPageStep(m_rowCount);
    v->setSingleStep(1);
    v->setValue(m_topRow);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, m_hScrollMax - m_colCount / 2));
    h->setPageStep(m_colCount);
    h->setSingleStep(1);
    h->setValue(m_topCol);
    m_settingScrollBars = false;
}

QRect TEditor::RowRect(int row) const
{
    const int y = TopMargin() + (row - m_topRow) * RowHeight();
    return QRect(0, y, viewport()->width(), RowHeight());
}

void TEditor::InvalidateRow(int row)
{
    // The upper bound is inclusive on purpose: the row at m_topRow + m_rowCount may be partly
    // visible at the bottom.
    if (row < m_topRow || row > m_topRow + m_rowCount)
        return;
    QRect r = RowRect(row);
    r.setLeft(LeftMargin());
    r.setHeight(m_fontHeight + m_margin->Underline);
    viewport()->update(r);
}

// Takes the two rows in either order and cuts them to the screen, so callers may pass rows far
// outside the view or behind the end of the text.
void TEditor::InvalidateRows(int a, int b)
{
    const int first = std::max(std::min(a, b), m_topRow);
    const int last = std::min(std::max(a, b), m_topRow + m_rowCount);
    if (first > last)
        return;
    const QRect r(0, TopMargin() + (first - m_topRow) * RowHeight(), viewport()->width(),
                  (last - first + 1) * RowHeight());
    viewport()->update(r);
}

void TEditor::InvalidateLeftbar(int a, int b)
{
    if (!m_leftbar->Visible())
        return;
    const int first = std::max(std::min(a, b), m_topRow);
    const int last = std::min(std::max(a, b), m_topRow + m_rowCount);
    if (first > last)
        return;
    viewport()->update(QRect(m_imagebarWidth, TopMargin() + (first - m_topRow) * RowHeight(), m_leftbarWidth,
                             (last - first + 1) * RowHeight()));
}

void TEditor::ShiftForLeftbarWidth(int, int)
{
    // The text moves sideways; everything right of the image bar is new.
    viewport()->update();
}

// ---- store client --------------------------------------------------------------------------

void TEditor::DoChange(const TEditorDrawInfo& info)
{
    if (HandleAllocated() && info.NeedUpdate) {
        const int n = m_list->Count();
        // When the number of rows changes, everything below moves, so the repaint goes down to the
        // old or the new end of the text, whichever is lower. Removing the rows 97 to 99 of 100
        // leaves n = 97, and max(97, 97 + 3) + 1 = 101 also covers the places that became empty.
        // With equal counts only the rows concerned are painted.
        if (info.Insert != info.Delete)
            InvalidateRows(info.Start, std::max(n, info.Start + std::max(info.Insert, info.Delete)) + 1);
        else
            InvalidateRows(info.Start, info.Start + std::max(info.Insert, info.Invalid) + 1);
        if (m_leftbar->Visible() && m_leftbar->ShowNumber()) {
            // In line mode the numbers below can change even though the row count stays, for
            // example when a line break turns into a wrap.
            if (m_leftbar->ShowNumberMode() == nmLine || info.Insert != info.Delete)
                InvalidateLeftbar(info.Start, m_topRow + m_rowCount);
            if (UpdateLeftbarColumn()) {
                const int old = m_leftbarWidth;
                UpdateLeftbarWidth();
                ShiftForLeftbarWidth(old, m_leftbarWidth);
                UpdateColCount();
            }
        }
    }
    UpdateScrollRange();
    // Re-cutting wrapped rows leaves the text as it was, so it neither marks the editor as
    // modified nor tells its owner. The scroll range above is updated regardless, because the row
    // count may differ.
    if (info.NeedUpdate && !m_list->Settling()) {
        m_selCaret = {-1, -1}; // an anchor set before the change is not kept
        m_modified = true;
        DoChangeEvent();
        // The change may have left rows to re-wrap anywhere below it: the idle walk looks again.
        if (m_parseTimer.isActive()) {
            // A walk already under way starts its re-wrap part from the top again, and
            // m_settleAgain grants it one further look after that.
            m_settleAhead = true;
            m_settleRow = 0;
            m_settleAgain = true;
        }
    }
}

// ---- caret ---------------------------------------------------------------------------------

QRect TEditor::CaretRect() const
{
    const QPoint p = GetCaretPixelPos();
    const int base = std::max(1, m_fontWidth - m_margin->Character());
    int w = 2, h = m_fontHeight, y = TopMargin() + (m_row - m_topRow) * RowHeight();
    bool wide = false;
    // In overwrite mode the caret covers the whole character, in the csBrief style it is a line of
    // two pixels at the foot of the cell, and otherwise a bar two pixels wide. The code '4' in the
    // map marks the first cell of a double-width character, so the caret then spans two cells;
    // character spacing is left out of both widths.
    if (m_overWrite || m_caret->Style() == csBrief) {
        const QString map = GetColumnMap(RowHeadView(m_row));
        const int c = DrawnCol();
        wide = c < map.size() && map[c] == u'4';
        w = wide ? 2 * base : base;
        if (!m_overWrite) {
            h = 2;
            y += m_fontHeight - 2;
        }
    }
    return QRect(p.x(), y, w, h);
}

QPoint TEditor::GetCaretPixelPos() const
{
    const int x = LeftMargin() + (DrawnCol() - m_topCol) * m_fontWidth;
    int y = TopMargin() + (m_row - m_topRow) * RowHeight();
    if (m_caret->Style() == csBrief && !m_overWrite)
        y += m_fontHeight - 2;
    return QPoint(x, y);
}

void TEditor::InvalidateCaret()
{
    // The caret may have moved since it was last painted, so the place where it was drawn is
    // repainted as well as the place it belongs now. Without the first, an old caret would stay on
    // the screen.
    if (!m_caretDrawn.isNull())
        viewport()->update(m_caretDrawn.adjusted(-1, -1, 1, 1));
    viewport()->update(CaretRect().adjusted(-1, -1, 1, 1));
}

// Begin and End calls nest: only the outermost pair hides and shows the caret, so a series of
// moves does not flicker. While the count is above zero ShowEditorCaret does nothing.
void TEditor::BeginCaretUpdate()
{
    if (m_caretUpdateCount++ == 0 && HandleAllocated() && hasFocus())
        HideEditorCaret();
}

void TEditor::EndCaretUpdate()
{
    if (m_caretUpdateCount > 0)
        --m_caretUpdateCount;
    if (m_caretUpdateCount == 0 && HandleAllocated() && hasFocus())
        ShowEditorCaret();
}

void TEditor::HideEditorCaret()
{
    if (HandleAllocated() && hasFocus() && m_caretShowing) {
        m_caretShowing = false;
        InvalidateCaret();
    }
}

void TEditor::ShowEditorCaret()
{
    // m_caretShowing says that a caret is wanted, while m_caretBlinkOn is the phase that the blink
    // timer flips. A caret that appears starts in the visible phase, so it can be seen right after
    // a move.
    if (m_caretUpdateCount == 0 && HandleAllocated() && hasFocus() && !m_caretShowing && !CaretOutOfView()) {
        m_caretShowing = true;
        m_caretBlinkOn = true;
        InvalidateCaret();
    }
}

bool TEditor::CaretOutOfView() const
{
    const int c = DrawnCol();
    return m_row < m_topRow || m_row > m_topRow + m_rowCount || c < m_topCol || c > m_topCol + m_colCount;
}

// Restarts the blinking and leaves the caret hidden; callers finish with ShowEditorCaret. The
// flash time is a full cycle of on and off, so the timer runs at half of it, and a value of zero
// or less means a caret that does not blink.
void TEditor::RecreateEditorCaret()
{
    if (!HandleAllocated() || !hasFocus())
        return;
    HideEditorCaret();
    const int t = QGuiApplication::styleHints()->cursorFlashTime();
    if (t > 0)
        m_blinkTimer.start(t / 2, this);
    else
        m_blinkTimer.stop();
}

// The input method is told so that its candidate window follows the caret. The caret event goes
// out even without the focus or before the first show.
void TEditor::PlaceCaret()
{
    if (HandleAllocated() && hasFocus()) {
        InvalidateCaret();
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->update(Qt::ImCursorRectangle);
    }
    DoCaretMoved();
}

// Vertically the view moves by the least that makes the caret row visible. Horizontally it jumps
// at least a quarter of the screen, so that typing at the edge does not scroll with each
// character. With 80 columns shown from column 0, a caret at column 80 gives max(1, 20) = 20 as
// the new left column.
void TEditor::ScrollToCaret()
{
    if (!HandleAllocated())
        return;
    if (m_row < m_topRow)
        SetTopRow(m_row);
    else if (m_row > m_topRow + m_rowCount - 1)
        SetTopRow(m_row - m_rowCount + 1);
    const int c = DrawnCol();
    if (c < m_topCol)
        SetTopCol(std::max(0, std::min(c, m_topCol - m_colCount / 4)));
    else if (c > m_topCol + m_colCount - 1)
        SetTopCol(std::min(std::max(c - m_colCount + 1, m_topCol + m_colCount / 4), m_hScrollMax - m_colCount / 2));
}

// The order matters: the caret is hidden first, the view is then scrolled while no caret is shown,
// and the caret appears at its final place.
void TEditor::UpdateCaret()
{
    RecreateEditorCaret();
    ScrollToCaret();
    PlaceCaret();
    ShowEditorCaret();
}

void TEditor::ScheduleParseAhead()
{
    // After a paint: when the last row's state is still unknown, or rows not shown may wait
    // for a re-wrap, walk the text while idle.
    if (m_parseTimer.isActive())
        return;
    const bool parse = ActiveFountain() && m_list->RowStatePending(m_list->Count() - 1);
    const bool settle = m_list->MayHoldUnsettledRows();
    if (!parse && !settle)
        return;
    m_parseRow = 0;
    m_settleAhead = settle;
    m_settleRow = 0;
    m_settleAgain = true;
    // A timer of length zero fires whenever the event loop has nothing else to do, so the walk
    // goes on in slices between the user's events until ParseAheadSlice stops it.
    m_parseTimer.start(0, this);
}

void TEditor::ParseAheadSlice()
{
    // Rows per step (a row already computed costs nothing): small enough that a step of long
    // wrapped rows stays within the slice's budget.
    constexpr int kStride = 128;
    // Rows a re-wrap step looks at or writes.
    constexpr int kSettleStride = 128;
    // A key pressed while a slice runs waits for it: the slice's budget is what the walk adds to
    // a caret step's time.
    constexpr qint64 kBudgetNs = 2'000'000;
    QElapsedTimer t;
    t.start();
    // The parse first (a far jump needs the states above it), then the re-wrap below the shown
    // rows, which re-parses the rows it changes from a computed row above them (rows whose
    // states above are not computed wait, and the walk parses and looks once more). The shown
    // rows (SettleShownRows) and the rows above them are left as they are: re-cutting a row
    // above would move the text of every row below it, the shown ones among them.
    const int count = ActiveFountain() ? m_list->Count() : 0;
    const qint64 parsed = m_list->ParsedRowCount();
    // A slice ends at whichever comes first: the end of the text, the number of rows really
    // parsed, or the time budget. Rows with a known state do not count as parsed, so the walk
    // passes them quickly.
    while (m_parseRow < count && m_list->ParsedRowCount() - parsed < kParseSliceRows && t.nsecsElapsed() < kBudgetNs)
        m_parseRow = m_list->ParseAheadFrom(m_parseRow, kStride);
    // The window is taken from the current top row in every slice, so it moves along when the user
    // scrolls during the walk. It reaches a limited number of screens below the view.
    const int first = m_topRow + m_rowCount + 2;
    const int last = std::min(m_list->Count() - 1, first + kSettleAheadScreens * m_rowCount);
    while (m_parseRow >= count && m_settleAhead && t.nsecsElapsed() < kBudgetNs) {
        m_settleRow = m_list->SettleAheadFrom(std::max(m_settleRow, first), last, kSettleStride);
        m_settleAhead = m_settleRow < last;
    }
    if (m_parseRow >= count && !m_settleAhead) {
        // The exchange reads the flag and clears it, so the walk is repeated once at most unless a
        // change in DoChange sets it again. If rows may then still wait for a re-wrap, the timer
        // stops all the same, and a later ScheduleParseAhead starts over.
        if (std::exchange(m_settleAgain, false) && m_list->MayHoldUnsettledRows()) {
            m_parseRow = 0;
            m_settleAhead = true;
            m_settleRow = 0;
            return;
        }
        m_parseTimer.stop();
    }
}

void TEditor::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_parseTimer.timerId()) {
        ParseAheadSlice();
        return;
    }
    if (e->timerId() == m_blinkTimer.timerId()) {
        m_caretBlinkOn = !m_caretBlinkOn;
        if (m_caretShowing)
            InvalidateCaret();
        return;
    }
    QAbstractScrollArea::timerEvent(e);
}

void TEditor::InvalidateUnderline(int row)
{
    const int y = GetUnderlineY(row);
    if (y >= 0)
        viewport()->update(QRect(LeftMargin(), y, viewport()->width(), 1));
}

void TEditor::BeginUnderlineUpdate()
{
    // The line is repainted at the caret's row before the change and, in EndUnderlineUpdate, at
    // its row after it. The first repaint removes the old line and the second draws the new one,
    // so the caret row has to be changed between the two calls.
    if (m_underlineUpdateCount++ == 0 && m_marks->Underline().Visible() && !SelectedData())
        InvalidateUnderline(m_row);
}

void TEditor::EndUnderlineUpdate()
{
    if (m_underlineUpdateCount > 0)
        --m_underlineUpdateCount;
    if (m_underlineUpdateCount == 0 && m_marks->Underline().Visible() && !SelectedData())
        InvalidateUnderline(m_row);
}

// Gives the line's y coordinate, or -1 when it lies above the text area or below the viewport.
int TEditor::GetUnderlineY(int row) const
{
    const int y = TopMargin() + RowHeight() * (row - m_topRow) + m_fontHeight;
    if (y <= TopMargin() || y > viewport()->height())
        return -1;
    return y;
}

void TEditor::InvalidateRulerMark(int col)
{
    if (!m_ruler->Visible())
        return;
    const int f = m_leftScrollWidth / m_fontWidth;
    if (col < f || col > f + m_colCount)
        return;
    viewport()->update(QRect(LeftMargin() + (col - f) * m_fontWidth, 0, m_fontWidth + 1, m_rulerHeight));
}

namespace {
// The mouse cursor of a cursor identifier of the settings (TEditorCursors).
QCursor CursorOf(int16_t id)
{
    switch (id) {
    case -1: return QCursor(Qt::BlankCursor);
    case -3: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case -6: return QCursor(Qt::SizeBDiagCursor);
    case -7: return QCursor(Qt::SizeVerCursor);
    case -8: return QCursor(Qt::SizeFDiagCursor);
    case -9: return QCursor(Qt::SizeHorCursor);
    case -10: return QCursor(Qt::UpArrowCursor);
    case -11: return QCursor(Qt::WaitCursor);
    case crDrag: return QCursor(Qt::DragMoveCursor);
    case -13: case -18: return QCursor(Qt::ForbiddenCursor);
    case -14: return QCursor(Qt::SplitHCursor);
    case -15: return QCursor(Qt::SplitVCursor);
    case -16: return QCursor(Qt::DragMoveCursor);
    case -17: case -19: return QCursor(Qt::BusyCursor);
    case -20: return QCursor(Qt::WhatsThisCursor);
    case -21: return QCursor(Qt::PointingHandCursor);
    case -22: return QCursor(Qt::SizeAllCursor);
    case crDragSelCopy: return QCursor(Qt::DragCopyCursor);
    case crRightArrow: return QCursor(Qt::PointingHandCursor); // the left margin's row pointer
    default: return QCursor(Qt::ArrowCursor);
    }
}
} // namespace

void TEditor::SetCursorState(TEditorMouseCursorState v)
{
    if (v == m_cursorState)
        return;
    // The state is recorded even when automatic cursors are off; only the cursor of the viewport
    // is left alone then.
    m_cursorState = v;
    if (!m_caret->AutoCursor)
        return;
    // The cursor of each area comes from the caret settings' cursor table.
    const TEditorCursors& c = m_caret->Cursors();
    switch (v) {
    case mcClient: viewport()->setCursor(CursorOf(c.DefaultCursor)); break;
    case mcLeftMargin: viewport()->setCursor(CursorOf(c.LeftMarginCursor)); break;
    case mcTopMargin: viewport()->setCursor(CursorOf(c.TopMarginCursor)); break;
    case mcInSel: viewport()->setCursor(CursorOf(c.InSelCursor)); break;
    case mcDragging: viewport()->setCursor(CursorOf(c.DragSelCursor)); break;
    case mcDraggingCopy: viewport()->setCursor(CursorOf(c.DragSelCopyCursor)); break;
    }
}

// ---- scrolling -----------------------------------------------------------------------------

void TEditor::SetTopRow(int value)
{
    if (!HandleAllocated())
        return;
    // The rows about to be shown are cut where a wrap from their line's start cuts them (a key
    // in a long wrapped line re-wraps only the rows near it).
    SettleShownRows(value);
    // The re-wrap above may change the number of rows, so it has to run before the new top row is
    // limited by the count. From here on caret and underline are held back until the exit action
    // releases them in reverse order.
    BeginCaretUpdate();
    BeginUnderlineUpdate();
    Bracket guard([] {}, [this] {
        EndUnderlineUpdate();
        EndCaretUpdate();
    });
    const int old = m_topRow;
    m_topRow = std::max(0, std::min(value, m_list->Count()));
    int d = old - m_topRow;
    // The distance is only used to shift pixels and is therefore cut to one row more than a
    // screen. With 40 rows shown, a jump from row 0 to row 5000 gives -41, while m_topRow takes
    // the full value.
    d = std::clamp(d, -(m_rowCount + 1), m_rowCount + 1);
    if (d * RowHeight() != 0) {
        const QRect vr = viewport()->rect();
        ScrollEditor(0, d * RowHeight(), QRect(0, TopMargin(), vr.width(), vr.height() - TopMargin()));
        m_settingScrollBars = true;
        verticalScrollBar()->setValue(m_topRow);
        m_settingScrollBars = false;
        if (QInputMethod* im = QGuiApplication::inputMethod(); im && hasFocus())
            im->update(Qt::ImCursorRectangle);
        DoTopRowChange();
    }
}

// Rows below or above a key typed into a long wrapped line can keep old cuts until they are shown.
// Callers run this whenever other rows may come into view: before scrolling, and after undo, redo,
// resizing or a font change. The range includes the partly visible row at the bottom and one more.
void TEditor::SettleShownRows(int top)
{
    // The text stays, so the editor is not modified by it and its owner is not told of a
    // change (DoChange).
    if (HandleAllocated() && m_list->WordWrap())
        m_list->SettleWrap(top, top + m_rowCount + 1);
}

void TEditor::SetTopCol(int value)
{
    if (!HandleAllocated())
        return;
    BeginCaretUpdate();
    Bracket guard([] {}, [this] { EndCaretUpdate(); });
    const int old = m_topCol;
    m_topCol = std::max(0, std::min(value, m_hScrollMax - m_colCount / 2));
    const int dx = (old - m_topCol) * m_fontWidth;
    if (dx != 0) {
        const QRect vr = viewport()->rect();
        // The area starts at the very top, not at the top margin, so the ruler moves sideways
        // together with the text. The bars left of the margin stay in place.
        ScrollEditor(dx, 0, QRect(LeftMargin(), 0, vr.width() - LeftMargin(), vr.height()));
        m_settingScrollBars = true;
        horizontalScrollBar()->setValue(m_topCol);
        m_settingScrollBars = false;
        DoTopColChange();
    }
}

// Moves the picture by the given pixels and adjusts the pixel offset. From column 10 to 12 with
// cells of 8, dx is -16 and the offset grows from 80 to 96. The underline is bracketed because a
// copied line would otherwise remain where the scroll carried it. A shift as large as the area
// leaves nothing to reuse, so the whole area is repainted.
void TEditor::ScrollEditor(int dx, int dy, const QRect& scrollRect)
{
    BeginUnderlineUpdate();
    m_leftScrollWidth -= dx;
    if (std::abs(dx) >= scrollRect.width() || std::abs(dy) >= scrollRect.height())
        viewport()->update(scrollRect);
    else
        viewport()->scroll(dx, dy, scrollRect);
    EndUnderlineUpdate();
}

// The distances passed by Qt are not used, because the bar values count rows and columns. They are
// compared with the current position instead, and the difference goes through SetTopRow and
// SetTopCol.
void TEditor::scrollContentsBy(int, int)
{
    if (m_settingScrollBars)
        return;
    const int dv = std::clamp(verticalScrollBar()->value() - m_topRow, -m_topRow, m_vScrollMax - m_topRow);
    if (dv != 0) {
        BeginCaretUpdate();
        SetTopRow(m_topRow + dv);
        // With LockScroll the caret goes along with the view and keeps its row on the screen.
        if (m_caret->LockScroll)
            SetRow(m_row + dv);
        EndCaretUpdate();
    }
    const int dh = horizontalScrollBar()->value() - m_topCol;
    if (dh != 0)
        SetTopCol(m_topCol + dh);
    // The setters may have stopped short of the value the user dragged to, so the bars are set to
    // the position that was really taken.
    SyncScrollBars();
}

// ---- positions -----------------------------------------------------------------------------

QString TEditor::GetColumnMap(QStringView text) const
{
    const TColumnMapSettings s = m_list->ColumnSettings();
    if (text.size() < kMapMemoUnits)
        return qv::GetColumnMap(text, s);
    const TColumnMapSettings& m = m_mapMemo.settings;
    // Keeps the map of the last long text, since several methods ask for the same row in turn. The
    // text itself is compared, so a changed row needs no explicit reset. A further setting that
    // influences the map has to be added to this comparison, or an outdated map would be returned.
    const bool same = QStringView(m_mapMemo.text) == text && m.TabSpaceCount == s.TabSpaceCount
                      && m.AmbiguousWide == s.AmbiguousWide && m.WordWrap == s.WordWrap && m.WrapByte == s.WrapByte
                      && m.Delimiters == s.Delimiters;
    if (!same) {
        m_mapMemo.text = text.toString();
        m_mapMemo.settings = s;
        m_mapMemo.map = qv::GetColumnMap(text, s);
    }
    return m_mapMemo.map;
}

QString TEditor::ExpandTab(QStringView s) const
{
    return qv::ExpandTab(s, m_list->ColumnSettings());
}

int TEditor::ExpandTabLength(QStringView s) const
{
    return qv::ExpandTabLength(s, m_list->ColumnSettings());
}

namespace {
// The units a column map holds: a tab's fill and a double-width character's second half are
// no unit of their own.
int MapUnits(QStringView map)
{
    int units = int(map.size());
    for (QChar c : map)
        if (c == u'3' || c == u'5')
            --units;
    return units;
}
} // namespace

// The column behind the last character of a row. The map stops at the drawn limit, and from there
// each remaining unit counts as one column. If a map cut at 1000 columns holds 990 units of a row
// with 1500, the row ends at 1000 + 510 = 1510.
int TEditor::RowEndCol(int row, QStringView map) const
{
    const int w = int(map.size());
    if (w < kMaxCol || m_list->WordWrap() || row < 0 || row >= m_list->Count())
        return w;
    const int units = m_list->RowLength(row), held = MapUnits(map);
    return units > held ? w + (units - held) : w;
}

// Reads only the two units around the index, so the test stays cheap in a very long row.
bool TEditor::SplitsPairAt(int row, int index) const
{
    if (index <= 0)
        return false;
    QString pair;
    m_list->AppendRowPart(row, index - 1, 2, pair);
    return SplitsPair(pair, 1);
}

// Turns an index into the text of a row into a column; ColUnit goes the other way. The index is
// first limited to the row's length, so one behind the end gives the end column, and a row outside
// the text gives 0.
int TEditor::UnitCol(int row, int index) const
{
    if (row < 0 || row >= m_list->Count())
        return 0;
    // The row's head and, past it, the two units around Index: a long row is not read whole.
    const QStringView head = RowHeadView(row);
    const int units = m_list->RowLength(row);
    index = std::clamp(index, 0, units);
    // An index inside a surrogate pair stands for the pair's start.
    if (index < head.size()) {
        if (SplitsPair(head, index))
            --index;
    } else if (index < units && SplitsPairAt(row, index)) {
        --index;
    }
    const QString map = GetColumnMap(head);
    const int end = RowEndCol(row, map);
    // Past the map a column stands for a unit. With 990 units in a map of 1000 columns, index 1200
    // becomes 1000 + 1200 - 990 = 1210.
    if (end > map.size()) {
        const int held = MapUnits(map);
        if (index > held)
            return int(map.size()) + index - held;
    }
    // Here the index lies in the head (a row longer than its head goes on past the map).
    return std::min(ExpandTabLength(head.left(index)), end);
}

int TEditor::ColUnit(int row, int col) const
{
    if (row < 0 || row >= m_list->Count())
        return 0;
    const QStringView head = RowHeadView(row);
    const QString map = GetColumnMap(head);
    if (col > map.size() && RowEndCol(row, map) > map.size())
        return std::min(RowUnits(row), MapUnits(map) + col - int(map.size()));
    // Finds the first unit that starts at the column or after it. If three units start at the
    // columns 0, 1 and 3 because the second is double-width, column 2 gives unit 2, the one behind
    // the wide character.
    const std::vector<int> cols = CharStartCols(head.toString());
    int p = 0;
    while (p < head.size() && cols[size_t(p)] < col)
        ++p;
    return p;
}

// Behind the drawn limit the caret keeps its real column in m_col but is shown at the end of the
// drawn part. Scrolling and caret painting use this value, editing does not.
int TEditor::DrawnCol() const
{
    if (m_col <= kMaxCol || m_row >= m_list->Count())
        return m_col;
    const QString map = GetColumnMap(RowHeadView(m_row));
    return RowEndCol(m_row, map) > map.size() ? std::min(m_col, int(map.size())) : m_col;
}

bool TEditor::CaretOnHideMark() const
{
    if (m_col < kMaxCol || m_row >= m_list->Count())
        return false;
    const QString map = GetColumnMap(RowHeadView(m_row));
    return m_col >= map.size() && RowEndCol(m_row, map) > map.size();
}

int TEditor::GetRowWidth(int row) const
{
    if (row < 0 || row >= m_list->Count())
        return 0;
    // The column walk stops at the drawn limit (or the wrap width), within the row's head.
    return ExpandTabLength(RowHeadView(row));
}

QString TEditor::GetExpandedRow(int row) const
{
    if (row < 0 || row >= m_list->Count())
        return QString();
    return ExpandTab(RowHeadView(row));
}

QString TEditor::GetRowString(int row) const
{
    if (row < 0 || row >= m_list->Count())
        return QString();
    return m_list->Get(row);
}

// The view owns no text, so it has to be used before the store changes. A row outside the text
// gives an empty view, and so the caret's place behind the last row has an empty column map
// without a special case.
QStringView TEditor::RowHeadView(int row) const
{
    if (row < 0 || row >= m_list->Count())
        return QStringView();
    return m_list->RowHead(row, RowHeadUnits);
}

QString TEditor::GetRowHead(int row) const { return RowHeadView(row).toString(); }

int TEditor::RowUnits(int row) const
{
    return row < 0 || row >= m_list->Count() ? 0 : m_list->RowLength(row);
}

TRowAttribute TEditor::GetRowAttribute(int row) const
{
    if (row < 0 || row >= m_list->Count())
        return raEof;
    return m_list->GetRows(row);
}

void TEditor::RememberCol(bool vertical, int col)
{
    // Only the first shortened step of a vertical series stores the column. Later steps must not
    // overwrite it, or the wanted column would shrink to that of the shortest row passed.
    if (vertical && !m_colKeeping) {
        m_colBuf = col;
        m_colKeeping = true;
    }
}

// Moves m_col to a column where the caret may stand in its row; direction says to which side it
// leaves a forbidden cell. The steps build on each other: the wanted column is restored, limited
// to the row, moved off half characters and tab fill, and finally adapted to a wrapped row.
void TEditor::AdjustCaretCol(bool vertical, int direction)
{
    const QString map = GetColumnMap(RowHeadView(m_row));
    const int w = int(map.size());
    // A row that goes on past the drawn limit ends there only on the screen.
    const int end = RowEndCol(m_row, map);
    auto code = [&](int c) { return c >= 0 && c < w ? map[c].unicode() : u'\0'; };
    // A horizontal move forgets the wanted column, a vertical one returns to it. With FreeCaret
    // and FreeRow off and KeepCaret on, going down from column 20 over a row of 5 columns to one
    // of 30 gives 5 and then 20 again.
    if (!vertical)
        m_colKeeping = false;
    else if (m_colKeeping)
        m_col = m_colBuf;
    m_col = std::min(m_col, end > w ? end : kMaxCol + 1);
    if (!m_caret->FreeCaret && m_col > end) {
        if (m_caret->KeepCaret)
            RememberCol(vertical, m_leftButtonDown ? end : m_col);
        if (!(m_caret->FreeRow && vertical && !m_leftButtonDown))
            m_col = end;
    }
    // A double-width character in columns 4 and 5 is passed whole: moving right from 4 lands on 5
    // and goes on to 6, and moving left from 6 lands on 5 and goes on to 4.
    if (IsSecondCell(code(m_col))) {
        RememberCol(vertical, m_col);
        m_col += direction;
    }
    // Past the drawn limit a column is a unit: the caret passes a surrogate pair whole there too.
    if (end > w && m_col > w && m_col < end && SplitsPairAt(m_row, MapUnits(map) + m_col - w)) {
        RememberCol(vertical, m_col);
        m_col += direction;
    }
    if (!m_caret->InTab && code(m_col) == u'3') {
        RememberCol(vertical, m_col);
        // The lookup gives 0 outside the map, so the loop ends at the latest at either end of the
        // row.
        while (code(m_col) == u'3')
            m_col += direction;
    }
    if (m_list->WordWrap() && m_col >= w) {
        RememberCol(vertical, m_col);
        const int wrapByte = m_list->WrapOption().WrapByte();
        // The end of a wrapped row is the same text position as the start of the next one, so the
        // caret stops on the last character instead. In a row 80 columns wide column 80 becomes
        // 79, or 78 if a double-width character ends there. A row that ends in a break keeps the
        // column behind its last character.
        if (GetRowAttribute(m_row) == raWrapped && m_row < m_list->Count())
            m_col = std::max(0, w - 1);
        else if (m_col >= wrapByte)
            m_col = std::max(w, wrapByte - 1);
        if (IsSecondCell(code(m_col)))
            --m_col;
        if (!m_caret->InTab)
            while (code(m_col) == u'3')
                --m_col;
    }
    m_col = std::max(0, m_col);
    // One column past the limit is only left standing where a double-width character starts
    // exactly at the limit.
    if (end <= w && m_col > kMaxCol && code(kMaxCol) != u'4')
        m_col = kMaxCol;
    if (!m_caretNoMove)
        UpdateCaret();
}

void TEditor::SetRow(int value)
{
    const int n = m_list->Count();
    // Behind the last row the method goes on even for an unchanged value, because that row's place
    // depends on the text, which may have changed since.
    if (value == m_row && m_row != n)
        return;
    BeginUnderlineUpdate();
    Bracket guard([] {}, [this] { EndUnderlineUpdate(); });
    const int oldCol = m_col;
    m_row = std::max(0, std::min(value, n));
    // There is a place behind the last row only if that row ends in a break or the store is empty;
    // otherwise the caret stays on the last row.
    if (m_row == n && n > 0 && m_list->GetRows(n - 1) == raEof)
        m_row = n - 1;
    AdjustCaretCol(true, -1);
    if (m_ruler->Visible() && m_col != oldCol) {
        InvalidateRulerMark(oldCol);
        InvalidateRulerMark(m_col);
    }
}

void TEditor::SetCol(int value)
{
    const int old = m_col;
    InvalidateRulerMark(old);
    m_col = std::max(value, 0);
    AdjustCaretCol(false, m_col > old ? 1 : -1);
    InvalidateRulerMark(m_col);
}

void TEditor::MoveCaretWithText(int row, int col)
{
    // Moves the caret without scrolling the view to it. The earlier flag is put back rather than
    // cleared, so a call made inside a larger silent move also skips PlaceCaret.
    const bool noMove = std::exchange(m_caretNoMove, true);
    SetRow(row);
    SetCol(col);
    m_caretNoMove = noMove;
    if (!noMove)
        PlaceCaret();
}

void TEditor::SetRowCol(int row, int col)
{
    if (row == m_row && col == m_col)
        return;
    // Row and column are set silently, so the view scrolls once to the final position and not
    // first to the new row with the old column.
    m_caretNoMove = true;
    Bracket guard([] {}, [this] {
        m_caretNoMove = false;
        UpdateCaret();
    });
    SetRow(row);
    const QString map = GetColumnMap(RowHeadView(m_row));
    auto code = [&](int c) { return c >= 0 && c < map.size() ? map[c].unicode() : u'\0'; };
    // The column is moved to the start of its character here, because SetCol would step over the
    // character to the right whenever the new column is greater than the old one. The map is that
    // of m_row, since SetRow may have limited the requested row.
    if (IsSecondCell(code(col)))
        --col;
    if (!m_caret->InTab)
        while (code(col) == u'3')
            --col;
    SetCol(col);
}

// With split the nearest column boundary is found, which is where a caret belongs; without it, the
// cell below the point, as needed for hit tests. At a margin of 20 and cells of 8, x = 25 gives
// (25 + 4 - 1 - 20) / 8 = 1 with split and 5 / 8 = 0 without.
void TEditor::PosToRowCol(int x, int y, bool split, int& col, int& row) const
{
    const int lm = LeftMargin();
    // Points left of the margin have to name columns before the first visible one, so that
    // dragging there scrolls to the left. With cells of 8 one pixel outside gives m_topCol - 1,
    // and floorDiv rounds down where the language would round toward zero.
    if (x < lm)
        x = x + 1 - m_fontWidth;
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    if (split)
        col = std::max(0, floorDiv(x + m_fontWidth / 2 - 1 - lm, m_fontWidth) + m_topCol);
    else
        col = std::max(0, floorDiv(x - lm, m_fontWidth) + m_topCol);
    // A point names a drawn column: nothing is drawn past the limit for it to name.
    col = std::min(col, kMaxCol);
    // The division rounds toward zero, so a point less than a row above the text still gives the
    // top row. The mouse handlers therefore subtract a row themselves when the pointer is above
    // the top margin.
    row = (y - TopMargin()) / RowHeight() + m_topRow;
}

// Counts the units from the start of startRow to a position, with two for a line break and none
// for a wrap. For a row "ab" with a break and then "cd", row 1 and column 1 give 2 + 2 + 1 = 5.
// Cells that are no unit of their own are taken off the column.
int TEditor::RowColToOffset(int startRow, int row, int col) const
{
    if (row < startRow)
        return 0;
    const int n = m_list->Count();
    int off = 0;
    for (int r = startRow; r < row && r < n; ++r) {
        off += m_list->RowLength(r);
        const TRowAttribute a = m_list->GetRows(r);
        if (a == raCrlf)
            off += 2;
        else if (a == raEof)
            off += 1;
    }
    const QString map = GetColumnMap(RowHeadView(row));
    return off + col - ColumnMapExtra(map, col);
}

void TEditor::SetCaretByOffset(int startRow, int offset)
{
    const int n = m_list->Count();
    if (n == 0) {
        SetRowCol(0, 0);
        return;
    }
    int r = std::max(0, startRow);
    int v = std::max(0, offset);
    for (; r < n; ++r) {
        const int len = m_list->RowLength(r);
        const TRowAttribute a = m_list->GetRows(r);
        const int contrib = len + (a == raCrlf ? 2 : a == raEof ? 1 : 0);
        // Offset 5 in the rows "ab" with a break and "cd" leaves 1 after the first row and ends at
        // unit 1 of the second. An offset inside a break goes to the row's end, as UnitCol limits
        // the index. An offset behind the end stays on the last row, or goes to the place after it
        // if that row ends in a break.
        if (v < contrib || (r == n - 1 && a != raCrlf))
            break;
        v -= contrib;
    }
    if (r >= n) {
        SetRowCol(n, 0);
        return;
    }
    SetRowCol(r, UnitCol(r, v));
}

int TEditor::SelStart() const
{
    const int n = m_list->Count();
    if (n == 0)
        return 0;
    int row, ci;
    if (SelectedData()) {
        row = m_selStr.Sr;
        ci = m_selStr.Sc;
    } else {
        row = m_row;
        const QString map = GetColumnMap(RowHeadView(row));
        ci = std::min(RowUnits(row), m_col - ColumnMapExtra(map, m_col));
    }
    int off = 0;
    // Walks all rows above, so the cost grows with the position in the text. A break counts as two
    // units and a wrap as none, as in GetTextLen.
    for (int r = 0; r < row && r < n; ++r)
        off += m_list->RowLength(r) + (m_list->GetRows(r) == raCrlf ? 2 : 0);
    return off + ci;
}

void TEditor::SetSelStart(int value)
{
    CleanSelection();
    if (m_list->Count() == 0)
        return;
    if (value <= 0) {
        SetRowCol(0, 0);
        return;
    }
    SetCaretByOffset(0, value);
}

int TEditor::SelLength() const
{
    if (!Selected())
        return 0;
    const TSelectedPosition& s = m_selStr;
    auto len = [&](int r) { return RowUnits(r); };
    auto brk = [&](int r) { return GetRowAttribute(r) == raCrlf && r < m_list->Count() ? 2 : 0; };
    if (m_selectionMode == smBox) {
        int total = 0;
        for (int r = s.Sr; r <= s.Er; ++r) {
            // Each row of a box adds two units for the break that SelText puts behind it, also for
            // rows too short to reach the box.
            const int a = ColumnToStartChar(r, m_selDraw.Sc), b = ColumnToStartChar(r, m_selDraw.Ec);
            total += std::max(0, b - a) + 2;
        }
        return total;
    }
    // The end index in m_selStr is that of the last selected unit, hence the added 1: units 2 to 4
    // are 4 + 1 - 2 = 3. It is limited by the row's current length.
    if (s.Sr == s.Er)
        return std::max(0, std::min(s.Ec + 1, len(s.Sr)) - s.Sc);
    int total = std::max(0, len(s.Sr) - s.Sc) + brk(s.Sr);
    for (int r = s.Sr + 1; r < s.Er; ++r)
        total += len(r) + brk(r);
    total += std::min(s.Ec + 1, len(s.Er));
    return total;
}

void TEditor::SetSelLength(int value)
{
    if (m_list->Count() == 0)
        return;
    if (m_selectionMode == smBox)
        m_selectionMode = smLine;
    // A length of zero or less removes the selection and puts the caret at its start; without a
    // selection nothing happens.
    if (value <= 0) {
        if (SelectedData()) {
            const TSelectedPosition s = m_selDraw;
            CleanSelection();
            SetRowCol(s.Sr, s.Sc);
        }
        return;
    }
    m_caretNoMove = true;
    // The loop below writes m_row and m_col directly. The exit action then scrolls to them and
    // derives the selection from the anchor and the caret, in this order and on each return path.
    Bracket guard([] {}, [this] {
        m_caretNoMove = false;
        UpdateCaret();
        UpdateSelection();
    });
    if (SelectedData()) {
        const TSelectedPosition s = m_selDraw;
        CleanSelection();
        SetRowCol(s.Sr, s.Sc);
    }
    // StartSelection picks the mode from the Alt key, which must not influence a selection made by
    // length.
    const TEditorSelectionMode keep = m_selectionMode;
    StartSelection();
    m_selectionMode = keep;
    const int n = m_list->Count();
    const QString map = GetColumnMap(RowHeadView(m_row));
    int a = std::min(RowUnits(m_row), m_col - ColumnMapExtra(map, m_col));
    int r = m_row;
    int v = value;
    for (; r < n; ++r) {
        const int len = m_list->RowLength(r);
        const TRowAttribute at = m_list->GetRows(r);
        // What is left of the row behind the caret, with its break. In "ab" with a break and "cd",
        // from unit 1 a length of 4 uses up 4 - 1 = 3 in the first row and ends at unit 1 of the
        // second. Only the first row has a starting offset, so it is cleared afterwards.
        const int left = len + (at == raCrlf ? 2 : at == raEof ? 1 : 0) - a;
        if (v < left || (r == n - 1 && at != raCrlf)) {
            m_row = r;
            m_col = UnitCol(r, a + v);
            return;
        }
        v -= left;
        a = 0;
    }
    m_row = n;
    m_col = 0;
}

QString TEditor::SelText() const
{
    if (!Selected())
        return QString();
    const TSelectedPosition& s = m_selStr;
    if (m_selectionMode == smBox) {
        QString out;
        // A character belongs to the box when its first column lies inside it: a double-width
        // character across the left edge stays out, one across the right edge is taken in.
        for (int r = s.Sr; r <= s.Er; ++r) {
            const int a = ColumnToStartChar(r, m_selDraw.Sc), b = ColumnToStartChar(r, m_selDraw.Ec);
            out += GetRowString(r).mid(a, std::max(0, b - a)) + QStringLiteral("\r\n");
        }
        return out;
    }
    if (s.Sr == s.Er)
        return GetRowString(s.Sr).mid(s.Sc, std::max(0, s.Ec - s.Sc + 1));
    QString out;
    for (int r = s.Sr; r < s.Er; ++r) {
        // Only real line breaks go into the text. A wrapped row is joined directly to the next, so
        // the copied text does not depend on the wrap width.
        out += r == s.Sr ? GetRowString(r).mid(s.Sc) : GetRowString(r);
        if (GetRowAttribute(r) == raCrlf)
            out += QStringLiteral("\r\n");
    }
    out += GetRowString(s.Er).left(std::max(0, s.Ec + 1));
    return out;
}

// ---- position queries ----------------------------------------------------------------------

int TEditor::ColToChar(int row, int col) const
{
    if (row < 0 || row > m_list->Count() || col < 0)
        return -1;
    const QStringView text = RowHeadView(row);
    const QString map = GetColumnMap(text);
    auto code = [&](int c) { return c >= 0 && c < map.size() ? map[c].unicode() : u'\0'; };
    int c = col;
    if (IsSecondCell(code(c)))
        --c;
    while (code(c) == u'3')
        --c;
    // The column was moved to the first cell of its character, and the cells up to and including
    // it are used to find its unit. The loop below adds the lengths of the wrapped rows before, so
    // the result counts from the start of the line and not of the row.
    int idx = std::min(int(text.size()), c - ColumnMapExtra(map, c + 1));
    for (int r = row - 1; r >= 0 && m_list->GetRows(r) == raWrapped; --r)
        idx += m_list->RowLength(r);
    return idx;
}

int TEditor::RowToLines(int index) const
{
    if (!m_list->WordWrap())
        return index;
    if (index <= 0)
        return 0;
    if (index >= m_list->Count()) {
        const int n = m_list->Count();
        // Behind the last row there is another line only if that row ends in a break; otherwise
        // the last line is given.
        return n == 0 ? 0 : m_list->RowToLine(n - 1) + (m_list->GetRows(n - 1) == raCrlf ? 1 : 0);
    }
    return m_list->RowToLine(index);
}

int TEditor::GetTextLen() const
{
    int total = 0;
    const int n = m_list->Count();
    for (int r = 0; r < n; ++r)
        total += m_list->RowLength(r) + (m_list->GetRows(r) == raCrlf ? 2 : 0);
    return total;
}

int TEditor::GetLineNumberCount() const
{
    const int n = m_list->Count();
    if (n == 0)
        return 1;
    return n + (m_list->GetRows(n - 1) != raEof ? 1 : 0);
}

bool TEditor::PosToStrInfo(QPoint pos, TEditorStrInfo& info) const
{
    info = TEditorStrInfo();
    const int n = m_list->Count();
    if (n == 0 || m_fontWidth == 0 || pos.x() < LeftMargin() || pos.y() < TopMargin())
        return false;
    int r, c;
    PosToRowCol(pos.x(), pos.y(), true, c, r);
    if (r < 0 || r > n)
        return false;
    info.Line = r;
    const QString text = GetRowString(r);
    const QString map = r < n ? GetColumnMap(text) : QString();
    // Nothing is drawn behind the end of a row, so a point there names no character. The row has
    // already been stored in the result at this point.
    if (c >= map.size())
        return false;
    auto code = [&](int k) { return k >= 0 && k < map.size() ? map[k].unicode() : u'\0'; };
    if (IsSecondCell(code(c)))
        --c;
    while (code(c) == u'3')
        --c;
    info.CharIndex = std::min(int(text.size()), c - ColumnMapExtra(map, c + 1));
    return true;
}

void TEditor::SelectTokenAtPos(QPoint pos, const TFountain* fountain, bool bracket)
{
    TEditorStrInfo info;
    if (!PosToStrInfo(pos, info))
        return;
    int f = info.Line;
    // A token may run across a wrap, so the search goes back to the first row of the line and
    // parses the whole line. The index is raised by the lengths of the rows passed.
    while (f > 0 && m_list->GetRows(f - 1) == raWrapped)
        --f;
    TRowAttributeData state;
    if (fountain) {
        // The state at the start of the row depends on the rows above, so it must be computed
        // before it is read.
        m_list->EnsureRowState(f);
        state = m_list->GetRowData(f);
        if (!bracket)
            state.BracketIndex = -2;
    } else {
        state.BracketIndex = -2;
    }
    int index = info.CharIndex;
    for (int r = f; r < info.Line; ++r)
        index += m_list->RowLength(r);
    const QString line = m_list->LineText(m_list->RowToLine(f));
    std::unique_ptr<TFountainParser> parser = fountain ? ActiveFountain()->CreateParser()
                                                       : std::make_unique<TTokenParser>(nullptr);
    parser->NewData(line, state);
    while (parser->NextToken() != tok::toEof) {
        const int s = parser->SourcePos(), e = s + parser->TokenLength();
        // The end counts as part of the token, so a click right behind a word still selects it.
        // Where tokens from 0 to 3 and from 3 to 5 meet, index 3 selects the first.
        if (s <= index && e >= index && e > s) {
            CleanSelection();
            BeginCaretUpdate();
            SetCaretByOffset(f, s);
            SetSelLength(e - s);
            EndCaretUpdate();
            return;
        }
        if (s > index)
            break;
    }
}

TRowMarks TEditor::GetListRowMarks(int index) const
{
    if (index < 0 || index >= m_list->Count())
        return 0;
    return m_list->GetRowMarks(index);
}

void TEditor::SetListRowMarks(int index, TRowMarks value)
{
    if (index < 0 || index >= m_list->Count())
        return;
    const TRowMarks old = m_list->GetRowMarks(index);
    if (old == value)
        return;
    m_list->IncludeRowMarks(TRowMarks(value & ~old));
    m_list->SetRowMarks(index, value);
    // A mark that no row carries any more leaves the store's set of marks in use.
    const TRowMarks cleared = TRowMarks(old & ~value);
    if (cleared) {
        TRowMarks still = 0;
        // The search stops as soon as each removed mark was found in some row. It runs through the
        // whole text only when a mark was in fact the last of its kind.
        for (int r = 0, n = m_list->Count(); r < n && (still & cleared) != cleared; ++r)
            still |= m_list->GetRowMarks(r) & cleared;
        m_list->ExcludeRowMarks(TRowMarks(cleared & ~still));
    }
    InvalidateRow(index);
    if (m_imagebar->Visible() && index >= m_topRow && index <= m_topRow + m_rowCount)
        viewport()->update(QRect(0, TopMargin() + (index - m_topRow) * RowHeight(), m_imagebarWidth, RowHeight()));
}

// ---- selection -----------------------------------------------------------------------------

void TEditor::SetSelectionMode(TEditorSelectionMode v)
{
    if (m_selDragState != sdNone || m_selectionMode == v)
        return;
    m_selectionMode = v;
    if (SelectedData()) {
        UpdateSelection();
        viewport()->update();
    }
    DoSelectionModeChange();
}

// Sets the anchor at the caret and records the caret position for StartOrKeepSelection. Nothing is
// selected yet: the state only says that there is an anchor, and UpdateSelection makes a range of
// it once the caret has moved.
void TEditor::StartSelection()
{
    CleanSelection();
    m_selStartRow = m_row;
    m_selStartCol = m_col;
    const QString map = GetColumnMap(RowHeadView(m_row));
    m_selStartSi = m_col - ColumnMapExtra(map, m_col);
    // Alt held swaps the default mode; a box started with Alt may reach past the row ends.
    if (!KeyDownAltKey) {
        m_selectionMode = DefaultSelectMode;
    } else if (DefaultSelectMode == smLine) {
        m_selectionMode = smBox;
        m_caret->FreeCaret = true;
    } else {
        m_selectionMode = smLine;
        m_caret->FreeCaret = DefaultCaretFreeCaret;
    }
    m_selectionState = sstInit;
    m_selCaret = {m_row, m_col};
}

void TEditor::StartOrKeepSelection()
{
    // An anchored selection with nothing in it yet (a box as yet without width) goes on from
    // its anchor while the caret stands where the selection left it and the text is as it was.
    if (SelectedData() || (m_selectionState == sstInit && m_selCaret == QPoint(m_row, m_col)))
        return;
    StartSelection();
}

void TEditor::InvalidateSelectionRows(const TSelectedPosition& a, const TSelectedPosition& b)
{
    InvalidateRows(std::min(a.Sr, b.Sr), std::max(a.Er, b.Er));
}

// Derives the selection from the anchor and the caret, so it is called after the caret has moved.
// It is kept twice: m_selDraw in columns for drawing and m_selStr in text units for reading the
// text. Without an anchor it does nothing.
void TEditor::UpdateSelection()
{
    if (m_selectionState == sstNone)
        return;
    const TSelectedPosition old = m_selDraw;
    const bool wasSelected = SelectedDraw();
    TSelectedPosition d;
    if (m_selectionMode == smBox) {
        d.Sr = std::min(m_selStartRow, m_row);
        d.Er = std::max(m_selStartRow, m_row);
        d.Sc = std::min(m_selStartCol, m_col);
        d.Ec = std::max(m_selStartCol, m_col);
    } else if (std::pair(m_selStartRow, m_selStartCol) <= std::pair(m_row, m_col)) {
        d = {m_selStartRow, m_row, m_selStartCol, m_col};
    } else {
        d = {m_row, m_selStartRow, m_col, m_selStartCol};
    }
    m_selDraw = d;
    // A box without width is empty however many rows it spans.
    const bool empty = m_selectionMode == smBox ? d.Sc == d.Ec : (d.Sr == d.Er && d.Sc == d.Ec);
    auto charAt = [&](int r, int c) {
        const QString t = GetRowString(r);
        const QString map = GetColumnMap(t);
        return std::min(int(t.size()), c - ColumnMapExtra(map, c));
    };
    m_selStr.Sr = d.Sr;
    m_selStr.Er = d.Er;
    m_selStr.Sc = charAt(d.Sr, d.Sc);
    // The caret stands behind the last selected character, so 1 is subtracted to name that
    // character. In a plain row, columns 2 to 5 give the units 2 to 4; an end at column 0 gives
    // -1, which stands for nothing from that row.
    m_selStr.Ec = charAt(d.Er, d.Ec) - 1;
    if (empty) {
        m_selectionState = sstInit;
    } else {
        m_selectionState = m_hitSelecting ? sstHitSelected : sstSelected;
    }
    m_selCaret = {m_row, m_col};
    if (wasSelected)
        InvalidateSelectionRows(old, d);
    else
        InvalidateRows(d.Sr, d.Er);
    // The event goes out only when the selection begins, ends or changes its range, not for each
    // mouse move within the same column.
    if (wasSelected != SelectedDraw() || (SelectedData() && !(old == d)))
        DoSelectionChange(SelectedData());
}

void TEditor::StartRowSelection(int row)
{
    CleanSelection();
    const int n = m_list->Count();
    row = std::max(0, std::min(row, std::max(0, n - 1)));
    // CleanSelection, which StartSelection calls, keeps this flag only while the left button is
    // down. The mouse handler therefore sets its button flag before it comes here.
    m_rowSelecting = true;
    m_selRow = {row, row, 0, 0};
    BeginCaretUpdate();
    SetRowCol(row, 0);
    StartSelection();
    UpdateRowSelection(row);
    EndCaretUpdate();
}

void TEditor::UpdateRowSelection(int row)
{
    const int n = m_list->Count();
    row = std::max(0, std::min(row, n));
    const int anchor = m_selRow.Sr;
    auto endOf = [&](int r, int& er, int& ec) {
        // A full row ends at column 0 of the next, which takes its break into the selection. The
        // last row has no next one unless it ends in a break, so it ends at its own width.
        if (r + 1 < n || (r + 1 == n && GetRowAttribute(r) == raCrlf)) {
            er = r + 1;
            ec = 0;
        } else {
            er = r;
            ec = GetRowWidth(r);
        }
    };
    BeginCaretUpdate();
    // The anchor row stays selected in both directions. With anchor row 3, row 5 selects from (3,
    // 0) to (6, 0); row 1 puts the anchor at (4, 0) and the caret at (1, 0).
    if (row >= anchor) {
        m_selStartRow = anchor;
        m_selStartCol = 0;
        int er, ec;
        endOf(row, er, ec);
        SetRowCol(er, ec);
    } else {
        int er, ec;
        endOf(anchor, er, ec);
        m_selStartRow = er;
        m_selStartCol = ec;
        SetRowCol(row, 0);
    }
    UpdateSelection();
    EndCaretUpdate();
}

void TEditor::CleanSelection()
{
    m_rowSelecting = m_rowSelecting && m_leftButtonDown;
    if (m_selectionState == sstNone)
        return;
    const bool was = SelectedData();
    const TSelectedPosition d = m_selDraw;
    // The state is cleared before the rows are invalidated and the event is sent, so a handler
    // already sees an editor without a selection.
    m_selectionState = sstNone;
    if (was) {
        m_clearingSelection = true;
        InvalidateRows(d.Sr, d.Er);
        m_clearingSelection = false;
        DoSelectionChange(false);
    }
}

bool TEditor::CanSelDrag() const
{
    return !m_readOnly && Selected() && m_selectionMode == smLine && m_caret->SelMove;
}

// Arms the drag only. DragSelMove turns it into a running drag once the pointer has moved far
// enough, and a release before that ends in CancelSelDrag.
void TEditor::BeginSelDrag() { m_selDragState = sdInit; }
void TEditor::DragSelMove()
{
    if (m_selDragState == sdInit)
        m_selDragState = sdDragging;
    SetCursorState((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) ? mcDraggingCopy : mcDragging);
}
void TEditor::EndSelDrag()
{
    if (m_selDragState != sdDragging) {
        m_selDragState = sdNone;
        return;
    }
    m_selDragState = sdNone;
    SetCursorState(mcClient);
    const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    // A drop outside the viewport or onto the selection itself changes no text. Otherwise the Ctrl
    // key at the moment of the drop, not at the start, decides between copy and move.
    if (!viewport()->rect().contains(p) || IsSelectedArea(m_row, m_col))
        CleanSelection();
    else if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        CopySelection(m_row, m_col);
    else
        MoveSelection(m_row, m_col);
}
void TEditor::CancelSelDrag()
{
    // Also the path of a plain click into the selection: the press left the selection standing in
    // case a drag followed, so it is removed on release.
    m_selDragState = sdNone;
    CleanSelection();
    SetCursorState(mcClient);
}

// ---- editing -------------------------------------------------------------------------------

void TEditor::ReplaceRowsAt(int index, int count, const QString& s, int anchorRow, int offset)
{
    // The caret is given as an offset from anchorRow because the replacement may cut the rows
    // anew, which makes rows and columns taken before it meaningless.
    BeginCaretUpdate();
    Bracket guard([] {}, [this] { EndCaretUpdate(); });
    m_list->ReplaceRows(index, count, s);
    SetCaretByOffset(anchorRow, offset);
}

void TEditor::Undo()
{
    // The selection refers to rows that the step is about to replace, so it is dropped first.
    CleanSelection();
    m_list->Undo();
    // Undo puts back rows as they were cut, maybe before a re-wrap that showing them made.
    SettleShownRows(m_topRow);
}

void TEditor::Redo()
{
    CleanSelection();
    m_list->Redo();
    SettleShownRows(m_topRow);
}

// ---- events --------------------------------------------------------------------------------

void TEditor::DoCaretMoved()
{
    if (OnCaretMoved)
        OnCaretMoved(this);
}
void TEditor::DoChangeEvent()
{
    if (OnChange)
        OnChange(this);
}
void TEditor::DoSelectionChange(bool selected)
{
    if (OnSelectionChange)
        OnSelectionChange(this, selected);
}
void TEditor::DoSelectionModeChange()
{
    if (OnSelectionModeChange)
        OnSelectionModeChange(this);
}
void TEditor::DoTopColChange()
{
    if (OnTopColChange)
        OnTopColChange(this);
}
void TEditor::DoTopRowChange()
{
    if (OnTopRowChange)
        OnTopRowChange(this);
}

void TEditor::showEvent(QShowEvent* e)
{
    QAbstractScrollArea::showEvent(e);
    // Only the first show runs the full layout. Until then sizes and settings may still change,
    // and the methods that scroll or place the caret return early.
    if (!m_handleAllocated) {
        m_handleAllocated = true;
        UpdateFontMetrics();
        UpdateScrollRange();
        UpdateRuler();
    }
}

void TEditor::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (m_handleAllocated) {
        // The layout comes first, because the rows to be settled are counted with the new height.
        RecalcLayout();
        // A taller window shows rows that were below it.
        SettleShownRows(m_topRow);
    }
}

void TEditor::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange && m_handleAllocated) {
        // Brings the view back to the left edge while the old cell width still holds, so the pixel
        // offset returns to zero before the new font changes the scale.
        if (m_topCol > 0)
            SetCol(0);
        UpdateFontMetrics();
        UpdateScrollRange();
        UpdateRuler();
        SettleShownRows(m_topRow);
        UpdateCaret();
        viewport()->update();
    } else if (e->type() == QEvent::FontChange) {
        ComputeCharWidths();
    }
}

void TEditor::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    RecreateEditorCaret();
    PlaceCaret();
    ShowEditorCaret();
}

void TEditor::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    // The focus is already gone here, and HideEditorCaret does nothing without it, so the caret is
    // switched off directly.
    if (m_caretShowing) {
        m_caretShowing = false;
        InvalidateCaret();
    }
    m_blinkTimer.stop();
}

bool TEditor::viewportEvent(QEvent* e)
{
    // While a selection drag is armed or running, or the left button is held, double clicks,
    // other buttons and the wheel are ignored.
    if (m_leftButtonDown || m_selDragState != sdNone) {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void TEditor::mousePressEvent(QMouseEvent* e)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPoint p = e->position().toPoint();
    int col, row;
    if (e->modifiers() & Qt::ShiftModifier) {
        // The anchor is set before the caret moves to the clicked place, so the selection runs
        // from the old position to the new one. An existing selection keeps its anchor and is
        // extended.
        StartOrKeepSelection();
        PosToRowCol(p.x(), p.y(), true, col, row);
        SetRowCol(row, col);
        UpdateSelection();
    } else {
        m_mouseSelStartPos = p;
        PosToRowCol(p.x(), p.y(), false, col, row);
        bool inSel = false;
        if (CanSelDrag() && p.x() > LeftMargin()) {
            const auto& d = m_selDraw;
            // The start belongs to the selection and the end does not. The cell under the pointer
            // is tested here, not the nearest boundary, which could already lie outside the
            // selection.
            inSel = std::pair(row, col) >= std::pair(d.Sr, d.Sc) && std::pair(row, col) < std::pair(d.Er, d.Ec);
        }
        if (inSel) {
            SetRowCol(row, col);
            if (m_caret->SelDragMode == dmAutomatic)
                BeginSelDrag();
        } else {
            // For placing the caret the nearest boundary is wanted, so the point is converted
            // again.
            PosToRowCol(p.x(), p.y(), true, col, row);
            if (p.x() < LeftMargin() && m_caret->RowSelect) {
                m_leftButtonDown = true;
                StartRowSelection(row);
            } else {
                BeginCaretUpdate();
                CleanSelection();
                SetRowCol(row, col);
                StartSelection();
                EndCaretUpdate();
            }
        }
    }
    m_leftButtonDown = true;
    QAbstractScrollArea::mousePressEvent(e);
}

void TEditor::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    int col, row;
    if (m_selDragState == sdInit) {
        // A drag starts only after half a cell of movement in either direction, so a slightly
        // shaky click does not move text.
        if (std::abs(p.x() - m_mouseSelStartPos.x()) >= m_fontWidth / 2
            || std::abs(p.y() - m_mouseSelStartPos.y()) >= m_fontWidth / 2)
            DragSelMove();
    } else if (m_selDragState == sdDragging) {
        PosToRowCol(p.x(), p.y(), false, col, row);
        if (p.y() < TopMargin())
            row = std::max(0, row - 1);
        SetRowCol(row, col);
    } else if (m_leftButtonDown && (e->buttons() & Qt::LeftButton)) {
        PosToRowCol(p.x(), p.y(), true, col, row);
        if (p.y() < TopMargin())
            row = std::max(0, row - 1);
        if (m_rowSelecting) {
            UpdateRowSelection(row);
        } else {
            SetRowCol(std::max(0, row), col);
            // Once something is selected, each move updates it. Before that, the same half cell
            // has to be passed, so a click selects nothing by accident.
            if (SelectedData()) {
                UpdateSelection();
            } else if (m_selectionState == sstInit
                       && (std::abs(p.x() - m_mouseSelStartPos.x()) >= m_fontWidth / 2
                           || std::abs(p.y() - m_mouseSelStartPos.y()) >= m_fontWidth / 2)) {
                UpdateSelection();
            }
        }
    } else {
        if (p.x() < LeftMargin())
            SetCursorState(mcLeftMargin);
        else if (p.y() < TopMargin())
            SetCursorState(mcTopMargin);
        else
            SetCursorState(mcClient);
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TEditor::mouseReleaseEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    m_leftButtonDown = false;
    if (m_selDragState == sdDragging)
        EndSelDrag();
    else if (m_selDragState == sdInit)
        CancelSelDrag();
    m_rowSelecting = false;
}

void TEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

void TEditor::inputMethodEvent(QInputMethodEvent* e)
{
    const QString commit = e->commitString();
    // Taken before the commit, since inserting text can move the caret to another row and the old
    // composition would then stay painted in its former one.
    const QRect oldPre = m_preedit.isEmpty() ? QRect() : RowRect(m_row);
    if (!commit.isEmpty() && !m_readOnly) {
        for (QChar c : commit)
            RecordKey(0x0286, c.unicode(), 1, Qt::NoModifier);
        PutStringToLine(commit);
    }
    m_preedit = e->preeditString();
    // The composition's caret stands at its end unless the input method sends a position.
    m_preeditCursor = int(m_preedit.size());
    m_preeditSegments.clear();
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            m_preeditCursor = a.start;
        if (a.type != QInputMethodEvent::TextFormat || a.length <= 0)
            continue;
        const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
        if (!f.isValid())
            continue;
        PreeditSegment seg;
        // The start is limited first and the length then to what remains, so a segment never
        // leaves the composition. In 5 units, a start of 3 and a length of 10 give 3 and 2.
        seg.Start = std::clamp(a.start, 0, int(m_preedit.size()));
        seg.Length = std::clamp(a.length, 0, int(m_preedit.size()) - seg.Start);
        if (f.background().style() != Qt::NoBrush)
            seg.Back = f.background().color();
        if (f.foreground().style() != Qt::NoBrush)
            seg.Text = f.foreground().color();
        switch (f.underlineStyle()) {
        case QTextCharFormat::NoUnderline: seg.Underline = f.fontUnderline() ? Qt::SolidLine : Qt::NoPen; break;
        case QTextCharFormat::DashUnderline: seg.Underline = Qt::DashLine; break;
        case QTextCharFormat::DotLine: seg.Underline = Qt::DotLine; break;
        case QTextCharFormat::DashDotLine: seg.Underline = Qt::DashDotLine; break;
        case QTextCharFormat::DashDotDotLine: seg.Underline = Qt::DashDotDotLine; break;
        case QTextCharFormat::WaveUnderline: seg.Underline = Qt::SolidLine; seg.UnderlineWidth = 2; break;
        default: seg.Underline = Qt::SolidLine; break;
        }
        if (seg.Length > 0)
            m_preeditSegments.push_back(seg);
    }
    if (!oldPre.isNull())
        viewport()->update(oldPre);
    if (!m_preedit.isEmpty())
        viewport()->update(RowRect(m_row));
    // The caret stays hidden while a composition is shown.
    if (!m_preedit.isEmpty() && m_caretShowing)
        HideEditorCaret();
    else if (m_preedit.isEmpty())
        ShowEditorCaret();
    e->accept();
}

bool TEditor::event(QEvent* e)
{
    // Ctrl+J and the like are the input method's keys during a composition (the command
    // shortcuts keep them otherwise): the key is claimed here, so it goes on to the editor
    // and the input method instead of the command.
    if (e->type() == QEvent::ShortcutOverride && !m_preedit.isEmpty()) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

QVariant TEditor::inputMethodQuery(Qt::InputMethodQuery q) const
{
    switch (q) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle: {
        const QPoint p(LeftMargin() + (DrawnCol() - m_topCol) * m_fontWidth, TopMargin() + (m_row - m_topRow) * RowHeight());
        // The position is computed in viewport coordinates, while the input method asks the widget
        // itself, so it is translated. The drawn column is used to keep the candidate window
        // beside the visible caret.
        return QRect(viewport()->mapTo(this, p), QSize(2, m_fontHeight));
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition: {
        // The position counts units within the row, to match the surrounding text below, which is
        // also taken from the caret's row alone.
        const QString map = GetColumnMap(RowHeadView(m_row));
        return std::min(RowUnits(m_row), m_col - ColumnMapExtra(map, m_col));
    }
    case Qt::ImSurroundingText:
        return GetRowHead(m_row);
    case Qt::ImCurrentSelection:
        return SelText();
    default:
        return QAbstractScrollArea::inputMethodQuery(q);
    }
}

} // namespace qv
