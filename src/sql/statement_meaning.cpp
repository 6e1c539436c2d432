/*
 * Reduces a SQL statement to a normalised text, so that statements differing only in case,
 * quoting, join style or similar spelling give equal text, and collects the tables and conditions
 * as they were written. tokenize folds the spelling of single tokens; Reader then walks them by
 * recursive descent, its methods returning compared text or a Condition tree. Source positions
 * travel with the tokens, so original wording can be cut out of the input. Leaving the supported
 * grammar throws NotUnderstood, which the public functions at the end turn into a plain answer.
 * SecondStatementStart and HasTopLevelOr need the token list alone, not the grammar.
 */
#include "sql/statement_meaning.h"

#include "platform/tsql_tokens.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace qv {

namespace statement_meaning_detail {

// Word is an unquoted word, keyword or not; Name is a quoted one, which therefore never matches a
// keyword test. End is the sentinel that tokenize puts last.
enum class Kind { Word, Name, Number, String, Variable, Symbol, End };

// One token in two views: text is folded for comparison, while begin and end point into the
// untouched source.
struct Token {
    Kind kind = Kind::End;
    QString text;      // the compared form
    qsizetype begin = 0, end = 0; // source range [begin, end)
};

// Thrown where the text leaves the grammar.
struct NotUnderstood {};

// Words that end an expression or a name and can be no alias.
const QSet<QString>& clauseWords()
{
    // Lower case, because tokens are looked up by their folded text. A word absent from this set
    // can be taken as a name: without "where" here, "from t where a = 1" would read "where" as the
    // alias of t.
    static const QSet<QString> words{
        "select", "from", "where", "group", "by", "having", "order", "union", "except", "intersect", "join",
        "inner", "left", "right", "full", "outer", "cross", "apply", "on", "and", "or", "not", "between",
        "in", "like", "is", "exists", "as", "asc", "desc", "into", "values", "set", "top", "distinct", "all",
        "with", "option", "for", "go", "when", "then", "else", "end", "escape", "collate", "over", "pivot",
        "unpivot", "null", "case", "any", "some", "percent", "insert", "update", "delete", "create", "view",
        "tablesample", "offset", "fetch", "browse", "compute", "output", "default"};
    return words;
}

bool isWordStart(QChar c)
{
    const char16_t u = c.unicode();
    // Every character from 0x80 up counts as a letter, so names in Japanese and other scripts stay
    // plain words. "@" may continue a word but not start one.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '#' || u >= 0x80;
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return isWordStart(c) || (u >= '0' && u <= '9') || u == '@' || u == '$';
}

bool isPlainName(const QString& s)
{
    if (s.isEmpty() || !isWordStart(s[0]))
        return false;
    for (QChar c : s)
        if (!isWordChar(c))
            return false;
    return true;
}

// A quoted name compares like the bare word when the bare word would read as the same name.
QString nameText(const QString& unquoted)
{
    // For example [Customer] becomes customer, equal to the bare word, while [Order] becomes
    // "order" in double quotes, because the bare word would be a keyword. [my col] keeps quotes
    // because of its blank.
    const QString lower = unquoted.toLower();
    if (isPlainName(lower) && !clauseWords().contains(lower))
        return lower;
    return "\"" + lower + "\"";
}

// Folds the raw tokens into comparable ones and appends an End token, so the result is never
// empty. Throws NotUnderstood when the text cannot be split or holds a symbol outside the grammar.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<TsqlToken> read;
    if (!TsqlTokens(s, read))
        throw NotUnderstood{};
    std::vector<Token> out;
    out.reserve(read.size() + 1);
    for (size_t k = 0; k < read.size(); ++k) {
        const TsqlToken& r = read[k];
        Token t;
        t.begin = r.begin;
        t.end = r.end;
        switch (r.kind) {
        case TsqlToken::String:
            t.kind = Kind::String;
            // String contents keep their case, unlike names and numbers, and the N prefix stays
            // part of the text: N'a' and 'a' compare as different.
            t.text = (r.national ? "N'" : "'") + TsqlUnquoted(s, r) + "'";
            break;
        case TsqlToken::QuotedName:
            t.kind = Kind::Name;
            t.text = nameText(TsqlUnquoted(s, r));
            break;
        case TsqlToken::Number:
            t.kind = Kind::Number;
            t.text = s.mid(r.begin, r.end - r.begin).toLower();
            break;
        case TsqlToken::Word:
        case TsqlToken::Variable:
            t.kind = r.kind == TsqlToken::Variable ? Kind::Variable : Kind::Word;
            t.text = s.mid(r.begin, r.end - r.begin).toLower();
            break;
        case TsqlToken::Symbol: {
            // Two-character comparisons written together are one symbol; "<>" reads as "!=".
            static const char* const pairs[] = {"<=", ">=", "<>", "!=", "!<", "!>"};
            const QChar c = s[r.begin];
            QString sym(c);
            // The two symbols must touch: "a<>1" gives one symbol, but "< >" stays two, which the
            // grammar then rejects. Touching also guarantees that s[r.end] is the next symbol's
            // character.
            if (k + 1 < read.size() && read[k + 1].kind == TsqlToken::Symbol && read[k + 1].begin == r.end)
                for (const char* p : pairs)
                    if (c == QLatin1Char(p[0]) && s[r.end] == QLatin1Char(p[1]))
                        sym = QString::fromLatin1(p);
            // A lone "!" is no operator; it is accepted only as the first half of a pair.
            if (!QStringLiteral("<=>!(),.;+-*/%&|^~").contains(sym[0]) || sym == "!")
                throw NotUnderstood{};
            // The second half is consumed here, so the loop does not emit it again, and the
            // token's range grows to cover both characters.
            if (sym.size() == 2) {
                t.end = read[++k].end;
            }
            if (sym == "<>")
                sym = "!=";
            t.kind = Kind::Symbol;
            t.text = sym;
            break;
        }
        }
        out.push_back(t);
    }
    Token end;
    // An empty range at the end of the text lets positions be read from End like from any other
    // token.
    end.begin = end.end = s.size();
    out.push_back(end);
    return out;
}

