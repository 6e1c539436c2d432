#pragma once
// Answers the next modal dialog of a test: the action runs on the dialog once it is shown.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <functional>



namespace qvtest {

// Runs act on the first modal widget that appears (polling from the event loop, no sleeps).
void whenModal(std::function<void(QWidget*)> act);
// Drops the answers of whenModal that found no modal widget yet; returns how many there were
// (the shared test main fails a test that leaves one: it would answer a later test's window).
int DropPendingModalAnswers();
// How many answers of whenModal still wait for their modal widget (none dropped).
int PendingModalAnswers();

// Answers a message box as a user does: clicks the button of that text, or presses Esc when the
// text is empty. A box without such a button is a test failure (and is closed).
void answerBox(QWidget* box, const QString& button);

// Saves a grab of w as <name>.png in QORVEL_RENDER_DIR, or in <build>/screens without it, for a
// look by eye; returns the path.
QString saveGrab(QWidget* w, const QString& name);

} // namespace qvtest

#include "support/qt_print.h" // readable QString values in test failures
