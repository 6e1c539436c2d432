/*
 * Serves a ResultTable to bound controls as a navigable, editable row set. A DataSet owns its
 * table and Field objects; each field reads through the data set at m_activePos, which controls
 * may move off the cursor m_cur to read other rows. Changes pass through an edit buffer, are
 * handed to ApplyUpdate, and are then appended to the table as new rows, while m_order and
 * m_physOf map positions to stored rows. Events run synchronously from DataSet to its DataSources
 * and on to their DataLinks, which keep a scrolling window over the rows. Setting cells is allowed
 * only between Edit, Insert or Append and the Post or Cancel that ends it.
 */
#include "platform/db/dataset.h"
#include "platform/exceptions.h"

#include <QDateTime>
#include <algorithm>

namespace qv::db {

namespace {

[[noreturn]] void dbError(const QString& msg)
{
    throw EDatabaseError(msg);
}

// Widths are character counts of the longest usual text: Integer takes 11 for "-2147483648",
// Largeint 20 for a sign and 19 digits.
int defaultDisplayWidth(const ColumnDesc& d, FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
        // Long strings are capped at 8000, and a size of zero or less falls back to 10.
        return d.size > 0 ? static_cast<int>(std::min<qint64>(d.size, 8000)) : 10;
    case FieldType::Boolean: return 5;
    case FieldType::Byte: return 4;
    case FieldType::Smallint: return 6;
    case FieldType::Word: return 5;
    case FieldType::Integer: return 11;
    case FieldType::Largeint: return 20;
    case FieldType::Float:
    case FieldType::Single: return 10;
    case FieldType::Currency: return 21;
    case FieldType::BCD:
    // Two extra characters leave room for a sign and a decimal point, so precision 10 gives 12.
    case FieldType::FMTBcd: return d.precision + 2;
    case FieldType::Date: return 10;
    // "hh:mm:ss" takes 8; a fraction adds the point and its digits, so scale 7 gives 9 + 7 = 16.
    case FieldType::Time: return d.scale > 0 ? 9 + d.scale : 8;
    case FieldType::TimeStamp:
        // The date and time to the second take 19 characters. datetime2 adds a point and its scale
        // (scale 7 gives 27), and the remaining types use 23, enough for three fraction digits.
        if (d.typeName == QLatin1String("smalldatetime"))
            return 19;
        if (d.typeName == QLatin1String("datetime2"))
            return d.scale > 0 ? 20 + d.scale : 19;
        return 23;
    case FieldType::TimeStampOffset: return 34;
    case FieldType::Guid: return 38;
    default: return 10;
    }
}

} // namespace

// ---- Field ------------------------------------------------------------------------------------------

Field::Field(qv::db::DataSet* owner, int index, ColumnDesc desc)
    : QObject(owner), m_dataSet(owner), m_index(index), m_desc(std::move(desc)), m_type(m_desc.fieldType()),
      m_kind(storageKindFor(m_desc))
{
    setObjectName(m_desc.name);
    m_displayWidth = defaultDisplayWidth(m_desc, m_type);
    m_alignment = isNumericType(m_type) ? taRightJustify : taLeftJustify;
    // Auto-increment columns start read-only, so setCell rejects values for them unless
    // SetReadOnly(false) is called first.
    m_readOnly = m_desc.readOnly || m_desc.autoIncrement;
}

void Field::SetDisplayLabel(const QString& label)
{
    if (label == DisplayLabel())
        return;
    // A label equal to the column name is stored as empty, which keeps "no label of its own"
    // distinct from a custom one.
    m_displayLabel = label == m_desc.name ? QString() : label;
    m_dataSet->DataEventNotify(DataEvent::LayoutChange);
}

void Field::SetDisplayWidth(int width)
{
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    m_dataSet->DataEventNotify(DataEvent::LayoutChange);
}

void Field::SetAlignment(qv::db::Alignment a)
{
    if (a == m_alignment)
        return;
    m_alignment = a;
    // Alignment changes no widths or columns, so a plain data refresh is enough, and only while
    // open. Label, width and visibility changes send LayoutChange instead.
    if (m_dataSet->Active())
        m_dataSet->DataEventNotify(DataEvent::DataSetChange);
}

void Field::SetReadOnly(bool on)
{
    if (on == m_readOnly)
        return;
    m_readOnly = on;
    if (m_dataSet->Active())
        m_dataSet->DataEventNotify(DataEvent::DataSetChange);
}

void Field::SetVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    m_dataSet->DataEventNotify(DataEvent::LayoutChange);
}

// The meaning depends on the type: decimals for the BCD types, a constant 4 for Currency, the
// declared length for text, binary and Guid columns, and 0 for the rest. Lengths beyond the int
// range are cut to INT32_MAX.
int Field::Size() const
{
    if (m_type == FieldType::BCD || m_type == FieldType::FMTBcd)
        return m_desc.scale;
    if (m_type == FieldType::Currency)
        return 4;
    if (isStringType(m_type) || m_type == FieldType::Bytes || m_type == FieldType::Blob || isMemoType(m_type)
        || m_type == FieldType::Guid)
        return m_desc.size > 0 ? static_cast<int>(std::min<qint64>(m_desc.size, INT32_MAX)) : 0;
    return 0;
}

