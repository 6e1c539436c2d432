#include "objects/principal_window.h"

#include "services/connection_window_iface.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "objects/resource_page.h"
#include "tables/define_text.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTabWidget>

namespace qv {

int TfrmPrincipal::Version() const
{
    IConnectionWindow* c = OwnerForm();
    return c ? c->DBVer() : 15;
}

bool TfrmPrincipal::Azure() const
{
    IConnectionWindow* c = OwnerForm();
    return c && c->IsAzure();
}

void TfrmPrincipal::AddResourcePage(const std::function<const QStringList&(int)>& permissions, int margin)
{
    fraResource = new TfraResource;
    fraResource->Permissions = permissions;
    fraResource->OnModified = [this] {
        SetModified(true);
        actCompile->setEnabled(true);
    };
    fraResource->OnShowModeClick = [this] { Guard([this] { Reload(); }); };
    tabResource = AddFramePage(QStringLiteral("tabResource"), QStringLiteral("リソース"), fraResource, margin);
}

void TfrmPrincipal::SetPageVisible(QWidget* page, bool visible)
{
    const int i = pagObject->indexOf(page);
    if (i < 0 || pagObject->isTabVisible(i) == visible)
        return;
    const QSignalBlocker block(pagObject);
    if (!visible && pagObject->currentIndex() == i)
        pagObject->setCurrentWidget(tabDefine);
    pagObject->setTabVisible(i, visible);
}

QStringList TfrmPrincipal::GetDDL()
{
    if (pagObject->currentWidget() != tabResource)
        return TfrmAlterable::GetDDL();
    QStringList lines;
    if (!IsNew() && IsCreate())
        lines << GetSourceDrop();
    lines << GetSourceGrant();
    return lines;
}

QWidget* TfrmPrincipal::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omDefine:
    case omData: return tabDefine;
    case omSource: return tabSource;
    default: return tabResource;
    }
}

QStringList TfrmPrincipal::DatabaseGrantText(const QString& principal, const QString& database) const
{
    grants::StatementInput s;
    s.principal = principal;
    s.scriptMode = SourceMode == smText;
    s.switchDatabase = SwitchDatabase(database);
    return grants::Statements(fraResource->Rows(), s);
}

void TfrmPrincipal::WriteGrantScriptTo(QIODevice& stream)
{
    SourceMode = smText;
    ShowData(false);
    QStringList lines = GetSourceGrant();
    RemoveDuplicateUse(lines);
    RemoveBlankLines(lines);
    WriteScript(stream, lines);
}

} // namespace qv