// A condition tree: AND and OR of members, NOT of one, or one predicate.
struct Condition {
    // members is filled for And, Or and Not, leaf for a predicate. begin and end cover the
    // condition in the source text.
    enum Op { Leaf, And, Or, Not } op = Leaf;
    std::vector<Condition> members;
    QString leaf;
    qsizetype begin = 0, end = 0;
};

// Renders a tree as prefix text, so the grouping shows without relying on the written parentheses:
// "not (a = 1)" gives "not(a = 1)".
QString conditionText(const Condition& c)
{
    switch (c.op) {
    case Condition::Leaf: return c.leaf;
    case Condition::Not: return "not(" + conditionText(c.members.front()) + ")";
    case Condition::And:
    case Condition::Or: {
        QStringList parts;
        for (const auto& m : c.members)
            parts << conditionText(m);
        if (c.op == Condition::And) {
            // The order of AND members does not count: "b = 2 and a = 1" and "a = 1 and b = 2"
            // both give "and(a = 1 & b = 2)".
            std::sort(parts.begin(), parts.end());
            return "and(" + parts.join(" & ") + ")";
        }
        // OR members keep their written order, so swapping them does change the compared text.
        return "or(" + parts.join(" | ") + ")";
    }
    }
    return {};
}

// The members of a top-level AND (a single condition is its own member).
void conjuncts(const Condition& c, std::vector<const Condition*>& out)
{
    // Recurses because an ON condition or a parenthesised group may itself be an AND inside the
    // outer one. OR and NOT are passed on whole.
    if (c.op == Condition::And) {
        for (const auto& m : c.members)
            conjuncts(m, out);
    } else {
        out.push_back(&c);
    }
}

// Recursive descent reader over one text. It keeps a reference to that text, so the string must
// outlive the reader; the results are copies and may outlive both.
class Reader {
public:
    explicit Reader(const QString& text) : m_text(text), m_t(tokenize(text)) {}

    StatementMeaning read()
    {
        StatementMeaning m;
        // Fills the tables and conditions of m on the way, in reading order. If something throws
        // later, the partly filled m is dropped.
        m.text = statement(m);
        accept(";");
        // Whatever remains after one statement and an optional semicolon makes it not understood.
        // A UNION or a second statement ends here, since select() stops in front of it.
        if (peek().kind != Kind::End)
            throw NotUnderstood{};
        m.understood = true;
        return m;
    }