// Gives "table.column", using the result column's own name when the base column is unknown.
// Computed columns without a base table give an empty string.
QString Field::Origin() const
{
    if (m_desc.baseTable.isEmpty())
        return QString();
    return m_desc.baseTable + QLatin1Char('.') + (m_desc.baseColumn.isEmpty() ? m_desc.name : m_desc.baseColumn);
}

bool Field::CanModify() const { return !m_readOnly && m_dataSet->CanModify(); }

QVariant Field::Cell() const { return m_dataSet->cellAt(m_index); }
bool Field::IsNull() const
{
    const QVariant c = Cell();
    return !c.isValid() || c.isNull();
}
QString Field::AsString() const { return m_dataSet->fieldText(*this); }
void Field::AppendAsString(QString& out) const { m_dataSet->appendFieldText(*this, out); }
bool Field::AsStringEquals(const QString& text) const { return m_dataSet->fieldTextEquals(*this, text); }
QVariant Field::Value() const { return cellToValue(m_desc, Cell()); }

// Null reads as 0. Doubles are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. Text must
// be a whole number once trimmed: " 42 " gives 42, while "4x" or blank text raises EDatabaseError.
qint64 Field::AsLargeInt() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            dbError(QStringLiteral("'%1' は正しい整数値ではありません").arg(v.toString()));
        return n;
    }
    return v.toLongLong();
}

double Field::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    // ok can turn false only on the text path, so a number never raises here.
    bool ok = true;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble();
    if (!ok)
        dbError(QStringLiteral("'%1' は正しい浮動小数点値ではありません").arg(v.toString()));
    return d;
}

bool Field::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        // Text counts as true only for "true" in any letter case or "1"; other text gives false
        // without an error.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1");
    }
    return v.toBool();
}

// Dates get midnight as their time. Text that is not in ISO form gives an invalid QDateTime rather
// than an exception.
QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    if (v.typeId() == QMetaType::QString)
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return v.toDateTime();
}

// Binary cells come back unchanged; other kinds give the UTF-8 bytes of their display text.
QByteArray Field::AsBytes() const
{
    const QVariant c = Cell();
    if (c.typeId() == QMetaType::QByteArray)
        return c.toByteArray();
    return AsString().toUtf8();
}

// An invalid QVariant is the null cell. Like the setters, this goes through setCell and so needs
// edit or insert mode and a writable field.
void Field::Clear() { m_dataSet->setCell(this, QVariant()); }

void Field::SetAsString(const QString& s)
{
    // An empty text clears every non-character field; character fields keep the empty string.
    if (s.isEmpty() && !isStringType(m_type) && !isMemoType(m_type)) {
        Clear();
        return;
    }
    m_dataSet->setCell(this, toCell(m_desc, s));
}

void Field::SetValue(const QVariant& v) { m_dataSet->setCell(this, toCell(m_desc, v)); }

void Field::FocusControl()
{
    // Receivers get a Field** that points at this local variable. Delivery is synchronous, so the
    // pointer is good during the call but must not be kept.
    Field* ref = this;
    m_dataSet->DataEventNotify(DataEvent::FocusControl, &ref);
}

// ---- DataSet -------------------------------------------------------------------------------------

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // Links see the data set go inactive; sources forget it.
    const auto sources = m_sources;
    for (DataSource* s : sources)
        s->SetDataSet(nullptr);
    freeFields();
}

void DataSet::checkActive() const
{
    if (!Active())
        dbError(QStringLiteral("データセットが閉じているため、この操作は実行できません"));
}

