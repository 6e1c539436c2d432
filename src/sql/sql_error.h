#pragma once
// Marking a failed statement in the SQL editor.

namespace qv {

class TqvMemo;

// After a statement failed: selects the whole lines firstLine to lastLine (the failed batch).
// With keepSelection an existing selection (the user's) is left as it is; without it a selection
// is replaced, as a later error of a run replaces the lines an earlier error of it selected.
void SelectSQLError(TqvMemo* editor, int lastLine, int firstLine, bool keepSelection = true);

} // namespace qv
