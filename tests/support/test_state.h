#pragma once
// Every test starts from the same state, whatever ran before it in the process: the shared test
// main installs a listener that, after each test,
//   - fails the test when it left a window open (a top-level widget made during the test that
//     still exists once the pending deletions ran), a hook of the program set (see
//     hook_table.h), or an answer for a modal window (whenModal) that found none; and closes,
//     puts back or drops what it left (and lets go of modifier keys a key press left held);
//   - puts the settings back to none: the settings stores are dropped, the settings file of the
//     process is removed and the option records get the values they had at the start.
// While a test runs, a modal window that no answer of whenModal waits for is closed, and the test
// fails with its text: at once once the test has failed (a box that its fault or its tear-down
// raised would otherwise wait for a click until the shard's time limit), and after
// ModalHangCapMs() in any case (a cap that only catches a hang, far above any answer's wait).
// A suite that keeps a window across its tests (made in SetUpTestSuite) says so with
// KeepAcrossTests; the window is out of the check for as long as it lives.
#include <gtest/gtest.h>

class QWidget;

namespace qvtest {

// 120 s, or QORVEL_MODAL_HANG_CAP_MS (the harness's own test sets a short one for its child).
int ModalHangCapMs();

// w and the windows it owns are not left-behind windows while w lives.
void KeepAcrossTests(QWidget* w);

// Every hook of the program back to its value at the start of the process: for a fixture's
// TearDown that replaced hooks (setting one to null is not that: several have a default).
void RestoreHooks();

// The listener of the shared test main (takes the starting values of hooks and options).
::testing::TestEventListener* NewTestStateGuard();

// The settings of the process back to none: stores dropped, the settings file removed.
void ResetSettings();

} // namespace qvtest
