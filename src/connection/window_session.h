#pragma once
// The session of a connection window, for the windows and frames that read through the
// connection window they belong to.

namespace qv {

class IConnectionWindow;
class TObjectSession;

// The session of a connection window (a TfrmObject); raises "接続ウィンドウがありません。" when
// there is none.
TObjectSession* ConnectionSession(IConnectionWindow* conn);

} // namespace qv
