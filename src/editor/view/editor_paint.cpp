// Painting of the editor control: the text rows on the cell grid with token colours, search
// hits, selection and display marks; the ruler, the line-number bar and the image bar.
#include "editor/charclass.h"
#include "editor/editor_fountain.h"
#include "editor/view/editor.h"
#include "editor/view/editor_layout.h"

#include <QPaintEvent>
#include <QPainter>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>

namespace qv {

namespace {

// Red sits in the lowest byte, so 0x00FFFF is yellow and 0x0000FF is red. Callers test for clNone
// first, because here it would be taken apart like a real colour.
QColor ColorOf(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Cells of each UTF-16 unit of a painted (tab-expanded) row, as the column map counts them.
std::vector<int> CumulativeCols(QStringView s, bool ambiguousWide)
{
    // The result has one entry more than the units counted: cols[i] is the cell where unit i
    // starts and back() is the total width. "a", a wide kana and "b" give 0, 1, 3, 4. An empty
    // string gives the single entry 0, so back() is valid for it too.
    const int n = int(std::min<qsizetype>(s.size(), TEditor::kMaxCol));
    std::vector<int> cols(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        int w = 1;
        // A surrogate pair takes a cell for each unit (two in all, as in the column map).
        const bool inPair = (IsHighSurrogate(u) && i + 1 < s.size() && IsLowSurrogate(s[i + 1].unicode()))
                            || (IsLowSurrogate(u) && i > 0 && IsHighSurrogate(s[i - 1].unicode()));
        // ASCII skips the width lookup, and the units of a pair keep the width 1 set above, so a
        // pair adds up to two cells.
        if (u >= 0x80 && !inPair)
            w = CellWidthOf(u, ambiguousWide);
        cols[size_t(i) + 1] = cols[size_t(i)] + w;
    }
    return cols;
}
} // namespace

QColor TEditor::FontColor() const { return viewport()->palette().color(QPalette::Text); }
QColor TEditor::RowFontColor(int index) const
{
    const TColor own = OnGetRowColor ? OnGetRowColor(this, index) : clNone;
    return own == clNone ? FontColor() : ColorOf(own);
}
QColor TEditor::EditorColor() const { return viewport()->palette().color(QPalette::Base); }
QColor TEditor::MarkColor(const TEditorMark& m) const { return m.Color() == clNone ? FontColor() : ColorOf(m.Color()); }

QColor TEditor::SelTextColor() const
{
    // An unset text colour falls back to the editor's background, and SelBackColor falls back to
    // the font colour. With neither set, a selection therefore shows as the normal colours
    // swapped.
    TEditorColors& c = m_view->Colors();
    const TColor v = HitSelected() ? c.Hit().Color() : c.Select().Color();
    return v == clNone ? EditorColor() : ColorOf(v);
}

QColor TEditor::SelBackColor() const
{
    TEditorColors& c = m_view->Colors();
    const TColor v = HitSelected() ? c.Hit().BkColor() : c.Select().BkColor();
    return v == clNone ? FontColor() : ColorOf(v);
}

void TEditor::paintEvent(QPaintEvent* e)
{
    // The first paint sets up font metrics and scroll range before anything is drawn, since
    // PaintRect divides by the row height and places everything by the cell width.
    if (!m_handleAllocated) {
        m_handleAllocated = true;
        UpdateFontMetrics();
        UpdateScrollRange();
    }
    QPainter p(viewport());
    // The drawing methods reach the painter through this member. It points at a local object, so
    // it is cleared before returning; several methods test it for null and then draw nothing.
    m_painter = &p;
    p.setFont(font());
    PaintRect(e->rect());
    m_painter = nullptr;
    ScheduleParseAhead();
}

const QRawFont& TEditor::RawFontFor(TFontStyles style)
{
    // Bold adds 1 and italic adds 2, so bold italic is entry 3, in step with the bits tested in
    // the loop below.
    const int k = (style & fsBold ? 1 : 0) | (style & fsItalic ? 2 : 0);
    // All four faces are built together and kept. Whatever changes the font has to reset
    // m_rawFontsValid, or ASCII text goes on being drawn in the old face.
    if (!m_rawFontsValid) {
        for (int i = 0; i < 4; ++i) {
            QFont f = font();
            f.setBold(i & 1);
            f.setItalic(i & 2);
            m_rawFonts[i] = QRawFont::fromFont(f);
        }
        m_rawFontsValid = true;
    }
    return m_rawFonts[k];
}

// Draws s from pixel x, moving cx in whole cells: a stretch of ASCII goes out as one glyph run,
// other text one character at a time. Colours and style are not parameters: the caller sets
// m_drawText, m_drawStyle and, for an opaque call, m_drawBack beforehand. x may lie left of rect
// when the row is scrolled; rect only limits what becomes visible.
void TEditor::DrawTextRect(const QRect& rect, int x, bool opaque, QStringView s, int y)
{
    QPainter* p = m_painter;
    if (!p)
        return;
    if (opaque)
        p->fillRect(rect, m_drawBack);
    if (s.size() > TEditor::kMaxCol)
        s = s.left(TEditor::kMaxCol);
    p->save();
    // The clip is intersected, not replaced, so a narrower clip set by the caller stays in force.
    p->setClipRect(rect, Qt::IntersectClip);
    QFont f = font();
    f.setBold(m_drawStyle & fsBold);
    f.setItalic(m_drawStyle & fsItalic);
    f.setStrikeOut(m_drawStyle & fsStrikeOut);
    p->setFont(f);
    p->setPen(m_drawText);
    const int fw = m_fontWidth;
    const int base = y + m_ascent;
    const bool amb = IsEastAsianFont();
    const int n = int(s.size());
    int cx = x;
    int i = 0;
    const int right = rect.right();
    while (i < n && cx <= right) {
        const char16_t u = s[i].unicode();
        if (u < 0x80) {
            int j = i;
            while (j < n && s[j].unicode() < 0x80)
                ++j;
            // Skip what lies left of the clip.
            int k = i;
            // A run that ends left of the clip only moves cx; no glyphs are looked up for it.
            if (cx + (j - i) * fw < rect.left()) {
                cx += (j - i) * fw;
                i = j;
                continue;
            }
            // Whole cells left of the clip are skipped, but at least one is kept so that a glyph
            // reaching over its cell still shows. With fw 8, cx 0 and a clip starting at 100, skip
            // is 100 / 8 - 1 = 11 and drawing starts at 88.
            if (cx < rect.left() - fw) {
                const int skip = (rect.left() - cx) / fw - 1;
                k += skip;
                cx += skip * fw;
            }
            // ASCII on the grid as one glyph run: each glyph sits centred in its cell.
            const int take = std::min(j - k, (right - cx) / fw + 2);
            const QRawFont& raw = RawFontFor(m_drawStyle);
            // take ends the run just past the right edge, so a very long row costs only its
            // visible part.
            const QString run = s.mid(k, take).toString();
            QList<quint32> glyphs = raw.glyphIndexesForString(run);
            QList<QPointF> pos;
            pos.reserve(glyphs.size());
            // The run is pure ASCII, so glyphs and characters pair up one to one and g can index
            // both. That also keeps the index into m_charWidths below 128.
            for (int g = 0; g < int(glyphs.size()); ++g) {
                const char16_t c = run[g].unicode();
                const int w = c >= 32 ? m_charWidths[c] : fw;
                // With fw 10 and a glyph 6 wide, glyph 3 sits at 30 + 2 = 32. Control characters
                // count as a full cell wide and get no offset.
                pos.append(QPointF(g * fw + (fw - w) / 2, 0));
            }
            QGlyphRun gr;
            gr.setRawFont(raw);
            gr.setGlyphIndexes(glyphs);
            gr.setPositions(pos);
            p->drawGlyphRun(QPointF(cx, base), gr);
            // cx moves over the whole rest of the run, including what take left out; if anything
            // was left out, cx is now past the right edge and the loop ends.
            cx += (j - k) * fw;
            i = j;
            continue;
        }
        // One character (a surrogate pair together) with the combining marks after it.
        char32_t cp = u;
        int units = 1;
        if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(s[i + 1].unicode())) {
            // The ten low bits of each half are joined and 0x10000 is added: D842 DFB7 becomes
            // 0x10BB7 + 0x10000 = 0x20BB7.
            cp = (char32_t(u & 0x3FF) << 10 | (s[i + 1].unicode() & 0x3FF)) + 0x10000;
            units = 2;
        }
        // A pair takes its two cells whatever its width class, as the column map gives it.
        const int cells = units == 2 ? 2 : CellWidthOf(cp, amb);
        int advance = cells * fw;
        int j = i + units;
        // Combining marks are drawn in one call with their base so the font can place them. Their
        // cells are still added to the advance, because CumulativeCols counts them as well;
        // without that, the text after them would drift away from the token positions.
        while (j < n) {
            char32_t next = s[j].unicode();
            int nu = 1;
            if (IsHighSurrogate(char16_t(next)) && j + 1 < n && IsLowSurrogate(s[j + 1].unicode())) {
                next = (char32_t(next & 0x3FF) << 10 | (s[j + 1].unicode() & 0x3FF)) + 0x10000;
                nu = 2;
            }
            if (!IsCombiningChar(next))
                break;
            advance += (nu == 2 ? 2 : CellWidthOf(next, amb)) * fw;
            j += nu;
        }
        if (cx + advance > rect.left()) { // the cells [cx, cx + advance) reach into the clip
            const QString g = s.mid(i, j - i).toString();
            const bool mbcs = m_useMBCSFont && cp > 0xFF;
            if (mbcs) {
                // The second font replaces the first only for this character, so bold and italic
                // are carried over from f, and f is put back afterwards.
                QFont mf = m_mbcsFont;
                mf.setBold(f.bold());
                mf.setItalic(f.italic());
                p->setFont(mf);
            }
            // A full-width glyph fills its two cells: the character margin widens every cell, so
            // the glyph is stretched to them instead of leaving the margin twice between two
            // Japanese characters.
            const int stretch = cells == 2 && m_wideAdvance > 0 ? qRound(200 * fw / m_wideAdvance) : 100;
            // With fw 10 and m_wideAdvance 16 the stretch is 200 * 10 / 16 = 125 percent, which
            // widens the glyph to 20 pixels. A value of 100 or less leaves the glyph as it is; it
            // is never squeezed.
            if (stretch > 100) {
                QFont wide = p->font();
                wide.setStretch(stretch);
                p->setFont(wide);
                p->drawText(cx, base, g);
                p->setFont(f);
            } else {
                // The lower bound of 0 keeps a glyph wider than its two cells starting at cx
                // instead of moving it left into the character before.
                const int gx = cells == 2 ? cx + std::max(0, int(2 * fw - m_wideAdvance) / 2) : cx;
                p->drawText(gx, base, g);
            }
            if (mbcs)
                p->setFont(f);
        }
        cx += advance;
        i = j;
    }
    if (m_drawStyle & fsUnderline) {
        const int x2 = std::min(x + int(s.size()) * fw, rect.right() + 1);
        const int x1 = std::max(x, rect.left());
        if (x1 < x2) {
            QPen pen(m_drawText, 1, Qt::DotLine);
            p->setPen(pen);
            p->drawLine(x1, y + m_fontHeight - 1, x2 - 1, y + m_fontHeight - 1);
        }
    }
    p->restore();
}

// Paints what rect touches, from the back to the front: corner, ruler, blank strip, bars, rows,
// then composition, row underline and caret. The last three lie over the rows, so they have to
// come after them.
void TEditor::PaintRect(const QRect& rect)
{
    QPainter* p = m_painter;
    if (!p)
        return;
    const int lm = LeftMargin(), tm = TopMargin();
    const int width = viewport()->width(), height = viewport()->height();
    const int rh = RowHeight();
    // The row underline is left out while there is a selection or while m_underlineUpdateCount is
    // not 0. It is drawn after the rows, whose background fills would otherwise wipe it out.
    const bool underlineAfter = m_marks->Underline().Visible() && m_underlineUpdateCount == 0 && !SelectedData()
                             && GetUnderlineY(m_row) >= 0;
    if (rect.intersects(QRect(0, 0, lm, tm)))
        PaintOrigin();
    if (m_ruler->Visible() && rect.intersects(QRect(lm, 0, width - lm, m_rulerHeight)))
        PaintRuler();
    // The blank strip between the ruler (or the top edge) and the first row.
    const int gapTop = m_ruler->Visible() ? m_rulerHeight : 0;
    const QRect gap(lm, gapTop, width - lm, tm - gapTop);
    if (gap.intersects(rect))
        p->fillRect(gap.intersected(rect), EditorColor());
    // The area is widened to whole rows, because a row is always painted from its own top. With tm
    // 20, rh 18 and a rect from 50 to 79, top becomes 38 and bottom 92, which makes three rows.
    int top = std::max(tm, rect.top());
    top = tm + ((top - tm) / rh) * rh;
    int bottom = rect.bottom() + 1;
    bottom = tm + ((bottom - tm + rh - 1) / rh) * rh;
    // A rect that lies wholly above the first row ends here, before the underline and the caret,
    // and leaves m_caretDrawn as it was.
    if (bottom <= top)
        return;
    // Rows are counted from m_topRow, the row shown at tm. lastRow may lie past the end of the
    // list, so the row loop and both bars check against the row count.
    const int firstRow = (top - tm) / rh + m_topRow;
    const int rows = (bottom - top) / rh;
    const int lastRow = firstRow + rows - 1;
    if (m_imagebar->Visible() && rect.intersects(QRect(0, tm, m_imagebarWidth, height - tm)))
        PaintImagebar(firstRow, lastRow);
    if (m_leftbar->Visible() && rect.intersects(QRect(m_imagebarWidth, tm, m_leftbarWidth, height - tm)))
        PaintLeftbar(firstRow, lastRow);
    const int barsRight = (m_imagebar->Visible() ? m_imagebarWidth : 0) + (m_leftbar->Visible() ? m_leftbarWidth : 0);
    // The area starts at the right edge of the bars and not at LeftMargin, so any blank margin
    // between bars and text is cleared with it.
    const QRect textArea(barsRight, top, width - barsRight, bottom - top);
    if (rect.intersects(textArea)) {
        p->fillRect(textArea.intersected(rect.adjusted(0, 0, 0, rh)), EditorColor());
        // One parser serves all rows of this paint; PaintRowCommon gives it new data for each row
        // or piece before tokens are read.
        std::unique_ptr<TFountainParser> parser = ActiveFountain()->CreateParser();
        const int n = m_list->Count();
        // The strip takes in the underline margin below the text while there is a selection, and
        // also while one is being cleared, so the selection colour in that margin is painted over
        // again.
        const int stripH = m_fontHeight + ((SelectedData() || m_clearingSelection) ? m_margin->Underline : 0);
        // x0 is where column 0 would fall, left of lm once the view is scrolled. All pieces of a
        // row are placed from it and cut by their rectangles.
        const int x0 = lm - m_leftScrollWidth;
        // An input-method composition is shown at the caret and pushes the rest of the caret
        // row right by its width: the row is painted in two pieces around it.
        const int preeditX = lm + (DrawnCol() - m_topCol) * m_fontWidth;
        const int preeditW = m_preedit.isEmpty() ? 0 : PreeditCells() * m_fontWidth;
        int y = top;
        for (int r = firstRow; r <= lastRow; ++r, y += rh) {
            const QRect strip(lm, y, width - lm, stripH);
            if (r < n) {
                const QString expanded = GetExpandedRow(r);
                auto paintPiece = [&](const QRect& piece, int x) {
                    if (piece.isEmpty())
                        return;
                    if (SelectedDraw())
                        PaintLineWithSelection(piece, x, *parser, r, expanded, y);
                    else
                        PaintLine(piece, x, *parser, r, expanded, y);
                    // The tab marks are placed from the column map of the row itself, not from the
                    // expanded text, and are clipped to the piece so that they stay out of the
                    // composition.
                    if (m_marks->TabMark().Visible()) {
                        p->save();
                        p->setClipRect(piece);
                        DrawTabMarks(GetColumnMap(RowHeadView(r)), x, y);
                        p->restore();
                    }
                };
                // With lm 50, fw 10, no scrolling, the caret at cell 4 and a composition 3 cells
                // wide, the left piece covers 50 to 89 and the right piece starts at 120. The
                // right piece is drawn from x0 + 30, which puts the character of cell 4 at exactly
                // 120.
                if (preeditW > 0 && r == m_row) {
                    paintPiece(strip.intersected(QRect(lm, y, preeditX - lm, stripH)), x0);
                    paintPiece(strip.intersected(QRect(preeditX + preeditW, y, width, stripH)), x0 + preeditW);
                } else {
                    paintPiece(strip, x0);
                }
                ++m_paintedRows;
            } else {
                // Below the last row only background is left. The end mark goes on row n when the
                // list is empty or the last row is not raEof; for a raEof row PaintRowCommon sets
                // it right after the text.
                p->fillRect(strip, EditorColor());
                if (m_marks->EofMark().Visible() && r == n && (n == 0 || m_list->GetRows(n - 1) != raEof))
                    DrawEofMark(x0, y);
            }
        }
        PaintPreedit();
    }
    if (underlineAfter)
        DrawUnderline(m_row);
    m_caretDrawn = QRect();
    // The caret is left out during a composition, since PaintPreedit draws a cursor of its own.
    if (m_caretShowing && m_caretBlinkOn && hasFocus() && m_preedit.isEmpty()) {
        const QRect cr = CaretRect();
        if (cr.intersects(rect)) {
            p->save();
            // XOR with white inverts the pixels, so the caret shows on any background and the same
            // fill done twice restores what was there. That is why it must lie on top of finished
            // rows.
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p->fillRect(cr, Qt::white);
            p->restore();
        }
        m_caretDrawn = cr;
    }
}

// The last entry is the total width in cells, 0 for an empty composition.
int TEditor::PreeditCells() const { return CumulativeCols(m_preedit, IsEastAsianFont()).back(); }

void TEditor::PaintPreedit()
{
    if (m_preedit.isEmpty() || m_row < m_topRow || m_row > m_topRow + m_rowCount)
        return;
    const QPoint pos(LeftMargin() + (DrawnCol() - m_topCol) * m_fontWidth, TopMargin() + (m_row - m_topRow) * RowHeight());
    // The column list turns the input method's offsets, counted in UTF-16 units, into pixels, so
    // segments and cursor line up with wide characters.
    const std::vector<int> cols = CumulativeCols(m_preedit, IsEastAsianFont());
    const QRect box(pos.x(), pos.y(), PreeditCells() * m_fontWidth, m_fontHeight);
    m_drawBack = EditorColor();
    m_drawText = FontColor();
    // First the whole composition is drawn underlined in the normal colours. The segments then
    // paint opaquely over their parts, and text outside any segment keeps this look.
    m_drawStyle = fsUnderline;
    DrawTextRect(box, pos.x(), true, m_preedit, pos.y());
    m_drawStyle = 0;
    // The segments as the input method formats them: the one being converted stands out.
    for (const PreeditSegment& seg : m_preeditSegments) {
        // Offsets are clamped to the text, so a segment reaching past its end cannot read outside
        // cols. One that shrinks to no width is skipped below.
        const auto at = [&](int i) { return cols[size_t(std::clamp(i, 0, int(cols.size()) - 1))]; };
        const int x1 = pos.x() + at(seg.Start) * m_fontWidth;
        const int x2 = pos.x() + at(seg.Start + seg.Length) * m_fontWidth;
        if (x2 <= x1)
            continue;
        m_drawBack = seg.Back.isValid() ? seg.Back : EditorColor();
        m_drawText = seg.Text.isValid() ? seg.Text : FontColor();
        DrawTextRect(QRect(x1, pos.y(), x2 - x1, m_fontHeight), x1, true, QStringView(m_preedit).mid(seg.Start, seg.Length),
                     pos.y());
        if (seg.Underline != Qt::NoPen) {
            m_painter->setPen(QPen(m_drawText, seg.UnderlineWidth, seg.Underline));
            // The line is moved up by its own width so that a thick one stays inside the text
            // height.
            const int uy = pos.y() + m_fontHeight - seg.UnderlineWidth;
            m_painter->drawLine(x1, uy, x2 - 1, uy);
        }
    }
    // The cursor inside the composition is a plain bar two pixels wide, painted last so that no
    // segment covers it.
    const int cx = pos.x() + cols[size_t(std::clamp(m_preeditCursor, 0, int(cols.size()) - 1))] * m_fontWidth;
    m_painter->fillRect(QRect(cx, pos.y(), 2, m_fontHeight), FontColor());
}

// Paints the part of one row that lies in rect. A selected row comes here once for each piece,
// with the same x and the whole text, so every position is worked out from the start of the row
// and only the rectangle differs between pieces.
void TEditor::PaintRowCommon(const QRect& rect, int x, TFountainParser& parser, int index, const QString& s, int y,
                             bool selected)
{
    QPainter* p = m_painter;
    // Each U+001B is replaced by one space, so offsets and columns stay the same. The unchanged s
    // is kept for DrawBlankMarks further down, which must not take these for real spaces.
    const QString text = QString(s).replace(QChar(0x1B), QChar(u' '));
    m_list->EnsureRowState(index);
    const TRowMarks marks = m_list->GetRowMarks(index);
    QColor back = EditorColor();
    // The selection colour goes before the row marks. Otherwise marks 1 and 2 together give dark
    // yellow, mark 1 alone yellow and mark 2 alone red; the other marks leave the background as it
    // is.
    if (selected) {
        back = SelBackColor();
    } else if ((marks & RowMark(1)) && (marks & RowMark(2))) {
        back = ColorOf(0x00C0C0);
    } else if (marks & RowMark(1)) {
        back = ColorOf(0x00FFFF);
    } else if (marks & RowMark(2)) {
        back = ColorOf(0x0000FF);
    }
    const std::vector<int> cols = CumulativeCols(text, IsEastAsianFont());
    m_drawBack = back;
    m_drawText = selected ? SelTextColor() : RowFontColor(index);
    m_drawStyle = 0;
    const int len = std::min(GetRowWidth(index), cols.back());
    // A row scrolled out to the left gets its background but no tokens, marks or handler call. The
    // five extra cells leave room for a mark behind the text: with fw 10 and len 20, the row
    // counts as shown up to a scroll of 250 pixels.
    const bool shown = (len + 5) * m_fontWidth >= m_leftScrollWidth;
    // A row drawn token by token gets its background here and each character once from its
    // token: drawn a second time over itself an antialiased glyph thickens and reads as bold. A
    // marked row keeps its mark's colours and is drawn whole.
    const bool byTokens = shown && len > 0 && (marks == 0 || selected);
    if (selected || byTokens)
        p->fillRect(rect, back);
    else
        DrawTextRect(rect, x, true, text, y);
    if (!shown)
        return;
    QRect clip = rect;
    // Nothing is drawn by tokens past column kMaxCol, the same limit at which CumulativeCols
    // stops.
    clip.setRight(std::min(clip.right(), LeftMargin() + TEditor::kMaxCol * m_fontWidth - m_leftScrollWidth - 1));
    if (len > 0) {
        QString full = text;
        // A token may run on over the wrap, so the parser also gets the text of the next row and
        // can recognise it whole. The clip is cut at the end of this row, and DrawTokens gets this
        // row's own length, so the added text is never painted here.
        if (m_list->WordWrap() && index + 1 < m_list->Count() && m_list->GetRows(index) == raWrapped) {
            full += GetExpandedRow(index + 1).replace(QChar(0x1B), QChar(u' '));
            clip.setRight(std::min(clip.right(), len * m_fontWidth + x - 1));
        }
        // The hit state covers one row and starts anew for each piece. Both values are 1-based and
        // the end is exclusive: a hit of 3 units at position 5 gives 5 and 8, which are units 4 to
        // 6 counted from 0. Only this row's text is searched, without the appended next row.
        // DrawHitChars moves the state on.
        m_hitRow = text;
        m_hitStart = m_hitText.isEmpty() ? 0 : FindHitPos(m_hitText, text, 1);
        m_hitEnd = m_hitStart > 0 ? m_hitStart + int(m_hitText.size()) : m_hitStart;
        parser.NewData(full, m_list->GetRowData(index));
        if (byTokens)
            DrawTokens(clip, x, y, full, int(text.size()), parser, index, selected, cols);
    }
    // The handler runs after the text and before the marks, so the marks lie over whatever it
    // draws.
    if (OnDrawLine)
        OnDrawLine(this, text, x, y, index, rect, selected);
    p->save();
    // A piece to the right of the row's end gets to the mark code as well. The clip makes each
    // piece show only its own share of a mark that crosses a selection edge.
    p->setClipRect(rect);
    const int colEnd = LeftMargin() + TEditor::kMaxCol * m_fontWidth - m_leftScrollWidth;
    const int mx = std::min(len * m_fontWidth + x, colEnd);
    if (mx < rect.right() + 1) {
        const TRowAttribute a = m_list->GetRows(index);
        // The column map stops at the drawn limit: a row goes on past it when the row holds
        // more units than its map.
        bool goesOn = false;
        // A row shorter than the limit cannot have been cut, so the column map is fetched only for
        // rows that reach it.
        if (len >= TEditor::kMaxCol) {
            const QString map = GetColumnMap(RowHeadView(index));
            goesOn = RowEndCol(index, map) > map.size();
        }
        if (!goesOn) {
            // At most one of these marks follows a row, chosen by how the row ends. A row that
            // goes on past the drawn limit shows the hide mark in their place, because its real
            // end is not on screen.
            if (m_marks->EofMark().Visible() && index == m_list->Count() - 1 && a == raEof)
                DrawEofMark(mx, y);
            else if (m_marks->RetMark().Visible() && a == raCrlf)
                selected ? DrawSelectedRetMark(mx, y) : DrawRetMark(mx, y);
            else if (m_marks->WrapMark().Visible() && a == raWrapped)
                selected ? DrawSelectedWrapMark(mx, y) : DrawWrapMark(mx, y);
        } else if (m_marks->HideMark().Visible()) {
            selected ? DrawSelectedHideMark(mx, y) : DrawHideMark(mx, y);
        }
    }
    if (m_marks->SemiSpaceMark().Visible() || m_marks->SpaceMark().Visible())
        DrawBlankMarks(s, x, y);
    p->restore();
}

void TEditor::PaintLine(const QRect& rect, int x, TFountainParser& parser, int index, const QString& s, int y)
{
    PaintRowCommon(rect, x, parser, index, s, y, false);
}

void TEditor::PaintSelectedLine(const QRect& rect, int x, TFountainParser& parser, int index, const QString& s, int y)
{
    PaintRowCommon(rect, x, parser, index, s, y, true);
}

// Takes tokens from the parser, which must already hold this row's data, and draws each at the
// cell where its first unit starts. rowLength is the length of the row itself and may be shorter
// than text, which can carry the next row behind it.
void TEditor::DrawTokens(const QRect& clip, int x, int y, const QString& text, int rowLength, TFountainParser& parser,
                         int index, bool selected, const std::vector<int>& cols)
{
    QPainter* p = m_painter;
    const QColor editorColor = EditorColor();
    const QColor fontColor = RowFontColor(index);
    const int fw = m_fontWidth;
    const int lm = LeftMargin();
    while (parser.NextToken() != tok::toEof && parser.SourcePos() < rowLength) {
        const int s = parser.SourcePos();
        // cols has one entry more than the units it covers, so a token starting at the last entry
        // or beyond has no cell of its own and ends the row.
        if (s >= int(cols.size()) - 1)
            break;
        // A token that runs on into the next row is cut: with rowLength 10, a token at 8 of length
        // 5 is drawn with 2 units.
        const int len = std::min(parser.TokenLength(), rowLength - s);
        const int tx = cols[size_t(s)] * fw + x;
        // Tokens come from left to right, so the first one past the right edge ends the work.
        if (tx > clip.right())
            break;
        const int ex = cols[size_t(std::min<int>(s + len, int(cols.size()) - 1))] * fw + x;
        if (ex < lm)
            continue;
        // Without a colour entry for the token, or where an entry leaves a colour at clNone, the
        // row's font colour and the editor background apply.
        const TFountainColor* fc = parser.TokenToFountainColor();
        QColor textColor = fontColor;
        QColor back = editorColor;
        TFontStyles style = 0;
        if (fc) {
            if (fc->Color() != clNone)
                textColor = ColorOf(fc->Color());
            if (fc->BkColor() != clNone)
                back = ColorOf(fc->BkColor());
            style = fc->Style();
        }
        // Selected text takes one colour for all tokens but keeps each token's style, so bold
        // stays bold.
        if (selected)
            textColor = SelTextColor();
        m_drawStyle = style;
        const QString token = text.mid(s, len);
        // Token and hit are compared as ranges counted from 0. For a hit held as 5 and 8, a token
        // starting at 6 still overlaps, while one starting at 7 does not.
        const bool hit = m_hitStart > 0 && s < m_hitEnd - 1 && s + len > m_hitStart - 1;
        // The row background is already filled, so only a differing token colour needs a fill. In
        // a selected piece the selection colour stays.
        if (!selected && back != editorColor)
            p->fillRect(QRect(tx, y, ex - tx, m_fontHeight).intersected(clip), back);
        if (hit) {
            DrawHitChars(clip, tx, y, token, s, textColor, cols, selected);
        } else {
            m_drawText = textColor;
            DrawTextRect(clip, tx, false, token, y);
        }
    }
    m_drawStyle = 0;
}

// Draws a token one character at a time, so the colour can change where a hit begins or ends
// inside it. The hit lives in members and not in locals, so one that spans several tokens is
// carried on in the next call.
void TEditor::DrawHitChars(const QRect& clip, int x, int y, const QString& token, int tokenStart,
                           const QColor& textColor, const std::vector<int>& cols, bool selected)
{
    TEditorColors& colors = m_view->Colors();
    const QColor hitText = colors.Hit().Color() == clNone ? FontColor() : ColorOf(colors.Hit().Color());
    const QColor hitBack = colors.Hit().BkColor() == clNone ? EditorColor() : ColorOf(colors.Hit().BkColor());
    const int fw = m_fontWidth;
    const int hitCells = ExpandTabLength(m_hitText);
    const int n = int(token.size());
    for (int i = 0; i < n;) {
        const int pos = tokenStart + i;
        // A surrogate pair and the combining marks after it stay with their base, since drawing
        // them apart would break the character.
        int j = i + 1;
        if (IsHighSurrogate(token[i].unicode()) && j < n)
            ++j;
        while (j < n && IsCombiningChar(token[j].unicode()))
            ++j;
        // x is already the start of the token, so only the cells between tokenStart and this
        // character are added.
        const int cx = x + (cols[size_t(std::min<int>(pos, int(cols.size()) - 1))]
                            - cols[size_t(std::min<int>(tokenStart, int(cols.size()) - 1))])
                               * fw;
        const bool isHit = m_hitStart > 0 && m_hitStart - 1 <= pos && pos < m_hitEnd - 1;
        // The background of the whole hit is filled once, at its first character; the characters
        // are then drawn over it without a fill of their own. Inside a selection the two hit
        // colours change places, so the hit still stands out.
        if (isHit && pos == m_hitStart - 1) {
            QRect box(cx, clip.top(), hitCells * fw, clip.height());
            box = box.intersected(clip);
            if (!box.isEmpty())
                m_painter->fillRect(box, selected ? hitText : hitBack);
        }
        m_drawText = isHit ? (selected ? hitBack : hitText) : textColor;
        DrawTextRect(clip, cx, false, QStringView(token).mid(i, j - i), y);
        if (isHit && pos + 2 >= m_hitEnd) {
            // This character ends the hit: the next one is searched from its end.
            m_hitStart = FindHitPos(m_hitText, m_hitRow, m_hitEnd);
            // When no further hit is found both values become 0, and isHit stays false for the
            // rest of the row.
            m_hitEnd = m_hitStart > 0 ? m_hitStart + int(m_hitText.size()) : m_hitStart;
        }
        i = j;
    }
}

// Splits a row into the parts before, inside and after the selection and paints each with its own
// colours. Rows outside d.Sr to d.Er go straight to PaintLine.
void TEditor::PaintLineWithSelection(const QRect& rect, int x, TFountainParser& parser, int index, const QString& s,
                                     int y)
{
    const TSelectedPosition& d = m_selDraw;
    if (index < d.Sr || index > d.Er) {
        PaintLine(rect, x, parser, index, s, y);
        return;
    }
    const int lm = LeftMargin(), width = viewport()->width();
    // Each piece is cut to rect, and one without width is dropped, so a selection starting at the
    // left edge needs no special case.
    auto piece = [&](int l, int r, bool sel) {
        QRect pr(l, rect.top(), r - l, rect.height());
        pr = pr.intersected(rect);
        if (pr.isEmpty())
            return;
        if (sel)
            PaintSelectedLine(pr, x, parser, index, s, y);
        else
            PaintLine(pr, x, parser, index, s, y);
    };
    if (m_selectionMode == smLine) {
        // Columns scrolled out on the left are held at lm, so no piece reaches into the bars. With
        // lm 50, fw 8 and m_topCol 10, column 12 is at 66 and column 5 at 50.
        auto xc = [&](int c) { return std::max(lm, lm + (c - m_topCol) * m_fontWidth); };
        // In line mode the first selected row is coloured to the right edge of the view, the last
        // one from the left margin, and rows in between across the full width. A selection within
        // one row has plain text on both sides.
        if (d.Sr == d.Er) {
            piece(lm, xc(d.Sc), false);
            piece(xc(d.Sc), xc(d.Ec), true);
            piece(xc(d.Ec), width, false);
        } else if (index == d.Sr) {
            piece(lm, xc(d.Sc), false);
            piece(xc(d.Sc), width, true);
        } else if (index == d.Er) {
            piece(lm, xc(d.Ec), true);
            piece(xc(d.Ec), width, false);
        } else {
            piece(lm, width, true);
        }
    } else {
        const int w = GetRowWidth(index);
        // In the other mode every row uses the same two columns, limited to its own width. With
        // columns 5 and 9, a row 3 cells wide gets 3 for both, so nothing in it is coloured as
        // selected.
        const int sc = std::min(d.Sc, w), ec = std::min(d.Ec, w);
        auto xc = [&](int c) { return std::max(lm, lm + c * m_fontWidth - m_leftScrollWidth); };
        piece(lm, xc(sc), false);
        piece(xc(sc), xc(ec), true);
        piece(xc(ec), width, false);
    }
}

// ---- marks ---------------------------------------------------------------------------------

void TEditor::SetPenFor(const QColor& c, bool dotted)
{
    QPen pen(c, 1);
    if (dotted) {
        pen.setDashPattern({1, 2});
        pen.setCapStyle(Qt::SquareCap);
    }
    m_painter->setPen(pen);
}

void TEditor::DrawEofMark(int x, int y)
{
    if (!m_painter)
        return;
    const int lm = LeftMargin();
    // The box starts no further left than the margin, and its width shrinks by what is cut off.
    // With lm 50, x 30 and fw 10 it runs from 50 to 90; a mark lying wholly to the left gives an
    // empty box and is not drawn.
    QRect box(std::max(lm, x), y, x + 6 * m_fontWidth - std::max(lm, x), m_fontHeight);
    box = box.intersected(viewport()->rect());
    if (box.isEmpty())
        return;
    m_drawBack = EditorColor();
    m_drawText = MarkColor(m_marks->EofMark());
    m_drawStyle = 0;
    DrawTextRect(box, x, true, u"[EOF]", y);
}

void TEditor::DrawRetMark(int x, int y)
{
    // A mark starting left of the margin is left out altogether, because its lines would run into
    // the bars. The other line marks keep the same rule.
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(MarkColor(m_marks->RetMark()), false);
    // The sizes follow the font height, with lower limits for small fonts. At height 16, d is 2
    // and a is 3: the stem runs from y + 4 to y + 12, and two short strokes at its foot make an
    // arrow pointing down.
    const int h = m_fontHeight, d = std::max(1, h / 8), a = std::max(d, 3), cx = x + m_fontWidth / 2;
    const int by = y + h - 2 * d;
    m_painter->drawLine(cx, y + 2 * d, cx, by);
    m_painter->drawLine(cx, by, cx + a, by - a);
    m_painter->drawLine(cx, by, cx - a, by - a);
}

void TEditor::DrawSelectedRetMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    // The shape is the same as in DrawRetMark and has to stay so; only the colour differs, to be
    // readable on the selection background.
    SetPenFor(SelTextColor(), false);
    const int h = m_fontHeight, d = std::max(1, h / 8), a = std::max(d, 3), cx = x + m_fontWidth / 2;
    const int by = y + h - 2 * d;
    m_painter->drawLine(cx, y + 2 * d, cx, by);
    m_painter->drawLine(cx, by, cx + a, by - a);
    m_painter->drawLine(cx, by, cx - a, by - a);
}

