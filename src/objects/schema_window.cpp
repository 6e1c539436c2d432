/*
 * Shows one schema with its owner and turns the user's edits into the DDL to send. Reading fills
 * the owner box and marks the loaded values as unchanged; the text itself comes from the schema
 * text builders, fed from the window's fields and connection. The delicate path is the re-create:
 * dropping a schema loses its permissions and extended properties, so these are read first and
 * appended to the script afterwards, under the name the script leaves. The name comparison made
 * for that script is kept in the window and used again when listing what the re-create leaves out.
 */
#include "objects/schema_window.h"

#include "objects/name_questions.h"
#include "objects/object_name.h"
#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/source_text.h"
#include "objects/principal_script.h"
#include "objects/schema_text.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/definition_registry.h"

#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// The frame's description of this window. The object type set here is replaced by ObjType::Schema
// when the window is built for script output.
DefineKind SchemaKind()
{
    DefineKind k;
    k.windowClass = &TfrmSchema::staticMetaObject;
    k.objType = ObjType::OwnSchema;
    k.word = QStringLiteral("SCHEMA");
    k.settingsKey = QStringLiteral("SCHEMA");
    k.menuTitle = QStringLiteral("SCHEMA(&O)");
    k.hasSchema = false;
    k.hasSource = true;
    return k;
}
} // namespace

TfrmSchema::TfrmSchema(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                       TOpenMode mode)
    : TfrmSchema(owner, database, schema, objectName, mode, false)
{
}

TfrmSchema::TfrmSchema(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                       TOpenMode mode, bool scriptMode)
    : TfrmAlterable(owner, SchemaKind(), DefineArgs{database, schema, objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmSchema"));
    auto* form = new QFormLayout(tabDefine);
    form->setContentsMargins(12, 12, 12, 12);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    cmbOwner = new TqvDropDownCombo(tabDefine);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(true);
    cmbOwner->setMinimumContentsLength(20);
    // The schema argument serves as the first owner text; ShowData replaces it with the owner read
    // from the catalog or, for a new schema, with the session's user.
    cmbOwner->setEditText(schema);
    cmbOwner->OnDropDown = [this] { cmbOwnerDropDown(); };
    form->addRow(QStringLiteral("スキーマの所有者"), cmbOwner);
    TrackChanges(cmbOwner);
    if (scriptMode)
        SetObjType(ObjType::Schema);
    // Start comes last so that an override it reaches, such as ShowData, finds cmbOwner already
    // built.
    Start();
}

QString TfrmSchema::Database() const { return NameInWindow(*this, cmbDatabase->currentText()); }
QString TfrmSchema::SchemaName() const { return NameInWindow(*this, txtName->text()); }

QWidget* TfrmSchema::PageForMode(TOpenMode mode)
{
    switch (mode) {
    // A schema has no data page, so a request for data lands on the definition page.
    case omDefine:
    case omData: return tabDefine;
    case omSource: return tabSource;
    default: return tabSource; // the form's own page
    }
}

namespace {
// Collects what the text builders need, so that they stay free of windows. Without a connection
// window azure stays false and the connection's database empty, and SwitchWanted decides from
// those.
schema::TextInput Input(const TfrmSchema& w, const QString& database, const QString& name, const QString& owner)
{
    schema::TextInput in;
    in.database = database;
    in.schema = name;
    in.owner = owner;
    in.scriptMode = w.SourceMode == smText;
    in.databaseOption = ScriptOption.Database;
    if (IConnectionWindow* conn = w.OwnerForm()) {
        in.azure = conn->IsAzure();
        in.connectionDatabase = conn->DataBase();
    }
    return in;
}
} // namespace

QStringList TfrmSchema::GetSourceCreate() const
{
    // NewObjectName, when set, replaces the name in the CREATE only; ALTER and DROP keep
    // addressing the schema under its present name.
    const QString name = NewObjectName.isEmpty() ? SchemaName() : NewObjectName;
    return schema::CreateText(Input(*this, Database(), name, cmbOwner->currentText()));
}

QStringList TfrmSchema::GetSourceAlter() const
{
    return schema::AlterText(Input(*this, Database(), SchemaName(), TypedName(cmbOwner->currentText())));
}

QStringList TfrmSchema::GetSourceDrop() const
{
    return schema::DropText(Input(*this, Database(), SchemaName(), TypedName(cmbOwner->currentText())));
}

void TfrmSchema::ShowData(bool isDrop)
{
    WaitCursor cursor;
    if (IsNew()) {
        cmbOwner->setEditText(Session()->g_User);
    } else {
        TObjectSession* s = Session();
        db::Query* q = s->OpenSQL(schema::OwnerQuery(Database()), {SchemaName()});
        // The row is copied out before Close, because the fields belong to the open query.
        const bool found = !q->Eof();
        const QString owner = found ? q->Fields().at(0)->AsString() : QString();
        q->Close();
        if (!found) {
            // Script output gets no message box, but Abort ends the read in both cases, so no
            // window is left with an unread owner.
            if (SourceMode == smShow)
                Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
            Abort();
        }
        cmbOwner->setEditText(owner);
    }
    if (SourcePageActive() && SourceMode == smShow)
        SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
    // Saving the three fields makes the loaded values the base that later edits are compared with;
    // the modified flag is cleared after that.
    cmbOwner->Save();
    txtName->Save();
    cmbDatabase->Save();
    SetModified(false);
}

bool TfrmSchema::RecreatesObject() const { return IsCreate(); } // DROP SCHEMA, then CREATE

QString TfrmSchema::NameAfterApply() const
{
    if (IsNew() || !SourcePageActive())
        return {};
    // An empty result stands for no rename, both when the script creates no schema and when it
    // creates the same one. The comparison is exact, so Sales to sales counts as a rename.
    const std::optional<QString> created = schema::CreatedName(SourceLines());
    return !created || *created == SchemaName() ? QString() : *created;
}

QString TfrmSchema::NameAfter() const
{
    const QString renamed = NameAfterApply();
    return renamed.isEmpty() ? SchemaName() : renamed;
}

// The order matters: everything the DROP would destroy is read while the schema still exists, then
// the frame builds its script, then permissions and properties are added at the end. An exception
// on the way leaves the database as it was, since only text is produced here.
QStringList TfrmSchema::GetDDL()
{
    // What the DROP takes along, read before anything is sent: the permissions on the schema
    // and its extended properties. They go back onto the schema as the script leaves it.
    const bool recreate = !IsNew() && IsCreate();
    const QString name = SchemaName(), after = NameAfter();
    QList<QStringList> grants;
    QStringList properties;
    if (recreate) {
        // Only a rename needs this check; re-creating under the same name leaves the users'
        // default schema valid.
        if (after != name) {
            // A user's default schema is kept by name: under a new name it would name a schema
            // that is gone. Nothing is sent.
            const QStringList users = db::ColumnTexts(Session(), schema::DefaultSchemaUsersQuery(Database()), {name});
            if (!users.isEmpty()) {
                QStringList named;
                for (const QString& user : users)
                    named << QStringLiteral("・") + QuoteIdentifier(user, true);
                throw Exception(QStringLiteral("スキーマ %1 は次のユーザーの既定のスキーマのため、名前を変えられません。\r\n")
                                    .arg(QuoteIdentifier(name, true)) +
                                named.join(QStringLiteral("\r\n")) +
                                QStringLiteral("\r\nユーザーの既定のスキーマを変えてから名前を変えてください。\r\nオブジェクトは変更されていません。"));
            }
        }
        // Read under the present name, but written back by RegrantText under the name the script
        // gives.
        grants = Session()->OpenRows(schema::PermissionQuery(Database()), {name});
        const source::PropertyHolder holder{source::Holder::Schema, QString(), QString(), name};
        const source::PropertyHolder onto{source::Holder::Schema, QString(), QString(), after};
        // The source lines are passed along only when the source page is the one being applied;
        // otherwise the list is empty.
        properties = source::KeepProperties(*Session(), Database(), holder, onto, SourcePageActive() ? SourceLines() : QStringList());
    }
    QStringList lines = TfrmAlterable::GetDDL();
    // Whether the script names the owner (RecreateLeaveOut) compares names as the database does:
    // the server answers the near twins first.
    m_names = principal::NameRule(Database());
    // The result of StatesOwner is dropped: the call runs so that the name comparisons it needs
    // are answered now, and RecreateLeaveOut can repeat it later with the same m_names.
    if (recreate)
        ReadWithAnswers(*Session(), Session()->IsAzure, m_names,
                        [&] { principal::StatesOwner(principal::ScriptTokens(lines), u"schema", after, m_names); });
    if (!grants.isEmpty()) {
        // Blank lines at the end would hide a closing go from the test below.
        while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
            lines.removeLast();
        // The grants need a batch of their own, because a GRANT after CREATE SCHEMA in the same
        // batch is read as part of that statement. A last line such as " GO " already counts as
        // the separator.
        if (lines.isEmpty() || lines.constLast().trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) != 0)
            lines << QStringLiteral("go");
        lines += schema::RegrantText(grants, after);
    }
    return source::AppendBatch(lines, properties);
}

