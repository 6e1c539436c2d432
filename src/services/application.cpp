/*
 * Catches exceptions that escape Qt event handlers and shows them as error boxes, so the event
 * loop keeps running. Each event delivered through notify runs inside NotifyGuarded, which passes
 * whatever was thrown to HandleException; that picks a message by type, and report shows it
 * through the replaceable box. The box and the g_reporting counter are shared by the whole process
 * and have no locking.
 */
#include "services/application.h"

#include "services/message_box.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QtDebug>

namespace qv {

namespace {

void standardBox(const QString& title, const QString& text, bool /*databaseError*/)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
    FitMessageBoxToScreen(&box);
    KeepCaptionWhole(&box);
    box.exec();
}

ExceptionBox& exceptionBox()
{
    static ExceptionBox box = standardBox;
    return box;
}

QString title()
{
    const QString name = QApplication::applicationName();
    return name.isEmpty() ? ApplicationTitle : name;
}

// Guards against a box raised while the box itself is being shown by a failing handler.
int g_reporting = 0;

void report(const QString& text, bool databaseError)
{
    // A box's exec runs a nested event loop, so a second exception can arrive while the first is
    // still on screen; it is only logged, which prevents boxes from stacking up.
    if (g_reporting > 0) {
        qWarning().noquote() << text;
        return;
    }
    ++g_reporting;
    try {
        exceptionBox()(title(), text, databaseError);
    } catch (...) {
        // The box itself failed: the text goes to the standard error output instead.
        DropError("errorBox", text);
    }
    --g_reporting;
}

} // namespace

TqvApplication::TqvApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(ApplicationTitle);
    InstallQtTranslation(*this);
}

QTranslator* InstallQtTranslation(QCoreApplication& app)
{
    // The application owns the translator as its parent, so callers must not delete the returned
    // pointer.
    auto* translator = new QTranslator(&app);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // The first directory that both loads and installs wins; the second is tried only after a
    // failure.
    for (const QString& dir : {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral("/usr/share/qt6/translations")})
        if (translator->load(japanese, QStringLiteral("qt"), QStringLiteral("_"), dir) && app.installTranslator(translator))
            return translator;
    delete translator;
    return nullptr;
}

bool TqvApplication::notify(QObject* receiver, QEvent* event)
{
    return NotifyGuarded([&] { return QApplication::notify(receiver, event); });
}

bool NotifyGuarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (...) {
        HandleException(std::current_exception());
        // To Qt, false means the receiver did not handle the event.
        return false;
    }
}

void HandleException(std::exception_ptr error)
{
    if (!error)
        return;
    // Handlers are tried from top to bottom, so the specific types must stay above the general
    // ones.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // The silent abort: the operation has already told the user what it needed to.
    } catch (const EDatabaseError& e) {
        report(e.message(), true);
    } catch (const Exception& e) {
        report(e.message(), false);
    } catch (const std::exception& e) {
        report(QString::fromLocal8Bit(e.what()), false);
    } catch (...) {
        report(QStringLiteral("不明なエラーが発生しました。"), false);
    }
}

bool ErrorBoxShown() { return g_reporting > 0; }

// An empty function restores the standard box, so report never calls an empty one.
void SetExceptionBox(ExceptionBox box) { exceptionBox() = box ? std::move(box) : ExceptionBox(standardBox); }

} // namespace qv
