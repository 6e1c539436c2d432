#pragma once
// An index as the catalog holds it, written back by the rules of the server version: every kind
// (clustered and nonclustered, XML, spatial, column store) with its options (fill factor,
// PAD_INDEX, IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE, row and page locks,
// OPTIMIZE_FOR_SEQUENTIAL_KEY, data compression by partition, a column store's
// COMPRESSION_DELAY), its file group or partition scheme and its disabled state. Shared by the
// table re-create (every index of the table) and the index window (the options it does not show).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::table {

// sys.indexes.type (before version 9: 1 clustered, 2 nonclustered).
enum IndexKind { ikHeap = 0, ikClustered = 1, ikNonclustered = 2, ikXml = 3, ikSpatial = 4,
                 ikClusteredColumnStore = 5, ikColumnStore = 6, ikHash = 7 };

// What the index holds beyond its columns and kind. Defaults are the server's.
struct IndexOptions {
    int fillFactor = 0; // 0: the server's default
    bool padIndex = false;
    bool ignoreDupKey = false;
    bool noRecompute = false;
    bool rowLocks = true;
    bool pageLocks = true;
    // Data compression by partition, as read: "1:PAGE,2:ROW" (partition number and
    // data_compression_desc, in partition order); NONE and COLUMNSTORE are the defaults.
    QString compression;
    // A column store index's minutes a closed delta row group waits before it is compressed
    // (COMPRESSION_DELAY; 2016 on, Azure SQL Database); 0 or none read is the default.
    int compressionDelay = 0;
    // A relational index's OPTIMIZE_FOR_SEQUENTIAL_KEY = ON (2019 on, Azure SQL Database).
    bool optimizeForSequentialKey = false;
    // From version 14: the index suppresses the duplicate key messages. No statement sets it:
    // a re-create loses it and names it first (UncarriedSettings).
    bool suppressDupKeyMessages = false;
};

// The WITH options of a relational index (clustered, nonclustered, and the index of a PRIMARY
// KEY or UNIQUE constraint) for the version, without "WITH": from version 9 "PAD_INDEX = ON,
// FILLFACTOR = n, IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF,
// ALLOW_PAGE_LOCKS = OFF", "OPTIMIZE_FOR_SEQUENTIAL_KEY = ON" (set only where it was read) and from 10 the
// DATA_COMPRESSION items, each only when it is not the default; before version 9 the old list "PAD_INDEX, FILLFACTOR = n, IGNORE_DUP_KEY,
// STATISTICS_NORECOMPUTE" (locks go by sp_indexoption). Empty when every option is the default.
QString RelationalOptions(const IndexOptions& o, int version);
// Whether options beyond fill factor and PAD_INDEX are set (then the version 9 form is needed).
bool HasFurtherOptions(const IndexOptions& o, int version);
// The DATA_COMPRESSION items of the read compression: "DATA_COMPRESSION = PAGE" when every
// partition has the same one, else one item per kind "DATA_COMPRESSION = ROW ON PARTITIONS (1, 3)";
// the defaults (NONE, COLUMNSTORE) left out.
// Only the kinds of the index's storage count: ROW and PAGE for a row store, COLUMNSTORE_ARCHIVE
// for a column store.
QStringList CompressionItems(const QString& compression, bool columnStore = false);
// The WITH items of a column store index (clustered or not) for the version: from 12 its archive
// compression (CompressionItems), "COMPRESSION_DELAY = n" when it is not 0 (read from 2016 on and
// on Azure SQL Database).
QStringList ColumnStoreItems(const IndexOptions& o, int version);
// The compression of partitions read ("1:PAGE,2:ROW") for a target that is not partitioned:
// "1:KIND" when every partition has the same kind, else empty (the per-partition form would name
// partitions the target does not have).
QString UnpartitionedCompression(const QString& compression);
// Before version 9: the sp_indexoption calls that disallow row or page locks of [owner].[table].[index].
QStringList LockOptionCalls(const IndexOptions& o, const QString& ownerTable, const QString& name);
// The options of a PRIMARY KEY's or UNIQUE constraint's index in its ADD CONSTRAINT, on the line
// after the column list, as the server version takes them: from version 9 "WITH (…)"
// (RelationalOptions), before it "WITH FILLFACTOR = n", the one option a constraint takes there.
// Empty for the defaults. A key whose index is not partitioned (partitioned false) gets its
// compression as UnpartitionedCompression leaves it.
QStringList KeyOptionLines(const IndexOptions& o, int version, bool partitioned = true);
// The batches after the ADD CONSTRAINT of such a key on table ("[s].[t]"), named name (unquoted):
// before version 9 the lock options (LockOptionCalls); from version 9 for a disabled index
// "ALTER INDEX [name] ON table DISABLE" and "go".
QStringList KeyAfterLines(const IndexOptions& o, bool disabled, const QString& table, const QString& name, int version);