void TEditor::DrawWrapMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(MarkColor(m_marks->WrapMark()), false);
    // With a cell 10 wide, c is 6 and the line goes from x + 10 to x + 4 and back to x + 11: an
    // angle pointing left. DrawHideMark draws its mirror image.
    const int w = m_fontWidth, c = std::max(2, w * 3 / 5), cy = y + m_fontHeight / 2;
    const QPoint pts[] = {{x + w, cy - c}, {x + w - c, cy}, {x + w + 1, cy + c + 1}};
    m_painter->drawPolyline(pts, 3);
}

void TEditor::DrawSelectedWrapMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(SelTextColor(), false);
    const int w = m_fontWidth, c = std::max(2, w * 3 / 5), cy = y + m_fontHeight / 2;
    const QPoint pts[] = {{x + w, cy - c}, {x + w - c, cy}, {x + w + 1, cy + c + 1}};
    m_painter->drawPolyline(pts, 3);
}

void TEditor::DrawHideMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(MarkColor(m_marks->HideMark()), false);
    // The middle point lies on the right edge of the cell, so this angle points right, away from
    // the text that is still shown.
    const int w = m_fontWidth, c = std::max(2, w * 3 / 5), cy = y + m_fontHeight / 2;
    const QPoint pts[] = {{x + w - c, cy - c}, {x + w, cy}, {x + w - c - 1, cy + c + 1}};
    m_painter->drawPolyline(pts, 3);
}

