/*
 * Turns rows of the object list into menu states, SQL text and message text, and keeps nothing
 * between calls. The statement builders only return strings; server work is started solely by
 * RunDelete, through the drop hook its caller supplies. Names are quoted here, so rows must carry
 * them unquoted, and the meaning of a row's sub-items from the fourth on depends on the listing it
 * came from. RunDelete reports rows as indexes, so DeleteFailureText must be given the same list
 * in the same order. When a failure takes earlier drops with it, RunDelete passes the error
 * through GoneRowsText and WithLines before handing it back.
 */
#include "connection/object_actions.h"

#include "services/object_types.h"
#include "services/qvstrings.h"
#include "platform/exceptions.h"

#include <algorithm>

namespace qv::actions {

namespace {
// A name as an N'…' literal.
bool Meets(const QList<int>& types, std::initializer_list<int> set)
{
    // An empty selection gives false, and one fitting row among many gives true.
    return std::any_of(types.begin(), types.end(),
                       [&](int t) { return std::find(set.begin(), set.end(), t) != set.end(); });
}

bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

} // namespace

// The pointer must not be null: std::rethrow_exception has undefined behaviour for a null one.
// Rethrowing is the way to get at the type behind it.
QString ErrorText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const qv::Exception& x) {
        return x.message();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
    }
    // Reached when the thrown object matched neither typed handler; the empty catch-all falls
    // through to here.
    return QStringLiteral("不明なエラーが発生しました。");
}

bool OnTypeListLevel(int treeLevel, int treeSort)
{
    // The same level means different things per order: level 1 counts under sort 1 but not under
    // sort 0. Another sort value gives false at every level.
    return (treeSort == 0 && treeLevel == 2) || (treeSort == 1 && (treeLevel == 1 || treeLevel == 2));
}

// value() answers an empty string when the row is shorter than the column asked for, so a wrong
// typeListLevel yields a wrong or empty table name, not a crash.
QString IndexTable(const Row& r, bool typeListLevel) { return r.sub.value(typeListLevel ? 3 : 5); }

QString ConstraintTableSql(const Row& r)
{
    // Quoted twice on purpose: object_id parses the name inside its string, so the parts are
    // quoted as identifiers first and the whole then becomes a literal. object_name and object_id
    // both resolve in the current database.
    return QStringLiteral("select object_name(parent_obj) from sysobjects where id = object_id(") +
           QuoteNLiteral(QuoteIdentifier(r.schema()) + QStringLiteral(".") + QuoteIdentifier(r.name)) + QStringLiteral(")");
}

