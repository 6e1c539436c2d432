#pragma once
// TfrmTableMember: what the index and constraint windows add to the definition frame. Both
// edit something that lives on a table, keep its storage on the storage page "領域情報" and
// drop it and add it again at every apply of an existing one.
#include "tables/define_frame.h"

namespace qv {

class TfraStorage;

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
};

} // namespace qv
