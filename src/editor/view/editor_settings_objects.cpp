/*
 * Copies settings between objects of the same kind, rounds the two even-numbered settings, and
 * wires the marks and the fountain to the objects that own them. A copy takes values only, so the
 * target keeps its own OnChange. Some groups copy and then call Changed; the others put the copy
 * between BeginUpdate and EndUpdate, which must stay paired.
 */
#include "editor/view/editor_settings_objects.h"

namespace qv {

void TEditorCursors::Assign(const TEditorCursors& src)
{
    TEditorCursorValues::operator=(src);
    Changed();
}

TEditorCaret::TEditorCaret() : m_cursors(std::make_unique<TEditorCursors>()) {}

void TEditorCaret::SetStyle(TEditorCaretStyle v)
{
    SetField(m_style, v);
}

void TEditorCaret::SetTabSpaceCount(int v)
{
    v = std::clamp(v, 2, 8);
    // Both bounds are even, so rounding after the clamp cannot leave the range: 7 becomes 6, 1
    // becomes 2 and 20 becomes 8.
    v -= v % 2;
    SetField(m_tabSpaceCount, v);
}

void TEditorCaret::Assign(const TEditorCaret& src)
{
    BeginUpdate();
    TEditorCaretValues::operator=(src);
    // Copies into the existing cursors object, so references handed out by Cursors() stay valid.
    m_cursors->Assign(*src.m_cursors);
    m_style = src.m_style;
    m_tabSpaceCount = src.m_tabSpaceCount;
    EndUpdate();
}

void TEditorMargin::Assign(const TEditorMargin& src)
{
    BeginUpdate();
    TEditorMarginValues::operator=(src);
    Underline = src.Underline;
    EndUpdate();
}

void TEditorMark::SetColor(TColor v)
{
    SetField(m_color, v);
}

void TEditorMark::SetVisible(bool v)
{
    SetField(m_visible, v);
}

void TEditorMark::Assign(const TEditorMark& src)
{
    m_color = src.m_color;
    m_visible = src.m_visible;
    Changed();
}

TEditorMarks::TEditorMarks()
{
    for (auto& m : m_marks)
        m.OnChange = ChangedProcEvent();
}

void TEditorMarks::Assign(const TEditorMarks& src)
{
    BeginUpdate();
    for (int i = 0; i < 8; ++i)
        m_marks[i].Assign(src.m_marks[i]);
    EndUpdate();
}

TEditorViewInfo::TEditorViewInfo(TPersistent* owner) : m_owner(owner)
{
    m_fountain = CreateEditorFountain();
}

TEditorViewInfo::~TEditorViewInfo()
{
    // The fountain still exists here, since members are destroyed only after this body has run.
    if (m_fountain)
        m_fountain->NotifyEventList().Remove(ChangedProcEvent());
}

std::unique_ptr<TEditorFountain> TEditorViewInfo::CreateEditorFountain()
{
    auto f = std::make_unique<TEditorFountain>();
    f->NotifyEventList().Add(ChangedProcEvent());
    return f;
}

void TEditorViewInfo::Assign(TEditorViewInfo& src)
{
    BeginUpdate();
    SetBrackets(src.Brackets());
    SetColors(src.Colors());
    SetCommenter(src.Commenter());
    SetControlCode(src.ControlCode());
    SetHexPrefix(src.HexPrefix());
    SetMail(src.Mail());
    SetQuotation(src.Quotation());
    SetDoubleQuotation(src.DoubleQuotation());
    SetUrl(src.Url());
    EndUpdate();
}

void TEditorRuler::SetGaugeRange(int v)
{
    v = std::clamp(v, 8, 10);
    // 9 becomes 8, while 12 has already been clamped to 10.
    v -= v % 2;
    SetField(m_gaugeRange, v);
}

void TEditorRuler::Assign(const TEditorRuler& src)
{
    TEditorRulerValues::operator=(src);
    Changed();
}

void TEditorLeftbar::Assign(const TEditorLeftbar& src)
{
    TEditorLeftbarValues::operator=(src);
    Changed();
}

void TEditorImagebar::Assign(const TEditorImagebar& src)
{
    TEditorImagebarValues::operator=(src);
    Changed();
}

} // namespace qv
