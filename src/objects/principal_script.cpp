/*
 * Reads T-SQL text as tokens to find out what a script states about principals: memberships,
 * permissions, procedure calls and owners. ScriptTokens holds the joined text with its tokens,
 * ReadCall and ReadPermission try to read one statement at a given token, and the functions
 * returning lists walk all tokens with them. This is pattern matching rather than a full parser:
 * tokens that fit no pattern are stepped over. NameRule decides whether two names are the same,
 * and collects the pairs it cannot decide until an answer is supplied.
 */
#include "objects/principal_script.h"

#include "services/qvstrings.h"

#include <algorithm>

namespace qv::principal {

// Token positions are offsets into this joined text, with one line feed between lines; LineOf and
// BatchEnd count on that.
ScriptTokens::ScriptTokens(const QStringList& lines) : m_text(lines.join(u'\n'))
{
    // An unclosed string or comment: the tokens before it are read, the rest counts for nothing.
    TsqlTokens(m_text, m_tokens);
}

// An index outside the tokens gives false, here and in IsSymbol and IsName, so callers can look
// ahead to i + 4 without a bounds check. Only bare words match: [grant] in brackets is a name, not
// a keyword.
bool ScriptTokens::IsWord(qsizetype i, QStringView word) const
{
    if (i < 0 || i >= Size() || At(i).kind != TsqlToken::Word)
        return false;
    const TsqlToken& t = At(i);
    return QStringView(m_text).mid(t.begin, t.end - t.begin).compare(word, Qt::CaseInsensitive) == 0;
}

bool ScriptTokens::IsSymbol(qsizetype i, QChar symbol) const
{
    return i >= 0 && i < Size() && At(i).kind == TsqlToken::Symbol && m_text.at(At(i).begin) == symbol;
}

bool ScriptTokens::IsName(qsizetype i) const
{
    return i >= 0 && i < Size() && (At(i).kind == TsqlToken::Word || At(i).kind == TsqlToken::QuotedName);
}

// Gives the meaning of a token, without its quotes, where Written gives the raw text. Numbers,
// variables and symbols have no value here and return "", which is why ReadArgument takes the
// first two through Written.
QString ScriptTokens::Value(qsizetype i) const
{
    if (i < 0 || i >= Size())
        return {};
    const TsqlToken& t = At(i);
    switch (t.kind) {
    case TsqlToken::Word: return m_text.mid(t.begin, t.end - t.begin);
    case TsqlToken::String:
    case TsqlToken::QuotedName: return TsqlUnquoted(m_text, t);
    default: return {};
    }
}

QString ScriptTokens::Written(qsizetype i) const
{
    if (i < 0 || i >= Size())
        return {};
    return m_text.mid(At(i).begin, At(i).end - At(i).begin);
}

QString ScriptTokens::QualifiedName(qsizetype i, qsizetype& next) const
{
    next = i;
    if (!IsName(i))
        return {};
    qsizetype last = i;
    while (IsSymbol(last + 1, u'.') && IsName(last + 2))
        last += 2;
    next = last + 1;
    return Value(last);
}

// Returns the index of the go token itself, or Size() when the batch runs to the end of the text.
// A go inside a string or comment is not a word token and cannot end a batch.
qsizetype ScriptTokens::BatchEnd(qsizetype i) const
{
    for (; i < Size(); ++i) {
        if (!IsWord(i, u"go"))
            continue;
        // "go" alone on its line (blanks around it).
        const qsizetype lineStart = At(i).begin == 0 ? 0 : m_text.lastIndexOf(u'\n', At(i).begin - 1) + 1;
        qsizetype lineEnd = m_text.indexOf(u'\n', At(i).end);
        if (lineEnd < 0)
            lineEnd = m_text.size();
        if (m_text.mid(lineStart, lineEnd - lineStart).trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0)
            return i;
    }
    return Size();
}

// Counts from 0. An index past the last token gives the last line of the text.
qsizetype ScriptTokens::LineOf(qsizetype i) const
{
    const qsizetype at = i < Size() ? At(i).begin : m_text.size();
    return QStringView(m_text).left(at).count(u'\n');
}

QStringList Edited(const QString& text, QList<Edit> edits)
{
    // A character no script holds marks the places where an edit took something out.
    constexpr char16_t gone = 0xFFFF;
    // Back to front; of two edits at one place the one made first ends up last.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    QString out = text;
    // Working from the back keeps the offsets of the edits still to come valid, since a
    // replacement moves only the text behind it.
    for (const Edit& e : edits)
        out.replace(e.begin, e.end - e.begin, e.text.isEmpty() ? QString(QChar(gone)) : e.text);
    QStringList lines;
    for (QString line : out.split(u'\n')) {
        if (line.contains(QChar(gone))) {
            line.remove(QChar(gone));
            // Drops a line only if an edit emptied it; lines that were blank before carry no mark
            // and stay.
            if (line.trimmed().isEmpty())
                continue;
        }
        lines << line;
    }
    return lines;
}

namespace {
// An argument as the server reads it: a string, a name, a number or a variable.
bool ReadArgument(const ScriptTokens& s, qsizetype& i, QString& value)
{
    // Skips the "@name =" of a named argument, so that its value is read like a positional one.
    if (s.At(i).kind == TsqlToken::Variable && s.IsSymbol(i + 1, u'='))
        i += 2;
    if (i >= s.Size())
        return false;
    switch (s.At(i).kind) {
    case TsqlToken::String:
    case TsqlToken::QuotedName:
    case TsqlToken::Word: value = s.Value(i); break;
    case TsqlToken::Number:
    case TsqlToken::Variable: value = s.Written(i); break;
    default: return false;
    }
    ++i;
    return true;
}
} // namespace

// Reads EXEC name and its arguments. For "exec sp_addrolemember 'sales', 'bob'" the call holds the
// name in lower case, the arguments sales and bob, and an end just after the last one. The lower
// case matters: MembershipsStated compares with lower-case literals.
bool ReadCall(const ScriptTokens& s, qsizetype i, Call& call)
{
    if (!s.IsWord(i, u"exec") && !s.IsWord(i, u"execute"))
        return false;
    qsizetype next = i + 1;
    const QString name = s.QualifiedName(i + 1, next);
    if (name.isEmpty())
        return false;
    // Without arguments the call ends right after the name; end moves on only once an argument has
    // been read.
    call = Call{name.toLower(), {}, next};
    qsizetype at = next;
    QString value;
    // The first argument follows the name; the others each follow a comma.
    if (at < s.Size() && s.LineOf(at) == s.LineOf(next - 1) && ReadArgument(s, at, value)) {
        call.arguments << value;
        while (s.IsSymbol(at, u',')) {
            ++at;
            if (!ReadArgument(s, at, value))
                break;
            call.arguments << value;
        }
        call.end = at;
    }
    return true;
}

// Reads one GRANT, DENY or REVOKE starting at token i. st is overwritten before the statement is
// known to be complete, so its content counts only when the result is true.
bool ReadPermission(const ScriptTokens& s, qsizetype i, PermissionStatement& st)
{
    static const QStringList verbs{QStringLiteral("GRANT"), QStringLiteral("DENY"), QStringLiteral("REVOKE")};
    QString verb;
    for (const QString& v : verbs)
        if (s.IsWord(i, v))
            verb = v;
    if (verb.isEmpty())
        return false;
    st = PermissionStatement{verb, {}, {}, {}, {}, i + 1};
    qsizetype at = i + 1;
    // The GRANT OPTION FOR of a REVOKE is not part of the permission's name and has to be stepped
    // over before names are collected.
    if (s.IsWord(at, u"grant") && s.IsWord(at + 1, u"option") && s.IsWord(at + 2, u"for"))
        at += 3;
    // Permissions up to ON, TO or FROM; a column list in parentheses belongs to its permission.
    QString current;
    // Words between commas are joined by a blank: "view definition, select" gives VIEW DEFINITION
    // and SELECT. Upper case matches the way PermissionsFromCatalog stores permissions, so they
    // can be compared directly.
    for (; at < s.Size(); ++at) {
        if (s.IsWord(at, u"on") || s.IsWord(at, u"to") || s.IsWord(at, u"from"))
            break;
        if (s.IsSymbol(at, u',')) {
            if (!current.isEmpty())
                st.permissions << current;
            current.clear();
            continue;
        }
        if (s.IsSymbol(at, u'(')) {
            // Stops on the closing parenthesis; the loop's own ++at then steps over it.
            while (at < s.Size() && !s.IsSymbol(at, u')'))
                ++at;
            continue;
        }
        if (s.At(at).kind != TsqlToken::Word)
            return false;
        current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + s.Written(at).toUpper();
    }
    if (!current.isEmpty())
        st.permissions << current;
    if (s.IsWord(at, u"on")) {
        ++at;
        // A class: words up to "::".
        qsizetype k = at;
        QString cls;
        while (k < s.Size() && s.At(k).kind == TsqlToken::Word && !(s.IsSymbol(k + 1, u':') && s.IsSymbol(k + 2, u':')))
            ++k;
        if (s.IsSymbol(k + 1, u':') && s.IsSymbol(k + 2, u':') && s.At(k).kind == TsqlToken::Word) {
            for (qsizetype w = at; w <= k; ++w)
                cls += (cls.isEmpty() ? QString() : QStringLiteral(" ")) + s.Written(w).toUpper();
            // k stands on the last word of the class, so k + 3 passes it and both colons. In
            // APPLICATION ROLE::app with the first word at 4, k is 5, the colons are 6 and 7, and
            // the name is at 8.
            at = k + 3;
        } else {
            cls = QStringLiteral("OBJECT");
        }
        st.securableClass = cls;
        qsizetype next = at;
        // Keeps the last part of the name only; AfterCreate compares it with the bare securable
        // name from the catalog.
        st.securable = s.QualifiedName(at, next);
        at = next;
        if (s.IsSymbol(at, u'(')) {
            while (at < s.Size() && !s.IsSymbol(at, u')'))
                ++at;
            ++at;
        }
    }
    // Without TO or FROM no principal is named, and the words are not taken for a permission
    // statement.
    if (!s.IsWord(at, u"to") && !s.IsWord(at, u"from"))
        return false;
    ++at;
    while (s.IsName(at)) {
        st.principals << s.Value(at);
        ++at;
        if (!s.IsSymbol(at, u','))
            break;
        ++at;
    }
    // What may close it: WITH GRANT OPTION, CASCADE, AS grantor.
    if (s.IsWord(at, u"with") && s.IsWord(at + 1, u"grant") && s.IsWord(at + 2, u"option"))
        at += 3;
    if (s.IsWord(at, u"cascade"))
        ++at;
    if (s.IsWord(at, u"as") && s.IsName(at + 1))
        at += 2;
    // The end lies behind the closing words. Were WITH GRANT OPTION left over, PermissionsStated
    // would try its GRANT as the start of another statement.
    st.end = at;
    return true;
}

// Lists ADD and DROP alike, without telling them apart: the question is whether the text speaks of
// a membership at all. That way AfterCreate does not add back a member the script takes out.
QList<Membership> MembershipsStated(const QStringList& lines)
{
    const ScriptTokens s(lines);
    QList<Membership> out;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (s.IsWord(i, u"alter")) {
            qsizetype at = i + 1;
            const bool server = s.IsWord(at, u"server");
            if (server)
                ++at;
            // Counted from ROLE: the role's name is at + 1, ADD or DROP at + 2, MEMBER at + 3 and
            // the member's name at + 4.
            if (s.IsWord(at, u"role") && s.IsName(at + 1) && (s.IsWord(at + 2, u"add") || s.IsWord(at + 2, u"drop")) &&
                s.IsWord(at + 3, u"member") && s.IsName(at + 4))
                out << Membership{s.Value(at + 1), s.Value(at + 4), server};
            continue;
        }
        Call call;
        if (!ReadCall(s, i, call) || call.arguments.size() < 2)
            continue;
        // The database procedures take the role first, the server ones the login first, hence the
        // swapped arguments in the second branch. Both end up as role, member.
        if (call.procedure == QLatin1String("sp_addrolemember") || call.procedure == QLatin1String("sp_droprolemember"))
            out << Membership{call.arguments.at(0), call.arguments.at(1), false};
        else if (call.procedure == QLatin1String("sp_addsrvrolemember") || call.procedure == QLatin1String("sp_dropsrvrolemember"))
            out << Membership{call.arguments.at(1), call.arguments.at(0), true};
    }
    return out;
}