    // Whether the condition text holds an OR outside parentheses.
    bool topLevelOr() const
    {
        int depth = 0;
        for (const Token& t : m_t) {
            if (t.kind == Kind::Symbol && t.text == "(")
                ++depth;
            else if (t.kind == Kind::Symbol && t.text == ")")
                --depth;
            else if (depth == 0 && t.kind == Kind::Word && t.text == "or")
                return true;
        }
        return false;
    }

private:
    const QString& m_text;
    // Not changed after construction, so references from peek() and take() stay valid while m_i
    // moves on. operand() relies on this when it steps past a token and then returns its text.
    std::vector<Token> m_t;
    size_t m_i = 0;
    int m_depth = 0;

    // Counts the nesting of the methods that hold one, for as long as they run. Past 200 levels
    // the text counts as not understood instead of using up more of the stack.
    struct Deeper {
        Reader& r;
        explicit Deeper(Reader& reader) : r(reader)
        {
            if (++r.m_depth > 200)
                throw NotUnderstood{};
        }
        ~Deeper() { --r.m_depth; }
    };

    // Looking past the end answers the End token, so lookahead needs no bounds check.
    const Token& peek(size_t ahead = 0) const { return m_t[std::min(m_i + ahead, m_t.size() - 1)]; }
    bool isWord(const char* w, size_t ahead = 0) const
    {
        const Token& t = peek(ahead);
        return t.kind == Kind::Word && t.text == QLatin1String(w);
    }
    bool isSymbol(const char* s, size_t ahead = 0) const
    {
        const Token& t = peek(ahead);
        return t.kind == Kind::Symbol && t.text == QLatin1String(s);
    }
    // Takes a keyword or a symbol, whichever w is. Quoted names match neither test, so [from]
    // cannot pass for the keyword.
    bool accept(const char* w)
    {
        if (isWord(w) || isSymbol(w)) {
            ++m_i;
            return true;
        }
        return false;
    }
    void expect(const char* w)
    {
        if (!accept(w))
            throw NotUnderstood{};
    }
    const Token& take() { return m_t[std::min(m_i++, m_t.size() - 1)]; }
    // End of the last consumed token. Together with the begin of a first token it cuts out source
    // text without the blanks that follow.
    qsizetype lastEnd() const { return m_i == 0 ? 0 : m_t[m_i - 1].end; }

    // Decides between a name and the start of the next clause, which is what makes an alias
    // without AS recognisable.
    bool atName(size_t ahead = 0) const
    {
        const Token& t = peek(ahead);
        return t.kind == Kind::Name || (t.kind == Kind::Word && !clauseWords().contains(t.text));
    }

    // --- statements ---------------------------------------------------------------------------
    QString statement(StatementMeaning& m)
    {
        if (accept("create")) {
            expect("view");
            // AS must follow the view name directly, so a view with a column list or options is
            // not understood.
            const QString view = name();
            expect("as");
            return "create view " + view + " as " + select(&m);
        }
        if (isWord("select"))
            return select(&m);
        if (accept("insert"))
            return insert();
        if (accept("update"))
            return update(m);
        if (accept("delete"))
            return remove(m);
        throw NotUnderstood{};
    }

    // Pairs each column with its value: "(a, b) values (1, 2)" gives "(a := 1, b := 2)". The pairs
    // keep their written order, and the table is not added to the meaning's table list.
    QString insert()
    {
        accept("into");
        const QString table = tableName();
        QStringList columns;
        if (accept("(")) {
            do
                columns << name();
            while (accept(","));
            expect(")");
        }
        expect("values");
        expect("(");
        QStringList values;
        do
            values << expression();
        while (accept(","));
        expect(")");
        // An INSERT without a column list ends here too, as it has zero columns against at least
        // one value.
        if (columns.size() != values.size())
            throw NotUnderstood{};
        QStringList pairs;
        for (int i = 0; i < columns.size(); ++i)
            pairs << columns[i] + " := " + values[i];
        return "insert " + table + " (" + pairs.join(", ") + ")";
    }

    QString update(StatementMeaning& m)
    {
        // The target is read like a FROM entry, so it may carry an alias and lands in the
        // meaning's table list.
        const QString table = tableSource(m);
        expect("set");
        QStringList sets;
        do {
            const QString column = name();
            expect("=");
            sets << column + " := " + expression();
        } while (accept(","));
        QString out = "update " + table + " set " + sets.join(", ");
        if (accept("where"))
            out += " where " + whereClause(m.whereConditions, {});
        return out;
    }

