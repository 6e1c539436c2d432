#pragma once
// TfrmAlterable: the definition kinds that write their object's CREATE, ALTER and DROP texts
// (role, user, login, schema, sequence): an apply alters an existing object in place unless
// it is created anew, and the class-level script routine writes the CREATE or the DROP.
#include "tables/define_frame.h"

namespace qv {

class TfrmAlterable : public TfrmDefine {
    Q_OBJECT
public:
    // New, in script mode or on the source page: the object is (re-)created.
    virtual bool IsCreate() const;
    virtual QStringList GetSourceCreate() const = 0;
    virtual QStringList GetSourceAlter() const = 0;
    virtual QStringList GetSourceDrop() const = 0;

protected:
    using TfrmDefine::TfrmDefine;

    // The DROP of an existing object that is created anew, then the source page's text, else
    // the definition's CREATE or ALTER.
    QStringList GetDDL() override;
    QStringList ScriptText(bool isDrop) override;
};

} // namespace qv
