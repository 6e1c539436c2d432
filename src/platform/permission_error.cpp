#include "platform/permission_error.h"

#include "platform/exceptions.h"

namespace qv {

QString NoPermissionText() { return QString::fromUtf8("権限が不足している為、情報を表示する事が出来ません。"); }

bool IsPermissionError(int nativeError)
{
    switch (nativeError) {
    case 229:
    case 230:
    case 262:
    case 297:
    case 300: // "VIEW SERVER STATE permission was denied …", the refusal of the server-state views
        return true;
    default:
        return false;
    }
}

bool IsPermissionError(const std::exception& e)
{
    const auto* db = dynamic_cast<const EDatabaseError*>(&e);
    return db && IsPermissionError(db->nativeError());
}

QString ReadFailureText(const std::exception& e)
{
    if (IsPermissionError(e))
        return NoPermissionText();
    if (const auto* qe = dynamic_cast<const Exception*>(&e))
        return qe->message();
    return QString::fromUtf8(e.what());
}

} // namespace qv
