/*
 * Finds an example script on disk and shows it in a read-only window that the caller holds through
 * a guarded pointer. A request reuses the window in the slot or builds one, resolves the path,
 * then either warns and frees the window or loads the text and brings it to the front. Placement
 * is read from the registry once, just after the window is built, and written back by the
 * destructor, so the stored values follow the state the window had when it went away.
 */
#include "objects/sample_window.h"

#include "services/connection_window_iface.h"
#include "services/globals.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/textfiles.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

std::function<void(const QString&)> TfrmSample::WarningHook;

namespace {
const QString SampleKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\SAMPLE");
} // namespace

QString SampleFileName(bool azure, int objectType)
{
    const QString kind = objectType == ObjType::Procedure ? QStringLiteral("procedure") : QStringLiteral("function");
    return QStringLiteral("sample/") + kind + (azure ? QStringLiteral("_azure") : QString()) + QStringLiteral(".sql");
}

QString SampleFilePath(bool azure, int objectType)
{
    const QString name = SampleFileName(azure, objectType);
    const QString data = DataDir() + name;
    if (QFile::exists(data))
        return data;
    // The data path comes back even when neither file exists, so ShowWindow still has a path to
    // name in its warning.
    const QString installed = ProgramDir() + name;
    return QFile::exists(installed) ? installed : data;
}

TfrmSample::TfrmSample(TqvForm* owner) : TqvForm(owner, owner)
{
    setObjectName(QStringLiteral("frmSample"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("サンプル"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnExit = tolCmd->addAction(imgMain(42), QStringLiteral("終了(&X)"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    connect(btnExit, &QAction::triggered, this, [this] { close(); });
    txtSample = new TqvMemo(this);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->SetReadOnly(true);
    txtSample->SetWordWrap(false);
    txtSample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(tolCmd);
    layout->addWidget(txtSample, 1);
    resize(560, 420);
}

// Saving here covers a close by the owner's destruction as well as the delete in ShowWindow. The
// QWidget base still exists while this body runs, so state, position and size can be read.
TfrmSample::~TfrmSample() { SaveSettings(); }

void TfrmSample::ShowWindow(TqvForm* owner, QPointer<TfrmSample>& slot, int objectType)
{
    // The QPointer turns null by itself when the viewer is destroyed, so a dead viewer leads to a
    // new one here and needs no reset by the caller.
    if (!slot) {
        slot = new TfrmSample(owner);
        slot->SetIcon(99);
        slot->setWindowTitle(GetObjectTypeName(objectType) + QStringLiteral(" - サンプル"));
        slot->LoadSettings();
    }
    TfrmSample* w = slot;
    const bool azure = owner && owner->OwnerForm() && owner->OwnerForm()->IsAzure();
    const QString path = SampleFilePath(azure, objectType);
    if (!QFile::exists(path)) {
        // The box names the file it looked for, so that the user knows what to put where.
        const QString text = QStringLiteral("ファイルが見つかりません。\n") + QDir::toNativeSeparators(path);
        if (WarningHook)
            WarningHook(text);
        else
            ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        // The delete runs SaveSettings and empties the slot, so w and slot must not be used after
        // it.
        delete w; // the viewer closes and is freed
        return;
    }
    const TextEncoding& encoding = FileMarkedEncoding(path, GetFileEncoding());
    // A result above 0 is the first line the encoding cannot read. The warning waits until the
    // text is on screen.
    const qsizetype undecodable = FirstUndecodableLine(path, encoding);
    w->txtSample->Lines().LoadFromFile(path, &encoding);
    w->txtSample->SetModified(false);
    // A reused viewer would otherwise keep undo steps that lead back to the text shown before.
    w->txtSample->EditorUndoObj().Clear();
    w->show();
    w->raise();
    if (undecodable > 0) {
        const QString text = UndecodableShownText(QDir::toNativeSeparators(path), undecodable, encoding);
        if (WarningHook)
            WarningHook(text);
        else
            ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    }
}

void TfrmSample::LoadSettings()
{
    const QPoint pointer = QCursor::pos();
    TqvRegistry reg;
    if (!reg.OpenKey(SampleKey, true))
        return;
    int state = reg.GetInteger(QStringLiteral("WindowState"), 0);
    if (state == 1)
        state = 0; // a minimised viewer opens normal
    // A maximised viewer takes no stored size, so the constructor's 560 x 420 stays as the size it
    // restores to.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // The viewer opens at the mouse pointer, whatever was stored.
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // Moving up and left by one caption height puts the pointer inside the window's top left
        // corner: pointer (500, 300) with a caption of 30 gives (470, 270).
        move(pointer.x() - caption, pointer.y() - caption);
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    }
}

void TfrmSample::SaveSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(SampleKey, true))
        return;
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    reg.WriteInteger(QStringLiteral("WindowState"), state);
    // Bounds are written for a normal window alone, so the size of a maximised or minimised one
    // never replaces the last normal size.
    if (state == 0)
        reg.WriteBounds(QRect(pos(), size()));
}

} // namespace qv