QList<PermissionStatement> PermissionsStated(const QStringList& lines)
{
    const ScriptTokens s(lines);
    QList<PermissionStatement> out;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        PermissionStatement st;
        if (ReadPermission(s, i, st)) {
            out << st;
            // The loop adds 1, so reading goes on exactly at st.end.
            i = st.end - 1;
        }
    }
    return out;
}

// Returns the names in lower case, each once, in the order they first appear. Names inside strings
// and comments are not word tokens and do not count.
QStringList ProceduresRefusedInTransaction(const QStringList& lines)
{
    static const QStringList procedures{
        QStringLiteral("sp_addrolemember"),  QStringLiteral("sp_droprolemember"), QStringLiteral("sp_addsrvrolemember"),
        QStringLiteral("sp_dropsrvrolemember"), QStringLiteral("sp_addrole"),      QStringLiteral("sp_droprole"),
        QStringLiteral("sp_addapprole"),     QStringLiteral("sp_dropapprole"),    QStringLiteral("sp_grantdbaccess"),
        QStringLiteral("sp_revokedbaccess"), QStringLiteral("sp_adduser"),        QStringLiteral("sp_dropuser"),
        QStringLiteral("sp_change_users_login"), QStringLiteral("sp_addlogin"),   QStringLiteral("sp_droplogin"),
        QStringLiteral("sp_grantlogin"),     QStringLiteral("sp_revokelogin"),    QStringLiteral("sp_denylogin"),
        QStringLiteral("sp_password"),       QStringLiteral("sp_defaultdb"),      QStringLiteral("sp_defaultlanguage")};
    // Any word that names one: a call needs no EXEC at the start of a batch.
    const ScriptTokens s(lines);
    QStringList out;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (s.At(i).kind != TsqlToken::Word)
            continue;
        const QString word = s.Written(i).toLower();
        if (procedures.contains(word) && !out.contains(word))
            out << word;
    }
    return out;
}