void TEditor::DrawSelectedHideMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(SelTextColor(), false);
    const int w = m_fontWidth, c = std::max(2, w * 3 / 5), cy = y + m_fontHeight / 2;
    const QPoint pts[] = {{x + w - c, cy - c}, {x + w, cy}, {x + w - c - 1, cy + c + 1}};
    m_painter->drawPolyline(pts, 3);
}

void TEditor::DrawUnderline(int row)
{
    // GetUnderlineY is asked again here, so the method can be called for any row; a negative
    // result draws nothing.
    const int y = GetUnderlineY(row);
    if (!m_painter || y < 0)
        return;
    SetPenFor(MarkColor(m_marks->Underline()), false);
    m_painter->drawLine(LeftMargin(), y, viewport()->width(), y);
}

void TEditor::DrawTabMark(int x, int y, bool selected)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(selected ? SelTextColor() : MarkColor(m_marks->TabMark()), false);
    const int h = m_fontHeight, w = m_fontWidth, d = std::max(1, h / 8), a = std::max(d, 3), by = y + h - 2 * d;
    // One line along the bottom of the cell to its right side, then a short stroke back up to the
    // left, makes half an arrowhead.
    const QPoint pts[] = {{x + 2, by}, {x + w - 1, by}, {x + w - a - 1, by - a}};
    m_painter->drawPolyline(pts, 3);
}