    QString remove(StatementMeaning& m)
    {
        accept("from");
        QString out = "delete " + tableSource(m);
        if (accept("where"))
            out += " where " + whereClause(m.whereConditions, {});
        return out;
    }

    // `m` receives the clause conditions of the outermost SELECT; a sub-query passes null.
    QString select(StatementMeaning* m)
    {
        Deeper deeper(*this);
        expect("select");
        QString head;
        // ALL is the default and is dropped, so "select all a" equals "select a".
        accept("all");
        if (accept("distinct"))
            head += "distinct ";
        if (accept("top")) {
            if (accept("(")) {
                head += "top (" + expression() + ") ";
                expect(")");
            } else {
                const Token& t = take();
                if (t.kind != Kind::Number && t.kind != Kind::Variable)
                    throw NotUnderstood{};
                // "top 10" is written with parentheses to match "top (10)".
                head += "top (" + t.text + ") ";
            }
            if (accept("percent"))
                head += "percent ";
            if (accept("with")) {
                expect("ties");
                head += "with ties ";
            }
        }
        QStringList items;
        do
            items << selectItem();
        while (accept(","));
        QString out = "select " + head + items.join(", ");

        // A sub-query collects its tables and conditions into this throwaway object, so they do
        // not mix with those of the outermost SELECT.
        StatementMeaning local;
        StatementMeaning& clauses = m ? *m : local;
        std::vector<Condition> onConditions;
        if (accept("from"))
            out += " from " + fromClause(clauses, onConditions);
        const bool where = accept("where");
        // Inner joins may supply conditions without any written WHERE. "from a join b on a.x =
        // b.x" and "from a, b where a.x = b.x" thus give the same text.
        if (where || !onConditions.empty())
            out += " where " + whereClause(clauses.whereConditions, std::move(onConditions), where);
        if (accept("group")) {
            expect("by");
            QStringList groups;
            do
                groups << expression();
            while (accept(","));
            // The order of grouping expressions does not matter, so they are sorted; ORDER BY
            // below keeps its sequence.
            std::sort(groups.begin(), groups.end());
            out += " group by " + groups.join(", ");
        }
        if (accept("having"))
            out += " having " + whereClause(clauses.havingConditions, {});
        if (accept("order")) {
            expect("by");
            QStringList order;
            do {
                QString e = expression();
                // ASC is the default and leaves no trace: "order by a asc" equals "order by a".
                if (accept("desc"))
                    e += " desc";
                else
                    accept("asc");
                order << e;
            } while (accept(","));
            out += " order by " + order.join(", ");
        }
        return out;
    }

    QString selectItem()
    {
        if (accept("*"))
            return "*";
        // alias = expression
        if (atName() && isSymbol("=", 1)) {
            const QString alias = take().text;
            ++m_i;
            return expression() + " as " + alias;
        }
        QString e = expression();
        if (accept("as")) {
            const Token& t = take();
            // The token text is 'x' or N'x' with its quotes, so two or one leading characters and
            // the closing quote are cut off before it is folded like a name.
            if (t.kind == Kind::String)
                return e + " as " + nameText(t.text.mid(t.text.startsWith('N') ? 2 : 1).chopped(1));
            if (t.kind != Kind::Name && t.kind != Kind::Word)
                throw NotUnderstood{};
            // After AS even a clause word is accepted as an alias. nameText quotes it, so "a as
            // order" equals "a as [order]".
            return e + " as " + (t.kind == Kind::Word ? nameText(t.text) : t.text);
        }
        if (atName())
            return e + " as " + take().text;
        if (peek().kind == Kind::String) {
            const QString s = take().text;
            return e + " as " + nameText(s.mid(s.startsWith('N') ? 2 : 1).chopped(1));
        }
        return e;
    }