// Most tests ask whether some selected row fits, so with a table and a trigger selected both
// actOpenData and actComment are enabled. A command behind such an action cannot assume that every
// selected row is of its kind. Names not set here count as enabled and visible, through the
// defaults of ActionStates.
ActionStates ComputeListStates(const EnableInputs& in)
{
    ActionStates s;
    auto& e = s.enabled;
    auto& v = s.visible;
    const QList<int>& T = in.selectedTypes;
    const bool any = !T.isEmpty();
    const int first = any ? T.first() : -1;

    // Exactly one of the two new-object items is visible: the direct action where the node settles
    // the type, the submenu otherwise.
    const bool newVisible = in.treeNodeSelected && in.onListingLevel;
    v[QStringLiteral("actNew")] = newVisible;
    v[QStringLiteral("mnuNew1")] = !newVisible;
    for (const char* n : {"actOpen", "actCopy", "actDelete", "actGrant", "actMatrix", "actAnalyze", "actExport",
                          "actAddWorkSpace", "actIndexRebuild"})
        e[QLatin1String(n)] = any;
    // Needs no test for an empty selection, since Meets is false for one.
    const bool definable = Meets(T, {ObjType::Table, ObjType::Index, ObjType::View, ObjType::Procedure, ObjType::Function,
                                     ObjType::Trigger, ObjType::Sequence, ObjType::Synonym, ObjType::Constraint});
    for (const char* n : {"actOpenDefine", "actOpenSource", "actScript", "actPrint"})
        e[QLatin1String(n)] = definable;
    const bool data = any && Meets(T, {ObjType::Table, ObjType::View});
    e[QStringLiteral("actOpenData")] = data;
    e[QStringLiteral("actOpenDataTop")] = data;
    e[QStringLiteral("actExec")] = any && Meets(T, {ObjType::Procedure, ObjType::Function});
    e[QStringLiteral("actSynonym")] = any && Meets(T, {ObjType::Table, ObjType::View, ObjType::Procedure, ObjType::Function});
    e[QStringLiteral("actCross")] = any && Meets(T, {ObjType::Table, ObjType::View, ObjType::Procedure, ObjType::Function,
                                                     ObjType::Trigger, ObjType::Sequence});
    e[QStringLiteral("actComment")] = any && Meets(T, {ObjType::Procedure, ObjType::Function, ObjType::Trigger});
    e[QStringLiteral("actLoad")] = any && !in.azure && Meets(T, {ObjType::Table, ObjType::Index, ObjType::View});
    e[QStringLiteral("actPaste")] = in.clipboardHasEntries;
    e[QStringLiteral("mnuReport")] = in.reportItems > 0 && any;
    e[QStringLiteral("mnuCommand")] = in.commandItems > 0;
    // Only the first row decides: a constraint followed by a table shows the two switches, the
    // reverse order hides them.
    const bool constraint = first == ObjType::Constraint;
    v[QStringLiteral("actConstEnable")] = constraint;
    v[QStringLiteral("actConstDisable")] = constraint;
    // Visibility and enabling differ here: in an index listing without the right to read
    // fragmentation the item stays visible but disabled.
    v[QStringLiteral("actIndexFragment")] = any && in.fragmentFlg;
    e[QStringLiteral("actIndexFragment")] = any && in.fragmentFlg && in.fragmentGflg;
    const bool alterIndex = any && in.dbVer >= 9 && !in.azure;
    e[QStringLiteral("actIndexReorganize")] = alterIndex;
    e[QStringLiteral("actIndexThreshold")] = alterIndex && in.showFragmentDown;
    const std::initializer_list<int> tableParts{ObjType::Index, ObjType::Trigger, ObjType::Constraint};
    // Off only when the tree node and the first row are both table parts. An index picked under a
    // node of another kind leaves the menu enabled.
    e[QStringLiteral("mnuGrant")] = any && !(In(in.treeNodeImage, tableParts) && In(first, tableParts));
    return s;
}

bool ReportItemEnabled(int tag, const QList<int>& selectedTypes)
{
    return tag == 0 || Meets(selectedTypes, {ObjType::Table, ObjType::View});
}

bool NewSynonymEnabled(int dbVer) { return dbVer > 8; }

// 11 is the lowest version that passes; 10 does not.
bool NewSequenceEnabled(int dbVer, bool azure) { return dbVer > 10 && !azure; }

bool IsDatabaseNode(int image) { return In(image, {ObjType::Database, ObjType::OwnDatabase, ObjType::AzureDatabase}); }

// Visible follows the node, enabled follows azure, independently of each other: on an Azure
// database node actBackUp is shown but disabled, while actUser has no enabled entry and so stays
// usable.
ActionStates ComputeTreeStates(int nodeImage, bool azure, bool onListingLevel)
{
    ActionStates s;
    const bool db = IsDatabaseNode(nodeImage);
    s.visible[QStringLiteral("actNew")] = nodeImage >= 0 && onListingLevel;
    for (const char* n : {"actLogon", "mnuTB1", "actUser", "actStorage", "actSession", "actLock", "actJob", "actDetach",
                          "actDatabase", "actBackUp", "actRestore"})
        s.visible[QLatin1String(n)] = db;
    s.visible[QStringLiteral("actDBExport")] = nodeImage == 1 || nodeImage == 3;
    for (const char* n : {"actSession", "actStorage", "actLock", "actJob", "actBackUp", "actRestore", "actDetach"})
        s.enabled[QLatin1String(n)] = !azure;
    return s;
}

