#pragma once
// Readable Qt values in test failure messages: a text in quotes (one of several lines starts on
// a line of its own), a list as [a | b | c], bytes as a text in quotes (UTF-8 shown as its
// characters, control bytes as escapes). Part of the tests' precompiled header, so every test
// prints these values so, whatever it includes.
#include <QByteArray>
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
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    static const char hex[] = "0123456789ABCDEF";
    *os << "bytes \"";
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            *os << "\\n";
        else if (c == '\r')
            *os << "\\r";
        else if (c == '\t')
            *os << "\\t";
        else if (c == '"' || c == '\\')
            *os << '\\' << c;
        else if (u < 0x20 || u == 0x7F)
            *os << "\\x" << hex[u >> 4] << hex[u & 0xF];
        else
            *os << c;
    }
    *os << '"';
}
QT_END_NAMESPACE
