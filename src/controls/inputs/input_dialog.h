#pragma once
// Two small input dialogs built from the program's input controls and laid out like the
// message boxes (services/message_box.h): one value with an optional owner and check
// boxes, and a pair of database names.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "services/message_box.h"

class QCheckBox;

namespace qv {

class TqvComboBox;
class TqvStrEdit;

// What OK checks before the dialog closes: a warning text for the value and owner as typed, or
// empty to accept.
using InputCheck = std::function<QString(const QString& value, const QString& owner)>;

// One value (numeric: at most 9 digits; text: at most 255 characters), optionally a
// destination owner picked from ownerList ("コピー先所有者") and check boxes. True on OK.
// With check, OK on an input it warns about shows the warning and keeps the dialog open with
// everything typed.
bool ShowInputDialog(const QString& caption, const QString& prompt, QString& value, bool numeric,
                     QString& owner, const QStringList& ownerList, const CheckList& checks,
                     const InputCheck& check = {});

// Source and destination database names. True on OK.
bool InputCopyDatabases(const QString& caption, const QString& prompt, QString& sourceDB, QString& destDB);

// The dialogs themselves, for the functions above and for tests.
class InputDialog : public QDialog {
    Q_OBJECT
public:
    InputDialog(const QString& caption, const QString& prompt, const QString& value, bool numeric,
                const QString& owner, const QStringList& ownerList, const CheckList& checks,
                QWidget* parent = nullptr);
    TqvStrEdit* valueEdit = nullptr;
    TqvComboBox* ownerBox = nullptr; // null without an owner list
    QList<QCheckBox*> checkBoxes;
    InputCheck check; // asked by OK; a warning keeps the dialog open
    void accept() override;
};

class CopyDatabasesDialog : public QDialog {
    Q_OBJECT
public:
    CopyDatabasesDialog(const QString& caption, const QString& prompt, const QString& sourceDB,
                        const QString& destDB, QWidget* parent = nullptr);
    TqvStrEdit* sourceEdit = nullptr;
    TqvStrEdit* destEdit = nullptr;
};

} // namespace qv