void TEditor::DrawSemiSpaceMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(MarkColor(m_marks->SemiSpaceMark()), true);
    // x is the right edge of the space's cell, as DrawBlankMarks passes it, so the bracket starts
    // at x + 1 - w.
    const int h = m_fontHeight, w = m_fontWidth, e = std::max(1, h / 4), lx = x + 1 - w, by = y + h - 2 * e;
    m_painter->drawLine(lx, by, lx, by + e);
    m_painter->drawLine(lx + w - 2, by, lx + w - 2, by + e);
    m_painter->drawLine(lx, by + e, lx + w - 2, by + e);
}

void TEditor::DrawSpaceMark(int x, int y)
{
    if (!m_painter || x < LeftMargin())
        return;
    SetPenFor(MarkColor(m_marks->SpaceMark()), true);
    const int h = m_fontHeight, w = m_fontWidth;
    m_painter->setBrush(Qt::NoBrush);
    // x is the middle of the two cells here, not an edge, so the box of one cell's width is
    // centred on it.
    m_painter->drawRect(QRect(x - w / 2, y + h / 4, w, h / 2));
}

void TEditor::DrawBlankMarks(const QString& raw, int x, int y)
{
    const int n = int(std::min<qsizetype>(raw.size(), TEditor::kMaxCol));
    // c counts cells from 1, which makes x + c * m_fontWidth the right edge of the current cell.
    // In "a b" the space is reached with c 2.
    int c = 1;
    for (int i = 0; i < n; ++i) {
        const char16_t u = raw[i].unicode();
        if (u == u' ') {
            if (m_marks->SemiSpaceMark().Visible())
                DrawSemiSpaceMark(x + c * m_fontWidth, y);
        } else if (u == 0x3000) {
            // c still stands at the first of the character's two cells, so the position passed is
            // the line between them. The extra step for the second cell follows after the mark.
            if (m_marks->SpaceMark().Visible())
                DrawSpaceMark(x + c * m_fontWidth, y);
            c += 1;
        } else if (u != 0x1B && !((u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F))) {
            c += 1;
        }
        c += 1;
    }
}

