/*
 * Builds the index maintenance statements and either runs them over the rows or collects them as a
 * script. Run picks the statement for each row by command and server version, and StepRun wraps
 * each row so that a failure is recorded, passed over or ends the run. Decide is shared by the
 * automatic command and FragmentBar, so with the same thresholds a bar's colour matches what the
 * command would choose. Statements, progress and the Esc test go out through Hooks, which keeps
 * this code free of any window.
 */
#include "connection/index_maintenance.h"

#include "services/qvstrings.h"
#include "connection/catalog_queries.h"
#include "platform/exceptions.h"

#include <cmath>

namespace qv::index {

namespace {
const QString CRLF = QStringLiteral("\r\n");
const QChar Ideo(0x3000);

// Schema and table are quoted separately, so a dot inside a name stays part of that name.
// IndexTable needs typeListLevel to find the table's name in the row.
QString Table(const actions::Row& r, bool typeListLevel)
{
    return QuoteIdentifier(r.schema()) + QStringLiteral(".") + QuoteIdentifier(actions::IndexTable(r, typeListLevel));
}

QString Head(const actions::Row& r, bool typeListLevel)
{
    return QStringLiteral("alter index ") + QuoteIdentifier(r.name) + QStringLiteral(" on ") + Table(r, typeListLevel);
}

// The leading empty string makes the text start with a line break; together with the one DoneText
// adds, this leaves a blank line before the note.
QString Tail(const QString& what)
{
    return QStringList{QString(), QStringLiteral("※混合エクステントや小さなインデックスを対象とした"),
                       Ideo + what + QStringLiteral("である場合に断片化が解消されないことがあります。"),
                       Ideo + QStringLiteral("このような場合に断片化を解消する必要があれば、"),
                       Ideo + QStringLiteral("インデックスの再作成を検討してください。")}
        .join(CRLF);
}
} // namespace

// The higher threshold is tested first, as a fraction above it would also pass the lower test.
// With 5 and 31, 0.31 gives Rebuild, 0.05 Reorganize and 0.049 None. If rebuild is not above
// reorganize, Reorganize is never chosen.
Choice Decide(double f, int reorganize, int rebuild)
{
    if (f >= rebuild / 100.0)
        return Choice::Rebuild;
    if (f >= reorganize / 100.0)
        return Choice::Reorganize;
    return Choice::None;
}

bool ReadFraction(const QString& text, double& f)
{
    bool ok = false;
    f = text.trimmed().toDouble(&ok);
    return ok;
}

QString ReorganizeSql(const actions::Row& r, bool typeListLevel)
{
    return Head(r, typeListLevel) + QStringLiteral(" reorganize");
}

QString RebuildSql(const actions::Row& r, bool typeListLevel, bool online)
{
    return Head(r, typeListLevel) + (online ? QStringLiteral(" rebuild with (online = on)") : QStringLiteral(" rebuild"));
}

// The use text comes first because the sys tables are read in the current database. The names are
// bound as parameters and quoted on the server by quotename, so object_id resolves names with dots
// or blanks too.
QString KeyColumnsSql(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral(" select b.name from sysindexes a, syscolumns b, sysindexkeys c  where a.id    = b.id    and "
                          "b.id    = c.id    and a.indid = c.indid    and b.colid = c.colid    and b.id    = "
                          "object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME))    and a.name  = :IDXNAME");
}

QString IndexDefragSql(const actions::Row& r, bool typeListLevel)
{
    // The table goes as a literal: DBCC takes a schema-qualified name only as a string.
    return QStringLiteral("DBCC INDEXDEFRAG (") + QuoteIdentifier(r.database()) + QStringLiteral(",N") +
           QuoteLiteral(Table(r, typeListLevel)) + QStringLiteral(",") + QuoteIdentifier(r.name) + QStringLiteral(")");
}

// The ids are compared as signed 64-bit values, one of them being negative; an id not listed
// counts as having no online rebuild.
bool OnlineEdition(qint64 id) { return id == 1804890536LL || id == -2117995310LL || id == 610778273LL; }

QString ConfirmText(Command c, int dbVer, int reorganize, int rebuild)
{
    switch (c) {
    case Command::Reorganize: return QStringLiteral("インデックスを再編成しますか？\r\n(ALTER INDEX REORGANIZE)");
    case Command::Rebuild:
        // The same version split as the Rebuild branch of Run, so the question names the statement
        // that branch uses; the two must change together.
        return QStringLiteral("インデックスを再構築しますか？") +
               (dbVer >= 9 ? QStringLiteral("\r\n(ALTER INDEX REBUILD)") : QStringLiteral("\r\n(DBCC INDEXDEFRAG)"));
    case Command::Automatic:
        return QStringLiteral("下記の閾値でインデックスを再編成/再構築しますか？\r\n\r\n※再編成(ALTER INDEX REORGANIZE)：") +
               QString::number(reorganize) + QStringLiteral("%以上") + CRLF + Ideo + QStringLiteral("再構築(") +
               (dbVer >= 9 ? QStringLiteral("ALTER INDEX REBUILD") : QStringLiteral("DBCC INDEXDEFRAG")) +
               QStringLiteral(")：") + QString::number(rebuild) + QStringLiteral("%以上");
    }
    return QString();
}

QString OnlineCaption(Command c)
{
    return c == Command::Automatic ? QStringLiteral("再構築をONLINEで実行( WITH (ONLINE = ON) )")
                                   : QStringLiteral("ONLINEで実行( WITH (ONLINE = ON) )");
}

QString DoneText(Command c, int reorganize, int rebuild)
{
    switch (c) {
    case Command::Reorganize: return QStringLiteral("インデックスの再編成が完了しました。") + CRLF + Tail(QStringLiteral("再編成"));
    case Command::Rebuild: return QStringLiteral("インデックスの再構築が完了しました。") + CRLF + Tail(QStringLiteral("再構築"));
    case Command::Automatic:
        return QStringLiteral("下記の閾値でインデックスが再編成/再構築されました。") + CRLF + QStringLiteral("(※再編成：") +
               QString::number(reorganize) + QStringLiteral("%以上") + Ideo + QStringLiteral("再構築：") +
               QString::number(rebuild) + QStringLiteral("%以上)") + CRLF + Tail(QStringLiteral("再編成/再構築"));
    }
    return QString();
}

QString FailedText(Command c)
{
    const QString what = c == Command::Reorganize ? QStringLiteral("再編成")
                         : c == Command::Rebuild  ? QStringLiteral("再構築")
                                                  : QStringLiteral("再編成/再構築");
    return QStringLiteral("インデックスの") + what + QStringLiteral("を完了できませんでした。") + CRLF +
           QStringLiteral("スクリプト実行のログでエラーを確認してください。");
}

QString NothingToDoText(int reorganize, int rebuild)
{
    return QStringLiteral("再編成/再構築の対象がありませんでした。") + CRLF + QStringLiteral("(※閾値") + Ideo +
           QStringLiteral("再編成：") + QString::number(reorganize) + QStringLiteral("%以上") + Ideo +
           QStringLiteral("再構築：") + QString::number(rebuild) + QStringLiteral("%以上)");
}

// A row ends as handled, as an ignored failure, or as the one that ends the run. A row for which
// no statement is chosen counts as handled too: with thresholds 5 and 31, a fraction of 0.02 adds
// no statement, yet the row lands in out.handled.
RunResult Run(const QList<actions::Row>& rows, const RunInput& in, const Hooks& hooks)
{
    RunResult out;
    // In a script, use and statement are separate batches, four entries per call; when run, both
    // go to the server as one text. The count rises only after execute returns, so a statement
    // that throws is not counted.
    auto put = [&](const actions::Row& r, const QString& sql) {
        if (in.showDDL) {
            out.script << catalog::UseText(r.database()).trimmed() << QStringLiteral("go") << sql << QStringLiteral("go");
        } else {
            hooks.execute(catalog::UseText(r.database()) + sql);
        }
        ++out.statements;
    };
    const int n = static_cast<int>(rows.size());
    // Every row through the runner: an ordinary failure goes on where errors are ignored (the
    // row stays selected); an ended transaction or a lost link stops the run whatever they say.
    int failedRow = -1;
    // The callback returns true to go on and false to stop. It reads failedRow by reference, so
    // the loop must set that before each step.
    StepRun steps(hooks.session, {[&](const RunFailure& f) {
                                      if (!in.ignoreErrors)
                                          return false;
                                      out.failures << actions::DeleteFailure{failedRow, f.message};
                                      return true;
                                  },
                                  {}});
    for (int i = 0; i < n; ++i) {
        failedRow = i;
        // Asked between rows only, so a statement already running is finished first and the rows
        // done so far stay in out.handled.
        if (hooks.escape && hooks.escape()) {
            out.stopped = true;
            break;
        }
        if (hooks.progress)
            hooks.progress(i + 1, n);
        const actions::Row& r = rows.at(i);
        // Set as the last act of the step, because GoOn alone does not tell a finished row from
        // one whose failure was ignored.
        bool handled = false;
        StepRun::Next next = StepRun::Next::GoOn;
        try {
            next = steps.run(i, [&] {
            switch (in.command) {
            case Command::Reorganize:
                if (in.dbVer >= 9)
                    put(r, ReorganizeSql(r, in.typeListLevel));
                break;
            case Command::Rebuild:
                if (in.dbVer >= 9) {
                    put(r, RebuildSql(r, in.typeListLevel, in.online));
                } else if (hooks.hasKeyColumns && hooks.hasKeyColumns(r)) {
                    // The work so far is committed and a new transaction begun afterwards, so the
                    // statement stands outside both and earlier rows can no longer be rolled back
                    // with later ones.
                    if (hooks.commit)
                        hooks.commit();
                    // No use text is needed here, as the statement names its database itself.
                    const QString sql = IndexDefragSql(r, in.typeListLevel);
                    if (in.showDDL)
                        out.script << sql;
                    else
                        hooks.execute(sql);
                    ++out.statements;
                    if (hooks.startTransaction)
                        hooks.startTransaction();
                }
                break;
            case Command::Automatic: {
                double f = 0;
                // Read before the version test, so a row without a figure fails on old servers
                // too. The exception is thrown inside the step and so meets the same failure
                // handling as a statement error; a row with fewer sub-items yields an empty string
                // and ends here as well.
                if (!ReadFraction(r.sub.value(4), f))
                    throw Exception(QStringLiteral("'%1' は数値ではありません。").arg(r.sub.value(4)));
                if (in.dbVer < 9)
                    break;
                switch (Decide(f, in.reorganize, in.rebuild)) {
                case Choice::Rebuild: put(r, RebuildSql(r, in.typeListLevel, in.online)); break;
                case Choice::Reorganize: put(r, ReorganizeSql(r, in.typeListLevel)); break;
                case Choice::None: break;
                }
                break;
            }
            }
            handled = true;
            });
        } catch (const EAbort&) {
            out.error = std::current_exception(); // a stop the user chose: said by no box
            break;
        }
        if (handled) {
            out.handled << i;
            continue;
        }
        // An ignored failure: the callback has already put it into out.failures, and the row stays
        // out of out.handled.
        if (next == StepRun::Next::GoOn)
            continue;
        const RunFailure& f = steps.failure();
        out.error = f.error;
        // For example, with rows 0 and 1 handled and row 2 ending the transaction that held both,
        // lastGone names 0 and 1 and out.handled ends up empty.
        if (!f.ignorable()) {
            // The rows done in the transaction the failure ended stay selected, and the error
            // names them.
            for (int gone : steps.lastGone())
                out.handled.removeOne(gone);
            out.error = actions::WithLines(f.error, actions::GoneRowsText(f, QStringLiteral("次のインデックスの変更"), rows,
                                                                          steps.lastGone(), !steps.undone().isEmpty()));
        }
        break;
    }
    return out;
}

// A cell of 100 by 20 gives a frame of 100 by 16 and an inner area of 96 by 12. With f = 0.31 the
// bar is 29 wide (29.76 cut off), and with thresholds 5 and 31 it is red with the text "31%".
Bar FragmentBar(double f, const QRect& cell, int reorganize, int rebuild)
{
    Bar b;
    b.frame = cell.adjusted(0, 2, 0, -2);
    const QRect inner = b.frame.adjusted(2, 2, -2, -2);
    // Only the width is clamped: a fraction of 1.2 fills the inner area, while the text still says
    // 120%.
    const double clamped = qBound(0.0, f, 1.0);
    // A small allowance so that 0.29 (stored just below) counts as 29, not 28.
    const int width = static_cast<int>(std::floor(clamped * inner.width() + 1e-9));
    b.bar = QRect(inner.left(), inner.top(), width, inner.height());
    switch (Decide(f, reorganize, rebuild)) {
    case Choice::None: b.colour = QColor(0, 0, 255); break;
    case Choice::Reorganize: b.colour = QColor(255, 255, 0); break;
    case Choice::Rebuild: b.colour = QColor(255, 0, 0); break;
    }
    // Cut off, not rounded: 0.309 shows as 30%, in keeping with a bar that is still below a
    // rebuild threshold of 31.
    b.text = QString::number(static_cast<qint64>(std::floor(f * 100 + 1e-9))) + QStringLiteral("%");
    return b;
}

QString PagesText(const QString& figure)
{
    bool ok = false;
    const double v = figure.trimmed().toDouble(&ok);
    if (!ok)
        return QString();
    // Fifteen significant digits hide the binary rounding of the product: 0.29 times 100 is stored
    // just below 29 and still comes out as "29".
    return QString::number(v * 100, 'g', 15);
}

} // namespace qv::index