// True when the text holds nothing but USE statements and go lines; a text without tokens passes
// too.
bool OnlySwitches(const QStringList& lines)
{
    const ScriptTokens s(lines);
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (s.IsWord(i, u"use") && s.IsName(i + 1)) {
            ++i;
            if (s.IsSymbol(i + 1, u';'))
                ++i;
            continue;
        }
        // BatchEnd returns i itself only when token i is a go standing alone on its line.
        if (s.BatchEnd(i) == i)
            continue;
        return false;
    }
    return true;
}

// Equal typed names are the same under any collation, and names that differ even under the loosest
// fold are different under any. What lies between are twins: only the collation in force can tell.
NameRule::Likeness NameRule::Compare(const QString& a, const QString& b)
{
    if (TypedName(a) == TypedName(b))
        return Likeness::Same;
    return LoosestNameFold(a) == LoosestNameFold(b) ? Likeness::Twins : Likeness::Different;
}

NameRule::NameRule(QString scope) : m_scope(TypedName(scope)) {}

// Sorts the two names so that a pair has one key whichever way round it is asked: (b, a) and (a,
// b) both become a, b.
NamePair NameRule::Pair(const QString& scope, const QString& a, const QString& b)
{
    QString x = TypedName(a), y = TypedName(b);
    if (y < x)
        std::swap(x, y);
    return {TypedName(scope), x, y};
}