void TEditor::DrawTabMarks(const QString& map, int x, int y)
{
    // Most of the work is avoided for a row without a tab that fills more than one cell.
    if (!map.contains(u'3'))
        return;
    m_painter->save();
    const int n = int(map.size());
    // A mark belongs where a '2' is followed by a '3', and the index in the map serves as the cell
    // number. The map "1233" gives one mark, at cell 1.
    for (int i = 0; i + 1 < n; ++i)
        if (map[i] == u'2' && map[i + 1] == u'3')
            DrawTabMark(x + i * m_fontWidth, y, SelectedDraw());
    m_painter->restore();
}

// ---- ruler ---------------------------------------------------------------------------------

void TEditor::UpdateDigitStrips()
{
    // The coloured digits are prepared once and only copied while painting, so this has to run
    // again after a change of the ruler's or the editor's colours. In the marked strip the digits
    // take the background colour and stand on the mark colour.
    const QColor bk = m_ruler->BkColor() == clNone ? EditorColor() : ColorOf(m_ruler->BkColor());
    const QColor fg = m_ruler->Color() == clNone ? FontColor() : ColorOf(m_ruler->Color());
    const QColor mk = m_ruler->MarkColor() == clNone ? FontColor() : ColorOf(m_ruler->MarkColor());
    m_rulerDigits = RulerDigitStrip(fg.rgb(), bk.rgb());
    m_rulerDigitsMarked = RulerDigitStrip(bk.rgb(), mk.rgb());
}

