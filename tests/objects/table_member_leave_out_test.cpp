// What the check before COMMIT of an index's or constraint's re-create leaves out: the catalog
// as such a re-create leaves it compared with the read before, the differences it names.
#include "connection/recreate_check.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "objects/table_member_window.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::recreate;

namespace {

// One re-create: the change made, the catalog read on both sides of it, and the differences that
// must still be reported. A test passes the change through MemberLeaveOut and hands the result to
// Compare together with the two snapshots.
struct LeaveOutCase {
    const char* what;
    MemberRecreate change;
    // A key with an empty value stands for a member itself, such as "index [IX]"; a key with a
    // colon is one of its properties, such as "index [IX]: fill_factor" with "80". A member that
    // is gone thus shows up as missing keys.
    Snapshot before;
    Snapshot after;
    QStringList named; // the properties the check names
};

// The index window's define page, with what the user changed on it.
MemberRecreate IndexPage(const TfrmIndex::PageChanges& changed = {})
{
    // The names of the member come first, then whether its source page was used, then the states
    // the page writes. Without a flag in `changed`, what the page shows is still compared. With
    // only fillFactor set, a fill_factor going from 0 to 80 is left out, while a type going from 2
    // to 1 in the same re-create is named.
    return {{"IX", "IX"}, false, TfrmIndex::PageStates(changed)};
}
// Takes pointers to members so that a case can say by name which flags it sets; the second is
// optional. One flag may cover more than one property: `unique` also covers ignore_dup_key going
// from 1 to 0, since that option cannot stand on an index that is not unique, and `clustered`
// covers the heap's entries that vanish when the table gets its clustered index.
TfrmIndex::PageChanges Changed(bool TfrmIndex::PageChanges::*a, bool TfrmIndex::PageChanges::*b = nullptr)
{
    TfrmIndex::PageChanges c;
    c.*a = true;
    if (b)
        c.*b = true;
    return c;
}
// On the source page the user writes the statement himself, so no flags are set and `true` marks
// the page. The two compression cases show the effect: a data_compression going from 0 to 2 here
// is left out, one going from 2 to 0 on the define page is named.
MemberRecreate IndexSource() { return {{"IX", "IX"}, true, TfrmIndex::PageStates({})}; }
// A key brings an index of its own, so it carries index states as well as constraint states. The
// index states are few: in the case of a key's index options the filegroup may go from PRIMARY to
// FG2 unnamed, but fill_factor going from 80 to 0 is named. This equals ConstraintPage("PK_T").
MemberRecreate KeyPage() { return {{"PK_T"}, false, TfrmConst::KeyIndexStates(), TfrmConst::PageConstraintStates(false)}; }
// The constraint window's define page on the constraint `name`, its enabled state changed or not.
MemberRecreate ConstraintPage(const char* name, bool enabledChanged = false)
{
    // `enabledChanged` covers is_disabled and, with it, trust: switching a CHECK off turns
    // is_disabled and is_not_trusted both from 0 to 1, and neither is named. Left false, a trust
    // value that differs is named, as in the case before that one, where is_not_trusted goes from
    // 1 to 0.
    return {{name}, false, TfrmConst::KeyIndexStates(), TfrmConst::PageConstraintStates(enabledChanged)};
}

} // namespace

