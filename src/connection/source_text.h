#pragma once
// The window-free part of the source windows (trigger, procedure and function, view): the
// header rewrite of a source text to "CREATE <KIND> [schema].[name]" + a line break, the
// batches of an editor text with the editor line each starts on, the error lines of a failed
// compile mapped back to editor lines, the catalog reads of a source text (whole, never cut
// at piece boundaries) and the statements that put back what a DROP + CREATE loses:
// permissions, extended properties and a trigger's disabled state.
#include "connection/property_value.h"

#include "platform/tsql_tokens.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv {
class TObjectSession;
}

namespace qv::source {

enum class Kind { Trigger, Procedure, Function, View };

// "TRIGGER", "PROCEDURE", "FUNCTION", "VIEW".
QString KindKeyword(Kind kind);

// Index (0-based) of the first "CREATE" (any letter case) that lies in code (outside literals,
// quoted names and comments) and stands as a word; -1 when there is none.
qsizetype FindCreate(const QString& text);
// Index (0-based, after `from`) of the end of the header that starts at `from`: trigger: the
// keyword ON; procedure: "(", "@" or the keyword AS, WITH or FOR; function: "(", or the keyword
// RETURNS; view: "(" or the keyword AS or WITH. Only hits in code count; a keyword stands
// between blanks, line ends, quotes, brackets or comments. -1 when there is none.
qsizetype FindHeaderEnd(const QString& text, Kind kind, qsizetype from);
// The text with its header (from the first CREATE in code up to the header end, which stays)
// replaced by verb + " " + kind keyword + " " + qualifiedName + CR LF. Unchanged when the text
// has no CREATE in code or no header end after it. Comments before the CREATE stay.
QString RewriteHeader(const QString& text, Kind kind, const QString& qualifiedName,
                      const QString& verb = QStringLiteral("CREATE"));

// A text's T-SQL tokens read for the names in it (words in comments and strings are none).
class NameTokens {
public:
    explicit NameTokens(const QString& text);
    size_t Size() const { return m_tokens.size(); }
    // The token `i` is the keyword `w` (any letter case); false past the end.
    bool Word(size_t i, QLatin1String w) const;
    // The token `i` is a plain or quoted name.
    bool IsName(size_t i) const;
    // The name at `i` as the server reads it: quotes taken off with their doubled closers made
    // single, the blanks at its end dropped.
    QString NameAt(size_t i) const;
    // The token `i` is the dot between a name's parts.
    bool DotAt(size_t i) const;
    // The parts of the dotted name at `i`, in order, as `TsqlNameParts` reads them (an empty part
    // kept), each as NameAt gives it; `i` goes past it. None when no name is there.
    QStringList DottedName(size_t& i) const;

private:
    QString m_text;
    std::vector<TsqlToken> m_tokens;
};

// The module a source text creates: the schema and name of its first CREATE [OR ALTER]
// PROCEDURE (PROC), FUNCTION, VIEW or TRIGGER read by the T-SQL tokens (words in comments and
// strings are none), as the server reads them: quotes taken off with their doubled closers made
// single, the blanks at a name's end dropped. `schema` is "" where the text names none. Nothing
// when the text creates no module.
struct ModuleName {
    QString schema;
    QString name;
};
std::optional<ModuleName> CreatedModule(const QString& text);
// The schema and name a source text leaves a module under that is `now`: those its CREATE
// names (CreatedModule), the schema of `now` where it names none (the header a window writes always names it);
// `now` when the text creates no module. The names as the catalog gives them, so that a change of
// letter case alone is another name.
ModuleName NameAfterText(const QString& text, const ModuleName& now);
// The same for the first CREATE of one of `kinds` ("SEQUENCE", "SYNONYM" …).
ModuleName NameAfterText(const QString& text, const ModuleName& now, std::initializer_list<QLatin1String> kinds);
// The same for the first CREATE [OR ALTER] followed by one of the words `kinds` ("SCHEMA",
// "SEQUENCE", "SYNONYM", "TABLE" …): the schema and name after it; nothing when there is none.
std::optional<ModuleName> CreatedObject(const QString& text, std::initializer_list<QLatin1String> kinds);
// Every part of the name after that CREATE, read the same way: the database's (and a server's)
// in front where the text names them ("" for a part left empty, as in "db..t"); none when there
// is no such CREATE.
QStringList CreatedObjectParts(const QString& text, std::initializer_list<QLatin1String> kinds);

// Lines of a text cut at CR LF, LF and lone CR (an empty text gives no line).
QStringList TextLines(const QString& text);

// One batch of an editor text: its text (the lines joined by CR LF, no line break after the
// last) and the editor line (0-based) it starts on.
struct Batch {
    QString text;
    int firstLine = 0;
};
// Cut at lines whose trimmed, lower-cased text is "go" (such a line belongs to no batch);
// batches of blanks only are left out.
QList<Batch> Batches(const QStringList& lines);

// The error list items of a database error message: cut at CR LF and LF, empty items and the
// last piece included.
QStringList ErrorItems(const QString& message);
// The items with the server's line number of their record put in front ("行番号 N: " + item)
// where it is known (lines: one per item, 0 for none; ignored unless there is one per item).
QStringList NumberErrorItems(const QStringList& items, const QList<int>& lines);
// The line number an item carries: its characters from the 4th up to the one before the first
// ":", trimmed, as an integer; 0 when they are not one (or there is no ":").
int ErrorItemLine(const QString& item);
// The items with every non-zero line number n raised by `baseRow` (the editor row, 0-based, on
// which the failing batch starts): first three characters + (n + baseRow) + the rest from the
// ":" on, trimmed. Items without a number stay.
QStringList MapErrorLines(const QStringList& items, int baseRow);
// The editor row (0-based) an item points at, within 0 … lastRow.
int ErrorItemRow(const QString& item, int lastRow);

// The statement that reads an object's source (parameter :NAME, the quoted schema.name):
// sys.sql_modules from version 9 and on Azure (one row, NULL for an encrypted module); below
// it the syscomments rows with their stored length in characters (datalength / 2) and their
// `encrypted` flag (an encrypted module's rows hold its encrypted bytes as their text), of the
// object alone (number 0, or 1 for a procedure: the numbered ones beside it are not its text).
QString SourceQuery(int dbVer, bool azure, const QString& database);
// The source text, whole: below version 9 the rows are joined in order, each kept at its
// stored length, so blanks at a row boundary are never lost. No row, a NULL definition or
// (below version 9) a row flagged encrypted gives nothing; encrypted, when given, tells the
// last two (the server keeps the module's text encrypted). The names are taken as given (the windows pass them trimmed).
std::optional<QString> ReadSource(TObjectSession& session, const QString& database, const QString& schema,
                                  const QString& name, bool* encrypted = nullptr);
// What the windows say of a module whose text the server keeps encrypted.
QString EncryptedSourceText(const QString& schema, const QString& name);

// What a module holds beyond its text that its CREATE does not state: the QUOTED_IDENTIFIER and
// ANSI_NULLS settings the server fixed when it was created (they decide how its text reads: a
// procedure written with "…" strings under QUOTED_IDENTIFIER OFF no longer runs when created
// under ON), whether it runs at the server's start, and an owner given with ALTER AUTHORIZATION;
// with the session's own settings now, so that they can be set back after its CREATE.
struct ModuleFacts {
    bool found = false;
    bool quotedIdentifier = true; // the module's
    bool ansiNulls = true;
    bool sessionQuotedIdentifier = true; // the session's
    bool sessionAnsiNulls = true;
    bool startup = false; // a procedure that runs when the server starts
    QString owner;        // the principal ALTER AUTHORIZATION made its owner; "" for the schema's owner
};
// One row (parameter :NAME, the quoted schema.name; none for an object without a T-SQL module):
// the module's two settings, the session's two, the startup flag, the owner's name or NULL. From
// 2005 (and Azure) sys.sql_modules with sys.objects.principal_id; before 2005 OBJECTPROPERTY
// (ExecIsQuotedIdentOn, ExecIsAnsiNullsOn, ExecIsStartup; an object's owner is its user there).
QString ModuleFactsQuery(int dbVer, bool azure, const QString& database);
// The facts from the rows of ModuleFactsQuery as texts (a NULL cell as ""): found with a row; a
// setting reads off only when its cell reads 0, the startup flag on only when it reads 1.
ModuleFacts ModuleFactsFromCatalog(const QList<QStringList>& rows);
ModuleFacts ReadModuleFacts(TObjectSession& session, const QString& database, const QString& schema,
                            const QString& name);
// "SET QUOTED_IDENTIFIER OFF|ON", "SET ANSI_NULLS OFF|ON": the module's setting where it differs
// from the session's (each runs as a batch of its own before the CREATE's batch); nothing where
// they agree.
QStringList ModuleSettingStatements(const ModuleFacts& facts);
// The same settings as the session had them, to run after the CREATE.
QStringList SessionSettingStatements(const ModuleFacts& facts);
// "ALTER AUTHORIZATION ON OBJECT::[s].[o] TO [owner]".
QString OwnerStatement(const QString& schema, const QString& name, const QString& owner);
// "EXEC sp_procoption N'[s].[p]', 'startup', 'on'".
QString StartupStatement(const QString& schema, const QString& name);
// The text with the module's settings around it for a script: each statement of
// ModuleSettingStatements and "go" before, each of SessionSettingStatements and "go" after
// (`lines` end with their own "go"); the lines alone where the settings agree.
QStringList WithModuleSettings(const QStringList& lines, const ModuleFacts& facts);

// The session's QUOTED_IDENTIFIER and ANSI_NULLS, for a run of lines that sets a module's own:
// read before it where a line of it starts with "SET QUOTED_IDENTIFIER" or "SET ANSI_NULLS"
// (letter case and blanks before it ignored), nothing for any other run.
struct TextSettings {
    bool quotedIdentifier = true;
    bool ansiNulls = true;
};
bool SetsTextSettings(const QStringList& lines);
QString TextSettingsQuery(); // "select sessionproperty('QUOTED_IDENTIFIER'), sessionproperty('ANSI_NULLS')"
std::optional<TextSettings> ReadTextSettingsFor(TObjectSession& session, const QStringList& lines);
// "SET QUOTED_IDENTIFIER ON|OFF", "SET ANSI_NULLS ON|OFF".
QStringList TextSettingStatements(const TextSettings& settings);

// A script's lines without the settings WithModuleSettings put around its text (the SET
// statements of QUOTED_IDENTIFIER and ANSI_NULLS with their "go" before its first other line and
// after its last), so that its lines count as the source window shows them.
QStringList WithoutModuleSettings(QStringList lines);

// What a DROP + CREATE of an existing object would lose, as statements that put it back.
struct Keep {
    QString owner;               // ALTER AUTHORIZATION back to the owner set on it
    QStringList permissions;     // GRANT / DENY on the object
    QStringList properties;      // sp_addextendedproperty of the object
    QString startup;             // a startup procedure is marked so again
    QString disableTrigger;      // a disabled trigger is disabled again
    QStringList triggerOrder;    // a trigger set first or last for a statement is set so again
    QStringList settings;        // the module's SET options, each a batch before its CREATE
    QStringList settingsBack;    // the session's own, after it
    // The owner first (a change of owner drops the permissions on the object), then the rest;
    // the settings are not among them.
    QStringList Statements() const;
};
// A trigger's order (parameter :NAME, the quoted schema.name): one row, whether it is first or
// last for INSERT, UPDATE and DELETE (six flags in that order).
QString TriggerOrderQuery(const QString& database);
// "EXEC sp_settriggerorder @triggername = N'[s].[t]', @order = N'First|Last', @stmttype =
// N'INSERT|UPDATE|DELETE'" for each flag of the row that reads 1. whereItFires: each under "IF
// OBJECTPROPERTY(OBJECT_ID(N'[s].[t]'), 'ExecIs<Event>Trigger') = 1 AND OBJECTPROPERTY(…,
// 'ExecIsInsteadOfTrigger') = 0", so that a trigger that no longer fires after that statement,
// or fires instead of it, is not given an order the server refuses.
QStringList TriggerOrderStatements(const QString& schema, const QString& name, const QStringList& row,
                                   bool whereItFires = false);
// Trigger facts: parent object name, whether it is a view, whether the trigger is disabled
// (parameter :NAME, the quoted schema.name).
QString TriggerInfoQuery(const QString& database);
struct TriggerInfo {
    bool found = false;
    QString parent;
    bool parentIsView = false;
    bool disabled = false;
};
// The facts from the rows of TriggerInfoQuery as texts (a NULL cell as ""), the same in every
// version: found with a row; of the first row the parent's name (column 0), and the view and
// disabled flags (columns 1 and 2) set when they read 1.
TriggerInfo TriggerInfoFromCatalog(const QList<QStringList>& rows);
TriggerInfo ReadTriggerInfo(TObjectSession& session, const QString& database, const QString& schema,
                            const QString& name);
// The extended properties of the object (parameters :OWNER, :NAME and, for a trigger, :PARENT):
// name, value as text, then the columns of TypedValueColumns.
QString PropertyQuery(int dbVer, Kind kind, bool parentIsView, const QString& database);
// "EXEC sp_addextendedproperty @name = N'…', @value = N'…', @level0type = N'SCHEMA', …"
// (N'USER' below version 9); a value of another type than nvarchar as PropertyCall writes it.
QString AddPropertyStatement(int dbVer, Kind kind, const QString& schema, const QString& name,
                             const QString& parent, bool parentIsView, const QString& property,
                             const PropertyValue& value);
// "DISABLE TRIGGER [s].[t] ON [s].[parent]" from version 9; "ALTER TABLE [s].[parent] DISABLE
// TRIGGER [t]" below.
QString DisableTriggerStatement(int dbVer, const QString& schema, const QString& name, const QString& parent);
// The extended properties of a procedure's parameters, and of a function's parameters and of the
// columns of the table it returns (parameters :OWNER, :NAME): the level (PARAMETER or COLUMN), the
// parameter's or column's name, the property's name, its value as text, then the columns of
// TypedValueColumns. "" for the other kinds.
QString MemberPropertyQuery(int dbVer, Kind kind, const QString& database);
// "IF COLUMNPROPERTY(OBJECT_ID(N'[s].[o]'), N'member', 'ColumnId') IS NOT NULL AND NOT EXISTS
// (SELECT * FROM fn_listextendedproperty(N'property', …, N'PARAMETER|COLUMN', N'member'))" and on
// the next line its sp_addextendedproperty: a member the new text no longer has, or one the text
// gives the property itself, is left.
QString AddMemberPropertyStatement(int dbVer, Kind kind, const QString& schema, const QString& name,
                                   const QString& level, const QString& member, const QString& property,
                                   const PropertyValue& value);
// Reads what the object has now (nothing for an object that does not exist); the statements put
// it back on `afterSchema`.`afterName`, the name the text creates the object under ("" for the
// object's own).
Keep ReadKeep(TObjectSession& session, Kind kind, const QString& database, const QString& schema,
              const QString& name, const QString& afterSchema = {}, const QString& afterName = {});

// ---- extended properties of the other kinds a re-create drops --------------------------------

// Where an extended property hangs, as sp_addextendedproperty names it: up to three levels of a
// type and a name ("" where a level is not used).
struct PropertyLevels {
    QString type0, name0, type1, name1, type2, name2;
};
// "EXEC sp_addextendedproperty @name = N'…', @value = N'…' (NULL for no value), @level0type =
// N'…', @level0name = N'…'" and the levels after it that are used; a value of another type than
// nvarchar as PropertyCall writes it.
QString AddPropertyStatement(const PropertyLevels& at, const QString& property, const PropertyValue& value);

// The holders whose properties the definition windows keep across their drop and create.
enum class Holder {
    Index,     // level SCHEMA (USER before 2005) / TABLE or VIEW / INDEX; class 7
    Sequence,  // SCHEMA / SEQUENCE; class 1 (2012 on)
    Synonym,   // SCHEMA / SYNONYM; class 1 (2005 on)
    Schema,    // SCHEMA; class 3 (2005 on)
    Principal, // USER (a database user or role); class 4
};
struct PropertyHolder {
    Holder holder = Holder::Schema;
    QString schema; // an index's table's, a sequence's or a synonym's schema
    QString table;  // an index's table or view
    QString name;   // the holder's own name
};
// The statement that reads the holder's properties: name, value as text (NULL for none), for an
// index whether its table is a view (1), then the columns of TypedValueColumns. From 2005 sys.extended_properties of the holder's
// class, major and minor id; before 2005 ::fn_listextendedproperty at the levels (an index under
// TABLE and under VIEW, a user or a role under USER; the other holders do not exist there, so
// nothing is read: ""). Parameters: :PARENT (the quoted schema.table of an index), :OWNER,
// :TABLE, :NAME as the statement names them (PropertyHolderParams).
QString HolderPropertyQuery(int dbVer, const PropertyHolder& at, const QString& database);
QStringList HolderPropertyParams(int dbVer, const PropertyHolder& at);
// Where the holder's property is written (`name` the holder's name after the create).
PropertyLevels HolderLevels(int dbVer, const PropertyHolder& at, bool tableIsView);
// The statements that write the rows of HolderPropertyQuery back onto `after` (the holder as the
// create leaves it); a property the script adds itself (an sp_addextendedproperty of it in
// `script`, read by the T-SQL tokens) is left to the script. Cells as texts, a NULL as no value.
QStringList PropertyStatements(int dbVer, const PropertyHolder& after, const QList<QList<std::optional<QString>>>& rows,
                               const QStringList& script);
// The rows of HolderPropertyQuery as read (none where the holder's kind has no properties).
using PropertyRows = QList<QList<std::optional<QString>>>;
PropertyRows ReadPropertyRows(TObjectSession& session, const QString& database, const PropertyHolder& at);
// Reads the holder's properties and gives the statements of PropertyStatements: nothing for a
// holder that has none or a server where the kind has none.
QStringList KeepProperties(TObjectSession& session, const QString& database, const PropertyHolder& before,
                           const PropertyHolder& after, const QStringList& script);

// `lines` with `statements` after them as a batch of their own ("go" after the lines unless their
// last non-blank line is one, the statements, "go"); the lines alone when there is no statement.
QStringList AppendBatch(QStringList lines, const QStringList& statements);

// ---- signatures ----------------------------------------------------------------------------

// How many certificates and asymmetric keys the database has (one count): a module can be signed
// only by one of them, so with none there is no signature to read.
QString SignerCountQuery(const QString& database);
// The signatures of a module (2005 on, sys.crypt_properties; parameter :NAME, the quoted
// schema.name): the certificate's or asymmetric key's name and whether it is a countersignature.
QString SignatureQuery(const QString& database);
// The question before a drop that loses the signatures (`signers`: the certificates' and keys'
// names): a signature cannot be put back without the private key's password.
QString SignatureLossText(const QString& object, const QStringList& signers);
// The signers as the question names them ("[c]", "[k] (副署名)"); none before 2005 (no signatures)
// or where the database has no certificate and no asymmetric key.
QStringList ReadSigners(TObjectSession& session, const QString& database, const QString& schema, const QString& name);

// ---- numbered procedures ---------------------------------------------------------------------

// The numbers of the procedures numbered beside a procedure (created as "CREATE PROCEDURE p;2"),
// parameter :NAME the quoted schema.name, in order: from 2005 (and Azure)
// "select procedure_number from sys.numbered_procedures where object_id = object_id(:NAME) order by 1",
// before it "select distinct number from syscomments where id = object_id(:NAME) and number > 1 order by 1".
QString ProcedureGroupQuery(int dbVer, bool azure, const QString& database);
// The numbers above 1 of the rows of ProcedureGroupQuery (as texts), in order, each once.
QList<int> ProcedureGroupFromCatalog(const QList<QStringList>& rows);
QList<int> ReadProcedureGroup(TObjectSession& session, const QString& database, const QString& schema, const QString& name);
// The box that refuses a source page's 作成 of a procedure that has numbered ones beside it
// (`numbers`, above 1): a DROP PROCEDURE drops the whole group and the page creates number 1
// only, so nothing is sent. It names the group's numbers (";1, ;2, …").
QString ProcedureGroupRefusal(const QString& object, const QList<int>& numbers);
// The texts of the procedures numbered beside a procedure, for a script that carries the group
// (a DROP PROCEDURE of it drops them all): from 2005 (and Azure)
// "select procedure_number, definition from sys.numbered_procedures where object_id = object_id(:NAME) order by 1",
// before it "select number, text, datalength(text) / 2, encrypted from syscomments where id = object_id(:NAME)
// and number > 1 order by number, colid" (each number's rows joined as ReadSource joins them).
QString ProcedureGroupSourceQuery(int dbVer, bool azure, const QString& database);
struct NumberedSource {
    int number = 0;
    QString text;
};
// Each numbered procedure's text, in number order; none for a procedure without a group. Raises
// NumberedSourceUnreadableText when the server keeps one's text encrypted (a script without it
// would lose it).
QList<NumberedSource> ReadProcedureGroupSources(TObjectSession& session, const QString& database, const QString& schema,
                                                const QString& name);
QString NumberedSourceUnreadableText(const QString& schema, const QString& name, int number);

} // namespace qv::source