// Draws the ruler in one of two colourings, always laid out from the left margin, with clip
// deciding which part shows. Because both layouts agree, a number crossing the caret's cell is
// recoloured only inside that cell.
void TEditor::DrawRulerContent(bool marked, const QRect& clip)
{
    QPainter* p = m_painter;
    const int lm = LeftMargin(), h = m_rulerHeight, fw = m_fontWidth;
    const int gr = m_ruler->GaugeRange();
    const bool edge = m_ruler->Edge();
    const QColor bk = m_ruler->BkColor() == clNone ? EditorColor() : ColorOf(m_ruler->BkColor());
    const QColor fg = m_ruler->Color() == clNone ? FontColor() : ColorOf(m_ruler->Color());
    const QColor mk = m_ruler->MarkColor() == clNone ? FontColor() : ColorOf(m_ruler->MarkColor());
    const int width = viewport()->width();
    p->save();
    p->setClipRect(clip);
    p->fillRect(QRect(lm, 0, width - lm, edge ? h - 2 : h), marked ? mk : bk);
    // f is the first visible column and g the gauge step at or before it, so a number that begins
    // left of the view still shows its tail. A scroll of 230 with fw 10 and steps of 10 gives 23
    // and 20. GaugeRange must not be 0, since it divides here.
    const int f = m_leftScrollWidth / fw;
    const int g = (f / gr) * gr;
    const int limit = m_list->WordWrap() ? m_list->WrapOption().WrapByte() : TEditor::kMaxCol;
    if (!marked) {
        p->setPen(fg);
        for (int col = g; lm + (col - f) * fw < width && col <= limit; ++col) {
            const int x = lm + (col - f) * fw;
            const int k = col % gr;
            // Full steps get a line from the top, half steps one from 3 and the rest one from 6.
            // With steps of 10, columns 20, 25 and 23 start at 0, 3 and 6.
            const int y0 = k == 0 ? 0 : k == gr / 2 ? 3 : 6;
            p->drawLine(x, y0, x, h - 1);
        }
    }
    const QImage& strip = marked ? m_rulerDigitsMarked : m_rulerDigits;
    for (int num = g; lm + (num - f) * fw < width; num += gr) {
        int x = lm + (num - f) * fw + 1;
        // The first number at or past the limit is the last one drawn. What lies behind it is
        // cleared first, so with a limit of 75 and steps of 10 the 80 still appears and nothing
        // follows it.
        if (num >= limit)
            p->fillRect(QRect(x, 0, width - x, edge ? h - 2 : h - 1), marked ? mk : bk);
        for (QChar c : QString::number(num)) {
            const int d = c.unicode() - u'0';
            const int w = d == 1 ? 3 : 5;
            // The digit 1 uses only the first three of its five columns in the strip, the same
            // widths that RulerNumberWidth adds up.
            p->drawImage(QPoint(x, 0), strip, QRect(d == 1 ? 5 : d * 5, 0, w, 9));
            x += w;
        }
        if (num >= limit)
            break;
    }
    if (!marked) {
        if (edge) {
            p->setPen(Qt::white);
            p->drawLine(lm - 1, h - 2, width, h - 2);
            p->setPen(ColorOf(0x808080));
            p->drawLine(lm - 1, h - 1, width, h - 1);
        } else {
            p->setPen(fg);
            p->drawLine(lm, h - 1, width, h - 1);
        }
    }
    p->restore();
}