    // The FROM list. Inner joins give their ON conditions to `onConditions` (they join the WHERE
    // clause); with an outer join every ON condition stays in place.
    QString fromClause(StatementMeaning& m, std::vector<Condition>& onConditions)
    {
        struct Joined {
            QString kind; // "," for the list and inner joins
            QString source;
            bool hasOn = false;
            Condition on;
        };
        std::vector<Joined> parts;
        parts.push_back({",", tableSource(m), false, {}});
        for (;;) {
            Joined j;
            if (accept(",")) {
                j.kind = ",";
            } else if (isWord("join") || (isWord("inner") && isWord("join", 1))) {
                // INNER is optional. Marking the join with a comma makes it equal to a plain list
                // entry, its ON condition being kept apart.
                accept("inner");
                expect("join");
                j.kind = ",";
                j.hasOn = true;
            } else if (isWord("cross") && isWord("join", 1)) {
                // A cross join has no ON condition and means the same as a comma.
                m_i += 2;
                j.kind = ",";
            } else if (isWord("left") || isWord("right") || isWord("full")) {
                // The kind is stored without OUTER: "left outer join" and "left join" are equal.
                j.kind = take().text + " join";
                accept("outer");
                expect("join");
                j.hasOn = true;
            } else if ((isWord("cross") || isWord("outer")) && isWord("apply", 1)) {
                j.kind = take().text + " apply";
                ++m_i;
            } else {
                break;
            }
            j.source = tableSource(m);
            if (j.hasOn) {
                // ON must follow the joined source directly, so nested joins with their ON
                // conditions stacked at the end are not understood.
                expect("on");
                j.on = orCondition();
            }
            parts.push_back(std::move(j));
        }
        // Can be decided only after the whole list is read, as an outer join may follow inner
        // ones. APPLY counts here as well, since its kind is not a comma.
        bool outer = false;
        for (const auto& p : parts)
            outer = outer || p.kind != ",";
        m.outerJoin = m.outerJoin || outer;
        QString out = parts.front().source;
        for (size_t k = 1; k < parts.size(); ++k) {
            Joined& p = parts[k];
            if (outer) {
                // An outer join's ON condition decides which rows are filled up with nulls, so it
                // must not move to WHERE. "a join b on a.x = b.x left join c on b.y = c.y" gives
                // "a , b on a.x = b.x left join c on b.y = c.y".
                out += " " + p.kind + " " + p.source;
                if (p.hasOn)
                    out += " on " + conditionText(p.on);
            } else {
                out += ", " + p.source;
                if (p.hasOn)
                    onConditions.push_back(std::move(p.on));
            }
        }
        return out;
    }

    // Reads one table, table function call or sub-query with its alias. The meaning gets name and
    // alias as written; the return value is the folded form.
    QString tableSource(StatementMeaning& m)
    {
        QString source;
        StatementMeaning::Table written;
        const qsizetype begin = peek().begin;
        if (isSymbol("(")) {
            ++m_i;
            if (!isWord("select"))
                throw NotUnderstood{};
            source = "(" + select(nullptr) + ")";
            expect(")");
        } else {
            source = tableName();
            if (accept("("))
                source += "(" + balanced() + ")";
        }
        // Taken before the alias is read, so lastEnd() is still the end of the name or of the
        // closing parenthesis.
        written.name = m_text.mid(begin, lastEnd() - begin);
        QString alias;
        if (accept("as") && !atName())
            throw NotUnderstood{};
        if (atName()) {
            written.alias = m_text.mid(peek().begin, peek().end - peek().begin);
            alias = take().text;
        }
        m.tables << written;
        // Table hints and sampling change how a table is read but have no place in the compared
        // text, so the statement is given up rather than compared without them.
        if (isWord("with") || isWord("tablesample"))
            throw NotUnderstood{};
        // An alias repeating the table's own name adds nothing: "dbo.Orders Orders" gives
        // "dbo.orders", while "dbo.Orders o" gives "dbo.orders o".
        const QString last = source.mid(source.lastIndexOf('.') + 1);
        if (!alias.isEmpty() && alias != last)
            source += " " + alias;
        return source;
    }

    // A dotted name; empty middle parts ("db..t") are kept.
    QString tableName()
    {
        if (peek().kind == Kind::Variable)
            return take().text;
        QStringList parts;
        if (!atName())
            throw NotUnderstood{};
        parts << take().text;
        while (isSymbol(".")) {
            ++m_i;
            if (isSymbol(".")) {
                // For "db..t" the second dot is seen here and left in place; the next round
                // consumes it and reads t, giving the parts db, empty and t.
                parts << QString();
                continue;
            }
            if (!atName())
                throw NotUnderstood{};
            parts << take().text;
        }
        // Four parts are the most a table name can have: server, database, schema and object.
        if (parts.size() > 4)
            throw NotUnderstood{};
        return parts.join('.');
    }