// For twins without an answer the false is provisional: the pair is noted, and the caller has to
// take it with TakeAsked, hand the result to Answer and compare again before relying on it.
bool NameRule::SameIn(const QString& scope, const QString& a, const QString& b) const
{
    switch (Compare(a, b)) {
    case Likeness::Same: return true;
    case Likeness::Different: return false;
    case Likeness::Twins: break;
    }
    const NamePair pair = Pair(scope, a, b);
    for (const auto& [answered, same] : m_answers)
        if (answered == pair)
            return same;
    if (!m_asked.contains(pair))
        m_asked << pair;
    return false;
}

void NameRule::Answer(const NamePair& pair, bool same)
{
    // Normalised once more, so the answer finds its pair even if the names come in the other
    // order.
    const NamePair p = Pair(pair.scope, pair.a, pair.b);
    for (auto& [answered, was] : m_answers)
        if (answered == p) {
            // A later answer for the same pair replaces the earlier one.
            was = same;
            return;
        }
    m_answers.append({p, same});
    m_asked.removeAll(p);
}

// Hands the open pairs over and empties the list. A pair that then stays unanswered is noted again
// at its next comparison.
QList<NamePair> NameRule::TakeAsked() { return std::exchange(m_asked, {}); }

// Tells whether the script sets an owner for the named securable, by CREATE … AUTHORIZATION or
// ALTER AUTHORIZATION; who that owner is plays no part.
bool StatesOwner(const ScriptTokens& s, QStringView kind, const QString& name, const NameRule& names)
{
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (s.IsWord(i, u"create")) {
            const qsizetype k = i + 1 + (s.IsWord(i + 1, u"server") ? 1 : 0);
            if (s.IsWord(k, kind) && s.IsName(k + 1) && s.IsWord(k + 2, u"authorization") && names.Same(s.Value(k + 1), name))
                return true;
            // CREATE SCHEMA AUTHORIZATION bob names no schema: it gets the owner's name, so the
            // owner is compared with name.
            if (s.IsWord(k, kind) && s.IsWord(k + 1, u"authorization") && s.IsName(k + 2) && names.Same(s.Value(k + 2), name))
                return true;
        }
        // Finds the kind behind an optional SERVER. In ALTER AUTHORIZATION ON SERVER ROLE::ops
        // with i = 0, SERVER is at 3, so on is 4, the colons are 5 and 6 and the name is at 7.
        const qsizetype on = i + 3 + (s.IsWord(i + 3, u"server") ? 1 : 0);
        if (s.IsWord(i, u"alter") && s.IsWord(i + 1, u"authorization") && s.IsWord(i + 2, u"on") && s.IsWord(on, kind) &&
            s.IsSymbol(on + 1, u':') && s.IsSymbol(on + 2, u':') && s.IsName(on + 3) && names.Same(s.Value(on + 3), name))
            return true;
    }
    return false;
}

} // namespace qv::principal
