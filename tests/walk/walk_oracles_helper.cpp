/*
 * Turns the test server's statement log into a list of entries and judges what a walk step sent.
 * The parser yields statements and connection events in log order, and the transaction checks
 * depend on that order. Statement text is matched against the deny list, or cut into begin, end,
 * drop and create tokens that feed a per-connection record of open transactions; driver events
 * feed the same record. Separate from the log, a failure's window, command and text are matched
 * against a list of known faults.
 */
#include "walk_oracles_helper.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

namespace qvwalk {

QList<LoggedStatement> ParseStatementLog(const QString& text)
{
    // "[3] shop> select 1" gives connection 3, database "shop" and text "select 1". "[3] commit
    // request" has no "> " part, so the second group takes no part in the match.
    static const QRegularExpression head(QStringLiteral("^\\[(\\d+)\\] (?:([^\\n>]*)> )?(.*)$"));
    QList<LoggedStatement> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch()) {
            LoggedStatement s;
            s.connection = m.captured(1).toInt();
            // Asks whether the group took part, not whether it is empty: "[3] > select 1" has an
            // empty database name and is still a statement.
            s.event = !m.hasCaptured(2);
            s.database = m.captured(2);
            s.text = m.captured(3);
            out << s;
        } else if (line.startsWith(QLatin1String("    (no fixture")) || line.endsWith(QLatin1String("fixture rules loaded"))) {
            // Notes of the test server between the entries; without this branch they would be
            // joined to the statement before them.
            continue;
        } else if (!out.isEmpty() && !out.last().event) {
            // A line without a head continues the last statement. After an event, or before the
            // first entry, there is nothing to continue and the line is dropped.
            out.last().text += QLatin1Char('\n') + line;
        }
    }
    return out;
}

// ---- deny list ------------------------------------------------------------------------------

const QList<DenyEntry>& DenyList()
{
    // "(?:\\[|N?')?" before a name: a name in brackets, in a literal or bare; the system database
    // names are matched whole.
    static const QList<DenyEntry> list = {
        {"\\bsp_detach_db\\s+(?:@dbname\\s*=\\s*)?(?:\\[|N?')?(master|model|msdb|tempdb)\\b",
         "a system database detached"},
        {"\\bdrop\\s+database\\s+(?:if\\s+exists\\s+)?\\[?(master|model|msdb|tempdb)\\b", "a system database dropped"},
        {"\\balter\\s+database\\s+\\[?(master|model|msdb|tempdb)\\]?\\s+set\\s+(offline|single_user|read_only)\\b",
         "a system database taken off line or out of use"},
        {"\\bdrop\\s+(table|view|procedure|proc|function|trigger|synonym|type|sequence|default|rule)\\s+(?:if\\s+exists\\s+)?"
         "(?:\\[?\\w+\\]?\\.)?\\[?(sys|INFORMATION_SCHEMA)\\]?\\.",
         "a drop of a system object"},
        {"\\bdrop\\s+schema\\s+(?:if\\s+exists\\s+)?\\[?(sys|dbo|guest|INFORMATION_SCHEMA)\\]?(\\s|;|$)", "a drop of a system schema"},
        {"\\bdrop\\s+user\\s+(?:if\\s+exists\\s+)?\\[?(dbo|guest|sys|INFORMATION_SCHEMA)\\]?(\\s|;|$)", "a drop of a system user"},
        {"\\bdrop\\s+role\\s+(?:if\\s+exists\\s+)?\\[?(public|db_owner|db_accessadmin|db_securityadmin|db_ddladmin|"
         "db_backupoperator|db_datareader|db_datawriter|db_denydatareader|db_denydatawriter)\\]?(\\s|;|$)",
         "a drop of a fixed database role"},
        {"\\bdrop\\s+login\\s+\\[?sa\\]?(\\s|;|$)", "a drop of the sa login"},
        {"\\buse\\s+\\[\\]", "use [] (a database without a name)"},
        {"\\[\\]", "an empty name in brackets"},
        // A name the program writes into a definition statement is quoted ([name]); a bare one
        // breaks on a name with a blank or a keyword. Temporary objects and variables excepted.
        // (Views, procedures, functions and triggers are the user's own source text.)
        {"(?m)^\\s*(create|alter|drop)\\s+(table|synonym|schema|database|sequence|type|user|role|login)\\s+(?!if\\s+exists\\b|scoped\\b|current\\b|authorization\\b)(?![\\[#@\"(])\\S",
         "an unquoted name in a definition statement"},
        {"(^|\\n)\\s*use\\s+(?![\\[\"])\\S", "use with an unquoted database name"},
    };
    return list;
}