    QString name()
    {
        if (!atName())
            throw NotUnderstood{};
        QString out = take().text;
        // Unlike tableName(), a dot is consumed only when a name follows it, so empty parts are
        // not accepted.
        while (isSymbol(".") && atName(1)) {
            ++m_i;
            out += "." + take().text;
        }
        return out;
    }

    // The tokens up to the matching ")" (which stays), as compared text.
    QString balanced()
    {
        QStringList out;
        int depth = 0;
        for (;;) {
            const Token& t = peek();
            if (t.kind == Kind::End)
                throw NotUnderstood{};
            if (t.kind == Kind::Symbol && t.text == ")") {
                if (depth == 0)
                    return out.join(' ');
                --depth;
            } else if (t.kind == Kind::Symbol && t.text == "(") {
                ++depth;
            }
            out << t.text;
            ++m_i;
        }
    }

    // --- conditions ---------------------------------------------------------------------------
    QString whereClause(QStringList& sources, std::vector<Condition> onConditions, bool hasWhere = true)
    {
        Condition all;
        all.op = Condition::And;
        all.members = std::move(onConditions);
        if (hasWhere)
            all.members.push_back(orCondition());
        std::vector<const Condition*> parts;
        conjuncts(all, parts);
        for (const Condition* c : parts)
            sources << m_text.mid(c->begin, c->end - c->begin).trimmed();
        // A single condition is rendered without the "and(...)" wrapper, so it reads the same
        // whether it came from ON or from WHERE.
        if (parts.size() == 1)
            return conditionText(*parts.front());
        // Rebuilt from the flattened members, because sorting compares one level only: "a and (b
        // and c)" must give the same text as "a and b and c".
        Condition flat;
        flat.op = Condition::And;
        for (const Condition* c : parts)
            flat.members.push_back(*c);
        return conditionText(flat);
    }

    Condition orCondition()
    {
        Deeper deeper(*this);
        const qsizetype begin = peek().begin;
        Condition first = andCondition();
        if (!isWord("or"))
            return first;
        Condition c;
        c.op = Condition::Or;
        // A parenthesised OR inside an OR is merged into it, so "a = 1 or (b = 2 or c = 3)" has
        // three members on one level.
        auto add = [&c](Condition m) {
            if (m.op == Condition::Or)
                for (auto& x : m.members)
                    c.members.push_back(std::move(x));
            else
                c.members.push_back(std::move(m));
        };
        add(std::move(first));
        while (accept("or"))
            add(andCondition());
        c.begin = begin;
        c.end = lastEnd();
        return c;
    }

    Condition andCondition()
    {
        const qsizetype begin = peek().begin;
        Condition first = notCondition();
        if (!isWord("and"))
            return first;
        Condition c;
        c.op = Condition::And;
        // Merges nested ANDs the same way, which lets conditionText sort all members together.
        auto add = [&c](Condition m) {
            if (m.op == Condition::And)
                for (auto& x : m.members)
                    c.members.push_back(std::move(x));
            else
                c.members.push_back(std::move(m));
        };
        add(std::move(first));
        while (accept("and"))
            add(notCondition());
        c.begin = begin;
        c.end = lastEnd();
        return c;
    }

    Condition notCondition()
    {
        const qsizetype begin = peek().begin;
        if (accept("not")) {
            Condition c;
            c.op = Condition::Not;
            // Recursing here binds NOT tighter than AND: "not a = 1 and b = 2" negates the first
            // comparison alone.
            c.members.push_back(notCondition());
            c.begin = begin;
            c.end = lastEnd();
            return c;
        }
        return predicate();
    }

    bool atComparison() const
    {
        const Token& t = peek();
        if (t.kind == Kind::Symbol)
            return QStringList{"=", "<", ">", "<=", ">=", "!=", "!<", "!>"}.contains(t.text);
        return false;
    }