// Matching ignores case, and with duplicate column names the first column wins.
Field* DataSet::FindField(const QString& name) const
{
    for (Field* f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field* DataSet::FieldByName(const QString& name) const
{
    Field* f = FindField(name);
    if (!f)
        dbError(QStringLiteral("フィールド '%1' が見つかりません").arg(name));
    return f;
}

// Field numbers start at 1; a number outside 1 to the field count gives null instead of an error.
Field* DataSet::FieldByNumber(int fieldNo) const
{
    return fieldNo >= 1 && fieldNo <= m_fields.size() ? m_fields.at(fieldNo - 1) : nullptr;
}

void DataSet::buildFields()
{
    freeFields();
    const auto& cols = m_table->columns();
    for (int i = 0; i < static_cast<int>(cols.size()); ++i)
        m_fields.append(new Field(this, i, cols[static_cast<size_t>(i)]));
}

void DataSet::freeFields()
{
    // The list is emptied before the fields are deleted, so a lookup made during their destruction
    // cannot return a dying field.
    const auto fields = m_fields;
    m_fields.clear();
    qDeleteAll(fields);
}

void DataSet::Open()
{
    CheckIdle();
    if (Active())
        return;
    fire(BeforeOpen);
    // Must come before InternalOpen, which may mark the returned table as shared.
    m_tableShared = false;
    std::shared_ptr<ResultTable> table = InternalOpen();
    m_table = table ? std::move(table) : std::make_shared<ResultTable>();
    // A fresh table needs no index vectors: position, record id and physical row are the same
    // number until the first change.
    m_identity = true;
    m_order.clear();
    m_physOf.clear();
    m_posOf.clear();
    m_posValid = false;
    m_rowCountIdentity = m_table->rowCount();
    m_editCells.clear();
    m_origCells.clear();
    m_insertId = -1;
    // Fields must exist before setState announces the open state, because links that become active
    // may read them at once.
    buildFields();
    FieldsCreated();
    const qint64 n = m_rowCountIdentity;
    m_cur = n > 0 ? 0 : -1;
    m_activePos = m_cur;
    m_bof = true;
    m_eof = n == 0;
    setState(dsBrowse);
    fire(AfterOpen);
    fire(AfterScroll);
}

void DataSet::Close()
{
    CheckIdle();
    if (!Active())
        return;
    fire(BeforeClose);
    // Links are told of the closing before the fields and the table go away, so controls let go of
    // them while the pointers are still good.
    setState(dsInactive);
    InternalClose();
    freeFields();
    m_table.reset();
    m_tableShared = false;
    m_identity = true;
    m_order.clear();
    m_physOf.clear();
    m_posOf.clear();
    m_rowCountIdentity = 0;
    m_editCells.clear();
    m_origCells.clear();
    m_cur = m_activePos = -1;
    m_bof = m_eof = true;
    fire(AfterClose);
}

void DataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    // Each real state change starts with a clean modified flag; setCell sets it again on the first
    // write.
    m_modified = false;
    DataEventNotify(DataEvent::UpdateState);
}

// During an insert the pending row is already in m_order and is counted.
int DataSet::RecordCount() const
{
    if (!Active())
        return 0;
    return static_cast<int>(m_identity ? m_rowCountIdentity : static_cast<qint64>(m_order.size()));
}

int DataSet::RecNo() const { return Active() && m_cur >= 0 ? m_cur + 1 : 0; }

// Leaves identity mode by writing out the index vectors, a cost that grows with the row count and
// is therefore put off until the first change. m_order maps position to record id, and m_physOf
// maps record id to table row. Ids are not reused while the data set stays open, which keeps
// bookmarks stable.
void DataSet::materializeOrder()
{
    if (!m_identity)
        return;
    const auto n = static_cast<size_t>(m_rowCountIdentity);
    m_order.resize(n);
    m_physOf.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_order[i] = m_physOf[i] = static_cast<qint64>(i);
    m_identity = false;
    m_posValid = false;
}

qint64 DataSet::recIdOfPos(int pos) const
{
    return m_identity ? pos : m_order[static_cast<size_t>(pos)];
}

// Goes from position to id to table row. Take three rows, delete the first, then edit the one now
// at position 0: m_order is {1, 2} and m_physOf is {0, 3, 2}, so position 0 reads row 3. A result
// of -1 means an inserted row that has not been posted.
qint64 DataSet::physOfPos(int pos) const
{
    return m_identity ? pos : m_physOf[static_cast<size_t>(m_order[static_cast<size_t>(pos)])];
}

// The reverse map is rebuilt on the first lookup after m_order changed, so code that alters
// m_order must clear m_posValid. Ids of deleted or cancelled records stay at -1.
int DataSet::posOfRecId(qint64 id) const
{
    if (id < 0)
        return -1;
    if (m_identity)
        return id < m_rowCountIdentity ? static_cast<int>(id) : -1;
    if (!m_posValid) {
        m_posOf.assign(m_physOf.size(), -1);
        for (size_t p = 0; p < m_order.size(); ++p)
            m_posOf[static_cast<size_t>(m_order[p])] = static_cast<int>(p);
        m_posValid = true;
    }
    return id < static_cast<qint64>(m_posOf.size()) ? m_posOf[static_cast<size_t>(id)] : -1;
}

QVariant DataSet::cellAt(int fieldIndex) const
{
    if (!Active())
        return QVariant();
    const int pos = m_activePos;
    // The buffer replaces stored values only for the cursor row; other rows drawn during an edit
    // still come from the table.
    if ((m_state == dsEdit || m_state == dsInsert) && pos == m_cur)
        return m_editCells.value(fieldIndex);
    if (pos < 0 || pos >= RecordCount())
        return QVariant();
    const qint64 phys = physOfPos(pos);
    if (phys < 0)
        return QVariant();
    return m_table->cell(fieldIndex, phys);
}

// Decides once where the active row's value lives, for the three text functions below. Nulls,
// positions out of range and rows without stored data all become Nowhere, which those functions
// treat as empty text.
DataSet::CellPlace DataSet::placeOf(const Field& f) const
{
    const int pos = m_activePos;
    if ((m_state == dsEdit || m_state == dsInsert) && pos == m_cur)
        return {CellPlace::EditBuffer};
    if (pos < 0 || pos >= RecordCount())
        return {CellPlace::Nowhere};
    const qint64 phys = physOfPos(pos);
    if (phys < 0 || m_table->isNull(f.m_index, phys))
        return {CellPlace::Nowhere};
    return {CellPlace::Stored, phys};
}

QString DataSet::fieldText(const Field& f) const
{
    // The same text as cellText() of cellAt(), read straight from the stored column without a
    // QVariant in between (listings read every field of many rows).
    ++m_fieldTexts;
    if (!Active())
        return QString();
    const CellPlace at = placeOf(f);
    if (at.where == CellPlace::EditBuffer)
        return cellText(f.m_desc, f.m_type, f.m_kind, m_editCells.value(f.m_index));
    if (at.where == CellPlace::Nowhere)
        return QString();
    const qint64 phys = at.phys;
    const StorageKind stored = m_table->kind(f.m_index);
    // The direct reads need the field's kind and the column's actual storage kind to agree. When
    // they differ, the generic cell path does the conversion.
    if (f.m_kind == StorageKind::Text && stored == StorageKind::Text)
        return m_table->textAt(f.m_index, phys);
    if (f.m_kind == StorageKind::Int64 && stored == StorageKind::Int64)
        return intCellText(f.m_desc, f.m_type, m_table->intAt(f.m_index, phys));
    return cellText(f.m_desc, f.m_type, f.m_kind, m_table->cell(f.m_index, phys));
}

bool DataSet::fieldTextEquals(const Field& f, const QString& text) const
{
    // fieldText() == text, read in place for a value stored as text.
    if (Active()) {
        const CellPlace at = placeOf(f);
        // Null has empty text, so it equals an empty string and nothing else.
        if (at.where == CellPlace::Nowhere)
            return text.isEmpty();
        if (at.where == CellPlace::Stored && f.m_kind == StorageKind::Text && m_table->kind(f.m_index) == StorageKind::Text)
            return m_table->textAtEquals(f.m_index, at.phys, text);
    }
    return fieldText(f) == text;
}

void DataSet::appendFieldText(const Field& f, QString& out) const
{
    // fieldText() written straight into out.
    if (!Active())
        return;
    const CellPlace at = placeOf(f);
    if (at.where == CellPlace::EditBuffer) {
        appendCellText(out, f.m_desc, f.m_type, f.m_kind, m_editCells.value(f.m_index));
        return;
    }
    if (at.where == CellPlace::Nowhere)
        return;
    const qint64 phys = at.phys;
    const StorageKind stored = m_table->kind(f.m_index);
    if (f.m_kind == StorageKind::Text && stored == StorageKind::Text)
        m_table->appendTextAt(f.m_index, phys, out);
    else if (f.m_kind == StorageKind::Int64 && stored == StorageKind::Int64)
        appendIntCellText(out, f.m_desc, f.m_type, m_table->intAt(f.m_index, phys));
    else if (f.m_kind == StorageKind::Double && stored == StorageKind::Double)
        appendDoubleCellText(out, f.m_type, m_table->doubleAt(f.m_index, phys));
    else
        appendCellText(out, f.m_desc, f.m_type, f.m_kind, m_table->cell(f.m_index, phys));
}

// The single way into the edit buffer. The table is untouched until Post, and m_modified is what
// makes CheckBrowseMode post rather than cancel.
void DataSet::setCell(Field* f, const QVariant& cell)
{
    if (m_state != dsEdit && m_state != dsInsert)
        dbError(QStringLiteral("データセットが編集モードでも挿入モードでもありません"));
    if (f->ReadOnly())
        dbError(QStringLiteral("フィールド '%1' は変更できません").arg(f->DisplayName()));
    // A control may have left the active position on another row; the listeners notified below
    // must read the row being edited.
    m_activePos = m_cur;
    m_editCells[f->Index()] = cell;
    m_modified = true;
    DataEventNotify(DataEvent::FieldChange, f);
}

// ---- navigation -------------------------------------------------------------------------------------

void DataSet::moveTo(int pos, bool scroll)
{
    const int before = m_cur;
    m_cur = pos;
    m_activePos = pos;
    // A relative move packs the signed distance into the info pointer, to be read as a number and
    // not dereferenced. Jumps send DataSetChange, which asks for a full refresh.
    if (scroll)
        DataEventNotify(DataEvent::DataSetScroll, reinterpret_cast<void*>(static_cast<qintptr>(pos - before)));
    else
        DataEventNotify(DataEvent::DataSetChange);
}

void DataSet::First()
{
    checkActive();
    // Ending a pending edit can add or drop a row, so the count is taken afterwards. The other
    // navigation methods keep the same order.
    CheckBrowseMode();
    fire(BeforeScroll);
    const int n = RecordCount();
    m_bof = true;
    m_eof = n == 0;
    moveTo(n > 0 ? 0 : -1, false);
    fire(AfterScroll);
}

void DataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    const int n = RecordCount();
    m_eof = true;
    m_bof = n == 0;
    moveTo(n - 1, false);
    fire(AfterScroll);
}