// One index of a table as the catalog holds it.
struct CatalogIndex {
    QString name;
    int kind = ikNonclustered;
    bool unique = false;
    QStringList keys;     // quoted, " DESC" where descending
    QStringList included; // quoted (the columns of a nonclustered column store index)
    QString filter;
    bool disabled = false;
    IndexOptions options;
    QString dataSpace;       // file group or partition scheme; empty for the default file group
    QString partitionColumn; // the partitioning column when dataSpace is a partition scheme
    // XML: the primary XML index a secondary one uses and its FOR kind (PATH, VALUE, PROPERTY);
    // xmlKind 2 and 3 are selective XML indexes.
    QString xmlUsing, xmlFor;
    int xmlKind = 0;
    // Spatial: tessellation scheme, bounding box (xmin, ymin, xmax, ymax), level 1–4 grids, cells per object.
    QString tessellation;
    QStringList boundingBox, grids;
    QString cellsPerObject;
};

// What a re-create of the index loses because no statement sets it (from version 14 the
// suppressed duplicate key messages): the line that names it in the question asked before
// anything is sent, and the property of the check before COMMIT that the loss takes.
struct UncarriedSetting {
    QString text;
    QString property;
};
QList<UncarriedSetting> UncarriedSettings(const CatalogIndex& index);

// Whether the statements below can write the index back (not a hash or selective XML index).
bool CanScript(const CatalogIndex& index, int version);
// The kind's name for a message ("XMLインデックス", "空間インデックス", …).
QString KindName(const CatalogIndex& index);
// The statements that create the index on target ("[s].[t]") as it stands, each batch with its
// "go": the CREATE with its options and storage, then for version 8 the lock options, then for a
// disabled index "ALTER INDEX [n] ON target DISABLE".
QStringList CreateIndexStatements(const CatalogIndex& index, const QString& target, int version);
// The ON clause of the index's storage: "ON [fg]" or "ON [ps]([col])"; empty for the default.
QString StorageOn(const CatalogIndex& index);

// The indexes of a table (parameters OWNER, NAME; the database switch in front): every index but
// the heap, hypothetical ones and those of PRIMARY KEY and UNIQUE constraints. One row per column;
// the columns of a row are those that IndexesFromRows reads.
// With withKeys the indexes of PRIMARY KEY and UNIQUE constraints are listed too. On Azure SQL
// Database (which reports version 12) the options of the later versions are read too.
QString IndexDefinitionQuery(int version, const QString& database, bool withKeys = false, bool azure = false);
// Rows of IndexDefinitionQuery, one index per run of rows of the same name and index id:
// 0 name, 1 index id, 2 unique, 3 type, 4 column, 5 descending, 6 included, 7 filter, 8 disabled,
// 9 fill factor, 10 padded, 11 ignore_dup_key, 12 allow_row_locks, 13 allow_page_locks,
// 14 no_recompute, 15 compression, 16 data space (NULL for the default), 17 partition column,
// 18 XML index used, 19 XML FOR kind, 20 XML index kind, 21 tessellation scheme,
// 22–25 bounding box, 26–29 grids, 30 cells per object, 31 compression delay (from version 13),
// 32 suppress_dup_key_messages (from 14), 33 optimize_for_sequential_key (from 15). A missing or
// NULL cell is the default.
QList<CatalogIndex> IndexesFromRows(const QList<QVariantList>& rows);

} // namespace qv::table