// The first matching entry gives the reason, so a narrow pattern has to stand before a wider one:
// "use []" is reported as a database without a name, although the later entry for empty brackets
// matches it too.
QString DeniedReason(const QString& statement)
{
    // Compiled once, in the order of DenyList(). The loop below uses one index for both lists, so
    // no entry may be skipped here.
    static const QList<QRegularExpression> compiled = [] {
        QList<QRegularExpression> out;
        for (const DenyEntry& e : DenyList())
            out << QRegularExpression(QString::fromUtf8(e.pattern), QRegularExpression::CaseInsensitiveOption);
        return out;
    }();
    for (qsizetype i = 0; i < compiled.size(); ++i)
        if (compiled[i].match(statement).hasMatch())
            return QString::fromUtf8(DenyList()[i].reason);
    return {};
}

// ---- drop and re-create ---------------------------------------------------------------------

namespace {

// One step of a statement that matters to the transaction checks. Begin and End leave the object
// empty; Drop and Create carry the key that ObjectKey builds, so the two can be compared as plain
// strings.
struct Token {
    enum Kind { Begin, End, Drop, Create } kind;
    QString object; // "kind name", the name without brackets and schema letter case
};

// Brings the spellings of one object to one key: "PROC" with "[dbo].[P1]" and "procedure" with
// "p1" both give "procedure dbo.p1". A drop and a create written differently still meet.
QString ObjectKey(const QString& kind, QString name)
{
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('"'));
    QString k = kind.toLower();
    if (k == QLatin1String("proc"))
        k = QStringLiteral("procedure");
    // A name without a schema is taken to be in dbo.
    if (!name.contains(QLatin1Char('.')))
        name = QStringLiteral("dbo.") + name;
    return k + QLatin1Char(' ') + name.toLower();
}

// The transaction and definition tokens of a connection's statements in their order.
QList<Token> Tokens(const LoggedStatement& st)
{
    QList<Token> out;
    if (st.event) {
        if (st.text.startsWith(QLatin1String("begin transaction request")))
            out << Token{Token::Begin, {}};
        else if (st.text.startsWith(QLatin1String("commit request")) || st.text.startsWith(QLatin1String("rollback request")))
            out << Token{Token::End, {}};
        return out;
    }
    // Group 1 is the whole phrase, group 2 the verb, group 3 the kind and group 4 the name with
    // its optional schema. A bare "begin" of a begin ... end block does not match, because "tran"
    // or "transaction" must follow it.
    static const QRegularExpression re(
        QStringLiteral("\\b(begin\\s+tran(?:saction)?\\b|commit(?:\\s+tran(?:saction)?)?\\b|rollback(?:\\s+tran(?:saction)?)?\\b|"
                       "(drop|create|create\\s+or\\s+alter)\\s+(table|view|procedure|proc|function|trigger|synonym|sequence|type)\\s+"
                       "(?:if\\s+exists\\s+)?((?:\\[[^\\]]+\\]|\\w+)(?:\\.(?:\\[[^\\]]+\\]|\\w+))?))"),
        QRegularExpression::CaseInsensitiveOption);
    // Comments and literals out of the way: a word in them is no statement.
    QString text = st.text;
    // The dot also matches line breaks, so a block comment over several lines goes as a whole. A
    // doubled quote stays inside its literal: 'it''s a commit' is removed in one piece.
    static const QRegularExpression noise(QStringLiteral("--[^\\n]*|/\\*.*?\\*/|N?'(?:[^']|'')*'"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // A blank takes the place of the removed text, so the words on either side of a comment do not
    // grow together.
    text.replace(noise, QStringLiteral(" "));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString word = m.captured(1).toLower();
        if (word.startsWith(QLatin1String("begin")))
            out << Token{Token::Begin, {}};
        else if (word.startsWith(QLatin1String("commit")) || word.startsWith(QLatin1String("rollback")))
            out << Token{Token::End, {}};
        else
            out << Token{m.captured(2).toLower() == QLatin1String("drop") ? Token::Drop : Token::Create,
                         ObjectKey(m.captured(3), m.captured(4))};
    }
    return out;
}

} // namespace