// The check has two ways to go wrong, and each case guards against both: naming what the user
// asked for would stop a good re-create, and leaving out too much would let a lost property pass.
// Most cases therefore mix covered and uncovered properties, or stand beside a twin in which the
// same property counts.
TEST(TableMemberLeaveOut, NamesWhatTheChangeDoesNotCoverOnly)
{
    // The expected names stand in the order Compare gives them, sorted by key with capitals before
    // small letters, so "IsClustered" precedes "allow_row_locks". In the storage case, partitions
    // 2 and 3 may disappear because the index moves to one file group, yet the compression of
    // partition 1, from 2 to 0, is still named. The exemption for automatic tuning holds for the
    // member re-created: auto_created of IX is left out, that of IX_other is not.
    const LeaveOutCase cases[] = {
        // A foreign key declared inline comes back by the name the server gave it.
        {"referencing key added back by its generated name", KeyPage(),
         {{"foreign key [FK__O__C__1A2B]", ""}, {"foreign key [FK__O__C__1A2B]: is_system_named", "1"}},
         {{"foreign key [FK__O__C__1A2B]", ""}, {"foreign key [FK__O__C__1A2B]: is_system_named", "0"}},
         {}},
        {"the same from the index window", IndexPage(),
         {{"foreign key [FK__O__C__1A2B]: is_system_named", "1"}},
         {{"foreign key [FK__O__C__1A2B]: is_system_named", "0"}},
         {}},
        {"a referencing key's other properties stay compared", KeyPage(),
         {{"foreign key [FK_O]: is_disabled", "1"}},
         {{"foreign key [FK_O]: is_disabled", "0"}},
         {"foreign key [FK_O]: is_disabled"}},
        {"compression written on the source page", IndexSource(),
         {{"index [IX] partition 1", ""}, {"index [IX] partition 1: data_compression", "0"}},
         {{"index [IX] partition 1", ""}, {"index [IX] partition 1: data_compression", "2"}},
         {}},
        {"compression the define page does not state", IndexPage(),
         {{"index [IX] partition 1", ""}, {"index [IX] partition 1: data_compression", "2"}},
         {{"index [IX] partition 1", ""}, {"index [IX] partition 1: data_compression", "0"}},
         {"index [IX] partition 1: data_compression"}},
        {"a heap's index made clustered", IndexPage(Changed(&TfrmIndex::PageChanges::clustered)),
         {{"index (heap)", ""}, {"index (heap): type", "0"}, {"index (heap) partition 1", ""},
          {"index (heap) partition 1: rows", "12"}, {"index (heap) partition 1: data_compression", "0"},
          {"index [IX]", ""}, {"index [IX]: type", "2"}},
         {{"index [IX]", ""}, {"index [IX]: type", "1"}, {"index [IX] partition 1", ""}, {"index [IX] partition 1: rows", "12"}},
         {}},
        {"a partitioned index on one file group", IndexPage(Changed(&TfrmIndex::PageChanges::storage)),
         {{"index [IX] partition 1", ""}, {"index [IX] partition 1: data_compression", "2"},
          {"index [IX] partition 2", ""}, {"index [IX] partition 2: data_compression", "2"},
          {"index [IX] partition 3", ""}, {"index [IX] partition 3: rows", "4"}},
         {{"index [IX] partition 1", ""}, {"index [IX] partition 1: data_compression", "0"}},
         {"index [IX] partition 1: data_compression"}},
        {"an index automatic tuning created", IndexPage(),
         {{"index [IX]", ""}, {"index [IX]: auto_created", "1"}},
         {{"index [IX]", ""}, {"index [IX]: auto_created", "0"}},
         {}},
        {"another index's origin stays compared", IndexPage(),
         {{"index [IX_other]: auto_created", "1"}},
         {{"index [IX_other]: auto_created", "0"}},
         {"index [IX_other]: auto_created"}},
        // What the index window's page states is its change; the options it writes back as read
        // are not.
        {"index options the page does not show", IndexPage(Changed(&TfrmIndex::PageChanges::fillFactor,
                                                                   &TfrmIndex::PageChanges::enabled)),
         {{"index [IX]", ""}, {"statistics [IX]", ""}, {"index [IX]: fill_factor", "0"}, {"index [IX]: is_disabled", "0"}, {"index [IX]: allow_row_locks", "1"},
          {"index [IX]: allow_page_locks", "1"}, {"index [IX]: ignore_dup_key", "1"},
          {"statistics [IX]: no_recompute", "1"}, {"statistics [IX]: has_filter", "0"}},
         {{"index [IX]", ""}, {"statistics [IX]", ""}, {"index [IX]: fill_factor", "80"}, {"index [IX]: is_disabled", "1"}, {"index [IX]: allow_row_locks", "0"},
          {"index [IX]: allow_page_locks", "0"}, {"index [IX]: ignore_dup_key", "0"},
          {"statistics [IX]: no_recompute", "0"}, {"statistics [IX]: has_filter", "1"}},
         {"index [IX]: allow_page_locks", "index [IX]: allow_row_locks", "index [IX]: ignore_dup_key",
          "statistics [IX]: has_filter", "statistics [IX]: no_recompute"}},
        // What the page shows and the user left alone is written again as read, and compared.
        {"what the page shows unchanged", IndexPage(Changed(&TfrmIndex::PageChanges::fillFactor)),
         {{"index [IX]", ""}, {"index [IX]: fill_factor", "0"}, {"index [IX]: filter_definition", "([a]>(0))"},
          {"index [IX]: has_filter", "1"}, {"index [IX]: is_disabled", "0"}, {"index [IX]: is_padded", "1"},
          {"index [IX]: type", "2"}, {"index [IX]: is_unique", "1"}, {"index [IX]: filegroup", "FG2"}},
         {{"index [IX]", ""}, {"index [IX]: fill_factor", "80"}, {"index [IX]: filter_definition", ""},
          {"index [IX]: has_filter", "0"}, {"index [IX]: is_disabled", "1"}, {"index [IX]: is_padded", "0"},
          {"index [IX]: type", "1"}, {"index [IX]: is_unique", "0"}, {"index [IX]: filegroup", "PRIMARY"}},
         {"index [IX]: filegroup", "index [IX]: filter_definition", "index [IX]: has_filter", "index [IX]: is_disabled",
          "index [IX]: is_padded", "index [IX]: is_unique", "index [IX]: type"}},
        {"uniqueness taken off takes IGNORE_DUP_KEY", IndexPage(Changed(&TfrmIndex::PageChanges::unique)),
         {{"index [IX]", ""}, {"index [IX]: is_unique", "1"}, {"index [IX]: ignore_dup_key", "1"}},
         {{"index [IX]", ""}, {"index [IX]: is_unique", "0"}, {"index [IX]: ignore_dup_key", "0"}},
         {}},
        {"a key's index options", KeyPage(),
         {{"index [PK_T]", ""}, {"index [PK_T]: fill_factor", "80"}, {"index [PK_T]: is_padded", "1"}, {"index [PK_T]: type", "1"},
          {"index [PK_T]: IsClustered", "1"}, {"index [PK_T]: is_disabled", "0"}, {"index [PK_T]: ignore_dup_key", "1"},
          {"index [PK_T]: allow_row_locks", "0"}, {"index [PK_T]: filegroup", "PRIMARY"}},
         {{"index [PK_T]", ""}, {"index [PK_T]: fill_factor", "0"}, {"index [PK_T]: is_padded", "0"}, {"index [PK_T]: type", "2"},
          {"index [PK_T]: IsClustered", "0"}, {"index [PK_T]: is_disabled", "1"}, {"index [PK_T]: ignore_dup_key", "0"},
          {"index [PK_T]: allow_row_locks", "1"}, {"index [PK_T]: filegroup", "FG2"}},
         {"index [PK_T]: IsClustered", "index [PK_T]: allow_row_locks", "index [PK_T]: fill_factor",
          "index [PK_T]: ignore_dup_key", "index [PK_T]: is_disabled", "index [PK_T]: is_padded", "index [PK_T]: type"}},
        // The constraint window states a CHECK's expression and enabled state, a foreign key's
        // referenced table and delete action; what it writes back as read stays compared.
        {"a check constraint's NOT FOR REPLICATION and trust", ConstraintPage("CK_T"),
         {{"constraint [CK_T]", ""}, {"constraint [CK_T]: definition", "([a]>(0))"},
          {"constraint [CK_T]: is_not_for_replication", "1"}, {"constraint [CK_T]: is_not_trusted", "1"},
          {"constraint [CK_T]: is_disabled", "0"}, {"constraint [CK_T]: is_system_named", "1"}},
         {{"constraint [CK_T]", ""}, {"constraint [CK_T]: definition", "([a]>(1))"},
          {"constraint [CK_T]: is_not_for_replication", "0"}, {"constraint [CK_T]: is_not_trusted", "0"},
          {"constraint [CK_T]: is_disabled", "0"}, {"constraint [CK_T]: is_system_named", "0"}},
         {"constraint [CK_T]: is_not_for_replication", "constraint [CK_T]: is_not_trusted"}},
        {"a check constraint switched off is no longer trusted", ConstraintPage("CK_T", true),
         {{"constraint [CK_T]", ""}, {"constraint [CK_T]: is_disabled", "0"}, {"constraint [CK_T]: is_not_trusted", "0"}},
         {{"constraint [CK_T]", ""}, {"constraint [CK_T]: is_disabled", "1"}, {"constraint [CK_T]: is_not_trusted", "1"}},
         {}},
        {"a foreign key's update action", ConstraintPage("FK_T"),
         {{"foreign key [FK_T]", ""}, {"foreign key [FK_T]: referenced_table", "[dbo].[C]"},
          {"foreign key [FK_T]: delete_referential_action", "0"}, {"foreign key [FK_T]: update_referential_action", "1"},
          {"foreign key [FK_T]: is_not_for_replication", "1"}},
         {{"foreign key [FK_T]", ""}, {"foreign key [FK_T]: referenced_table", "[dbo].[D]"},
          {"foreign key [FK_T]: delete_referential_action", "1"}, {"foreign key [FK_T]: update_referential_action", "0"},
          {"foreign key [FK_T]: is_not_for_replication", "1"}},
         {"foreign key [FK_T]: update_referential_action"}},
        {"a default moved to another column", ConstraintPage("DF_T"),
         {{"constraint [DF_T]", ""}, {"constraint [DF_T]: column_name", "a"}, {"constraint [DF_T]: definition", "((0))"}},
         {{"constraint [DF_T]", ""}, {"constraint [DF_T]: column_name", "b"}, {"constraint [DF_T]: definition", "((1))"}},
         {}},
    };
    for (const LeaveOutCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList named;
        // Only the property is collected; the old and new values of a difference play no part in
        // the test.
        for (const Difference& d : Compare(c.before, c.after, MemberLeaveOut(c.change)))
            named << d.property;
        // The whole list is compared, so an extra name, a missing one or another order fails the
        // case.
        EXPECT_EQ(named, c.named);
    }
}