// The row must already hold its table where the statement names one: indexes take it from
// IndexTable, constraints from sub-item 4.
QString DropStatement(const Row& r, bool azure, bool typeListLevel)
{
    const QString qualified = QuoteIdentifier(r.schema()) + QStringLiteral(".") + QuoteIdentifier(r.name);
    switch (r.type) {
    case ObjType::Table: return QStringLiteral("drop table ") + qualified;
    case ObjType::Index: {
        const QString table = IndexTable(r, typeListLevel);
        // Two syntaxes for the same drop. For index IX on dbo.T, quoting aside, Azure gets "drop
        // index IX ON dbo.T" and other servers "drop index dbo.T.IX".
        if (azure)
            return QStringLiteral("drop index ") + QuoteIdentifier(r.name) + QStringLiteral(" ON ") + QuoteIdentifier(r.schema()) + QStringLiteral(".") +
                   QuoteIdentifier(table);
        return QStringLiteral("drop index ") + QuoteIdentifier(r.schema()) + QStringLiteral(".") + QuoteIdentifier(table) + QStringLiteral(".") + QuoteIdentifier(r.name);
    }
    case ObjType::View: return QStringLiteral("drop view ") + qualified;
    case ObjType::Procedure: return QStringLiteral("drop procedure ") + qualified;
    case ObjType::Function: return QStringLiteral("drop function ") + qualified;
    case ObjType::Trigger: return QStringLiteral("drop trigger ") + qualified;
    case ObjType::Sequence: return QStringLiteral("drop sequence ") + qualified;
    case ObjType::Synonym: return QStringLiteral("drop synonym ") + qualified;
    case ObjType::Constraint:
        return QStringLiteral("alter table ") + QuoteIdentifier(r.schema()) + QStringLiteral(".") + QuoteIdentifier(r.sub.value(4)) +
               QStringLiteral(" DROP CONSTRAINT ") + QuoteIdentifier(r.name);
    default: return QString();
    }
}

QString IndexIsConstraintSql(const QString& indexName)
{
    // A plain index has no row of its own in sysobjects, while a primary key or unique constraint
    // has one under the name its index shares. The answer feeds indexOfConstraint of
    // RenameStatement.
    return QStringLiteral(" select Count(*) cnt from sysobjects") + QStringLiteral(" where name = N") + QuoteLiteral(indexName);
}

// Quoting aside, index IX of dbo.T renamed to IX2 gives exec sp_rename
// N'dbo.T.IX',N'IX2',N'INDEX'. An index that belongs to a constraint is renamed as an object,
// without the table part.
QString RenameStatement(const Row& r, const QString& newName, bool indexOfConstraint, bool typeListLevel)
{
    QString old = QuoteIdentifier(r.schema()) + QStringLiteral(".");
    QString kind = QStringLiteral("OBJECT");
    if (r.type == ObjType::Index && !indexOfConstraint) {
        old += QuoteIdentifier(IndexTable(r, typeListLevel)) + QStringLiteral(".");
        kind = QStringLiteral("INDEX");
    }
    old += QuoteIdentifier(r.name);
    // The new name goes in without identifier quoting, because sp_rename takes it literally and
    // brackets would become part of the name.
    return QStringLiteral("exec sp_rename ") + QuoteNLiteral(old) + QStringLiteral(",") + QuoteNLiteral(newName) + QStringLiteral(",N'") + kind +
           QStringLiteral("'");
}

bool Renamable(int type)
{
    // Views, procedures, functions and triggers are left out: sp_rename does not change the name
    // inside their stored definition text.
    return In(type, {ObjType::Table, ObjType::Index, ObjType::Sequence, ObjType::Synonym, ObjType::Constraint});
}

QString ConstraintSwitchStatement(const Row& r, bool enable)
{
    // CHECK CONSTRAINT without WITH CHECK switches the constraint on for new changes; the server
    // does not verify the rows already there.
    return QStringLiteral("ALTER TABLE ") + QuoteIdentifier(r.schema()) + QStringLiteral(".") + QuoteIdentifier(r.sub.value(4)) +
           (enable ? QStringLiteral(" CHECK CONSTRAINT ") : QStringLiteral(" NOCHECK CONSTRAINT ")) + QuoteIdentifier(r.name);
}

bool IsSystemDatabase(const QString& database)
{
    static const QStringList system{QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("msdb"),
                                    QStringLiteral("tempdb"), QStringLiteral("distribution")};
    return system.contains(database, Qt::CaseInsensitive); // " master" is a user database
}

QString SystemDatabaseDetachText(const QString& database)
{
    return QStringLiteral("システムデータベース %1 はデタッチできません。").arg(QuoteIdentifier(database));
}

// Both flags are inverted on the way out, as the parameters say "skip" and "keep". For Sales with
// both true and dbVer 9 the result, quoting aside, is "sp_detach_db Sales,false, false". There is
// no EXEC, so the statement has to come first in its batch.
QString DetachStatement(const QString& database, bool updateStatistics, bool dropFullText, int dbVer)
{
    // sp_detach_db @dbname, @skipchecks ('false' runs UPDATE STATISTICS), @keepfulltextindexfile.
    QString sql = QStringLiteral("sp_detach_db ") + QuoteIdentifier(database) + QStringLiteral(",") +
                  (updateStatistics ? QStringLiteral("false") : QStringLiteral("true"));
    // The third argument is left off up to version 8.
    if (dbVer > 8)
        sql += dropFullText ? QStringLiteral(", false") : QStringLiteral(", true");
    return sql;
}

