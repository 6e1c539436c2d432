/*
 * Passes the data set's notices on to the grid, maps grid fields to data set fields and keeps the
 * selected records as a sorted list of bookmarks. Once the link is detached, the notices return
 * before touching the grid. A modified flag stands for an edit not yet written: UpdateData writes
 * it out, while a change of state, data or record clears it. The bookmark list takes its order
 * from the data set's own comparison and remembers its last search, so a change to the list has to
 * be followed by Changed().
 */
#include "controls/grid/grid_link.h"
#include "controls/grid/data_grid.h"

namespace qv {

namespace {
constexpr int kMaxMapSize = 268435455;
}

TGridDataLink::~TGridDataLink()
{
    ClearMapping();
    // Set first, so that a notice raised while the source is dropped returns early instead of
    // calling into the grid.
    m_detached = true;
    SetDataSource(nullptr);
}

bool TGridDataLink::AddMapping(const QString& fieldName)
{
    if (FieldCount() >= kMaxMapSize)
        RaiseGridOperationError(QStringLiteral("グリッドの 256 カラム数の限界を超えました"));
    db::DataSet* ds = DataSet();
    db::Field* f = nullptr;
    // In a sparse map a name that FindField does not know is kept as -1, for which Fields()
    // returns null.
    if (ds)
        f = m_sparseMap ? ds->FindField(fieldName) : ds->FieldByName(fieldName);
    if (m_fieldMap.size() == m_fieldMap.capacity()) {
        // Capacity starts at 8 and doubles, so the ninth mapping grows it to 16, up to
        // kMaxMapSize.
        size_t cap = m_fieldMap.empty() ? 8 : m_fieldMap.capacity() * 2;
        cap = std::min<size_t>(std::max<size_t>(cap, m_fieldMap.size() + 1), kMaxMapSize);
        m_fieldMap.reserve(cap);
    }
    m_fieldMap.push_back(f ? f->Index() : -1);
    return true;
}

db::Field* TGridDataLink::Fields(int i) const
{
    const int idx = MappedIndex(i);
    db::DataSet* ds = DataSet();
    if (idx < 0 || !ds || idx >= ds->FieldCount())
        return nullptr;
    return ds->Fields()[idx];
}

bool TGridDataLink::DefaultFields() const
{
    db::DataSet* ds = DataSet();
    if (!ds)
        return true;
    if (m_sparseMap)
        for (int v : m_fieldMap)
            if (v < 0)
                return false;
    return ds->DefaultFields();
}

void TGridDataLink::Reset()
{
    // On an attached link the first call clears the flag and refreshes the grid with a null field;
    // a second call then reaches Cancel.
    if (m_modified)
        RecordChanged(nullptr);
    else if (DataSet())
        DataSet()->Cancel();
}

void TGridDataLink::ReadRecord(int i)
{
    // RestoreRecord has to follow once painting is done, or the fields go on reading the painted
    // row.
    SetActiveRecord(i);
    if (m_logReads && DataSet())
        m_readLog.insert(DataSet()->ActivePosition());
}

void TGridDataLink::RestoreRecord()
{
    if (db::DataSet* ds = DataSet())
        ds->SetActivePosition(ds->CursorPosition());
}

int TGridDataLink::MoveBy(int distance)
{
    if (!Active() || distance == 0)
        return 0;
    return DataSet()->MoveBy(distance);
}

void TGridDataLink::ActiveChanged()
{
    if (m_detached)
        return;
    m_modified = false;
    m_grid->LinkActiveChanged(Active());
}

void TGridDataLink::DataSetChanged()
{
    if (m_detached)
        return;
    m_modified = false;
    m_grid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int)
{
    if (m_detached)
        return;
    m_grid->DataChanged();
}

void TGridDataLink::RecordChanged(db::Field* field)
{
    if (m_detached)
        return;
    m_modified = false;
    m_grid->RecordChanged(field);
}

void TGridDataLink::EditingChanged()
{
    if (m_detached)
        return;
    m_grid->EditingChanged();
}

void TGridDataLink::LayoutChanged()
{
    if (m_detached)
        return;
    const bool saved = m_grid->m_layoutFromDataset;
    m_grid->m_layoutFromDataset = true;
    // Puts the old value back even if RequestLayout throws, and keeps a nested call from clearing
    // the outer one's flag.
    struct Restore { TqvDataGrid* g; bool v; ~Restore() { g->m_layoutFromDataset = v; } } restore{m_grid, saved};
    m_grid->RequestLayout();
}

void TGridDataLink::UpdateData()
{
    if (m_detached)
        return;
    if (!m_modified)
        return;
    // If the grid's UpdateData throws, this flag is reset but m_modified stays true, so the edit
    // remains pending.
    m_inUpdateData = true;
    struct Clear { bool& b; ~Clear() { b = false; } } clear{m_inUpdateData};
    m_grid->UpdateData();
    m_modified = false;
}

void TGridDataLink::FocusControl(db::Field** field)
{
    if (m_detached)
        return;
    if (!field || !*field)
        return;
    m_grid->SetSelectedField(*field);
    // The caller's pointer is nulled to show that the request was met, which needs both the
    // selection and the focus to have succeeded.
    if (m_grid->SelectedField() == *field && m_grid->TakeFocus()) {
        *field = nullptr;
        m_grid->ShowEditor();
    }
}

// ---------------------------------------------------------------------------------------------

int TBookmarkList::Compare(const QByteArray& a, const QByteArray& b) const
{
    db::DataSet* ds = m_grid ? m_grid->DataSet() : nullptr;
    return ds ? ds->CompareBookmarks(a, b) : 0;
}

QByteArray TBookmarkList::CurrentBookmark() const
{
    if (!m_linkActive)
        RaiseGridOperationError(QStringLiteral("データセットは閉じているため, この操作は実行できません"));
    return m_grid->DataSet()->GetBookmark();
}

void TBookmarkList::LinkActive(bool active)
{
    Clear();
    m_linkActive = active;
}

void TBookmarkList::Clear()
{
    if (m_list.isEmpty())
        return;
    m_list.clear();
    Changed();
    m_grid->InvalidateGrid();
}

bool TBookmarkList::Find(const QByteArray& bm, int& index) const
{
    // The remembered answer covers misses too: m_cacheIndex is then the insertion place and
    // m_cacheFind is false.
    if (m_cacheIndex >= 0 && bm == m_cache) {
        index = m_cacheIndex;
        return m_cacheFind;
    }
    int low = 0, high = int(m_list.size()) - 1;
    bool found = false;
    while (high >= low) {
        const int mid = (low + high) / 2;
        const int c = Compare(m_list[mid], bm);
        if (c < 0)
            low = mid + 1;
        else {
            high = mid - 1;
            // A match ends the loop by crossing the bounds: with five entries and a hit at mid 2,
            // high becomes 1 and low 2. Without a match, low ends at the place where bm belongs.
            if (c == 0) {
                found = true;
                low = mid;
            }
        }
    }
    index = low;
    m_cache = bm;
    m_cacheIndex = low;
    m_cacheFind = found;
    return found;
}

int TBookmarkList::IndexOf(const QByteArray& bm) const
{
    int i;
    return Find(bm, i) ? i : -1;
}

bool TBookmarkList::CurrentRowSelected() const
{
    int i;
    return Find(CurrentBookmark(), i);
}

void TBookmarkList::Insert(const QByteArray& bm)
{
    int i;
    if (bm.isEmpty() || Find(bm, i))
        return;
    m_list.insert(i, bm);
    Changed();
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    const QByteArray bm = CurrentBookmark();
    int i;
    // Find leaves i at the insertion place or at the entry itself, so it serves both branches
    // below.
    if (bm.isEmpty() || Find(bm, i) == value)
        return;
    if (value)
        m_list.insert(i, bm);
    else
        m_list.removeAt(i);
    Changed();
    if (m_grid->Transposed())
        m_grid->InvalidateCol(m_grid->CurrentRecordRaw());
    else
        m_grid->InvalidateRow(m_grid->CurrentRecordRaw());
}

void TBookmarkList::Delete()
{
    db::DataSet* ds = m_grid->DataSet();
    if (!ds)
        return;
    // The record being edited is settled before the marks are visited (going to a marked record
    // would settle it): an untouched new record it gives up leaves the marks here, not midway.
    Refresh();
    ds->DisableControls();
    struct Enable { db::DataSet* d; ~Enable() { d->EnableControls(); } } enable{ds};
    // A mark leaves the list after its record is deleted, so if Delete throws, that mark and the
    // ones before it remain.
    while (!m_list.isEmpty()) {
        // A selected record that is gone already (a new record given up) has nothing to delete.
        if (ds->BookmarkValid(m_list.last())) {
            ds->GotoBookmark(m_list.last());
            ds->Delete();
        }
        m_list.removeLast();
        Changed();
    }
}

bool TBookmarkList::Refresh()
{
    db::DataSet* ds = m_grid->DataSet();
    if (!ds)
        return false;
    bool removed = false;
    struct After {
        TqvDataGrid* g; bool& r;
        ~After() { if (r) g->InvalidateGrid(); }
    } after{m_grid, removed};
    ds->CheckBrowseMode();
    // Runs backwards so that removeAt does not shift entries still to be checked.
    for (int i = int(m_list.size()) - 1; i >= 0; --i)
        if (!ds->BookmarkValid(m_list[i])) {
            m_list.removeAt(i);
            removed = true;
        }
    if (removed)
        Changed();
    return removed;
}

} // namespace qv