QString TfrmSchema::DeleteStatement() { return schema::DeleteStatement(Database(), SchemaName()); }

void TfrmSchema::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database.clear();
    schema.clear();
    name = SchemaName();
}

void TfrmSchema::cmbOwnerDropDown()
{
    // The query runs when the list is opened, so it uses the database chosen at that moment.
    FillDropDown(cmbOwner, [this] { return db::ColumnTexts(Session(), schema::OwnerListQuery(Database()), {}); });
}

void TfrmSchema::GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                           const QString& objectName, QIODevice& stream)
{
    // The unique_ptr frees the window when Abort throws at the end, and also when writing the
    // script fails. Without an owner the window is built with no parent.
    std::unique_ptr<TfrmSchema> w(new TfrmSchema(owner ? owner->connectionWidget() : nullptr, database, schema,
                                                 objectName, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void RegisterSchemaWindow(DefinitionRegistry& registry)
{
    // All three schema types open this one class, and the same three are given to its script
    // routine.
    registry.Window("TfrmSchema", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmSchema(owner, r.database, r.schema, r.name, r.mode);
    })
        .Opens({ObjType::Schema, ObjType::OwnSchema, ObjType::OtherSchema})
        .Script<TfrmSchema>({ObjType::Schema, ObjType::OwnSchema, ObjType::OtherSchema})
        .Help("schema", {40300});
}

QStringList TfrmSchema::RecreateLeaveOut() const
{
    // Adds the owner entry to the frame's list when the script has an AUTHORIZATION for the schema
    // under its final name. It relies on m_names as GetDDL left it, so GetDDL must have run for
    // the same apply.
    QStringList out = TfrmDefine::RecreateLeaveOut();
    // The owner is the one the script names (AUTHORIZATION); without one the creator owns the schema.
    if (principal::StatesOwner(principal::ScriptTokens(RecreateLines()), u"schema", NameAfter(), m_names))
        out << QStringLiteral("schema: owner_name");
    return out;
}

} // namespace qv
