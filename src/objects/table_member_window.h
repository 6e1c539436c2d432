#pragma once
// TfrmTableMember: what the index and constraint windows add to the definition frame. Both
// edit something that lives on a table, keep its storage on the storage page "領域情報" and
// drop it and add it again at every apply of an existing one.
#include "tables/define_frame.h"

#include <optional>

namespace qv {

class TfraStorage;

// What the re-create of an index or constraint covers, for the check before COMMIT.
struct MemberRecreate {
    QStringList names;       // the member's names (as loaded and as the page says)
    bool sourcePage = false; // the source page's text: every property of the member's own rows
    // The columns of the member's row of sys.indexes (sysindexes before 2005) the page states;
    // the rest the re-create writes back as read.
    QStringList indexStates;
    // The columns of the member's constraint or foreign key row (sys.*_constraints,
    // sys.foreign_keys) the page states; the rest the re-create writes back as read. None: the
    // row whole (the index window, whose uniqueness may take a key's constraint away).
    std::optional<QStringList> constraintStates;
};

// The patterns the check leaves out for such a re-create (recreate::Compare).
QStringList MemberLeaveOut(const MemberRecreate& m);

class TfrmTableMember : public TfrmDefine {
    Q_OBJECT
public:
    QWidget* tabStorage = nullptr;
    TfraStorage* fraStorage = nullptr;

    virtual QStringList GetSourceCreate() const = 0;
    virtual QStringList GetSourceDrop() const = 0;

protected:
    using TfrmDefine::TfrmDefine;

    // The DROP of an existing object, then the source page's text (kinds with one) or the
    // CREATE of the definition.
    QStringList GetDDL() override;
    bool RecreatesObject() const override { return true; }
    QStringList ScriptText(bool isDrop) override;
    // The re-create check reads the member's table: the DROP may take the other tables' foreign
    // keys on it and the properties of what hangs on the member with it.
    recreate::Target RecreateTarget() override;
    // What the page states about the member (its row of sys.indexes, sys.*_constraints or
    // sys.foreign_keys, its columns), under its name as loaded and as the page names it; on the
    // source page every property of the member's own rows (MemberLeaveOut).
    QStringList RecreateLeaveOut() const override;
    // The columns of the member's index row its page states (MemberRecreate::indexStates).
    virtual QStringList IndexStates() const = 0;
    // The columns of the member's constraint or foreign key row its page states
    // (MemberRecreate::constraintStates); none: the row whole.
    virtual std::optional<QStringList> ConstraintStates() const { return std::nullopt; }
    // The table the member lives on, and the member's names (as loaded and as the page says).
    virtual QString MemberTable() const = 0;
    virtual QStringList MemberNames() const { return {ObjectName()}; }
};

} // namespace qv
