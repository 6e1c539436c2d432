#pragma once
// Qt's standard dialogs (file open and save, folder, page setup, colour, input) in Japanese on
// any desktop, whatever its locale. Qt's Japanese catalog (InstallQtTranslation) covers most of
// their buttons and labels; the rest follows the desktop's locale and is set here:
//   - the default locale is Japanese (Japan): the file types of the file dialogs (the comments
//     of the shared MIME database follow QLocale()), the calendars and spin boxes of date and
//     number inputs;
//   - Qt's own dialogs instead of the desktop's (whose texts follow the desktop's language);
//   - the texts Qt's Japanese catalog lacks ("Folder", "Drive" … of the file dialogs);
//   - the file dialogs' size and date columns, which Qt writes in the system locale (not the
//     default one), written in the Japanese format, and their columns widened to their texts
//     once a folder is listed.
// What the program writes (CSV, INSERT scripts, workbooks, statements) never takes its format
// from the default locale: those writers use QLocale::c() or the locale-free QString::number
// and QDateTime::toString(format).
#include <QObject>
#include <memory>

class QApplication;

namespace qv {

// Installs the above on app; what it set lasts as long as the returned object (its destruction
// puts back the default locale, the native-dialog attribute and removes the texts and the
// dialog watch).
std::unique_ptr<QObject> UseJapaneseStandardDialogs(QApplication& app);

// The text Qt's Japanese catalog lacks for (context, source), or an empty text.
QString MissingQtText(const char* context, const char* source);

} // namespace qv
