#pragma once
// What a test of the dialogs the program opens needs to find English in them: the program's
// Japanese setting of Qt's standard dialogs for the test's life, and the check of every text a
// dialog shows (titles, buttons and their tips, labels, groups, tabs, column titles, the type
// and date columns of a file dialog's list), the dialog rendered to a picture.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QTranslator;

namespace qvtest {

// What the program's application object and start install: its name, Qt's Japanese catalog and
// the Japanese standard dialogs; all taken back when the object goes.
class JapaneseDialogsSetting {
public:
    JapaneseDialogsSetting();
    ~JapaneseDialogsSetting();
    JapaneseDialogsSetting(const JapaneseDialogsSetting&) = delete;
    JapaneseDialogsSetting& operator=(const JapaneseDialogsSetting&) = delete;
    bool ok() const { return m_qtTexts != nullptr; } // false: Qt's translations are not installed

private:
    QString m_appName;
    QTranslator* m_qtTexts = nullptr;
    std::unique_ptr<QObject> m_dialogs;
};

// The words of text written in Latin letters that a Japanese interface would not show.
QStringList EnglishWords(QString text);

// No English in any text dialog shows (apart from data, the user's own names it quotes), and it
// fits 1024x720; saved as japanese_dialog_<name>.png.
void ExpectJapanese(QWidget* dialog, const QString& name, const QStringList& data = {});

} // namespace qvtest
