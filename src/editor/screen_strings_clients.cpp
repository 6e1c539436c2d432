/*
 * Keeps the list of clients that share one row store and works out what each must redraw after a
 * change. Column settings, fountain and screen height are taken from the client FirstClient
 * returns, or from the store's defaults when there is none. An edit records its extent with
 * SetDrawInfo, NotifyClients hands that record to the clients, and PlanScreenUpdate turns such a
 * record into row ranges to repaint or scroll.
 */
#include "editor/screen_strings.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

// ---- clients -----------------------------------------------------------------------------

void TEditorScreenStrings::AddClient(TEditorStoreClient* client)
{
    if (client && std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void TEditorScreenStrings::RemoveClient(TEditorStoreClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

TEditorStoreClient* TEditorScreenStrings::ActiveClient() const
{
    for (TEditorStoreClient* c : m_clients)
        if (c->Focused())
            return c;
    // With no client focused, FirstClient's answer stands in, so the result can be null when there
    // are no clients.
    return FirstClient();
}

void TEditorScreenStrings::ExchangeStore(TEditorStoreClient* client, std::shared_ptr<TEditorScreenStrings>& holder,
                                         const std::shared_ptr<TEditorScreenStrings>& target)
{
    if (!target || holder == target)
        return;
    // The client leaves the old store before holder is reassigned, since that assignment may drop
    // the last reference and destroy the store.
    if (holder)
        holder->RemoveClient(client);
    holder = target;
    target->AddClient(client);
}

TColumnMapSettings TEditorScreenStrings::ColumnSettings() const
{
    TColumnMapSettings s = FirstClient() ? FirstClient()->ColumnMapSettings() : m_defaultColumns;
    // Wrapping belongs to the store, so its values override the client's: the rows are shared and
    // can be cut only one way.
    s.WordWrap = m_wordWrap;
    s.WrapByte = m_wrapOption->WrapByte();
    s.TabSpaceCount = std::max(1, s.TabSpaceCount);
    return s;
}

const TFountain* TEditorScreenStrings::ReferenceFountain() const
{
    if (TEditorStoreClient* c = FirstClient())
        return c->ActiveFountain();
    return m_defaultFountain;
}

int TEditorScreenStrings::ScreenRows() const
{
    return std::max(1, FirstClient() ? FirstClient()->ScreenRows() : m_defaultScreenRows);
}

bool TEditorScreenStrings::RefLoading() const
{
    TEditorStoreClient* c = FirstClient();
    return c && (c->Loading() || c->Destroying());
}

void TEditorScreenStrings::NotifyClients()
{
    // Record and list are both copied, so a DoChange that edits, or adds or removes a client, does
    // not disturb this loop.
    const TEditorDrawInfo info = m_drawInfo;
    for (TEditorStoreClient* c : std::vector<TEditorStoreClient*>(m_clients))
        c->DoChange(info);
}

void TEditorScreenStrings::CleanSelections()
{
    for (TEditorStoreClient* c : m_clients)
        c->CleanSelection();
}

void TEditorScreenStrings::AdjustClientRows()
{
    // A text ending in a line break has one more caret row after its last stored row: with 3 rows
    // the limit is 3, but 2 when the last row is raEof.
    int last = 0;
    if (m_rowCount > 0)
        last = GetRows(m_rowCount - 1) == raEof ? m_rowCount - 1 : m_rowCount;
    for (TEditorStoreClient* c : m_clients) {
        if (c->Row() > last)
            c->SetRow(last);
        if (c->TopRow() > last)
            c->SetTopRow(last);
    }
}

void TEditorScreenStrings::ResetClientCols()
{
    for (TEditorStoreClient* c : m_clients)
        c->SetCol(0);
}

void TEditorScreenStrings::RelayoutClients()
{
    for (TEditorStoreClient* c : m_clients)
        c->Relayout();
}

void TEditorScreenStrings::SetDrawInfo(int start, int del, int invalid, int ins)
{
    // There is one record, not a queue: a second call replaces the extent of the first.
    m_drawInfo.Start = start;
    m_drawInfo.Delete = del;
    m_drawInfo.Invalid = invalid;
    m_drawInfo.Insert = ins;
    m_drawInfo.NeedUpdate = true;
}

// ---- repaint plan ------------------------------------------------------------------------

TScreenUpdatePlan PlanScreenUpdate(const TEditorDrawInfo& info, int visibleRows, int rowCount, int topRow,
                                   TNumberMode numbers)
{
    TScreenUpdatePlan p;
    if (!info.NeedUpdate)
        return p;
    const int d = info.Insert - info.Delete;
    if (std::abs(d) > visibleRows) {
        p.RepaintAll = true;
        return p;
    }
    // b is the first row below the changed ones. Start 10, Delete 1, Insert 3, Invalid 2 give d =
    // 2 and b = 13: rows 10 to 12 are repainted and scrolling starts at 13, by 2.
    const int b = info.Start + std::max(info.Insert, info.Invalid);
    const bool pastEnd = b > rowCount - 1;
    p.InvalidateFirst = info.Start;
    p.InvalidateLast = b - 1;
    if (d == 0) {
        if (pastEnd)
            p.InvalidateLast = b + 1;
    } else {
        p.ScrollFrom = b;
        p.ScrollBy = d;
        if (pastEnd) {
            p.ExtraFirst = b;
            p.ExtraLast = b + 1;
        }
    }
    // Row numbers depend only on position, so they need repainting only when the row count changed
    // and the text's end is in view; line numbers are repainted on every partial update.
    if (numbers == TNumberMode::Line || (numbers == TNumberMode::Row && d != 0 && topRow + visibleRows >= rowCount)) {
        p.LeftbarFirst = b;
        p.LeftbarLast = info.Start + visibleRows;
    }
    return p;
}

} // namespace qv
