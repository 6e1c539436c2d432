// The readers of T-SQL text against the T-SQL tokens. The tokens' layout: spans in order, each
// gap between them only blanks and comments, each token read alone the same token. Then every
// reader whose answer says nothing of where in the text it read reads the text as the tokens
// do: the same text with each run of blanks and comments made one blank must mean the same to
// the transaction readers (and a batch they let go without waiting for the state read says no
// transaction word), the SET reader, the parameter scanner, the statement kind, the "use" line
// readers (the trailing one with the line breaks kept), the name part reader (a name of quoted
// parts read with every character of each) and the typed name reader, the drop reader of the
// definition windows' applies, the DROP DATABASE readers (and a batch without the word
// "database" drops none) and the query builder's statement meaning, and the comment stripper
// must leave the tokens as they were. The readers that answer with places or pieces of
// the text as written are left to their own tests (docs/ARCHITECTURE.md, "Readers of T-SQL
// text", says which and why).
#include "fuzz_targets_helper.h"

#include "platform/db/batch_reading.h"
#include "platform/db/session_settings.h"
#include "platform/db/sql_params.h"
#include "platform/exceptions.h"
#include "platform/tsql_tokens.h"
#include "sql/statement_meaning.h"
#include "sqltext/comments.h"
#include "sqltext/script_text.h"

#include <algorithm>
#include <vector>