void DataSet::Next() { MoveBy(1); }
void DataSet::Prior() { MoveBy(-1); }

// Returns the rows actually moved, which can be fewer than asked. With 10 rows and m_cur at 8, a
// distance of 5 is cut from 13 to 9, sets m_eof and returns 1.
int DataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    const int n = RecordCount();
    if (n == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    if (distance == 0)
        return 0;
    fire(BeforeScroll);
    // Added in 64 bits so that an extreme distance cannot overflow before it is clamped.
    qint64 target = static_cast<qint64>(m_cur) + distance;
    m_bof = m_eof = false;
    // m_eof means a move tried to pass the last row, not that the cursor is on it. Stepping from 8
    // to 9 of 10 rows leaves it false; the next step sets it and moves nothing, so a loop that
    // runs until m_eof still visits the last row.
    if (target >= n) {
        target = n - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = 0;
        m_bof = true;
    }
    const int moved = static_cast<int>(target) - m_cur;
    if (moved != 0) {
        moveTo(static_cast<int>(target), true);
        fire(AfterScroll);
    }
    return moved;
}

void DataSet::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    const int n = RecordCount();
    if (n == 0)
        return;
    // Record numbers start at 1, and values out of range go to the nearest end.
    recNo = std::clamp(recNo, 1, n);
    if (recNo - 1 == m_cur)
        return;
    fire(BeforeScroll);
    m_bof = m_eof = false;
    moveTo(recNo - 1, false);
    fire(AfterScroll);
}