QString LoadLines(const QList<Row>& rows)
{
    // Bracketed where a part needs it only, whatever the bracket option, as the bulk copy window
    // lists its objects.
    const auto part = [](const QString& n) { return IsRegularIdentifier(n) ? n : QuoteForced(n); };
    QString text;
    // Every line ends in CR LF, the last one too; no rows give an empty string. A table T of
    // schema dbo in database "my db" becomes [my db].dbo.T.
    for (const Row& r : rows)
        text += part(r.database()) + QStringLiteral(".") + part(r.schema()) + QStringLiteral(".") + part(r.name) +
                QStringLiteral("\r\n");
    return text;
}

// Repeated passes let rows go whatever their order. Take table A, referenced by a foreign key of
// B, with errors ignored: pass 1 fails on A and drops B, pass 2 drops A. Then deleted is 1, 0,
// passes is 2 and failures is empty.
DeleteOutcome RunDelete(const QList<Row>& rows, bool ignoreErrors, const DeleteHooks& hooks)
{
    DeleteOutcome out;
    // Runs parallel to rows; a flag goes false once the row's drop has succeeded.
    std::vector<bool> selected(static_cast<size_t>(rows.size()), true);
    QHash<int, QString> failed;
    auto selectedCount = [&] { return static_cast<int>(std::count(selected.begin(), selected.end(), true)); };
    int current = -1;
    // An ordinary failure goes on where errors are ignored and other rows are left; any other
    // stops the run (no hook for it: "ignore errors" never covers it).
    StepRun steps(hooks.session, {[&](const RunFailure& f) {
                                      // The count includes the row that just failed, so 1 means
                                      // nothing else is left that could clear the way for it, and
                                      // the run ends with its error even where errors are ignored.
                                      if (selectedCount() == 1 || !ignoreErrors)
                                          return false;
                                      failed[current] = f.message;
                                      return true;
                                  },
                                  {}});
    // With no rows the loop is never entered and passes stays 0.
    int left = selectedCount();
    while (left > 0) {
        ++out.passes;
        // Progress restarts in each pass: with 5 rows and 3 dropped in the first, the second
        // counts 1 of 2, 2 of 2.
        const int atStart = left;
        int i = 0;
        for (int idx = 0; idx < rows.size(); ++idx) {
            if (!selected[static_cast<size_t>(idx)])
                continue;
            if (hooks.escape && hooks.escape()) {
                out.stopped = true;
                break;
            }
            if (hooks.progress)
                hooks.progress(++i, atStart);
            // Must be set before the step runs, since the failure handler files the message under
            // this index.
            current = idx;
            bool dropped = false;
            StepRun::Next next = StepRun::Next::GoOn;
            try {
                next = steps.run(idx, [&] {
                    if (hooks.drop)
                        hooks.drop(rows.at(idx));
                    // Reached only when the drop did not throw; this flag, not the value returned
                    // by run, is what marks a row as deleted.
                    dropped = true;
                });
            } catch (const EAbort&) {
                out.stopped = true; // a stop the user chose: as Esc
                break;
            }
            if (dropped) {
                selected[static_cast<size_t>(idx)] = false;
                // Forgets the message of an earlier pass, so a row that goes in the end is not
                // reported as failed.
                failed.remove(idx);
                out.deleted << idx;
                continue;
            }
            // The failure was accepted by the handler; the row keeps its flag and is tried again
            // if another pass follows.
            if (next == StepRun::Next::GoOn)
                continue;
            const RunFailure& f = steps.failure();
            out.error = f.error;
            out.errorRow = idx;
            // An ordinary failure leaves the earlier drops standing, so deleted is corrected only
            // for the other kinds.
            if (!f.ignorable()) {
                out.stoppedRun = true;
                out.stopKind = f.kind;
                out.undone = steps.undone();
                out.unknown = steps.unknown();
                // These rows keep their cleared flag, so they do not turn up in failures either;
                // undone and unknown carry them instead.
                for (int gone : steps.lastGone())
                    out.deleted.removeOne(gone);
                out.error = WithLines(out.error, GoneRowsText(f, QStringLiteral("次のオブジェクトの削除"), rows,
                                                              steps.lastGone(), !out.undone.isEmpty()));
            }
            break;
        }
        // The breaks above leave only the inner loop; this ends the passes as well.
        if (out.stopped || out.error || hooks.onePass)
            break;
        left = selectedCount();
        // A pass that dropped nothing would repeat without end. Since the count must shrink for
        // another pass to start, there are never more passes than rows.
        if (left == atStart)
            break;
    }
    // Walking the indexes puts failures in row order, which the hash alone would not give.
    for (int idx = 0; idx < rows.size(); ++idx)
        if (failed.contains(idx) && selected[static_cast<size_t>(idx)])
            out.failures << DeleteFailure{idx, failed.value(idx)};
    return out;
}