namespace qvfuzz {

namespace {

QStringList TokenTexts(const QString& text, bool* closed = nullptr)
{
    std::vector<qv::TsqlToken> tokens;
    const bool ok = qv::TsqlTokens(text, tokens);
    if (closed)
        *closed = ok;
    QStringList out;
    for (const qv::TsqlToken& t : tokens)
        out << text.mid(t.begin, t.end - t.begin);
    return out;
}

QString Layout(const QString& text, const std::vector<qv::TsqlToken>& tokens)
{
    qsizetype at = 0;
    for (const qv::TsqlToken& t : tokens) {
        if (t.begin < at || t.end <= t.begin || t.end > text.size())
            return QStringLiteral("token spans out of order");
        if (qv::TsqlGapEnd(text, at) != t.begin)
            return QStringLiteral("a gap holds more than blanks and comments");
        const QString alone = text.mid(t.begin, t.end - t.begin);
        std::vector<qv::TsqlToken> again;
        if (!qv::TsqlTokens(alone, again) || again.size() != 1 || again[0].kind != t.kind || again[0].end != alone.size())
            return QStringLiteral("a token read alone is another: «%1»").arg(alone);
        at = t.end;
    }
    return {};
}

// The text with every non-empty gap between tokens made one blank (comments gone).
QString OneBlankGaps(const QString& text, const std::vector<qv::TsqlToken>& tokens)
{
    QString out;
    qsizetype at = 0;
    for (const qv::TsqlToken& t : tokens) {
        if (t.begin > at && !out.isEmpty())
            out += u' ';
        out += QStringView(text).mid(t.begin, t.end - t.begin);
        at = t.end;
    }
    return out;
}

QString Params(const QString& text)
{
    try {
        const qv::db::ParsedSql p = qv::db::parseParams(text);
        QString out = p.names.join(u'|') + u'#';
        for (int b : p.bindings)
            out += QString::number(b) + u',';
        return out;
    } catch (const qv::EDatabaseError&) {
        return QStringLiteral("too long");
    }
}

QString SetOptions(const QString& text)
{
    QStringList out;
    for (const qv::db::SessionSet& s : qv::db::SessionSetStatements(text))
        out << s.options;
    return out.join(u'|');
}

QString StripperAgrees(const QString& text)
{
    // Lines split at LF only, so that a CR inside a line reaches the stripper.
    const QStringList input = text.split(u'\n');
    bool closed = false;
    const QStringList want = TokenTexts(StripperKeeps(input).join(u'\n'), &closed);
    if (!closed)
        return {};
    QStringList plain = input;
    qv::StripSQLComments(plain, false);
    if (TokenTexts(plain.join(u'\n')) != want)
        return QStringLiteral("the comment stripper read the text otherwise than the tokens");
    QStringList cut = input;
    qv::StripSQLComments(cut, true);
    const qsizetype semi = want.indexOf(QStringLiteral(";"));
    if (TokenTexts(cut.join(u'\n')) != (semi < 0 ? want : want.mid(0, semi)))
        return QStringLiteral("the comment stripper cut elsewhere than at the first semicolon");
    return {};
}

// The text with every non-empty gap made one line break when it held one, else one blank: the
// readers that care where a line ends (a "use" that ends a batch on a line of its own) read it
// as the text.
QString LineKeptGaps(const QString& text, const std::vector<qv::TsqlToken>& tokens)
{
    QString out;
    qsizetype at = 0;
    for (const qv::TsqlToken& t : tokens) {
        const QStringView gap = QStringView(text).mid(at, t.begin - at);
        if (!gap.isEmpty())
            out += gap.contains(u'\n') || gap.contains(u'\r') ? u'\n' : u' ';
        out += QStringView(text).mid(t.begin, t.end - t.begin);
        at = t.end;
    }
    return out;
}

// What the "use" line readers make of a text: the leading line's database and the rest's tokens,
// whether "use" stands anywhere as code, the trailing line's database and what comes before it.
QString UseLines(const QString& text)
{
    QString use, rest;
    QString out = qv::db::splitLeadingUse(text, use, rest)
                      ? QStringLiteral("lead:") + qv::db::useLineDatabase(use) + u'|' + TokenTexts(rest).join(u' ')
                      : QStringLiteral("no lead");
    out += qv::db::saysUse(text) ? QStringLiteral("#says") : QStringLiteral("#none");
    return out;
}

QString TrailingUse(const QString& text)
{
    QString use, rest;
    if (!qv::db::splitTrailingUse(text, rest, use))
        return QStringLiteral("no trail");
    return QStringLiteral("trail:") + qv::db::useLineDatabase(use) + u'|' + TokenTexts(rest).join(u' ');
}

// Whether the text holds a transaction word as code: what a batch that need not wait for the
// session's state read must not say. The options that begin transactions (IMPLICIT_TRANSACTIONS,
// ANSI_DEFAULTS) switch only under SET, which a lone SELECT never holds: for it they are
// `options` left out.
bool HoldsTransactionWord(const QString& text, const std::vector<qv::TsqlToken>& tokens, bool options)
{
    for (const qv::TsqlToken& t : tokens) {
        for (const char* w : {"commit", "rollback", "tran", "transaction"})
            if (qv::TsqlIsWord(text, t, QLatin1String(w)))
                return true;
        if (options)
            for (const char* w : {"implicit_transactions", "ansi_defaults"})
                if (qv::TsqlIsWord(text, t, QLatin1String(w)))
                    return true;
    }
    return qv::db::SaysTransaction(text);
}

// The words of a batch's transaction read alike with one blank between its tokens, and any of
// them is what SaysTransaction says.
QString TransactionWordsAgree(const QString& text, const QString& same)
{
    const qv::db::TransactionWords a = qv::db::ReadTransactionWords(text);
    const qv::db::TransactionWords b = qv::db::ReadTransactionWords(same);
    if (a.begin != b.begin || a.commit != b.commit || a.rollback != b.rollback || a.save != b.save)
        return QStringLiteral("the transaction words reader read blanks or comments as code");
    if (a.any() != qv::db::SaysTransaction(text))
        return QStringLiteral("the transaction words and SaysTransaction disagree");
    return {};
}

QString NameParts(const QString& text)
{
    return qv::TsqlNameParts(text).join(u'|') + u'#' + qv::TsqlNameParts(text, qv::TsqlNamePartsMode::AsWritten).join(u'|');
}

// A text of quoted names and dots only is read part by part as the quotes hold each name, every
// character kept (no blank of a quoted name dropped).
QString QuotedPartsKept(const QString& text, const std::vector<qv::TsqlToken>& tokens)
{
    QStringList want{QString()};
    for (const qv::TsqlToken& t : tokens) {
        if (t.kind == qv::TsqlToken::Symbol && text.at(t.begin) == u'.')
            want.append(QString());
        else if (t.kind == qv::TsqlToken::QuotedName && want.last().isEmpty())
            want.last() = qv::TsqlUnquoted(text, t);
        else
            return {};
    }
    if (qv::TsqlNameParts(text) != want)
        return QStringLiteral("a quoted part of a name lost a character: «%1»").arg(qv::TsqlNameParts(text).join(u'|'));
    return {};
}

// The name with the case of each ASCII letter turned: its case-only twin.
QString AsciiCaseFlipped(QString name)
{
    for (QChar& c : name)
        if (c.unicode() < 128 && c.isLetter())
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return name;
}

// The DROP DATABASE readers, which decide whether a batch's way back is sent after it: the same
// text with one blank between its tokens drops the same databases, each of them read as dropped
// (in either case of its letters) by the one-name question, and no name with a character more;
// a batch that says no "database" word drops none.
QString DropDatabaseReaders(const QString& text, const QString& same, const std::vector<qv::TsqlToken>& tokens)
{
    const QStringList dropped = qv::db::DroppedDatabases(text);
    if (dropped != qv::db::DroppedDatabases(same))
        return QStringLiteral("the dropped databases reader read blanks or comments as code");
    const bool saysDatabase = std::any_of(tokens.begin(), tokens.end(), [&](const qv::TsqlToken& t) {
        return qv::TsqlIsWord(text, t, QLatin1String("database"));
    });
    if (!saysDatabase) {
        if (!dropped.isEmpty())
            return QStringLiteral("a batch that names no database dropped «%1»").arg(dropped.join(u'|'));
        // Nor is any name it holds (the first few) read as a dropped database.
        int asked = 0;
        for (const qv::TsqlToken& t : tokens) {
            if (t.kind != qv::TsqlToken::Word && t.kind != qv::TsqlToken::QuotedName)
                continue;
            const QString name = t.kind == qv::TsqlToken::Word ? text.mid(t.begin, t.end - t.begin) : qv::TsqlUnquoted(text, t);
            if (qv::db::DropsDatabase(text, name))
                return QStringLiteral("a batch that names no database dropped «%1»").arg(name);
            if (++asked == 8)
                break;
        }
    }
    for (const QString& name : dropped)
        for (const QString& asked : {name, AsciiCaseFlipped(name)})
            if (!qv::db::DropsDatabase(text, asked) || !qv::db::DropsDatabase(same, asked))
                return QStringLiteral("the drop database reader missed the dropped «%1»").arg(asked);
    // A name no statement drops (every dropped name with a character more) is not read as dropped.
    for (const QString& name : dropped)
        if (const QString other = name + u'x'; !dropped.contains(other, Qt::CaseInsensitive) && qv::db::DropsDatabase(text, other))
            return QStringLiteral("the drop database reader dropped «%1», which no statement names").arg(other);
    return {};
}

} // namespace

QString FuzzReaders(const QString& text)
{
    std::vector<qv::TsqlToken> tokens;
    const bool closed = qv::TsqlTokens(text, tokens);
    if (QString broken = Layout(text, tokens); !broken.isEmpty())
        return broken;
    if (closed && qv::TsqlGapEnd(text, tokens.empty() ? 0 : tokens.back().end) != text.size())
        return QStringLiteral("the text's end is no gap");
    if (QString broken = StripperAgrees(text); !broken.isEmpty())
        return broken;
    if (!closed)
        return {}; // the server refuses a text with something open: the readers may read it as they can
    const QString same = OneBlankGaps(text, tokens);
    if (TokenTexts(same) != TokenTexts(text))
        return QStringLiteral("one blank between the tokens read otherwise");
    if (qv::db::SaysTransaction(text) != qv::db::SaysTransaction(same))
        return QStringLiteral("the transaction reader read blanks or comments as code");
    if (QString broken = TransactionWordsAgree(text, same); !broken.isEmpty())
        return broken;
    if (SetOptions(text) != SetOptions(same))
        return QStringLiteral("the SET reader read blanks or comments as code");
    // A marker before a number with a sign (":1E--"): the scanner's name stops before the sign
    // and what follows the "?" is read again ("--" a comment), where the tokens read the sign
    // into the number; the two readings are of different texts, so blanks prove nothing there.
    bool markerBeforeSignedNumber = false;
    for (size_t k = 0; k + 1 < tokens.size(); ++k)
        if (tokens[k].kind == qv::TsqlToken::Symbol && text.at(tokens[k].begin) == u':' &&
            tokens[k + 1].kind == qv::TsqlToken::Number && tokens[k + 1].begin == tokens[k].end) {
            const QStringView number = QStringView(text).mid(tokens[k + 1].begin, tokens[k + 1].end - tokens[k + 1].begin);
            markerBeforeSignedNumber = markerBeforeSignedNumber || number.contains(u'-') || number.contains(u'+');
        }
    if (!markerBeforeSignedNumber && Params(text) != Params(same))
        return QStringLiteral("the parameter scanner read blanks or comments as code");
    if (qv::db::statementKind(text) != qv::db::statementKind(same))
        return QStringLiteral("the statement kind read blanks or comments as code");
    if (UseLines(text) != UseLines(same))
        return QStringLiteral("the use line readers read blanks or comments as code");
    if (TrailingUse(text) != TrailingUse(LineKeptGaps(text, tokens)))
        return QStringLiteral("the trailing use reader read blanks or comments as code");
    const bool readsOnly = qv::db::ReadsOnly(text), rowsOnly = qv::db::ReadsOrChangesRowsOnly(text);
    if (readsOnly != qv::db::ReadsOnly(same))
        return QStringLiteral("the read-only batch reader read blanks or comments as code");
    if (rowsOnly != qv::db::ReadsOrChangesRowsOnly(same))
        return QStringLiteral("the rows-only batch reader read blanks or comments as code");
    if ((readsOnly && HoldsTransactionWord(text, tokens, false)) || (rowsOnly && HoldsTransactionWord(text, tokens, true)))
        return QStringLiteral("a batch that need not wait for its state read says a transaction word");
    if (NameParts(text) != NameParts(same))
        return QStringLiteral("the name part reader read blanks or comments as code");
    if (QString broken = QuotedPartsKept(text, tokens); !broken.isEmpty())
        return broken;
    if (!tokens.empty() && tokens.back().end == text.size()
        && text.mid(qv::TsqlTrailingNameStart(text)) != same.mid(qv::TsqlTrailingNameStart(same)))
        return QStringLiteral("the typed name reader read blanks or comments as code");
    if (qv::BatchDropsObject(text) != qv::BatchDropsObject(same))
        return QStringLiteral("the drop reader read blanks or comments as code");
    if (QString broken = DropDatabaseReaders(text, same, tokens); !broken.isEmpty())
        return broken;
    const qv::StatementMeaning meaning = qv::ReadStatementMeaning(text), again = qv::ReadStatementMeaning(same);
    if (meaning.understood != again.understood || meaning.text != again.text || meaning.outerJoin != again.outerJoin)
        return QStringLiteral("the statement meaning read blanks or comments as code");
    return {};
}

} // namespace qvfuzz
