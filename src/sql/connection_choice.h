#pragma once
// The connection box of the SQL window and the script runner: the main window's open
// connections, and the connection window the user picked from them.
class QComboBox;
class QString;

namespace qv {

class IConnectionWindow;
class TfrmObject;
class TObjectSession;

// Fills `box` with the main window's connections (without a main window, with `own` standing
// for `ownerForm`) and keeps the entry chosen before, else `own`. A window whose connection is
// no longer listed has lost it.
void FillConnectionChoices(QComboBox* box, IConnectionWindow* ownerForm, const QString& own);
// Whether `box` still lists `chosen` (after a refill: the window's connection is still open).
bool ConnectionStillListed(const QComboBox* box, const QString& chosen);
// The connection window of the chosen entry when it holds a session other than `current`
// (its interface in `conn`); null when nothing changes.
TfrmObject* ChosenOtherConnection(const QComboBox* box, const TObjectSession* current, IConnectionWindow** conn);

} // namespace qv