    Condition predicate()
    {
        Deeper deeper(*this);
        const qsizetype begin = peek().begin;
        // A parenthesised condition, unless the parentheses hold an expression compared after them.
        if (isSymbol("(")) {
            // An opening parenthesis may start a condition or an expression, which shows only
            // later. The condition is tried first: "(a + b) * 2 > c" fails inside, as no
            // comparison follows b, and is then read again as an expression.
            const size_t at = m_i;
            try {
                ++m_i;
                Condition inner = orCondition();
                expect(")");
                // Even a readable condition is discarded when an operator follows the parenthesis,
                // since the group is then the operand of a larger predicate.
                const bool operand = atComparison() || isWord("between") || isWord("in") || isWord("like") ||
                                     isWord("is") || (isWord("not") && !isWord("and", 1)) ||
                                     (peek().kind == Kind::Symbol && QStringLiteral("+-*/%&|^").contains(peek().text));
                if (!operand) {
                    // The range takes in the parentheses, so the source text of "(a = 1 or b = 2)"
                    // can be joined with AND again. An AND group needs none, as whereClause splits
                    // it into members with ranges of their own.
                    if (inner.op != Condition::And) {
                        inner.begin = begin;
                        inner.end = lastEnd();
                    }
                    return inner;
                }
            } catch (const NotUnderstood&) {
            }
            // Rewinding is enough to undo the attempt: condition parsing writes nothing into the
            // statement's meaning, and its sub-queries collect into their own object.
            m_i = at;
        }
        Condition c;
        c.begin = begin;
        if (accept("exists")) {
            expect("(");
            c.leaf = "exists (" + select(nullptr) + ")";
            expect(")");
        } else if ((isWord("contains") || isWord("freetext")) && isSymbol("(", 1)) {
            c.leaf = take().text;
            ++m_i;
            c.leaf += "(" + balanced() + ")";
            expect(")");
        } else {
            const QString left = expression();
            if (atComparison()) {
                const QString op = take().text;
                if (isWord("all") || isWord("any") || isWord("some")) {
                    QString quantifier = take().text;
                    // SOME is a synonym of ANY.
                    if (quantifier == "some")
                        quantifier = "any";
                    expect("(");
                    c.leaf = left + " " + op + " " + quantifier + " (" + select(nullptr) + ")";
                    expect(")");
                } else {
                    c.leaf = left + " " + op + " " + expression();
                }
            } else if (accept("is")) {
                const bool negated = accept("not");
                expect("null");
                c.leaf = left + (negated ? " is not null" : " is null");
            } else {
                const bool negated = accept("not");
                const QString no = negated ? "not " : "";
                if (accept("between")) {
                    // expression() stops at AND, so the one between the bounds is still there to
                    // be expected and never reaches andCondition().
                    const QString low = expression();
                    expect("and");
                    c.leaf = left + " " + no + "between " + low + " and " + expression();
                } else if (accept("in")) {
                    expect("(");
                    if (isWord("select")) {
                        c.leaf = left + " " + no + "in (" + select(nullptr) + ")";
                    } else {
                        // The list keeps its written order: "in (1, 2)" and "in (2, 1)" compare as
                        // different.
                        QStringList list;
                        do
                            list << expression();
                        while (accept(","));
                        c.leaf = left + " " + no + "in (" + list.join(", ") + ")";
                    }
                    expect(")");
                } else if (accept("like")) {
                    c.leaf = left + " " + no + "like " + expression();
                    if (accept("escape"))
                        c.leaf += " escape " + expression();
                } else {
                    throw NotUnderstood{};
                }
            }
        }
        c.end = lastEnd();
        return c;
    }

    // --- expressions --------------------------------------------------------------------------
    QString expression()
    {
        Deeper deeper(*this);
        QString out = operand();
        for (;;) {
            const Token& t = peek();
            if (t.kind == Kind::Symbol && QStringLiteral("+-*/%&|^").contains(t.text) && t.text.size() == 1) {
                const QString op = take().text; // before the operand that follows it
                out += " " + op + " " + operand();
            } else if (accept("collate")) {
                // A collation name is taken as a single name token after COLLATE.
                if (!atName())
                    throw NotUnderstood{};
                out += " collate " + take().text;
            } else {
                return out;
            }
        }
    }

