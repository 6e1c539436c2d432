#pragma once
// Input controls with change tracking: each keeps a snapshot of its value (SaveValue, taken
// with Save) against which IsChanged is answered, a blank test (IsNull), moves the focus with
// Enter and the arrow keys, and shows a grey background while disabled.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "services/child_window_controls.h"
#include "services/edit_target.h"

namespace qv {

enum class CharCase { Normal, Upper, Lower };

// Behaviour shared by the value controls: focus movement and the snapshot on focus.
struct InputKeys {
    bool autoSave = false;   // take the snapshot whenever the control receives the focus
    bool wantArrow = true;   // arrow keys move to the previous or next control
    bool wantReturns = true; // Enter moves to the next control
    bool wantTabs = false;   // the control takes the Tab key itself
};

// The behaviour every value control shares, over its Qt widget W holding a value of type V: the
// snapshot (SaveValue, Save, IsChanged), Enter moving the focus to the next control
// (keys.wantReturns), the arrow keys handed to arrowKey (keys.wantArrow), a plain Tab taken by
// the control itself (keys.wantTabs) and the snapshot taken on focus (keys.autoSave).
template <class W, class V>
class TqvInput : public W {
public:
    using W::W;

    V SaveValue{};
    InputKeys keys;

    void Save() { SaveValue = Value(); }
    bool IsChanged() const { return Value() != SaveValue; }

protected:
    // The value the snapshot keeps.
    virtual V Value() const = 0;
    // An arrow key before the widget's own handling (the text controls move the focus here).
    virtual void arrowKey(QKeyEvent*) {}
    // Called with the focus-in after the snapshot; the numeric edit selects its text here.
    virtual void enteredFocus() {}

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
};

// A value control holding a text (line edit, editable combo): the blank test, the letter case of
// what is typed, pasted or assigned, and the grey background while disabled.
template <class W>
class TqvTextInput : public TqvInput<W, QString>, public ChildWindowControl {
public:
    explicit TqvTextInput(QWidget* parent);

    bool IsNull() const;

    CharCase charCase() const { return m_charCase; }
    void setCharCase(CharCase c);
    // In a child window: names keep the letter case in which they are typed when asked.
    void prepareInChildWindow(bool keepNameCase) override
    {
        if (keepNameCase)
            setCharCase(CharCase::Normal);
    }

protected:
    void changeEvent(QEvent* e) override;

private:
    CharCase m_charCase = CharCase::Normal;
};

extern template class TqvInput<QLineEdit, QString>;
extern template class TqvInput<QComboBox, QString>;
extern template class TqvInput<QCheckBox, Qt::CheckState>;
extern template class TqvInput<QRadioButton, bool>;
extern template class TqvTextInput<QLineEdit>;
extern template class TqvTextInput<QComboBox>;

class TqvStrEdit : public TqvTextInput<QLineEdit> {
    Q_OBJECT
public:
    explicit TqvStrEdit(QWidget* parent = nullptr);

protected:
    QString Value() const override { return text(); }
    void arrowKey(QKeyEvent* e) override;
};

class TqvNumEdit : public TqvStrEdit {
    Q_OBJECT
public:
    explicit TqvNumEdit(QWidget* parent = nullptr);

    bool allowMinus() const { return m_allowMinus; }
    void setAllowMinus(bool on);

    double ValueFloat() const;
    void setValueFloat(double v);
    int ValueInt() const;
    void setValueInt(int v);

protected:
    void enteredFocus() override;

private:
    bool m_allowMinus = false;
};

class TqvComboBox : public TqvTextInput<QComboBox> {
    Q_OBJECT
public:
    explicit TqvComboBox(QWidget* parent = nullptr);

protected:
    QString Value() const override { return currentText(); }
    void arrowKey(QKeyEvent* e) override;
};

class TqvCheckBox : public TqvInput<QCheckBox, Qt::CheckState> {
    Q_OBJECT
public:
    explicit TqvCheckBox(QWidget* parent = nullptr);
    explicit TqvCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    Qt::CheckState Value() const override { return checkState(); }
};

class TqvRadioButton : public TqvInput<QRadioButton, bool> {
    Q_OBJECT
public:
    explicit TqvRadioButton(QWidget* parent = nullptr);
    explicit TqvRadioButton(const QString& text, QWidget* parent = nullptr);

protected:
    bool Value() const override { return isChecked(); }
};

// A list box whose select-all request (the main window's select-all command) selects every
// item when it allows more than one selection.
class TqvListBox : public QListWidget, public EditTarget {
    Q_OBJECT
public:
    explicit TqvListBox(QWidget* parent = nullptr);

    bool handleEditCommand(EditCommand cmd) override;
};

} // namespace qv