// ---- bookmarks ----------------------------------------------------------------------------------------

QByteArray DataSet::GetBookmark() const
{
    if (!Active() || m_cur < 0 || m_cur >= RecordCount())
        return QByteArray();
    const qint64 id = recIdOfPos(m_cur);
    QByteArray b(sizeof(qint64), Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return b;
}

// Like GetBookmark, but for the row controls are currently reading, with the cursor as fallback
// when no active position is set.
QByteArray DataSet::ActiveBookmark() const
{
    const int pos = m_activePos >= 0 ? m_activePos : m_cur;
    if (!Active() || pos < 0 || pos >= RecordCount())
        return QByteArray();
    const qint64 id = recIdOfPos(pos);
    QByteArray b(sizeof(qint64), Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return b;
}

static qint64 bookmarkId(const QByteArray& b)
{
    // A wrong length gives -1, which posOfRecId reports as not found.
    if (b.size() != 8)
        return -1;
    qint64 id = 0;
    // The uchar step prevents sign extension; a byte of 0x80 or more would otherwise set all the
    // higher bits.
    for (int i = 0; i < 8; ++i)
        id |= static_cast<qint64>(static_cast<uchar>(b[i])) << (8 * i);
    return id;
}

bool DataSet::BookmarkValid(const QByteArray& bookmark) const
{
    return Active() && posOfRecId(bookmarkId(bookmark)) >= 0;
}

void DataSet::GotoBookmark(const QByteArray& bookmark)
{
    checkActive();
    CheckBrowseMode();
    // Looked up after CheckBrowseMode, because cancelling a pending insert shifts positions and
    // may remove the very record asked for.
    const int pos = posOfRecId(bookmarkId(bookmark));
    if (pos < 0)
        dbError(QStringLiteral("レコードが見つかりません"));
    fire(BeforeScroll);
    m_bof = m_eof = false;
    moveTo(pos, false);
    fire(AfterScroll);
}

// Orders by current position, with an empty bookmark first. After an insert at the front of three
// rows m_order is {3, 0, 1, 2}, so id 3 sorts before id 0.
int DataSet::CompareBookmarks(const QByteArray& a, const QByteArray& b) const
{
    if (a.isEmpty() && b.isEmpty())
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    const qint64 ia = bookmarkId(a), ib = bookmarkId(b);
    qint64 pa = posOfRecId(ia), pb = posOfRecId(ib);
    // If either record is gone, both are compared by id, so a position is never weighed against an
    // id.
    if (pa < 0 || pb < 0) {
        pa = ia;
        pb = ib;
    }
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- editing ---------------------------------------------------------------------------------------

void DataSet::ApplyUpdate(UpdateKind, const QVariantList&, const QVariantList&) {}

void DataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // There is no row to edit in an empty set, so editing starts a new one.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    if (!CanModify())
        dbError(QStringLiteral("読み取り専用のデータセットは変更できません"));
    fire(BeforeEdit);
    m_activePos = m_cur;
    // The original values are kept beside the buffer because ApplyUpdate receives both, and Delete
    // needs them if called during an edit.
    m_origCells.clear();
    const qint64 phys = physOfPos(m_cur);
    for (int i = 0; i < FieldCount(); ++i)
        m_origCells.append(m_table->cell(i, phys));
    m_editCells = m_origCells;
    // From here cellAt reads m_editCells for this row, so the buffer has to be filled before the
    // state changes.
    setState(dsEdit);
    DataEventNotify(DataEvent::RecordChange);
    fire(AfterEdit);
}

void DataSet::beginInsert(int pos)
{
    checkActive();
    CheckBrowseMode();
    if (!CanModify())
        dbError(QStringLiteral("読み取り専用のデータセットは変更できません"));
    fire(BeforeInsert);
    fire(BeforeScroll);
    materializeOrder();
    // The new id is the next free slot in m_physOf, so the first insert into a three-row table
    // gets id 3. Its -1 marks a row with no stored data yet.
    const qint64 id = static_cast<qint64>(m_physOf.size());
    m_physOf.push_back(-1);
    // The caller worked out pos before CheckBrowseMode ran. If that cancelled a pending insert,
    // the set is one row shorter and the old position may lie past the end.
    pos = std::clamp(pos, 0, RecordCount());
    m_order.insert(m_order.begin() + pos, id);
    m_posValid = false;
    m_insertId = id;
    m_cur = m_activePos = pos;
    m_bof = m_eof = false;
    m_origCells.clear();
    m_editCells.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        m_origCells.append(QVariant());
        m_editCells.append(QVariant());
    }
    setState(dsInsert);
    fire(OnNewRecord);
    // Defaults filled in by OnNewRecord do not count as changes, so leaving an otherwise untouched
    // new row cancels it.
    m_modified = false;
    DataEventNotify(DataEvent::DataSetChange);
    fire(AfterInsert);
    fire(AfterScroll);
}

void DataSet::Insert() { beginInsert(m_cur < 0 ? 0 : m_cur); }

void DataSet::Append()
{
    beginInsert(RecordCount());
}

// Asks bound controls to write what they hold into the edit buffer, which happens through setCell
// before this call returns.
void DataSet::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert)
        dbError(QStringLiteral("データセットが編集モードでも挿入モードでもありません"));
    DataEventNotify(DataEvent::UpdateRecord);
}

