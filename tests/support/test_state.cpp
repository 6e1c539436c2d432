#include "support/test_state.h"

#include "services/editor_settings.h"
#include "services/globals.h"
#include "services/main_window_iface.h"
#include "services/options.h"
#include "services/workspace.h"
#include "sqltext/format_option.h"
#include "platform/registry.h"
#include "support/hook_table.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

namespace qvtest {

namespace {

std::vector<QPointer<QWidget>>& Kept()
{
    static std::vector<QPointer<QWidget>> kept;
    return kept;
}

bool IsKept(const QWidget* w)
{
    for (const QPointer<QWidget>& k : Kept())
        if (k && (k == w || k->isAncestorOf(w)))
            return true;
    return false;
}

// A process-wide value of the program and a copy of it taken before the first test.
struct KeptValue {
    std::function<void()> restore;
};

template <class T>
KeptValue Keep(T& value)
{
    auto initial = std::make_shared<const T>(value);
    return {[&value, initial] { value = *initial; }};
}

// The option records and process-wide lists that the settings fill (and tests change).
std::vector<KeptValue> KeptValues()
{
    using namespace qv;
    return {Keep(qvOption),        Keep(qvPrintOption),  Keep(ScriptOption),         Keep(LoadOption),
            Keep(TrcOption),       Keep(CompOption),     Keep(LockOption),           Keep(AttachOption),
            Keep(MemoOption),      Keep(prpEditor),      Keep(FormatOption),         Keep(ReserveWordList),
            Keep(ClientToolsDir),  Keep(ExcelFileFilter), Keep(ServerVersionOverride), Keep(FormatSettings),
            Keep(WorkSpaceList),   Keep(RecentObjectList)};
}

// Runs the deletions a test's closed windows posted (a deletion may post more).
void RunPendingDeletes()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString Describe(const QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(w->objectName());
    if (!w->windowTitle().isEmpty())
        text += QStringLiteral(" (%1)").arg(w->windowTitle());
    return text;
}

// Windows Qt keeps for itself (tool tips, the whole-screen widget).
bool IsQtOwn(const QWidget* w)
{
    const QByteArray cls = w->metaObject()->className();
    return cls == "QTipLabel" || cls == "QDesktopWidget" || w->windowType() == Qt::Desktop;
}

// Closes a modal window that nothing will answer while a test runs (see test_state.h): after the
// test failed at once, else once it has waited ModalHangCapMs(). Polls from the event loop that
// the modal window itself runs.
class ModalWatch {
public:
    void Start()
    {
        m_failed = false;
        m_modal = nullptr;
        if (!m_timer) {
            m_timer = std::make_unique<QTimer>();
            m_timer->setInterval(50);
            QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Poll(); });
        }
        m_timer->start();
    }
    void Stop()
    {
        if (m_timer)
            m_timer->stop();
    }
    void Failed() { m_failed = true; }

private:
    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || PendingModalAnswers() > 0) {
            m_modal = nullptr;
            return;
        }
        if (w != m_modal) {
            m_modal = w;
            m_since.start();
        }
        const bool hung = m_since.elapsed() >= ModalHangCapMs();
        if (!m_failed && !hung)
            return;
        QString text = Describe(w);
        if (const auto* box = qobject_cast<QMessageBox*>(w))
            text += QStringLiteral(": ") + box->text();
        m_modal = nullptr;
        ADD_FAILURE() << (hung ? QStringLiteral("A modal window nobody answered for %1 s was closed: ")
                                     .arg(ModalHangCapMs() / 1000)
                               : QStringLiteral("A modal window left open after the test failed was closed: "))
                                .toStdString()
                      << text.toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
    }

    std::unique_ptr<QTimer> m_timer;
    QPointer<QWidget> m_modal;
    QElapsedTimer m_since;
    bool m_failed = false;
};

