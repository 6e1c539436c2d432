#pragma once
// What a child window (TqvForm, services/qvform.h) asks of the controls inside it, so that
// it needs to know none of their classes.

namespace qv {

// A control that a child window prepares: in the window's component step (when it is built
// and when it first shows) with keepNameCase set by the option that keeps the letter case of
// typed names, and again, keepNameCase false, each time the window shows. The input controls
// keep the letter case of names; the SQL editors take the program's editor settings once.
class ChildWindowControl {
public:
    virtual ~ChildWindowControl() = default;
    virtual void prepareInChildWindow(bool keepNameCase) = 0;
};

// A control inside a child window that watches the Alt key while it has the focus (the SQL
// editor: box selection while Alt is down).
class AltKeyControl {
public:
    virtual ~AltKeyControl() = default;
    virtual void setAltKeyDown(bool down) = 0;
};

} // namespace qv