// Copies a shared table once, before the first write to it; later calls find the flag cleared and
// do nothing.
void DataSet::ownTable()
{
    if (!m_tableShared)
        return;
    m_table = std::make_shared<ResultTable>(*m_table);
    m_tableShared = false;
}

void DataSet::Post()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    DataEventNotify(DataEvent::CheckBrowseMode);
    fire(BeforePost);
    m_activePos = m_cur;
    if (m_state == dsEdit) {
        // Runs before anything local changes. If it throws, the data set stays in edit or insert
        // state with its buffers intact, and the user can correct the values or cancel.
        ApplyUpdate(UpdateKind::Modify, m_origCells, m_editCells);
        ownTable();
        materializeOrder();
        const qint64 id = m_order[static_cast<size_t>(m_cur)];
        // The edited row is appended as a new version and the id is pointed at it. The old version
        // stays in the table unreferenced, while position and bookmarks do not change.
        for (int i = 0; i < FieldCount(); ++i)
            m_table->appendCell(i, m_editCells.at(i));
        m_table->endRow();
        m_physOf[static_cast<size_t>(id)] = m_table->rowCount() - 1;
    } else {
        m_insertedCells.clear();
        ApplyUpdate(UpdateKind::Insert, QVariantList(), m_editCells);
        // Values placed in m_insertedCells while ApplyUpdate ran, keyed by field index, override
        // the buffer, so the stored row shows them. Indexes outside the record are ignored.
        for (auto it = m_insertedCells.cbegin(); it != m_insertedCells.cend(); ++it)
            if (it.key() >= 0 && it.key() < m_editCells.size())
                m_editCells[it.key()] = it.value();
        m_insertedCells.clear();
        ownTable();
        for (int i = 0; i < FieldCount(); ++i)
            m_table->appendCell(i, m_editCells.at(i));
        m_table->endRow();
        m_physOf[static_cast<size_t>(m_insertId)] = m_table->rowCount() - 1;
        m_insertId = -1;
    }
    m_editCells.clear();
    m_origCells.clear();
    setState(dsBrowse);
    DataEventNotify(DataEvent::DataSetChange);
    fire(AfterPost);
}

void DataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEventNotify(DataEvent::CheckBrowseMode);
    fire(BeforeCancel);
    if (m_state == dsInsert) {
        // Only the position is removed. The id keeps its -1 slot in m_physOf, since taking the
        // slot out would shift nothing now but let a later insert reuse the id.
        m_order.erase(m_order.begin() + m_cur);
        m_posValid = false;
        m_insertId = -1;
        const int n = RecordCount();
        // A cancelled insert leaves the cursor on the row it had pushed down. A cancelled append
        // has none, so with three rows position 3 becomes 2, and an empty set gives -1.
        if (m_cur >= n)
            m_cur = n - 1;
        m_bof = m_eof = n == 0;
    }
    m_activePos = m_cur;
    m_editCells.clear();
    m_origCells.clear();
    setState(dsBrowse);
    DataEventNotify(DataEvent::DataSetChange);
    fire(AfterCancel);
}

void DataSet::Delete()
{
    checkActive();
    // A pending new row was never passed to ApplyUpdate, so dropping it is just a cancel.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        dbError(QStringLiteral("データセットが空のため削除できません"));
    if (!CanModify())
        dbError(QStringLiteral("読み取り専用のデータセットは変更できません"));
    // Only the event is sent, not the method of the same name, so an edit in progress is discarded
    // instead of posted.
    DataEventNotify(DataEvent::CheckBrowseMode);
    fire(BeforeDelete);
    fire(BeforeScroll);
    // During an edit this already holds the values from before the edit; in browse state it is
    // empty and gets filled from the table.
    QVariantList old = m_origCells;
    if (m_state != dsEdit) {
        const qint64 phys = physOfPos(m_cur);
        for (int i = 0; i < FieldCount(); ++i)
            old.append(m_table->cell(i, phys));
    }
    ApplyUpdate(UpdateKind::Delete, old, QVariantList());
    materializeOrder();
    m_order.erase(m_order.begin() + m_cur);
    m_posValid = false;
    const int n = RecordCount();
    // The cursor stays at its position, now the following row, or steps back if the last row was
    // deleted.
    if (m_cur >= n)
        m_cur = n - 1;
    m_activePos = m_cur;
    m_bof = n == 0;
    m_eof = n == 0;
    m_editCells.clear();
    m_origCells.clear();
    setState(dsBrowse);
    DataEventNotify(DataEvent::DataSetChange);
    fire(AfterDelete);
    fire(AfterScroll);
}

