#include "objects/principal_window.h"

#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "connection/object_session.h"
#include "connection/source_text.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "sqltext/batch_splitter.h"
#include "objects/name_questions.h"
#include "objects/principal_script.h"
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

keep::DatabaseKeep TfrmPrincipal::ReadDatabaseKeep(const QString& database, const QString& name, bool role)
{
    TObjectSession* s = Session();
    const QString use = QStringLiteral("use ") + QuoteIdentifier(database, true) + QStringLiteral("\r\n");
    const auto column = [&](const QString& sql) {
        QStringList out;
        // The names as the catalog gives them: a role " r" is another role than r.
        for (const QStringList& row : s->OpenRows(use + sql, {name}))
            if (!row.value(0).isEmpty())
                out << row.value(0);
        return out;
    };
    keep::DatabaseKeep k;
    k.principal = name;
    k.role = role;
    k.dbVer = Version();
    k.memberOf = column(keep::MemberOfQuery(k.dbVer));
    if (role)
        k.members = column(keep::MembersQuery(k.dbVer));
    if (k.dbVer >= 9) {
        k.permissions = keep::PermissionsFromCatalog(s->OpenRows(use + keep::PermissionQuery(), {name}));
        k.ownedSchemas = column(keep::OwnedSchemaQuery());
        k.otherGrantors = s->OpenRows(use + keep::OtherGrantorQuery(), {name});
    } else {
        k.legacyPermissions = column(keep::LegacyPermissionCountQuery()).value(0).toInt();
    }
    const source::PropertyHolder holder{source::Holder::Principal, QString(), QString(), name};
    k.properties = source::ReadPropertyRows(*s, database, holder);
    return k;
}

QString TfrmPrincipal::OutsideTransaction(const QStringList& lines) const
{
    const QStringList procedures = principal::ProceduresRefusedInTransaction(lines);
    if (procedures.isEmpty())
        return TfrmAlterable::OutsideTransaction(lines);
    return QStringLiteral("ストアドプロシージャ（%1）がトランザクション内で実行できないため、この変更はトランザクションの外で実行しました。")
        .arg(procedures.join(QStringLiteral(", ")));
}

QStringList TfrmPrincipal::KeptRecreate(keep::DatabaseKeep keep, const QString& database, const QStringList& drop,
                                        const QStringList& script, const QStringList& loaded)
{
    keep.procedures = principal::ProceduresRefusedInTransaction(drop + QStringList{GoLine()} + script);
    if (const QString refusal = keep::RecreateRefusal(keep); !refusal.isEmpty()) {
        Box(refusal, MB_OK | MB_ICONWARNING);
        Abort();
    }
    // A permission's grantor cannot be written back: the user decides first.
    if (const QString limit = keep::GrantorLimitText(keep.otherGrantors, QStringLiteral("ユーザー"));
        !limit.isEmpty() && Box(limit, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    const QStringList switchPair{DatabaseSwitchLine(database), GoLine()};
    QStringList lines;
    if (const QStringList before = keep::BeforeDrop(keep); !before.isEmpty())
        lines << switchPair << before << GoLine();
    lines << drop << script;
    QStringList after;
    ReadWithAnswers(*Session(), Azure(), m_names, [&] { after = keep::AfterCreate(keep, script, loaded, m_names); });
    if (!after.isEmpty()) {
        qsizetype last = lines.size() - 1;
        while (last >= 0 && lines.at(last).trimmed().isEmpty())
            --last;
        if (last >= 0 && !IsGoLine(lines.at(last), GoLineRule::Exact))
            lines << GoLine();
        lines << switchPair << after << GoLine();
    }
    return lines;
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
