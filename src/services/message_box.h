#pragma once
// The program's own notes, warnings, errors and questions: modal message boxes captioned with
// the application title that return the button pressed. (The two small input dialogs built
// from the program's input controls are controls/inputs/input_dialog.h.)
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QCheckBox;
class QKeyEvent;
class QLabel;

namespace qv {

// Flags: buttons in the low four bits, the icon in bits 4 to 6, the default button in 8 and 9.
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFBUTTON4 = 0x300,
};

// Results: the button pressed.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// A check list entry: the caption and the caller's Boolean that gives the initial state and
// receives the final one.
struct CheckItem {
    QString caption;
    bool* value = nullptr;
};
using CheckList = QList<CheckItem>;

// The caption of every box: the application title.
QString applicationTitle();

// The message box for text and flags, not yet shown (owner: parent).
QMessageBox* createMessageBox(const QString& text, int flags, QWidget* parent = nullptr);
// A box whose text would make it taller than two thirds of the screen, or wider than the box
// may be (a word longer than that: a path, a statement quoted whole), shows the text in a
// read-only view that fits the screen instead: wrapped at its width, inside a word where a word
// is longer, and scrolling down (a summary of many objects, a long server message).
void FitMessageBoxToScreen(QMessageBox* box);
// Widens a dialog so that the title bar shows its whole caption (a box of a short text is
// narrower than "Qorvel for SQL Server" otherwise).
void KeepCaptionWhole(QDialog* box);
// Asks for one line of text (caption, prompt, the value shown first) in an input box as wide as
// its caption; true with the value typed on OK.
bool InputTextBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value);
// The button id (IDOK …) of a standard button; 0 for none.
int messageBoxResult(QMessageBox::StandardButton b);

int ShowMessageBox(const QString& text, int flags);
// printf-like formatting ("%s", "%d", "%x", "%f", "%g", "%e", "%n", "%u", "%%", with width,
// precision and '-') of text with args, then ShowMessageBox.
int ShowMessageBoxFmt(const QString& text, const QVariantList& args, int flags);
QString FormatText(const QString& text, const QVariantList& args);

// A message with one check box per list item; writes every state back, whatever the button.
int ShowCheckMessageBox(const QString& text, int flags, const CheckList& checks);

// The layout unit of the input dialogs: average width of "A"–"Z" and "a"–"z" (rounded down)
// and the height of that text, in the widget's font.
QSize GetAveCharSize(const QWidget* w);

// The owner of a box or an input dialog: the active modal window, else the active window.
QWidget* MessageBoxOwner();

// The dialog itself, for the function above and for tests.
class CheckMessageDialog : public QDialog {
    Q_OBJECT
public:
    CheckMessageDialog(const QString& text, int flags, const CheckList& checks, QWidget* parent = nullptr);
    int buttonId() const { return m_result; }
    QList<QCheckBox*> checkBoxes;
    QLabel* message = nullptr;

public slots:
    void reject() override; // Esc and the close box: Cancel where there is one, OK when alone

protected:
    void keyPressEvent(QKeyEvent* e) override; // a button's letter alone presses it, as in every box

private:
    QList<QAbstractButton*> m_buttons;
    int m_result = 8;
    bool m_escape = true;
    int m_escapeId = IDOK;
};

} // namespace qv