    QString operand()
    {
        Deeper deeper(*this);
        const Token& t = peek();
        if (t.kind == Kind::Symbol && (t.text == "-" || t.text == "+" || t.text == "~")) {
            ++m_i;
            // Signs attach without a blank and may be stacked, so "- 5" and "-5" both give "-5".
            return t.text + operand();
        }
        if (t.kind == Kind::Number || t.kind == Kind::String || t.kind == Kind::Variable) {
            ++m_i;
            return t.text;
        }
        if (t.kind == Kind::Symbol && t.text == "(") {
            ++m_i;
            QString out;
            if (isWord("select")) {
                out = "(" + select(nullptr) + ")";
            } else {
                // The parentheses stay in the text, unlike those around conditions, so "(a)" and
                // "a" differ as expressions.
                QStringList list;
                do
                    list << expression();
                while (accept(","));
                out = "(" + list.join(", ") + ")";
            }
            expect(")");
            return out;
        }
        if (accept("null"))
            return "null";
        if (accept("case"))
            return caseExpression();
        // LEFT and RIGHT are clause words because of the joins, so atName() rejects them; a
        // following parenthesis shows that the string function is meant.
        if (t.kind == Kind::Word && (t.text == "left" || t.text == "right") && isSymbol("(", 1))
            return function(take().text);
        if (!atName())
            throw NotUnderstood{};
        QString out = take().text;
        while (isSymbol(".")) {
            ++m_i;
            // Ends the name at once, as nothing can follow the star of "t.*".
            if (accept("*"))
                return out + ".*";
            if (!atName())
                throw NotUnderstood{};
            out += "." + take().text;
        }
        if (isSymbol("("))
            return function(out);
        return out;
    }

    QString function(const QString& name)
    {
        expect("(");
        QString out = name + "(" + balanced() + ")";
        expect(")");
        // A window clause belongs to the call and is kept token by token like the arguments.
        if (accept("over")) {
            expect("(");
            out += " over (" + balanced() + ")";
            expect(")");
        }
        return out;
    }

    QString caseExpression()
    {
        QString out = "case";
        // In the simple form WHEN takes a value compared with the first expression; in the
        // searched form it takes a condition, whose AND members are then sorted as in a WHERE
        // clause.
        const bool simple = !isWord("when");
        if (simple)
            out += " " + expression();
        if (!isWord("when"))
            throw NotUnderstood{};
        while (accept("when")) {
            out += " when " + (simple ? expression() : conditionText(orCondition()));
            expect("then");
            out += " then " + expression();
        }
        if (accept("else"))
            out += " else " + expression();
        expect("end");
        return out + " end";
    }
};

} // namespace statement_meaning_detail

StatementMeaning ReadStatementMeaning(const QString& statement)
{
    using namespace statement_meaning_detail;
    try {
        // understood is set only when the whole text was consumed. On any failure the caller gets
        // a default-constructed meaning, not a partial one.
        return Reader(statement).read();
    } catch (const NotUnderstood&) {
        return {};
    }
}

// Answers the position in text where a second statement begins, or -1 when there is none or the
// text cannot be split. "select 1 select 2" gives 9, the start of the second SELECT.
qsizetype SecondStatementStart(const QString& text)
{
    using namespace statement_meaning_detail;
    std::vector<Token> tokens;
    try {
        tokens = tokenize(text);
    } catch (const NotUnderstood&) {
        return -1;
    }
    static const QSet<QString> starts{"select", "insert", "update", "delete"};
    static const QSet<QString> setOperators{"union", "except", "intersect", "all"};
    // Only these three are taken as a first statement. INSERT is left out because a SELECT at its
    // top level may be its own source of rows; an empty text has just the End token and also gives
    // -1.
    if (tokens.empty() || tokens[0].kind != Kind::Word || !QSet<QString>{"select", "update", "delete"}.contains(tokens[0].text))
        return -1;
    int depth = 0;
    // Starts behind the first keyword. Words inside parentheses are sub-queries and are skipped,
    // and a quoted name such as [update] is no Word, so it does not match.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Kind::Symbol && t.text == "(")
            ++depth;
        else if (t.kind == Kind::Symbol && t.text == ")")
            --depth;
        else if (depth == 0 && t.kind == Kind::Word && starts.contains(t.text)) {
            const Token& before = tokens[i - 1];
            // A SELECT after a set operator continues the same statement; "all" is listed for
            // UNION ALL, where it is the word directly before.
            if (!(before.kind == Kind::Word && setOperators.contains(before.text)))
                return t.begin;
        }
    }
    return -1;
}

bool HasTopLevelOr(const QString& condition)
{
    using namespace statement_meaning_detail;
    try {
        // Constructing the Reader already splits the text, so a failure there is caught here as
        // well.
        return Reader(condition).topLevelOr();
    } catch (const NotUnderstood&) {
        // A text the reader cannot split into tokens is taken to hold one: it gets parentheses.
        return true;
    }
}

} // namespace qv