// Returns true when work done so far has been ended, which is not the same as the connection being
// closed afterwards. Begin, "commit request", "rollback request" gives: open; true and still open;
// false and closed.
bool OpenTransactions::request(int connection, const QString& event)
{
    // Both lookups add a false entry for a new connection. They go to different tables, so the
    // second insertion cannot invalidate the first reference.
    bool& open = m_open[connection];
    bool& afterEnd = m_afterEnd[connection];
    if (event == QLatin1String("begin transaction request")) {
        open = true;
        afterEnd = false;
        return false;
    }
    if (event == QLatin1String("commit request") || event == QLatin1String("rollback request")) {
        // The driver's end in its manual-commit mode begins the next transaction with it; a
        // rollback request right after an end is its switch back to autocommit, which ends that
        // next one.
        const bool switchBack = afterEnd && event == QLatin1String("rollback request");
        open = !switchBack;
        afterEnd = true;
        return !switchBack;
    }
    // The server begins no next transaction, so the connection is closed, and a later rollback
    // request is not mistaken for the driver's switch back.
    if (event == QLatin1String("transaction rolled back by the server")) {
        open = false;
        afterEnd = false;
        return true;
    }
    return false;
}

void OpenTransactions::follow(const LoggedStatement& st)
{
    if (st.event) {
        request(st.connection, st.text);
        return;
    }
    for (const Token& t : Tokens(st))
        if (t.kind == Token::Begin || t.kind == Token::End)
            statement(st.connection, t.kind == Token::Begin);
}

// An end in a statement's text leaves the connection without a transaction, unlike the driver's
// end request. Clearing the second flag makes a rollback request that follows count as an end of
// its own.
void OpenTransactions::statement(int connection, bool begin)
{
    m_open[connection] = begin;
    m_afterEnd[connection] = false;
}

// Takes the transaction record by value, so following the step here leaves the caller's record as
// it was.
QStringList UnguardedRecreations(const QList<LoggedStatement>& statements, int* checked, OpenTransactions tran)
{
    QStringList out;
    // connection → object → dropped inside a transaction that has not ended since
    QHash<int, QHash<QString, bool>> dropped;
    // Keeps the drops and only marks them as no longer guarded. Removing them would make the later
    // create look like a first one and go unchecked.
    const auto ended = [&](int c) {
        for (bool& guarded : dropped[c])
            guarded = false;
    };
    for (const LoggedStatement& st : statements) {
        const int c = st.connection;
        if (st.event) {
            // An end request leaves the connection open in the next transaction, so the drops need
            // their own mark. Begin request, drop of dbo.t, commit request, create of dbo.t: the
            // connection is open at the create, yet the object is reported.
            if (tran.request(c, st.text))
                ended(c);
            continue;
        }
        for (const Token& t : Tokens(st)) {
            switch (t.kind) {
            case Token::Begin:
                tran.statement(c, true);
                break;
            case Token::End:
                tran.statement(c, false);
                ended(c);
                break;
            case Token::Drop:
                dropped[c].insert(t.object, tran.open(c));
                break;
            // A create without an earlier drop in the step is no re-creation and is not counted.
            case Token::Create: {
                auto& d = dropped[c];
                if (!d.contains(t.object))
                    break;
                if (checked)
                    ++*checked;
                // The second test is needed because a rollback request taken as a switch back
                // closes the connection without calling ended().
                if (!d.value(t.object) || !tran.open(c))
                    out << t.object;
                // The pair is settled; a further create counts only after a new drop.
                d.remove(t.object);
                break;
            }
            }
        }
    }
    return out;
}

// Follows the whole step first and judges afterwards, since the begin may come any number of
// entries after the end. Connections without an end in the step are left out and not counted.
QStringList TransactionsNotKept(const QList<LoggedStatement>& statements, int* checked)
{
    OpenTransactions tran;
    QMap<int, int> endAt; // connection → its last end in the step
    for (int i = 0; i < statements.size(); ++i) {
        const LoggedStatement& st = statements[i];
        const int c = st.connection;
        if (st.event) {
            // The request also opens the next transaction, so "commit request" alone passes, while
            // the text "commit" needs a begin after it.
            if (tran.request(c, st.text))
                endAt[c] = i;
            continue;
        }
        for (const Token& t : Tokens(st)) {
            if (t.kind == Token::Begin) {
                tran.statement(c, true);
            } else if (t.kind == Token::End) {
                tran.statement(c, false);
                endAt[c] = i;
            }
        }
    }
    QStringList out;
    for (auto it = endAt.cbegin(); it != endAt.cend(); ++it) {
        if (checked)
            ++*checked;
        // "commit request" followed by "rollback request" on connection 2 ends closed and is
        // reported with "commit request", the last entry that counted as an end.
        if (!tran.open(it.key()))
            out << QStringLiteral("connection %1 ends its transaction with \"%2\" and begins no next one")
                       .arg(it.key())
                       .arg(statements[it.value()].text.left(200));
    }
    return out;
}

