#pragma once
// The session options a connection has set with SET statements, so that a new link made after
// the old one was lost can be given the same options again. Only batches made of SET statements
// alone count ("set showplan_all on", "SET NOEXEC ON", "set ansi_nulls off set textsize 2048"):
// options set in the middle of other statements, or from a variable, are not followed.
#include "platform/tsql_tokens.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::db {

// One SET statement of a batch: its text as it was sent, and what it sets (the upper-case words
// before its value, "SHOWPLAN_ALL", "STATISTICS IO", "IDENTITY_INSERT DBO.T").
struct SessionSet {
    QString options;
    QString text;
};

// The SET statements of a batch that holds nothing else; empty for any other batch (a variable
// assignment, another statement, text that cannot be read as SET statements).
std::vector<SessionSet> SessionSetStatements(const QString& batch);

// An ON/OFF SET statement read from its tokens after SET (`k` the first option's token): the
// upper-case texts of the tokens before ON or OFF ("NOCOUNT , IMPLICIT_TRANSACTIONS", or
// "IDENTITY_INSERT DBO . T"), which of the two, and the token after it. Nothing when those tokens
// are no option names (words, quoted names, "." and ",") followed by ON or OFF.
struct SetSwitch {
    QStringList words;
    bool on = false;
    size_t end = 0;
    // Whether `option` is one of the switched options (not a part of a table's dotted name).
    bool switches(QLatin1String option) const;
};
std::optional<SetSwitch> ReadSetSwitch(QStringView text, const std::vector<TsqlToken>& tokens, size_t k);

class SessionSettings {
public:
    // A batch that ran without error on the session.
    void note(const QString& batch);
    // The statements that give a new session the same options, in the order they ran; a
    // statement that a later one with the same options replaced is left out.
    QStringList statements() const;
    void clear() { m_sets.clear(); }
    bool empty() const { return m_sets.empty(); }

private:
    std::vector<SessionSet> m_sets;
};

} // namespace qv::db