void TEditor::PaintRuler()
{
    if (!m_painter)
        return;
    const int lm = LeftMargin(), h = m_rulerHeight;
    DrawRulerContent(false, QRect(lm, 0, viewport()->width() - lm, h));
    const int f = m_leftScrollWidth / m_fontWidth;
    const int caretCol = DrawnCol();
    // The caret's cell is painted again in the mark colours, but only while its column is in view.
    // The cell starts one pixel to the right, which keeps the tick line, and stops above the line
    // or edge at the bottom.
    if (f <= caretCol && caretCol <= f + m_colCount) {
        const QRect cell(lm + (caretCol - f) * m_fontWidth + 1, 0, m_fontWidth - 1, m_ruler->Edge() ? h - 2 : h - 1);
        DrawRulerContent(true, cell);
    }
}

void TEditor::PaintOrigin()
{
    QPainter* p = m_painter;
    const int lm = LeftMargin(), tm = TopMargin();
    p->fillRect(QRect(0, 0, lm, tm), EditorColor());
    const int w12 = (m_imagebar->Visible() ? m_imagebarWidth : 0) + (m_leftbar->Visible() ? m_leftbarWidth : 0);
    const bool barEdge = m_leftbar->Visible() && m_leftbar->Edge();
    // The corner continues the edges of the bars beside it: first the line-number bar's edge
    // upwards, then the ruler's edge to the left. When the bar has an edge the ruler part begins
    // behind it, otherwise at the left border.
    if (barEdge) {
        const QColor bk = m_leftbar->BkColor() == clNone ? EditorColor() : ColorOf(m_leftbar->BkColor());
        p->fillRect(QRect(0, 0, w12, tm), bk);
        p->fillRect(QRect(w12 - 2, 0, 1, tm), Qt::white);
        p->fillRect(QRect(w12 - 1, 0, 1, tm), ColorOf(0x808080));
    }
    if (m_ruler->Visible() && m_ruler->Edge()) {
        const int left = barEdge ? w12 : 0;
        const QColor bk = m_ruler->BkColor() == clNone ? EditorColor() : ColorOf(m_ruler->BkColor());
        p->fillRect(QRect(left, 0, lm - left, m_rulerHeight), bk);
        p->fillRect(QRect(left - 1, m_rulerHeight - 2, lm - left + 1, 1), Qt::white);
        p->fillRect(QRect(left - 1, m_rulerHeight - 1, lm - left + 1, 1), ColorOf(0x808080));
    }
}

// ---- bars ----------------------------------------------------------------------------------