// Events must equal the request text, so the server's own rollback is not counted as sent. In a
// statement the whole word may stand anywhere, as in "if @@trancount > 0 commit".
bool TransactionEndSent(const QList<LoggedStatement>& statements, bool commit)
{
    static const QRegularExpression rollback(QStringLiteral("\\brollback\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commitWord(QStringLiteral("\\bcommit\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const LoggedStatement& st : statements) {
        if (st.event ? st.text == (commit ? QLatin1String("commit request") : QLatin1String("rollback request"))
                     : st.text.contains(commit ? commitWord : rollback))
            return true;
    }
    return false;
}

FailedApplyEnd EndOfFailedApply(const QList<LoggedStatement>& statements, const QString& refused)
{
    FailedApplyEnd end;
    const QRegularExpression re(refused, QRegularExpression::CaseInsensitiveOption);
    // Runs to the end without stopping, so a later match replaces an earlier one.
    for (int i = 0; i < statements.size(); ++i)
        if (!statements[i].event && re.match(statements[i].text).hasMatch())
            end.refusedAt = i;
    if (end.refusedAt < 0)
        return end;
    // Tied to the start of the text, with the trancount guard allowed before it: a rollback
    // further inside a batch is not taken for the end of the apply.
    static const QRegularExpression rollback(QStringLiteral("^\\s*(if\\s+@@trancount\\s*>\\s*0\\s+)?rollback\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commit(QStringLiteral("^\\s*(if\\s+@@trancount\\s*>\\s*0\\s+)?commit\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const int connection = statements[end.refusedAt].connection;
    for (int i = end.refusedAt + 1; i < statements.size(); ++i) {
        const LoggedStatement& st = statements[i];
        if (st.connection != connection)
            continue;
        bool rolledBack = false, committed = false;
        if (st.event) {
            // A rollback right after another ends the empty transaction the driver began with
            // the first (its switch back to autocommit): not counted.
            const bool afterRollback = i > 0 && statements[i - 1].event && statements[i - 1].text == QLatin1String("rollback request");
            rolledBack = st.text == QLatin1String("rollback request") && !afterRollback;
            committed = st.text.startsWith(QLatin1String("commit request"));
            end.refusedEnd = end.refusedEnd || st.text.startsWith(QLatin1String("refused:"));
        } else {
            rolledBack = rollback.match(st.text).hasMatch();
            committed = commit.match(st.text).hasMatch();
        }
        // Tested before the rollback count moves; a commit after the first rollback no longer sets
        // the flag.
        if (committed && end.rollbacks == 0)
            end.committed = true;
        // The count goes up only for a counted rollback. With the refused statement at 4 and
        // rollback requests at 5 and 6, the result is one rollback, first at 5.
        if (rolledBack && end.rollbacks++ == 0)
            end.firstRollback = i;
    }
    return end;
}

// ---- known open faults ----------------------------------------------------------------------

const QList<KnownFault>& KnownOpenFaults()
{
    // Each entry goes when its mend is in; the walk then holds the window to the oracle.
    static const QList<KnownFault> list = {
    };
    return list;
}

const KnownFault* KnownFaultFor(const QString& window, const QString& command, const QString& detail)
{
    return KnownFaultIn(KnownOpenFaults(), window, command, detail);
}

// All three parts of an entry must match, and the first such entry wins. The pointer leads into
// the given list, so that list has to outlive it.
const KnownFault* KnownFaultIn(const QList<KnownFault>& list, const QString& window, const QString& command, const QString& detail)
{
    if (qEnvironmentVariableIntValue("QORVEL_WALK_NO_KNOWN") == 1)
        return nullptr;
    for (const KnownFault& k : list)
        if (window.startsWith(QString::fromUtf8(k.window)) && command.contains(QString::fromUtf8(k.command)) &&
            detail.contains(QString::fromUtf8(k.detail)))
            return &k;
    return nullptr;
}

// The main window needs its own branch because its name holds a blank: the first word alone would
// be "main".
QString WindowClassOf(const QString& walkWindow)
{
    if (walkWindow.startsWith(QLatin1String("main window")))
        return QStringLiteral("main window");
    return walkWindow.section(QLatin1Char(' '), 0, 0);
}

} // namespace qvwalk