void DataSet::CheckBrowseMode()
{
    checkActive();
    DataEventNotify(DataEvent::CheckBrowseMode);
    if (m_state == dsEdit || m_state == dsInsert) {
        // Controls must write first, because their text reaches m_modified only through setCell;
        // testing the flag earlier could cancel typed input.
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void DataSet::Resync()
{
    if (Active()) {
        m_activePos = m_cur;
        DataEventNotify(DataEvent::DataSetChange);
    }
}

// ---- controls and notices -------------------------------------------------------------------------------

void DataSet::DisableControls()
{
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = DataEvent::DataSetChange;
    }
    ++m_disableCount;
}

void DataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        // The muted events are summed up: UpdateState if the state differs, then one refresh if
        // the set was open both before and now. A set closed and reopened in between ends in its
        // old state, but gets LayoutChange so that links rebuild for the new fields.
        if (m_disableState != m_state)
            DataEventNotify(DataEvent::UpdateState);
        if (m_disableState != dsInactive && m_state != dsInactive)
            DataEventNotify(m_enableEvent);
    }
}

void DataSet::DataEventNotify(DataEvent event, void* info)
{
    // While controls are disabled events are dropped, UpdateRecord and CheckBrowseMode included;
    // only a closing or a layout change is remembered for EnableControls.
    if (m_disableCount == 0) {
        const auto sources = m_sources;
        for (DataSource* s : sources)
            if (m_sources.contains(s))
                s->dataEvent(event, info);
    } else if ((event == DataEvent::UpdateState && m_state == dsInactive) || event == DataEvent::LayoutChange) {
        m_enableEvent = DataEvent::LayoutChange;
    }
}

void DataSet::addDataSource(DataSource* ds)
{
    if (!m_sources.contains(ds))
        m_sources.append(ds);
}

void DataSet::removeDataSource(DataSource* ds) { m_sources.removeAll(ds); }

// ---- DataSource -----------------------------------------------------------------------------------------

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource()
{
    // Links first see the source go inactive while still bound, and are then released from a copy,
    // because SetDataSource removes them from m_links.
    SetDataSet(nullptr);
    const auto links = m_links;
    for (DataLink* l : links)
        l->SetDataSource(nullptr);
}

void DataSource::SetDataSet(qv::db::DataSet* ds)
{
    if (m_dataSet == ds)
        return;
    if (m_dataSet)
        m_dataSet->removeDataSource(this);
    m_dataSet = ds;
    if (ds)
        ds->addDataSource(this);
    notifyState();
}

void DataSource::SetEnabled(bool on)
{
    m_enabled = on;
    notifyState();
}

// Starts an edit on a control's behalf only with m_autoEdit on and from browse state, so a pending
// edit or insert is left alone.
void DataSource::Edit()
{
    if (m_autoEdit && m_state == dsBrowse && m_dataSet)
        m_dataSet->Edit();
}

void DataSource::notifyState()
{
    // A disabled source reports itself inactive even when its data set is open, which makes its
    // links go blank.
    setState(m_enabled && m_dataSet ? m_dataSet->State() : dsInactive);
}

void DataSource::setState(DataSetState s)
{
    if (m_state == s) {
        // The data set may have switched between two active states while we were disabled.
        return;
    }
    const DataSetState prior = m_state;
    m_state = s;
    notifyLinks(DataEvent::UpdateState, nullptr);
    if (OnStateChange)
        OnStateChange(*this);
    // Opening sends only UpdateState, so the first data notice comes from here; the null field
    // means the whole record.
    if (prior == dsInactive && OnDataChange)
        OnDataChange(*this, nullptr);
}

void DataSource::dataEvent(DataEvent event, void* info)
{
    if (event == DataEvent::UpdateState) {
        notifyState();
        return;
    }
    if (m_state == dsInactive)
        return;
    // Links come before the handlers, so OnUpdateData runs after the controls have written and can
    // still adjust the buffer.
    notifyLinks(event, info);
    switch (event) {
    case DataEvent::FieldChange:
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::LayoutChange:
        if (OnDataChange)
            OnDataChange(*this, event == DataEvent::FieldChange ? static_cast<Field*>(info) : nullptr);
        break;
    case DataEvent::UpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    default:
        break;
    }
}

void DataSource::notifyLinks(DataEvent event, void* info)
{
    // Visual controls first, then the others; each group from the last bound to the first.
    const auto links = m_links;
    for (int pass = 0; pass < 2; ++pass) {
        const bool visual = pass == 0;
        for (qsizetype i = links.size() - 1; i >= 0; --i) {
            DataLink* l = links.at(i);
            if (l->VisualControl() == visual && m_links.contains(l))
                l->dataEvent(event, info);
        }
    }
}

void DataSource::addLink(DataLink* l)
{
    if (!m_links.contains(l))
        m_links.append(l);
}

void DataSource::removeLink(DataLink* l) { m_links.removeAll(l); }

// ---- DataLink ---------------------------------------------------------------------------------------------

DataLink::DataLink() = default;

DataLink::~DataLink()
{
    // Only unregisters. SetDataSource(nullptr) would also run updateState and its hooks on a link
    // whose derived part is already destroyed.
    if (m_source)
        m_source->removeLink(this);
}