void TEditor::PaintLeftbar(int a, int b)
{
    QPainter* p = m_painter;
    if (!p)
        return;
    const int w1 = m_imagebar->Visible() ? m_imagebarWidth : 0, w2 = m_leftbarWidth;
    const int tm = TopMargin(), rh = RowHeight();
    const QColor bk = m_leftbar->BkColor() == clNone ? EditorColor() : ColorOf(m_leftbar->BkColor());
    const QColor fg = m_leftbar->Color() == clNone ? FontColor() : ColorOf(m_leftbar->Color());
    const int y0 = tm + (a - m_topRow) * rh, y1 = tm + (b - m_topRow + 1) * rh;
    // The last two pixel columns separate the bar from the text: white and grey with an edge,
    // otherwise background and a line in the number colour. The number cells below are two pixels
    // narrower and leave them alone.
    p->fillRect(QRect(w1 + w2 - 2, y0, 1, y1 - y0), m_leftbar->Edge() ? QColor(Qt::white) : bk);
    p->fillRect(QRect(w1 + w2 - 1, y0, 1, y1 - y0), m_leftbar->Edge() ? ColorOf(0x808080) : fg);
    const int n = m_list->Count();
    const bool zeroBase = m_leftbar->ZeroBase();
    // A final line break opens one more line that has no row in the list yet; row n gets a number
    // for it.
    const bool lastBreak = n > 0 && m_list->GetRows(n - 1) == raCrlf;
    // In line mode this is the count of lines before row a, from which the loop goes on. Without
    // word wrap each row is a line, so the row index is taken directly.
    int line = m_leftbar->ShowNumberMode() == nmLine ? RowToLines(std::min(a, n)) : 0;
    if (m_leftbar->ShowNumberMode() == nmLine && !m_list->WordWrap())
        line = std::min(a, n);
    // Painting from a wrapped row on: its line is already counted, the next number is the one after.
    else if (m_leftbar->ShowNumberMode() == nmLine && a > 0 && a < n && m_list->GetRows(a - 1) == raWrapped)
        ++line;
    for (int r = a; r <= b; ++r) {
        const int y = tm + (r - m_topRow) * rh;
        const QRect cell(w1, y, w2 - 2, rh);
        // Without the image bar a row's bookmark (0..9) shows here: the number cell in the
        // bookmark's colour, with its digit.
        int bookmark = -1;
        // If a row carries several bookmarks, the lowest digit is the one shown.
        if (!m_imagebar->Visible() && r < n)
            if (const TRowMarks marks = m_list->GetRowMarks(r))
                for (int d = 0; d <= 9 && bookmark < 0; ++d)
                    if (marks & RowMark(d))
                        bookmark = d;
        const QColor cellBack = bookmark >= 0 ? QColor(0, 96, 160) : bk;
        p->fillRect(cell, cellBack);
        // Every way out of the loop body calls this last, because the number is drawn opaquely
        // over the whole cell and would cover the picture.
        const auto drawBookmark = [&] {
            if (bookmark < 0)
                return;
            const QPixmap pm = bookmark < int(m_imageDigits.size()) && !m_imageDigits[size_t(bookmark)].isNull()
                                 ? m_imageDigits[size_t(bookmark)]
                                 : BuiltinDigit(bookmark);
            p->drawPixmap(w1 + 1, y + std::max(0, (rh - pm.height()) / 2), pm);
        };
        if (!m_leftbar->ShowNumber()) {
            drawBookmark();
            continue;
        }
        int number = -1;
        if (m_leftbar->ShowNumberMode() == nmRow) {
            // Row 0 is numbered even when the list is empty, so an empty text still shows its
            // first number.
            if (r < n || r == 0 || (r == n && lastBreak))
                number = zeroBase ? r : r + 1;
        } else if (r < n) {
            // A row that continues a wrapped line keeps number at -1 and stays blank. If row 0
            // wraps into row 1, rows 0 to 2 show 1, nothing and 2 when numbering starts at 1.
            if (r == 0 || m_list->GetRows(r - 1) != raWrapped) {
                number = zeroBase ? line : line + 1;
                ++line;
            }
        } else if (r == n && lastBreak) {
            number = zeroBase ? line : line + 1;
            ++line;
        }
        if (number < 0) {
            drawBookmark();
            continue;
        }
        m_drawBack = cellBack;
        m_drawText = bookmark >= 0 ? QColor(Qt::white) : fg;
        m_drawStyle = 0;
        DrawTextRect(cell, w1 + m_leftbar->LeftMargin(), true,
                     LeftbarNumberText(number, m_leftbarColumn, m_leftbar->ZeroLead()), y);
        drawBookmark();
    }
}

QPixmap TEditor::BuiltinDigit(int d) const
{
    QImage img(8, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, 8, 11), QColor(0, 96, 160));
    // The 5 x 9 ruler digit is set at (2, 1) in the 8 x 11 picture, which leaves a border on all
    // sides. The background is the same blue PaintLeftbar gives a bookmarked cell, so the picture
    // blends into it.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x)
            if (RulerDigitPixel(d, x, y))
                img.setPixel(2 + x, 1 + y, qRgb(255, 255, 255));
    p.end();
    return QPixmap::fromImage(img);
}

QPixmap TEditor::BuiltinMark(int m) const
{
    QImage img(11, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    static const QColor colors[6] = {QColor(220, 40, 40), QColor(40, 150, 40), QColor(40, 80, 220),
                                     QColor(230, 150, 0), QColor(150, 40, 170), QColor(0, 150, 150)};
    // m must be 0 to 5, since it indexes the colours before the switch is reached; the default
    // branch therefore draws shape 5.
    p.setPen(colors[m].darker(140));
    p.setBrush(colors[m]);
    switch (m) {
    case 0:
        p.drawEllipse(QRectF(1, 1, 9, 9));
        break;
    case 1: {
        const QPointF t[] = {{5.5, 1}, {10, 10}, {1, 10}};
        p.drawPolygon(t, 3);
        break;
    }
    case 2:
        p.drawRect(QRectF(1.5, 1.5, 8, 8));
        break;
    case 3: {
        const QPointF t[] = {{5.5, 0.5}, {10.5, 5.5}, {5.5, 10.5}, {0.5, 5.5}};
        p.drawPolygon(t, 4);
        break;
    }
    case 4: {
        const QPointF t[] = {{1, 1}, {10, 5.5}, {1, 10}};
        p.drawPolygon(t, 3);
        break;
    }
    default: {
        QPainterPath path;
        path.addRoundedRect(QRectF(1, 3, 9, 5), 2, 2);
        p.drawPath(path);
        break;
    }
    }
    p.end();
    return QPixmap::fromImage(img);
}

void TEditor::PaintImagebar(int a, int b)
{
    QPainter* p = m_painter;
    if (!p)
        return;
    const int tm = TopMargin(), rh = RowHeight();
    // The image bar takes the line-number bar's colour while that bar is visible, so the two look
    // like one.
    const QColor bk = (m_leftbar->Visible() && m_leftbar->BkColor() != clNone) ? ColorOf(m_leftbar->BkColor())
                                                                               : EditorColor();
    const int n = m_list->Count();
    for (int r = a; r <= b; ++r) {
        const int y = tm + (r - m_topRow) * rh;
        p->fillRect(QRect(0, y, m_imagebarWidth, rh), bk);
        if (r >= n)
            continue;
        const TRowMarks marks = m_list->GetRowMarks(r);
        if (!marks)
            continue;
        // One digit and one picture at most are shown for a row, the lowest of each kind. A row
        // with marks 3, 7 and 12 shows the digit 3 and, beside it, picture 2.
        for (int d = 0; d <= 9; ++d)
            if (marks & RowMark(d)) {
                const QPixmap pm = d < int(m_imageDigits.size()) && !m_imageDigits[size_t(d)].isNull()
                                     ? m_imageDigits[size_t(d)]
                                     : BuiltinDigit(d);
                p->drawPixmap(m_imagebar->LeftMargin(), y + 2, pm);
                break;
            }
        for (int m = 10; m <= 15; ++m)
            if (marks & RowMark(m)) {
                // Row marks 10 to 15 map to pictures 0 to 5, which is the range BuiltinMark
                // accepts.
                const int k = m - 10;
                const QPixmap pm = k < int(m_imageMarks.size()) && !m_imageMarks[size_t(k)].isNull()
                                     ? m_imageMarks[size_t(k)]
                                     : BuiltinMark(k);
                p->drawPixmap(m_imagebar->LeftMargin() + m_imagebar->DigitWidth(), y + 2, pm);
                break;
            }
    }
}

} // namespace qv
