#pragma once
// The server's answers to a name rule's questions in tests without a server: a reading run as
// ReadWithAnswers runs it, each pair it asks answered by a collation of the test's choosing.
#include "objects/principal_script.h"

#include <functional>
#include <ostream>

namespace qv::principal {
inline void PrintTo(const NamePair& p, std::ostream* os)
{
    *os << "(" << p.scope.toStdString() << ": " << p.a.toStdString() << " / " << p.b.toStdString() << ")";
}
} // namespace qv::principal

namespace qv::test {

using Collation = std::function<bool(const principal::NamePair&)>;

// A collation that ignores letter case only (as Latin1_General_CI_AS does for these names).
inline bool IgnoresCase(const principal::NamePair& p) { return p.a.compare(p.b, Qt::CaseInsensitive) == 0; }
// A collation that tells every near twin apart (a case-sensitive, binary one).
inline bool TellsTwinsApart(const principal::NamePair&) { return false; }
// A collation that takes every near twin for one name (one that ignores case, accents, kana and
// width: Japanese_CI_AI_KI_WI, say).
inline bool TakesTwinsAsOne(const principal::NamePair&) { return true; }

// `read()` run again after each round of answers until the rule asks nothing new; its last value.
// `asked` (when given) gets every pair asked, in order.
template <class Read>
auto Answered(principal::NameRule& names, const Collation& collation, Read read, QList<principal::NamePair>* asked = nullptr)
{
    auto out = read();
    for (QList<principal::NamePair> round = names.TakeAsked(); !round.isEmpty(); round = names.TakeAsked()) {
        for (const principal::NamePair& p : round) {
            if (asked)
                *asked << p;
            names.Answer(p, collation(p));
        }
        out = read();
    }
    return out;
}

// The same with a rule of its own: `read(names)`.
template <class Read>
auto Answered(const Collation& collation, Read read)
{
    principal::NameRule names;
    return Answered(names, collation, [&] { return read(names); });
}

} // namespace qv::test