void DataLink::SetDataSource(qv::db::DataSource* src)
{
    if (m_source == src)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = src;
    if (src)
        src->addLink(this);
    updateState();
}

qv::db::DataSet* DataLink::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void DataLink::SetReadOnly(bool on)
{
    if (m_readOnly == on)
        return;
    m_readOnly = on;
    updateState();
}

void DataLink::SetBufferCount(int n)
{
    // At least one row is kept, so the window arithmetic can hold the cursor row.
    m_bufferCount = std::max(1, n);
    if (m_active)
        adjustWindow();
}

int DataLink::RecordCount() const
{
    const qv::db::DataSet* ds = DataSet();
    if (!m_active || !ds)
        return 0;
    // Rows available inside the window: with 25 records, m_first at 20 and a buffer of 10, this
    // gives 5.
    return std::clamp(ds->RecordCount() - m_first, 0, m_bufferCount);
}

// The index is relative to the window's first row and can fall outside the window if the active
// position does.
int DataLink::ActiveRecord() const
{
    const qv::db::DataSet* ds = DataSet();
    if (!m_active || !ds)
        return 0;
    return ds->ActivePosition() - m_first;
}

void DataLink::SetActiveRecord(int index)
{
    if (qv::db::DataSet* ds = DataSet(); m_active && ds)
        ds->SetActivePosition(m_first + index);
}

bool DataLink::Edit()
{
    if (!m_readOnly && m_source)
        m_source->Edit();
    // DataSet::Edit raises UpdateState before it returns, so m_editing already tells whether
    // editing began.
    return m_editing;
}

void DataLink::UpdateRecord()
{
    // Writing a field echoes back as FieldChange. The flag keeps this link from reloading its
    // control halfway through its own write, while other links still hear of it.
    m_updating = true;
    // The destructor clears the flag even if UpdateData throws, for instance on text that cannot
    // be converted.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_updating};
    UpdateData();
}

// Moves the window as little as needed to show the cursor and returns the shift, positive when it
// moves down. With 100 rows, a buffer of 10 and m_first at 0, a cursor at 12 sets m_first to 3 and
// returns 3.
int DataLink::adjustWindow()
{
    const qv::db::DataSet* ds = DataSet();
    if (!ds)
        return 0;
    const int n = ds->RecordCount();
    const int cur = ds->CursorPosition();
    const int old = m_first;
    // Pulls the window back when rows vanish, so it stays filled: with 50 rows left and a buffer
    // of 10, m_first drops from 95 to 40.
    m_first = std::min(m_first, std::max(0, n - m_bufferCount));
    if (cur >= 0) {
        if (cur < m_first)
            m_first = cur;
        else if (cur >= m_first + m_bufferCount)
            m_first = cur - m_bufferCount + 1;
    }
    m_first = std::max(0, m_first);
    return m_first - old;
}

void DataLink::updateState()
{
    const bool active = m_source && m_source->State() != dsInactive;
    if (active != m_active) {
        // The flag and the window are updated before the hook runs, so ActiveChanged can already
        // ask for RecordCount or ActiveRecord.
        m_active = active;
        if (active)
            adjustWindow();
        else
            m_first = 0;
        ActiveChanged();
    }
    // A read-only link never counts as editing, even while the data set is being edited through
    // another control.
    const bool editing = m_source && (m_source->State() == dsEdit || m_source->State() == dsInsert) && !m_readOnly;
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

void DataLink::dataEvent(DataEvent event, void* info)
{
    if (event == DataEvent::UpdateState) {
        updateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case DataEvent::FieldChange:
    case DataEvent::RecordChange:
        if (!m_updating)
            RecordChanged(event == DataEvent::FieldChange ? static_cast<Field*>(info) : nullptr);
        break;
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::LayoutChange: {
        // The window is moved before the hooks run. DataSetScrolled gets the window's shift, not
        // the cursor distance in info, so it is 0 when the cursor moves within the window.
        const int distance = adjustWindow();
        if (event == DataEvent::DataSetChange)
            DataSetChanged();
        else if (event == DataEvent::DataSetScroll)
            DataSetScrolled(distance);
        else
            LayoutChanged();
        break;
    }
    case DataEvent::UpdateRecord:
        UpdateRecord();
        break;
    case DataEvent::CheckBrowseMode:
        CheckBrowseMode();
        break;
    case DataEvent::FocusControl:
        FocusControl(static_cast<Field**>(info));
        break;
    default:
        break;
    }
}

// ---- TableDataSet ------------------------------------------------------------------------------------------

std::shared_ptr<ResultTable> TableDataSet::InternalOpen()
{
    // An empty table made here belongs to the data set alone, so it is not marked as shared.
    if (!m_source)
        return std::make_shared<ResultTable>();
    // The caller's table is read as it is; the first change works on a copy of it, so that
    // edits do not change the caller's table.
    SetTableShared();
    return m_source;
}

// Without a handler, changes stay in the data set's own table. A handler can refuse one by
// throwing, since Post and Delete call this before they change any rows.
void TableDataSet::ApplyUpdate(UpdateKind kind, const QVariantList& oldCells, const QVariantList& newCells)
{
    if (OnApplyUpdate)
        OnApplyUpdate(kind, oldCells, newCells);
}

} // namespace qv::db