QString GoneRowsText(const RunFailure& f, const QString& work, const QList<Row>& rows, const QList<int>& gone, bool undone)
{
    if (gone.isEmpty())
        return QString();
    QStringList lines;
    const QString notKnown = work + QStringLiteral("が確定されたか取り消されたかは分かりません。");
    // A lost link is tested first, so it yields the "not known" wording whatever undone says.
    if (f.kind == RunFailure::Kind::Lost)
        lines << QStringLiteral("接続が切れたため、") + notKnown;
    else if (undone)
        lines << TransactionEndedByErrorText(db::Connection::TransactionEnd::RolledBack, work);
    else if (f.end == db::Connection::TransactionEnd::Ended)
        lines << TransactionEndedByErrorText(f.end, work);
    else // the state could not be read, or the failed batch's own word may have ended it
        lines << notKnown;
    for (int row : gone) {
        const Row& r = rows.at(row);
        lines << (r.schema().isEmpty() ? r.name : r.schema() + QStringLiteral(".") + r.name);
    }
    return lines.join(QLatin1Char('\n'));
}

// A null error is allowed and returned as it is, tested before the rethrow that could not take it.
// One of the program's exceptions comes back through the same pointer, so later handlers still see
// its own type; anything else is replaced by an Exception, and a handler for its former type no
// longer matches.
std::exception_ptr WithLines(std::exception_ptr error, const QString& lines)
{
    if (lines.isEmpty() || !error)
        return error;
    try {
        std::rethrow_exception(error);
    } catch (Exception& e) {
        e.AddLine(lines);
        return error;
    } catch (const std::exception& e) {
        return std::make_exception_ptr(Exception(QString::fromLocal8Bit(e.what()) + QLatin1Char('\n') + lines));
    } catch (...) {
        return std::make_exception_ptr(Exception(QStringLiteral("不明なエラーが発生しました。\n") + lines));
    }
}

QString NamedError(const Row& r, const QString& message)
{
    return r.schema().isEmpty() ? r.name + QStringLiteral(": ") + message
                                : r.schema() + QStringLiteral(".") + r.name + QStringLiteral(": ") + message;
}

QString FailureText(const QString& heading, const QList<Row>& rows, const QList<DeleteFailure>& failures)
{
    QStringList lines{heading, QString()};
    // rows.value() answers a default row for an index out of range, so a mismatched list gives a
    // line without a name instead of an invalid access.
    for (const DeleteFailure& f : failures)
        lines << NamedError(rows.value(f.row), f.message.trimmed());
    return lines.join(QStringLiteral("\r\n"));
}

QString DeleteFailureText(const QList<Row>& rows, const QList<DeleteFailure>& failures)
{
    return FailureText(QStringLiteral("次のオブジェクトを削除できませんでした。"), rows, failures);
}

int AddToWorkSpace(QList<TqvObjectEntry>& list, const QList<Row>& rows, const QString& connect)
{
    int added = 0;
    for (const Row& r : rows) {
        // Searches the list as it grows, so a row occurring twice in rows is added once. The names
        // compare case-sensitively, and Title takes no part.
        const bool known = std::any_of(list.begin(), list.end(), [&](const TqvObjectEntry& e) {
            return e.ObjectType == r.type && e.ObjectName == r.name && e.DataBase == r.database() &&
                   e.Schema == r.schema() && e.Connect == connect;
        });
        if (known)
            continue;
        TqvObjectEntry e;
        e.ObjectType = r.type;
        e.Title = r.name + QStringLiteral(" (") + r.database() + QStringLiteral(")");
        e.ObjectName = r.name;
        e.DataBase = r.database();
        e.Schema = r.schema();
        e.Connect = connect;
        list << e;
        ++added;
    }
    return added;
}

} // namespace qv::actions