class TestStateGuard : public ::testing::EmptyTestEventListener {
public:
    TestStateGuard()
        : m_env{{"QORVEL_SETTINGS", qgetenv("QORVEL_SETTINGS")},
                {"QORVEL_MACHINE_SETTINGS", qgetenv("QORVEL_MACHINE_SETTINGS")}},
          m_values(KeptValues())
    {
        TrackedHooks(); // the values to compare with are those before the first test
    }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_before.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            m_before.insert(w);
        // A main window kept across the tests: its child windows as they are now.
        m_children.clear();
        if (qv::IMainWindow* main = qv::MainWindow())
            for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
                m_children.insert(sub);
        m_modals.Start();
    }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            m_modals.Failed();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        m_modals.Stop();
        QStringList left;
        // Popups and modal answers first: an open menu or a pending answer is part of the test.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            left << QStringLiteral("an open popup: ") + Describe(popup);
            popup->close();
        }
        // A key sent as pressed with a modifier keeps the modifier held for the next test (a Ctrl
        // left down turns a later click into a toggle of the selection). Let go here without a
        // failure: many tests send a single key press with its modifiers, as their helpers do.
        releaseModifiers();
        if (const int answers = DropPendingModalAnswers())
            left << QStringLiteral("%1 answer(s) for a modal window that never came (whenModal)").arg(answers);
        if (qv::IMainWindow* main = qv::MainWindow()) {
            for (QMdiSubWindow* sub : main->mdiArea()->subWindowList()) {
                if (m_children.contains(sub))
                    continue;
                left << QStringLiteral("a child window left open in the main window: ") +
                            Describe(sub->widget() ? sub->widget() : sub);
                sub->close();
            }
        }
        RunPendingDeletes();
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!m_before.contains(w) && !IsQtOwn(w) && !IsKept(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows) {
            if (!w)
                continue; // deleted with one closed before it
            left << QStringLiteral("a window left open: ") + Describe(w);
            w->hide();
            if (!w->parentWidget())
                delete w.data();
        }
        RunPendingDeletes();
        for (const TrackedHook& hook : TrackedHooks()) {
            if (hook.changed()) {
                left << QStringLiteral("a hook left set: %1 (src/%2)").arg(hook.name, hook.header);
                hook.restore();
            }
        }
        for (const auto& [name, value] : m_env) {
            if (qgetenv(name) != value)
                value.isNull() ? qunsetenv(name) : qputenv(name, value);
        }
        ResetSettings();
        for (const KeptValue& v : m_values)
            v.restore();
        if (!left.isEmpty())
            ADD_FAILURE() << "The test left state behind for the tests after it:\n  "
                          << left.join(QStringLiteral("\n  ")).toStdString();
    }

private:
    std::vector<std::pair<const char*, QByteArray>> m_env;
    std::vector<KeptValue> m_values;
    QSet<QWidget*> m_before;
    QSet<QMdiSubWindow*> m_children;
    ModalWatch m_modals;
};

} // namespace

int ModalHangCapMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QORVEL_MODAL_HANG_CAP_MS", &ok);
    return ok && ms > 0 ? ms : 120000;
}

void KeepAcrossTests(QWidget* w)
{
    Kept().emplace_back(w);
}

void RestoreHooks()
{
    for (const TrackedHook& hook : TrackedHooks())
        hook.restore();
}

void ResetSettings()
{
    qv::TRegistry::ResetStores();
    const QString file = qEnvironmentVariable("QORVEL_SETTINGS");
    if (file.isEmpty())
        return;
    // The file and what the store set aside beside it ("<name>.foreign-…", "<name>.damaged-…").
    const QFileInfo info(file);
    QDir dir = info.dir();
    for (const QString& name : dir.entryList({info.fileName(), info.fileName() + QStringLiteral(".*")},
                                             QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

::testing::TestEventListener* NewTestStateGuard()
{
    return new TestStateGuard;
}

} // namespace qvtest
