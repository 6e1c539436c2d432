#include "connection/window_session.h"

#include "connection/object_window.h"
#include "platform/exceptions.h"

namespace qv {

TObjectSession* ConnectionSession(IConnectionWindow* conn)
{
    auto* window = conn ? dynamic_cast<TfrmObject*>(conn->connectionWidget()) : nullptr;
    if (!window)
        throw Exception(QStringLiteral("接続ウィンドウがありません。"));
    return window->session();
}

} // namespace qv
