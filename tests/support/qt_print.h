#pragma once
// Readable Qt values in test failure messages: a text in quotes (one of several lines starts on
// a line of its own), a list as [a | b | c].
#include <QString>
#include <QStringList>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    if (s.contains(QLatin1Char('\n')))
        *os << '\n' << s.toStdString();
    else
        *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "[" << l.join(QStringLiteral(" | ")).toStdString() << "]";
}
QT_END_NAMESPACE