// An index or key renamed on its source page: the read after is keyed under the former name, so
// a rename that keeps every property names nothing, and one that loses what the re-create writes
// back (an extended property, a foreign key on the key) names it as of the former member. Only
// the members of the renamed kind move: a constraint that happens to bear the index's new name
// stays itself.
TEST(TableMemberLeaveOut, ARenamedMemberIsComparedUnderItsFormerName)
{
    // Each row is a rename from `former` to `name`. Where something is lost, it is expected under
    // the former name: the index now called IX_b is reported as "extended property index [IX_a]
    // [MS_Description]". A foreign key that did not come back gives two entries, the member and
    // its is_disabled. IX_a and ix_A count as two names, so case alone makes a rename.
    const struct {
        const char* what;
        QString former, name;
        // Set for a key, whose constraint, object entry and own extended properties bear its name
        // and have to move along with the index.
        bool key;
        QList<QPair<QString, QString>> before, after; // member-relative: "%1" is the quoted name
        QStringList named;
    } cases[] = {
        {"an index renamed with all it had", "IX_a", "IX_b", false,
         {{"index %1", ""}, {"index %1: name", "IX_a"}, {"index %1 column [a]: key_ordinal", "1"},
          {"statistics %1", ""}, {"extended property index %1 [MS_Description]", "nvarchar:d"}},
         {{"index %1", ""}, {"index %1: name", "IX_b"}, {"index %1 column [a]: key_ordinal", "1"},
          {"statistics %1", ""}, {"extended property index %1 [MS_Description]", "nvarchar:d"}},
         {}},
        {"an index renamed that lost its extended property", "IX_a", "IX_b", false,
         {{"index %1", ""}, {"extended property index %1 [MS_Description]", "nvarchar:d"}},
         {{"index %1", ""}},
         {"extended property index [IX_a] [MS_Description]"}},
        {"a case-only twin is another name", "IX_a", "ix_A", false,
         {{"index %1", ""}, {"extended property index %1 [p]", "nvarchar:1"}},
         {{"index %1", ""}, {"extended property index %1 [p]", "nvarchar:1"}},
         {}},
        {"awkward names: a blank at the start, a dot, ] and a quote", " I.x]'\"", "%1 索引", false,
         {{"index %1", ""}, {"statistics %1 column [a]: stats_column_id", "1"},
          {"extended property index %1 [p]", "nvarchar:1"}},
         {{"index %1", ""}, {"statistics %1 column [a]: stats_column_id", "1"},
          {"extended property index %1 [p]", "nvarchar:1"}},
         {}},
        {"a key renamed: its constraint, object and properties move with it", "PK_T", "PK_T2", true,
         {{"index %1", ""}, {"constraint %1", ""}, {"constraint %1: name", "PK_T"}, {"object %1", ""},
          {"extended property %1 [MS_Description]", "nvarchar:k"}, {"foreign key [FK_O]", ""}},
         {{"index %1", ""}, {"constraint %1", ""}, {"constraint %1: name", "PK_T2"}, {"object %1", ""},
          {"extended property %1 [MS_Description]", "nvarchar:k"}, {"foreign key [FK_O]", ""}},
         {}},
        {"a key renamed whose foreign key did not come back", "PK_T", "PK_T2", true,
         {{"constraint %1", ""}, {"foreign key [FK_O]", ""}, {"foreign key [FK_O]: is_disabled", "0"}},
         {{"constraint %1", ""}},
         {"foreign key [FK_O]", "foreign key [FK_O]: is_disabled"}},
    };
    for (const auto& c : cases) {
        Snapshot before, after;
        // Puts the quoted name into a key, "index %1: name" with IX_b giving "index [IX_b]: name".
        // Keys without the marker, such as "foreign key [FK_O]", belong to other members and pass
        // unchanged; arg() on them would only warn of a missing marker. The name is filled in by a
        // single arg() call, so one that itself contains "%1" is not expanded a second time.
        const auto at = [](const QString& key, const QString& name) {
            return key.contains("%1") ? key.arg(QuoteIdentifier(name, true)) : key;
        };
        // The two snapshots are keyed as a catalog read would give them, the first under the
        // former name and the second under the new one. Compared like that, every key with the
        // name in it would be missing on one side and new on the other.
        for (const auto& p : c.before)
            before.insert(at(p.first, c.former), p.second);
        for (const auto& p : c.after)
            after.insert(at(p.first, c.name), p.second);
        // The change is stated in terms of the former name, because the later snapshot is moved to
        // that name before the comparison. It is a source page change with no flags, and the lost
        // extended property must be named all the same.
        const MemberRecreate source{{c.former, c.former}, true, TfrmIndex::PageStates({})};
        // Only the read after is moved, and before Compare sees it. What belongs to the renamed
        // member then meets its former self, and what remains is a real loss.
        const QList<Difference> found =
            Compare(before, MemberUnderFormerName(after, {c.former, c.name, true, c.key}), MemberLeaveOut(source));
        QStringList named;
        for (const Difference& d : found)
            named << d.property;
        EXPECT_EQ(named, c.named) << c.what;
    }
    // A CHECK constraint that bears the index's new name is not the index.
    const Snapshot other{{"index [IX_b]", ""}, {"constraint [IX_b]", ""}, {"constraint [IX_b]: name", "IX_b"}};
    // The last flag is false, so this is an index and not a key: "index [IX_b]" becomes "index
    // [IX_a]", and the constraint of the same name keeps both its keys.
    const Snapshot moved = MemberUnderFormerName(other, {"IX_a", "IX_b", true, false});
    // keys() comes sorted, which puts the constraint's two entries before the index.
    EXPECT_EQ(moved.keys(), (QStringList{"constraint [IX_b]", "constraint [IX_b]: name", "index [IX_a]"}));
    // The value has to stay as well: a name property changed to IX_a would report a constraint
    // that nobody renamed.
    EXPECT_EQ(moved.value("constraint [IX_b]: name"), "IX_b");
    // No rename: the snapshot as read.
    EXPECT_EQ(MemberUnderFormerName(other, {"IX_b", "", true, true}), other);
}
